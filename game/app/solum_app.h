#pragma once

#include "engine/core/subscription.h"
#include "engine/input/input_subscription.h"
#include "engine/platform/window_message.h"
#include "game/app/frame_pacer.h"
#include "game/app/provider_front_end_system.h"
#include "game/frontend/lobby_module.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class FrameReadouts;
class FrameTimeLog;
class GameModule;
class GamePresentation;

namespace tq {
class GLContextPool;
class TransformState;
class UIComponent;
}
class MainWindow;
class SystemProviderWin32;

// The application object. Its run operation is the body of the game thread: it takes a context
// pair from the pool, has the system provider start the engine, sets up window-resize handling
// and the key actions, runs the frame loop until the window's quit flag is set, shuts the match
// module and the engine down and gives the contexts back. Its window procedure (main thread)
// reports size changes.
class SolumApp {
public:
    static constexpr uint32_t kTestActions = 16;
    static constexpr uint32_t kGameLoadActions = 10;
    // The colour of a match frame, which nothing draws into yet: red, green, blue.
    static constexpr uint8_t kClearColor[3] = {16, 24, 32};

    // The front end's loader tasks borrow their rendering contexts from the pool.
    SolumApp(SystemProviderWin32& provider, tq::GLContextPool& contexts);
    explicit SolumApp(SystemProviderWin32& provider);
    SolumApp();
    ~SolumApp();
    SolumApp(const SolumApp&) = delete;
    SolumApp& operator=(const SolumApp&) = delete;

    // The game thread's body.
    void run(MainWindow& window);
    // The window the application serves; from then on size changes are reported on the bus.
    void attachWindow(MainWindow& window) { window_ = &window; }
    // Main thread: the game window's procedure.
    tq::LResult windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam);

    // Loads the front end, then runs frames until the quit flag is set; without swap control each
    // frame is held to the display's refresh period.
    void runFrameLoop();
    // The work of one frame, up to the finished drawing in the back buffer: the clock's tick, the
    // store's callbacks, the input actions, the tweens, the bus, the simulation and the match, the
    // sound, the drawing and a screenshot asked for.
    void updateFrame();
    // While a match runs and the simulation's clock channel is not paused, by that channel's
    // frame delta: the integrator's first pass, collision detection, the second pass, then
    // particle systems 0 and 1.
    void updateSimulation();
    // Draws the frame into the window's back buffer, after storing the frame's count and times
    // in the transform state: the front end, unless a match is in progress.
    void render();
    void renderMatch();
    // Poses the skeletons the scene views gathered, and the registered ones, at the match's time.
    void animateMatch();
    // Holds "data/shaderstates/transforms.txstate" when it is a transform state (the manager
    // keeps it); without one the viewport and the frame values are not stored.
    void loadTransformState();
    // Subscribes "WindowResize" on the bus: the window's client size and the render size follow
    // each new size.
    void hookWindowResize();
    // Sets the viewport (also in the transform state), the window's client size and the render
    // size from the client area.
    void resetViewport();
    // Subscribes the application's input actions: "Test0".."Test15", "Window", "FullScreen",
    // "ExitApp", "ShowFPS", "Screenshot" and "GameLoad0".."GameLoad9". Every handler lets later listeners
    // of its action run.
    void bindKeyActions();

    // "TestN": gives the next player the mouse with virtual number n + 1. Ignored while a match
    // loads, while one runs that was not loaded through "gameToLoad", and for n below the number
    // of mice assigned so far.
    void assignVirtualMouse(uint32_t n);
    // "Screenshot": the frame being drawn is saved, before its swap, under the documents folder
    // with a name from the current UTC time.
    void saveScreenshot();
    // "GameLoadN": sets the string-table entry "gameToLoad" to "data/gameN.xml".
    void requestGameLoad(uint32_t n);
    // "ShowFPS": fades "InfoBlock" in over 0.2 s when it is not active, out when it is; nothing
    // without one.
    void toggleInfoBlock();
    // After the readouts changed: the texts of "InfoBlock_FPS" are refreshed while "InfoBlock"
    // is active.
    void refreshInfoBlockReadouts();

    uint32_t assignedVirtualMice() const { return assignedVirtualMice_; }
    MainWindow* window() const { return window_.load(); }
    tq::TransformState* transformState() const { return transformState_; }
    LobbyModule& lobby() { return lobby_; }

private:
    LobbyServices lobbyServicesOf(SystemProviderWin32& provider, tq::GLContextPool& contexts);
    // Withdraws the match module from instance() and deletes it.
    void deleteGameModule();
    // "InfoBlock" under the UI manager's root, or null.
    tq::UIComponent* infoBlock() const;
    void placeListener();
    void showGlVersion();
    void runFrame(FrameReadouts& readouts, FrameTimeLog& frameTimes);
    void writePendingScreenshot();
    void postWindowResize(uint32_t width, uint32_t height);
    // Shows or hides a side's skill bar, as the match's screens ask at its begin and end.
    void showSkillBar(int side, bool shown);

    std::atomic<MainWindow*> window_{nullptr};
    tq::InputSubscriptionList keyActions_;
    tq::Subscription resizeSubscription_;
    tq::TransformState* transformState_ = nullptr;
    // What the match shows and plays: it outlives the match module.
    std::unique_ptr<GamePresentation> presentation_;
    std::unique_ptr<GameModule> gameModule_;
    SystemProviderWin32* provider_;
    std::array<tq::InputSubscription, kTestActions> testActions_;
    uint32_t assignedVirtualMice_ = 0;
    // The path of the screenshot asked for during this frame; empty when none.
    std::string pendingScreenshot_;
    // What the menus change of the provider; made before the front end that keeps it.
    ProviderFrontEndSystem frontEndSystem_;
    LobbyModule lobby_;
    // Holds frames to the display's rate when it has no swap control.
    FramePacer framePacer_;
};
