/*
 * Builds the match module, its presentation and the front end on one system provider, then drives
 * them from a frame loop on the game thread. Construction only wires things together; run attaches
 * the window, acquires the contexts and starts the provider, and afterwards takes it all down in
 * roughly the reverse order. In each frame the clock, input actions, network, tweens and bus go
 * first, the simulation and sound next, and the drawing last. Window messages arrive through
 * windowProc, which passes size changes on as bus messages so that they take effect inside a
 * frame. The window pointer is atomic because both sides read it.
 */
#include "game/app/solum_app.h"

#include "engine/core/game_clock.h"
#include "engine/core/gl_context_pool.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_names.h"
#include "engine/platform/crash_handler.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/known_folders.h"
#include "engine/platform/performance_counter.h"
#include "engine/platform/quit_signal.h"
#include "engine/platform/store_client.h"
#include "engine/render/transform_state.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/ui/ui_component.h"
#include "game/app/frame_readouts.h"
#include "game/app/main_window.h"
#include "game/app/screenshot.h"
#include "game/app/system_provider_win32.h"
#include "game/ai/ai_brain.h"
#include "game/match/game_module.h"
#include "game/match/game_screens.h"
#include "game/presentation/game_presentation.h"

#include <AL/al.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* kWindowResize = "WindowResize";
constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr uint32_t kFullScreenRefresh = 60;
// Two milliseconds, slept by runFrame when the average frame time rounds down to zero
// milliseconds.
constexpr auto kIdleSleep = std::chrono::nanoseconds(2'000'000);
constexpr float kInfoBlockFadeTime = 0.2f;

// Travels through the bus as raw bytes: postWindowResize copies it into a message and
// hookWindowResize copies it out again. It must stay trivially copyable, fit the message's payload
// and keep the same layout on both sides.
struct WindowResizePayload {
    int32_t width;
    int32_t height;
};

// The window's size in pixels as the provider keeps it, for the front end and the match.
std::function<tq::Vector2()> renderSizeOf(SystemProviderWin32& provider) {
    // The size is read at each call, not captured here, so holders of the function follow every
    // later setRenderSize. The provider must outlive the function.
    return [&provider] { return tq::Vector2{provider.renderWidth, provider.renderHeight}; };
}

// The match view of the provider's window, video settings and world.
MatchViewDef matchViewOf(SystemProviderWin32& provider) {
    // The presentation asks for this through a callback, so the size, quality, sample count and
    // string table are those in force at the time of the call, not those at construction. The
    // float sizes lose any fraction in the conversion.
    return {.resources = &provider.resourceManager,
            .transformState = tq::resourceCast<tq::TransformState>(provider.resourceManager.get(kTransformStatePath)),
            .world = &provider.worldManager,
            .windowWidth = static_cast<uint32_t>(provider.renderWidth),
            .windowHeight = static_cast<uint32_t>(provider.renderHeight),
            .quality = provider.videoSettings.dds ? SceneQuality::Low : SceneQuality::Full,
            .samples = provider.videoSettings.msaa,
            .strings = tq::StringTable::current.load()};
}

// The application's match shows itself through the game's presentation, on the provider's resources,
// interface and particle systems and at its live effects and master volumes; its screens are drawn
// by the provider's interface. The provider is named rather than its published services: the
// application is made before they are published, and a presentation without resources makes no
// skill bar and no target marker. The screens show a side's skill bar through the door given. A
// side's glyphs follow the pad on its player's row (the first gamepad row for side 1), as the
// draft's do.
std::unique_ptr<GamePresentation> presentationOf(SystemProviderWin32& provider,
                                                 std::function<void(int, bool)> skillBarDoor) {
    // Runs each time screens are wanted, long after this function has returned: the door is
    // therefore captured by value and the provider by reference. Each set of screens draws its own
    // seed.
    auto screens = [&provider, skillBarDoor]() -> std::unique_ptr<MatchScreens> {
        return std::make_unique<GameScreens>(MatchScreenServices{.resources = provider.resourceManager,
                                                                 .ui = provider.uiManager,
                                                                 .strings = tq::StringTable::current,
                                                                 .effectsVolume = &provider.effectsVolume,
                                                                 .masterVolume = &provider.masterVolume,
                                                                 .seed = tq::RandomU32(),
                                                                 .currentProfile = &provider.currentProfile,
                                                                 .achievements = &provider.achievements,
                                                                 .link = provider.netSystem.get()},
                                             skillBarDoor);
    };
    return std::make_unique<GamePresentation>(GamePresentationDef{.particles = &provider.particleSystems,
                                                                  .effectsVolume = &provider.effectsVolume,
                                                                  .masterVolume = &provider.masterVolume,
                                                                  .seed = tq::RandomU32(),
                                                                  .screens = screens,
                                                                  .viewSettings = [&provider] { return matchViewOf(provider); },
                                                                  .sceneViews = &provider.sceneViews,
                                                                  .resources = &provider.resourceManager,
                                                                  .ui = &provider.uiManager,
                                                                  .padLayout =
                                                                      [&provider](int player) {
                                                                          // Players count from 1 and gamepad rows from
                                                                          // kDeviceGamepad, so player 1 reads row
                                                                          // kDeviceGamepad + 0 and player 2 the row after it.
                                                                          return provider.gamepadFeed.layoutOf(
                                                                              static_cast<uint16_t>(tq::kDeviceGamepad + player - 1));
                                                                      },
                                                                  .crossFadeMusic =
                                                                      [&provider](tq::SoundBuffer* music, float seconds) {
                                                                          provider.crossFadeMusic(music, seconds);
                                                                      },
                                                                  .playUiSound = [&provider](tq::SoundBuffer* sound) {
                                                                      provider.playUiSound(sound);
                                                                  }});
}

// The application's match runs on the provider's services and the process's clock.
MatchEnvironment matchEnvironmentOf(SystemProviderWin32& provider, MatchPresentation& presentation) {
    // Nearly everything here is a pointer into the provider or the presentation, so both must
    // outlive the module made from it. That is why run deletes the module before it resets the
    // presentation and shuts the provider down.
    return {.clock = tq::GameClock::instance(),
            .bus = provider.messageBus,
            .tweens = &provider.tweenManager,
            .resources = &provider.resourceManager,
            .config = &provider.configLibrary,
            .worldManager = &provider.worldManager,
            .integrator = &provider.integrator,
            .detector = &provider.collisionDetector,
            .achievements = &provider.achievements,
            .actions = &provider.actionDispatcher,
            .input = &provider.inputManager,
            .mouse = &provider.mouseFeed,
            .ui = &provider.uiManager,
            .playerProfile = &provider.currentProfile,
            .presentation = &presentation,
            .uiRoot = &provider.uiManager.root,
            .seed = tq::RandomU32()};
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// The module's environment dereferences presentation_, and lobbyServicesOf reads gameModule_ and
// takes the address of frontEndSystem_, so moving any of these declarations can hand out a pointer
// that is not set yet.
SolumApp::SolumApp(SystemProviderWin32& provider, tq::GLContextPool& contexts)
    : presentation_(presentationOf(provider, [this](int side, bool shown) { showSkillBar(side, shown); })),
      gameModule_(std::make_unique<GameModule>(matchEnvironmentOf(provider, *presentation_))), provider_(&provider),
      frontEndSystem_(provider), lobby_(lobbyServicesOf(provider, contexts)) {
    // The module gets the address of the current-table pointer, not the table itself, so it sees
    // the new table after a language switch and null after the provider's shutdown.
    gameModule_->strings = &tq::StringTable::current;
    gameModule_->netLink = provider.netSystem.get();
    gameModule_->windowSize = renderSizeOf(provider);
    // The provider's network system looks this pointer up whenever it needs the match;
    // deleteGameModule sets it back to null.
    provider.onlineMatch = gameModule_.get();
    // The interface (HUD, the match's screens) is drawn over the match by the view's overlay.
    presentation_->matchWindow()->view().setInterfacePass([this] { provider_->uiManager.update(); });
    registerAIBrain();
    GameModule::publishInstance(*gameModule_);
}

SolumApp::SolumApp(SystemProviderWin32& provider) : SolumApp(provider, tq::GLContextPool::instance()) {}

SolumApp::SolumApp() : SolumApp(SystemProviderWin32::instance()) {}

// The front end's tasks load into the match module and the services: they end first.
void SolumApp::showSkillBar(int side, bool shown) {
    // The presentation outlives the module and holds a callback to this method, so a call may come
    // when the module is already gone. That, or a side without a player, does nothing.
    GamePlayer* player = gameModule_ ? gameModule_->player(side) : nullptr;
    if (!player)
        return;
    if (shown)
        player->skillBar().show();
    else
        player->skillBar().hide();
}

// After a completed run the module is already gone and deleteGameModule returns at its null check.
// When run was never called, this is where the module is withdrawn and deleted, while the members
// it relies on still exist.
SolumApp::~SolumApp() {
    lobby_.finishTasks();
    deleteGameModule();
}

// Called from the constructor's initialiser list, so it may use only members declared before
// lobby_. The window is not attached at that point, which is why requestQuit loads window_ when it
// is called. The effects gain is likewise worked out per call: an effects volume of 0.5 under a
// master volume of 0.8 gives 0.4.
LobbyServices SolumApp::lobbyServicesOf(SystemProviderWin32& provider, tq::GLContextPool& contexts) {
    return {.resources = provider.resourceManager,
            .ui = provider.uiManager,
            .mouse = provider.mouseFeed,
            .gamepads = provider.gamepadFeed,
            .input = provider.inputManager,
            .actions = provider.actionDispatcher,
            .bus = provider.messageBus,
            .clock = tq::GameClock::instance(),
            .contexts = contexts,
            .strings = tq::StringTable::current,
            .currentProfile = provider.currentProfile,
            .match = gameModule_.get(),
            .link = provider.netSystem.get(),
            .store = &tq::StoreClient::instance(),
            .net = provider.netSystem.get(),
            .crossFadeMusic = [&provider](tq::SoundBuffer* music, float seconds) { provider.crossFadeMusic(music, seconds); },
            .effectsGain = [&provider] { return provider.effectsVolume * provider.masterVolume; },
            .requestQuit =
                [this] {
                    if (MainWindow* window = window_.load())
                        window->requestQuit();
                },
            .renderSize = renderSizeOf(provider),
            .system = &frontEndSystem_};
}

// Both run and the destructor call this, so a second call must be harmless. The module is
// withdrawn from its published instance and from the provider before it is destroyed, so that
// neither still leads to a dead object.
void SolumApp::deleteGameModule() {
    if (!gameModule_)
        return;
    GameModule::withdrawInstance(*gameModule_);
    provider_->onlineMatch = nullptr;
    gameModule_.reset();
}

void SolumApp::run(MainWindow& window) {
    // Comes first because resetViewport and the resize handler look the window up through window_,
    // and the frame loop dereferences it without a check.
    attachWindow(window);
    tq::installCrashStack();
    tq::GLContextPool::instance().acquire();
    placeListener();
    const auto& audio = window.audioContexts();
    // The sound system gets the second of the window's audio contexts, or null when there are
    // fewer than two.
    provider_->startUp(audio.size() > 1 ? audio[1] : nullptr);
    // Must follow startUp, whose interface setup puts both aspect ratios back to 1; this call
    // replaces them with the real ones.
    provider_->setRenderSize(static_cast<float>(window.clientWidth()), static_cast<float>(window.clientHeight()));
    // Loaded before resetViewport, which stores the viewport in this object as well when there is
    // one.
    loadTransformState();
    hookWindowResize();
    resetViewport();
    provider_->mouseFeed.attachWindow(window.windowHandle(), tq::CursorClip::ToClient, tq::CursorTrap::Free);
    // Needs startUp to have published the action dispatcher: without it the "TestN" actions would
    // silently stay unbound.
    bindKeyActions();
    runFrameLoop();
    // A quit signal reached only the frame loop: the window's message loop waits for an event.
    if (tq::quitSignalled())
        window.requestQuit();
    // The loader tasks use the module, the provider's services and contexts borrowed from the
    // pool, so they have to end before any of those go.
    lobby_.finishTasks();
    lobby_.unloadScreens();
    // The match module goes before the services it uses.
    tq::logLine("Shutting down GameModule...");
    deleteGameModule();
    // A match made the match view's framebuffers: they go while this thread's context is current.
    presentation_.reset();
    provider_->shutDown();
    // The resource manager kept this object, and shutDown has just cleared it, so the pointer must
    // not be used again.
    transformState_ = nullptr;
    // Given back last, because the steps above still release GL objects.
    tq::GLContextPool::instance().release();
}

void SolumApp::placeListener() {
    // OpenAL takes six numbers here: the direction faced, down the negative z axis, then the up
    // direction, along positive y. The provider's music and interface sources are relative to this
    // listener.
    const float orientation[] = {0, 0, -1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
}

tq::LResult SolumApp::windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                                 tq::LParam lparam) {
    using M = tq::WindowMessage;
    tq::InputManager& input = provider_->inputManager;
    // Each feed sees every message; what any of them took gets no further handling.
    const tq::LResult taken = provider_->mouseFeed.handleWindowMessage(message, wparam, lparam, input) |
                              provider_->keyboardFeed.handleWindowMessage(message, wparam, lparam, input) |
                              provider_->gamepadFeed.handleWindowMessage(message, wparam, lparam, input);
    if (taken)
        return 0;
    switch (message) {
    case M::Size: {
        const auto kind = static_cast<tq::SizeKind>(wparam);
        // Leaving here keeps the last render size while the window is minimized. The provider
        // divides by width and height, so a zero size must not get through to it.
        if (kind == tq::SizeKind::Minimized) {
            tq::logLine("Window minimized");
            return 1;
        }
        if (kind != tq::SizeKind::Restored && kind != tq::SizeKind::Maximized)
            return 1;
        if (kind == tq::SizeKind::Maximized)
            tq::logLine("Window maximized");
        // The width sits in the low 16 bits and the height in the high ones: 0x02D00500 is 1280 by
        // 720.
        const int width = tq::pointX(lparam), height = tq::pointY(lparam);
        tq::logLine("Window size: %dx%d", width, height);
        // Before a window is attached a size is only logged; run reads the client area itself
        // later on. The size is posted rather than applied because the render size belongs to the
        // game thread.
        if (window_.load())
            postWindowResize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        return 1;
    }
    case M::Activate:
    case M::Clear:
        return 1;
    case M::SetFocus:
        tq::logLine("Focus regained\n");
        return 1;
    case M::KillFocus:
        tq::logLine("Focus lost\n");
        return 1;
    default:
        return tq::defaultWindowProc(window, message, wparam, lparam);
    }
}

void SolumApp::postWindowResize(uint32_t width, uint32_t height) {
    tq::Message message(kWindowResize);
    const WindowResizePayload size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    std::memcpy(message.payload, &size, sizeof size);
    // The message claims the whole payload although the struct fills only its first eight bytes,
    // so a receiver has to go by the struct's size, as hookWindowResize does.
    message.size = tq::Message::kPayloadCapacity;
    tq::MessageBus::post(message);
}

void SolumApp::loadTransformState() {
    transformState_ = tq::resourceCast<tq::TransformState>(provider_->resourceManager.get(kTransformStatePath));
}

void SolumApp::hookWindowResize() {
    // Runs when updateFrame pumps the bus, before the simulation and the drawing, so a new size
    // already holds for the frame in which it is delivered.
    resizeSubscription_.subscribe(kWindowResize, [this](const tq::Message& message) {
        WindowResizePayload size{};
        std::memcpy(&size, message.payload, sizeof size);
        if (MainWindow* window = window_.load())
            window->setClientSize(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
        provider_->setRenderSize(static_cast<float>(size.width), static_cast<float>(size.height));
        return true;
    });
}

void SolumApp::resetViewport() {
    MainWindow* window = window_.load();
    uint32_t width = 0, height = 0;
    // Without a window or a readable client area the viewport and the sizes stay as they were.
    if (!window || !window->clientRect(width, height))
        return;
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    if (transformState_) {
        // Shaders read the viewport from this block, so it has to match the glViewport call above;
        // a 1280 by 720 client area gives 0, 0, 1280, 720.
        transformState_->block().viewport = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        transformState_->upload();
    }
    window->setClientSize(width, height);
    provider_->setRenderSize(static_cast<float>(width), static_cast<float>(height));
}

void SolumApp::bindKeyActions() {
    tq::InputActionDispatcher* dispatcher = tq::InputActionDispatcher::global.load();
    // The handlers outlive the loop, so each captures its own copy of n. The subscriptions sit in
    // members, which keeps the handlers bound after this method returns.
    for (uint32_t n = 0; dispatcher && n < kTestActions; ++n) {
        testActions_[n] = dispatcher->subscribe("Test" + std::to_string(n), [this, n](const tq::InputEvent&) {
            assignVirtualMouse(n);
            return true;
        });
    }
    keyActions_.subscribe("Window", [this](const tq::InputEvent&) {
        provider_->enterWindowed(static_cast<uint32_t>(tq::screenWidth()), static_cast<uint32_t>(tq::screenHeight()));
        return true;
    });
    keyActions_.subscribe("FullScreen", [this](const tq::InputEvent&) {
        // Asks for the current screen size at 60 Hz. When the display refuses the mode, the
        // provider returns early and leaves the window's style and place alone.
        provider_->enterFullScreen(static_cast<uint32_t>(tq::screenWidth()), static_cast<uint32_t>(tq::screenHeight()),
                                   kFullScreenRefresh);
        return true;
    });
    keyActions_.subscribe("ExitApp", [this](const tq::InputEvent&) {
        if (MainWindow* window = window_.load())
            window->requestQuit();
        return true;
    });
    keyActions_.subscribe("ShowFPS", [this](const tq::InputEvent&) {
        toggleInfoBlock();
        return true;
    });
    keyActions_.subscribe("Screenshot", [this](const tq::InputEvent&) {
        saveScreenshot();
        return true;
    });
    for (uint32_t n = 0; n < kGameLoadActions; ++n) {
        keyActions_.subscribe("GameLoad" + std::to_string(n), [this, n](const tq::InputEvent&) {
            requestGameLoad(n);
            return true;
        });
    }
}

void SolumApp::assignVirtualMouse(uint32_t n) {
    if (lobby_.matchLoading())
        return;
    const GameProfile* profile = gameModule_ ? gameModule_->profile : nullptr;
    // Numbers 1 up to the count assigned are taken, so an n below the count is refused. With none
    // assigned, "Test2" swaps numbers 3 and 1 and the count becomes 1; "Test0" is then ignored,
    // while "Test1" swaps 2 with itself and makes the count 2.
    if ((profile && !profile->fromGameToLoad) || n < assignedVirtualMice_)
        return;
    tq::RawInputMouseFeed& mice = provider_->mouseFeed;
    const auto slot = static_cast<uint16_t>(assignedVirtualMice_ + 1);
    mice.swapPlayerSlots(static_cast<uint16_t>(n + 1), slot);
    // Read after the swap, since the swap changes who holds the slot. The name is looked up by
    // position in the records rather than by device number, hence the search. The log counts mice
    // from 0, so mouse 0 is the one in slot 1.
    const std::vector<tq::InputDeviceRecord> records = mice.devices.records();
    size_t index = 0;
    while (index < records.size() && records[index].deviceNumber != slot)
        ++index;
    tq::logLine("Virtual Mouse %u assigned to: %s", assignedVirtualMice_, mice.deviceName(index).c_str());
    ++assignedVirtualMice_;
}

void SolumApp::requestGameLoad(uint32_t n) {
    // Nothing is loaded here: the path is only left in the table, "data/game3.xml" for an n of 3.
    // Without a current table the request is dropped.
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set("gameToLoad", "data/game" + std::to_string(n) + ".xml");
}

// Searched for on every call instead of being cached, so no pointer is left over when the
// interface tree changes.
tq::UIComponent* SolumApp::infoBlock() const { return provider_->uiManager.root.findById(tq::hashString("InfoBlock")); }

void SolumApp::toggleInfoBlock() {
    if (tq::UIComponent* block = infoBlock())
        block->fadeAlpha(kInfoBlockFadeTime, !block->isActive());
}

void SolumApp::refreshInfoBlockReadouts() {
    tq::UIComponent* block = infoBlock();
    if (!block || !block->isActive())
        return;
    if (tq::UIComponent* readouts = block->findById(tq::hashString("InfoBlock_FPS")))
        readouts->refresh();
}

// The action is dispatched before anything of the frame is drawn, so only the path is settled
// here; writePendingScreenshot does the writing once render is done. A second request in the same
// frame replaces the first, which leaves one file per frame.
void SolumApp::saveScreenshot() {
    const std::string folder = screenshotFolder(tq::documentsFolder());
    if (folder.empty())
        return;
    // With an error code the call does not throw when the folder cannot be made, so a failing disk
    // does not end the game thread.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    pendingScreenshot_ = folder + "/" + screenshotFileName(currentUtcTime());
}

// Has to run between the drawing and the swap. The path is cleared whether or not the file was
// written, so a failed save is tried once and not again in every later frame.
void SolumApp::writePendingScreenshot() {
    if (pendingScreenshot_.empty())
        return;
    saveBackBufferTga(pendingScreenshot_);
    pendingScreenshot_.clear();
}

void SolumApp::showGlVersion() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const tq::GlVersion version = tq::glVersion();
    // glGetString may return null, and a std::string must not be built from a null pointer.
    const std::string text = std::string(renderer ? renderer : "") + " (OpenGL " + std::to_string(version.major) +
                             "." + std::to_string(version.minor) + ")";
    tq::logLine("GPURenderer: %s", text.c_str());
    tq::StringTable* table = tq::StringTable::current.load();
    if (!table)
        return;
    table->set("GPURenderer", text);
    // Zeros give the readout texts something to show until the first frames have been measured.
    table->setValue("FPS", uint32_t{0});
    table->setValue("FCPUTime", int64_t{0});
    table->setValue("FGPUTime", int64_t{0});
    if (tq::UIComponent* block = infoBlock())
        block->refresh();
}

// A window must be attached beforehand, as the pointer is dereferenced unchecked here and in
// runFrame.
void SolumApp::runFrameLoop() {
    MainWindow& window = *window_.load();
    lobby_.load();
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->setValue("Watermark", " ");
    // A major version of 0 means that the version has not been queried yet.
    if (tq::glVersion().major == 0) {
        window.queryGlVersion();
        showGlVersion();
    }
    FrameReadouts readouts;
    FrameTimeLog frameTimes;
    tq::DisplayMode display;
    tq::currentDisplayMode(display);
    framePacer_.configure(window.hasSwapControl(), display.refresh);
    while (!window.quitRequested())
        runFrame(readouts, frameTimes);
    // glFinish blocks until the GL has completed every command issued, so the teardown that
    // follows starts with no drawing under way.
    glFlush();
    glFinish();
}

// The tick comes first because the later steps work with this frame's times and deltas. Actions
// are dispatched and the bus is pumped ahead of the simulation, so what they change is seen in the
// same frame.
void SolumApp::updateFrame() {
    tq::GameClock::instance().tick();
    tq::StoreClient::instance().runCallbacks();
    provider_->actionDispatcher.dispatch();
    provider_->netSystem->update();
    provider_->tweenManager.update();
    provider_->messageBus.pump();
    // The loader task is still building the world and the match at this point, so stepping them
    // here would race with it.
    if (!lobby_.matchLoading())
        updateSimulation();
    provider_->soundManager.update();
    render();
    writePendingScreenshot();
}

void SolumApp::runFrame(FrameReadouts& readouts, FrameTimeLog& frameTimes) {
    MainWindow& window = *window_.load();
    const tq::GameClock& clock = tq::GameClock::instance();
    const int64_t start = tq::performanceCounter();
    updateFrame();
    const int64_t drawn = tq::performanceCounter();
    window.swapBuffers();
    // Two durations in counter ticks: the work up to the finished drawing, and the same with the
    // swap included. If the work takes 4 ms and the swap waits 12 ms, they stand for 4 and 16 ms.
    readouts.addFrame(drawn - start, tq::performanceCounter() - start);
    if (!window.quitRequested() && readouts.refresh(clock.frameCount, tq::StringTable::current.load()))
        refreshInfoBlockReadouts();
    // The cast truncates, so an average of 0.0008 becomes 0 and the thread sleeps, while 0.0025
    // becomes 2 and it does not. This keeps very short frames from spinning a core.
    if (static_cast<int64_t>(clock.averageFrameTime * 1000.0) == 0)
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kIdleSleep);
    framePacer_.endFrame();
    // The time stamp is taken after the pacer, so the log sees when the frame really ended,
    // waiting included, while the duration beside it covers the work alone.
    frameTimes.addFrame(drawn - start, tq::performanceCounter());
}

// The match's update reads the contacts of this frame's collision pass; it guards itself. The
// particle systems step after the collision pass, in the same frames.
void SolumApp::updateSimulation() {
    if (!gameModule_)
        return;
    const tq::ClockChannel& channel = tq::GameClock::instance().channels[SystemProviderWin32::kSimulationChannel];
    // The provider's startUp leaves this channel paused, so no physics or particles step until
    // something unpauses it. The module's own update below runs even then.
    if (!channel.paused && gameModule_->running) {
        provider_->integrator.step(channel.deltaF, tq::PhysicsIntegrator::kFirstPass);
        provider_->collisionDetector.detect(channel.deltaF);
        provider_->integrator.step(channel.deltaF, tq::PhysicsIntegrator::kSecondPass);
        provider_->particleSystems.update(channel.deltaF);
    }
    gameModule_->update();
}

// While the match's loader task sets the world and the match up, the front end alone is drawn.
void SolumApp::render() {
    // Read once, so that the whole frame takes one path even if the loader task finishes partway
    // through it.
    const bool matchLoading = lobby_.matchLoading();
    if (!matchLoading)
        provider_->worldManager.update({0, 0, 0});
    // Uploaded before the choice between front end and match, so that either is drawn with this
    // frame's values.
    if (transformState_) {
        const tq::GameClock& clock = tq::GameClock::instance();
        tq::TransformBlock& block = transformState_->block();
        block.frameCount = static_cast<uint32_t>(clock.frameCount);
        block.frameTime = static_cast<float>(clock.averageFrameTime);
        block.clockTime = static_cast<float>(clock.channelTime(0));
        transformState_->upload();
    }
    if (matchLoading || !gameModule_ || !gameModule_->running) {
        lobby_.render(provider_->renderWidth, provider_->renderHeight);
        return;
    }
    renderMatch();
}

// The match's frame: the scene views culled, the skeletons they gathered posed, then the view.
// A match the window did not prepare shows a cleared frame.
void SolumApp::renderMatch() {
    // run resets the presentation before it shuts the provider down, so it can be null here.
    MatchViewWindow* window = presentation_ ? presentation_->matchWindow() : nullptr;
    if (!window || !window->shown() || !transformState_) {
        // GL wants each channel from 0 to 1: 16, 24 and 32 become about 0.063, 0.094 and 0.125.
        glClearColor(kClearColor[0] / 255.0f, kClearColor[1] / 255.0f, kClearColor[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return;
    }
    // The order matters: this update gathers the views and the skeletons, animateMatch poses what
    // was gathered, and the view then draws the result with the interface on top.
    provider_->sceneViews.update();
    animateMatch();
    window->view().render(provider_->sceneViews.views());
}

// The looks begin their states at the match's time, which every match counts from 0: the
// skeletons the views gathered are posed on that time too, or after a first match each state
// would have ended before it was first shown.
void SolumApp::animateMatch() {
    const std::vector<tq::SkeletalInterface*>& animated = provider_->sceneViews.animated();
    tq::SkeletalAnimationSystem& animation = provider_->skeletalAnimation;
    // The list is replaced, not added to, so skeletons gathered only in earlier frames are neither
    // posed again nor pointed to after they are gone.
    animation.frameList.assign(animated.begin(), animated.end());
    // gameModule_ is used unchecked: render gets this far only with a running match, and any other
    // caller must make sure of the same.
    const tq::ClockChannel& channel = gameModule_->context.matchChannel();
    animation.tick(channel.timeF, channel.deltaF);
}
