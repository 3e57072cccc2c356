#pragma once

#include "engine/core/message_timer.h"
#include "engine/core/owner_thread.h"
#include "engine/core/random.h"
#include "engine/core/subscription.h"
#include "engine/core/vector.h"
#include "engine/input/input_subscription.h"
#include "engine/platform/thread_affinity.h"
#include "game/frontend/achievements_menu.h"
#include "game/frontend/control_selection_menu.h"
#include "game/frontend/credits_menu.h"
#include "game/frontend/draft_menu.h"
#include "game/frontend/front_end_system.h"
#include "game/frontend/loader_task.h"
#include "game/frontend/lobby_state.h"
#include "game/frontend/menu_services.h"
#include "game/frontend/options_menu.h"
#include "game/frontend/play_menu.h"
#include "game/frontend/profile_selection_menu.h"
#include "game/frontend/spellbook.h"
#include "game/match/game_profile.h"
#include "game/online/matchmaker.h"
#include "game/online/pvp_lobby.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace tq {
class GameClock;
class GLContextPool;
class InputActionDispatcher;
class InputManager;
class MessageBus;
class RawInputGamepad;
class RawInputMouseFeed;
class ResourceManager;
class SoundBuffer;
class StoreClient;
class SoundMap;
class SoundSource;
class StringTable;
class UIComponent;
class UIManager;
class UISoftPointer;
class UIStdComponent;
struct Message;
} // namespace tq

class GameModule;
class NetSystem;
class PeerLink;
class PlayerProfile;

// What the front end works with; all outlive the module.
struct LobbyServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    tq::RawInputMouseFeed& mouse;
    tq::RawInputGamepad& gamepads;
    // Where screens push input contexts of their own.
    tq::InputManager& input;
    tq::InputActionDispatcher& actions;
    tq::MessageBus& bus;
    // Its channel 5 times the curtain and the delayed messages; channel 16 restarts with an online
    // match.
    tq::GameClock& clock;
    // The spare rendering contexts the loader tasks borrow.
    tq::GLContextPool& contexts;
    // The holders of the current language's table and of the current player profile (null: none).
    std::atomic<tq::StringTable*>& strings;
    PlayerProfile* const& currentProfile;
    // The match the front end starts; null: none is started.
    GameModule* match = nullptr;
    // The link of an online match; null without a network.
    PeerLink* link = nullptr;
    // What the matchmaker searches with and opens the link on; null: online play fails at once.
    tq::StoreClient* store = nullptr;
    NetSystem* net = nullptr;
    // Switches the background music to the buffer, fading over the seconds (0: at once).
    std::function<void(tq::SoundBuffer*, float)> crossFadeMusic;
    // The gain of the interface's sounds: the effects volume times the master volume.
    std::function<float()> effectsGain;
    // Ends the game (the main menu's exit).
    std::function<void()> requestQuit;
    // The size the game draws at, in pixels.
    std::function<tq::Vector2()> renderSize;
    // How a loader task rests between its steps, so that the game thread keeps its frame rate.
    std::function<void(std::chrono::milliseconds)> rest = [](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
    };
    // The processors the process started with; every thread of the front end stays within them.
    tq::ProcessorSet startProcessors = tq::startAffinity();
    // The volumes, language, video settings and profile slots the menus change; null: the menus
    // that change them show nothing.
    FrontEndSystem* system = nullptr;
};

// Whether a side is played at this machine by a person.
enum class LocalPlayer : bool { No, Yes };

// Whether a profile slot has opened the main menu's versus.
enum class VersusAvailable : bool { No, Yes };

// The front end of the game: every menu screen, the draft, the spellbook and the matchmaker, the
// loading curtain over each change of screen, the pointers, and the match being prepared, which it
// starts and returns from.
//
// A change of screen: a trigger (a click or a bus message) stores the new state and closes the
// curtain; when it has closed, the step does the state's work, which either opens the curtain
// again or starts a loader task whose "Module_Loaded" opens it later. A transition that lasts
// longer than 1.5 s shows a prompt on the closed curtain. While the module task loads a screen the
// step leaves the screens alone: a second close for the same state does nothing, and the work of
// another state waits for the task's "Module_Loaded", which unloads the screen built for the state
// left.
//
// Threads: constructed with the application; everything runs on the game thread (the one that
// loads the module, asserted) except the bodies of the loader tasks, which talk back only through
// the bus queue and the atomic loadProgress. A screen or pointer that did not load leaves its
// member null and is skipped wherever it is used.
class LobbyModule {
public:
    // The delay of the curtain's prompt, and the curtain's fade.
    static constexpr double kPromptDelay = 1.5;
    static constexpr float kCurtainFade = 0.2f;
    // Front-end timers, fades and delayed messages.
    static constexpr uint32_t kInterfaceChannel = 5;
    // Loaded by the start-up task, played once the intro shows and in the main menu.
    static constexpr const char* kMenuThemePath = "data/audio/bgm/menutheme.xml";
    // The match's loader task posts it when the match refused to start, which posts no
    // "GameModule_Ready".
    static constexpr const char* kMatchRefused = "LobbyModule_MatchRefused";

    explicit LobbyModule(const LobbyServices& services);
    // Waits for the loader tasks.
    virtual ~LobbyModule();
    LobbyModule(const LobbyModule&) = delete;
    LobbyModule& operator=(const LobbyModule&) = delete;

    // The first-frame load: the pointers, the external layer with its curtain, the splash screen,
    // the game thread kept off the start-up loader's processors, and the start-up loader task.
    void load();
    // The front-end frame into the default framebuffer over the render size: cleared to
    // transparent black, blended, and the UI manager's update, which draws the interface. A
    // matchmaker asked for opens here once it has loaded.
    void render(float renderWidth, float renderHeight);

    // Stores the state, closes the curtain and arms the prompt's timer.
    void beginTransition(LobbyState next);
    // Opens the curtain; a pending prompt stays away.
    void endTransition();
    // The work of the current state; runs whenever the curtain has finished a fade.
    void step();
    // Called by "MainMenuReady": the intro's prompt fades in, the main menu joins the interface
    // hidden, and the front end subscribes its buttons, messages, click sound and input actions.
    void wireMainMenu();
    // The main menu made active, its versus button open once a profile slot has unlocked it.
    void showMainMenu();
    // The versus button's colour fades to its own (open) or grey (closed) over its fade time; closed,
    // it takes no pointer.
    static void showVersusAvailability(tq::UIComponent& versus, VersusAvailable available);

    // Sub-screen loader tasks: the screens that must not stay, the loaded one among them, are
    // unloaded first.
    void loadPlayMenu();
    void loadDraft();
    void loadSpellbook();
    // The match of gameProfile (state 6): prepared here, loaded and started on the match's loader
    // task once the start-up task has finished.
    void startMatch();
    // Waits for every loader task; the owner calls it before the services go.
    void finishTasks();
    // Game thread: every screen unloaded, so that none outlives the interface's tree and the
    // resources it holds; the owner calls it, after finishTasks, before the services go.
    void unloadScreens();
    // While the match's loader task loads and starts the match, the world and the match are its
    // own: the game thread leaves them alone.
    bool matchLoading() const { return matchLoading_.load(std::memory_order_acquire); }
    // What the module works with; its owner plugs in what comes later (the network's link).
    LobbyServices& services() { return services_; }

    // One pointer for everything: `lobbyCursor` takes slot 0 (slot 1 is emptied), the place of
    // slot 0's pointer, every device's cursor actions and the system mouse; all mice and pads
    // report as one; its gamepad faces follow the first pad.
    void useLobbyCursor();
    // The two sides' pointers in slots 0 and 1; the sides played here are shown. For two players
    // each pointer takes its own devices only, and the system cursor is held in a small box in
    // the middle; otherwise one pointer takes every device within nearly the whole window.
    void usePlayerCursors(LocalPlayer side1, LocalPlayer side2);

    // Owned by the resource manager.
    tq::UISoftPointer* lobbyCursor = nullptr;
    tq::UISoftPointer* playerCursors[2] = {nullptr, nullptr};
    // Owned by the UI root once added.
    tq::UIComponent* externalLayer = nullptr;
    // Shown from the first frame until the intro, which deletes it.
    tq::UIComponent* splashScreen = nullptr;
    // Filled by the start-up task; the game thread uses each only after its "MainIntroReady" or
    // "MainMenuReady" has arrived.
    tq::UIComponent* introScreen = nullptr;
    tq::UIComponent* mainMenuScreen = nullptr;
    tq::UIComponent* infoBlock = nullptr;
    tq::UIStdComponent* curtain = nullptr;
    tq::UIComponent* curtainPrompt = nullptr;
    // The provider that carries the name "HotKeyFaceProvider"; null when the faces are the
    // keyboard's.
    tq::UIComponent* activeFaceProvider = nullptr;
    bool gamepadFaces = false;
    tq::MessageTimer curtainTimer;
    std::vector<tq::Subscription> messageSubscriptions;
    tq::InputSubscriptionList inputSubscriptions;
    LobbyState state = LobbyState::MainMenuShown;
    // Filled by the start-up task, like the intro.
    tq::SoundSource* menuSoundSource = nullptr;
    tq::SoundMap* uiSounds = nullptr;
    Spellbook spellbook;
    PlayMenu playMenu;
    DraftMenu draftMenu;
    ControlSelectionMenu controlSelection;
    ProfileSelectionMenu profileSelection;
    CreditsMenu credits;
    AchievementsMenu achievements;
    OptionsMenu options;
    PvPLobby pvpLobby;
    Matchmaker matchmaker;
    // Milestones of the start-up task: 1 intro, 2 main menu, 3 matchmaker, then one before each
    // preload library and one at the end.
    std::atomic<int32_t> loadProgress{0};
    LoaderTask startupTask;
    LoaderTask moduleTask;
    // The state whose screen the module task is loading, until its "Module_Loaded" is heard.
    std::optional<LobbyState> loadingFor;
    GameProfile gameProfile;
    // Draws the first side of a two-player draft and the computer's spell build.
    tq::Random draftRandom{tq::RandomU32()};

private:
    // Task bodies, each on its own thread.
    void runStartupLoader();
    void preload();
    void runMatchLoader(const std::shared_future<void>& startupFinished);
    // The body with a spare rendering context current, its GL work finished before it is given
    // back.
    void withSpareContext(const std::function<void()>& body);
    void startModuleTask(std::function<void()> load);

    void findExternalParts();
    // The draft's music, generator and pads.
    void attachDraft();
    void subscribe(std::string_view name, std::function<bool(const tq::Message&)> handler);
    void subscribeClick(std::string_view component, std::function<void()> handler);
    void subscribeStateMessages();
    void subscribeScreenClicks();
    void subscribeMainMenuButtons();
    void wireDebugButtons();
    void subscribeClickSound();
    void playClickSound();
    void refreshVersusButton();
    void leaveIntro();
    void onProfilePopupClosed();
    void onOptionsPopupClosed();
    void subscribeInputActions();
    bool stepOnce();
    void showIntro();
    void resetToMainMenu();
    void leaveMatch();
    void onModuleLoaded();
    // The screen the module task built for the state, which the player left during the load.
    void unloadBuiltFor(LobbyState loaded);
    void onGameModuleReady();
    void onServerGameReady();
    void onPeerDisconnected();
    void onGameModuleFinished();
    void onMatchRefused();
    void onControlSelectionClosed(const tq::Message& message);
    void onStartDraftPvP(const tq::Message& message);
    void onPvPButton();
    void openRequestedMatchmaker();
    void showCurtainPrompt();
    void fadeInScreen(tq::UIComponent* screen);
    void hideMainMenu();
    void saveCurrentProfile();
    void playMusic(std::string_view path, float seconds);
    bool firstMatchAhead() const;

    // Hot-key faces.
    void onFocusAction();
    void onPointerMoved();
    void refreshHotKeyFaces();

    // The system cursor's area for the sides' pointers in a window of that size.
    void trapPlayerCursors(int32_t width, int32_t height);
    // The players' area follows the window while no match lays out its own.
    void onWindowResize(const tq::Message& message);
    enum class CursorUse { Lobby, OnePlayer, TwoPlayers };
    CursorUse cursorUse_ = CursorUse::Lobby;

    LobbyServices services_;
    // The part of the services the main menu's menus work with.
    MenuServices menuServices_;
    // A curtain closed for another state while the module task was loading: that state's work
    // runs once the task has reported.
    bool stepAfterLoad_ = false;
    // The "PlayMenu_PvPBtn" click waits here for the matchmaker's load; a change of screen drops it.
    bool matchmakerRequested_ = false;
    std::atomic<bool> matchLoading_{false};
    tq::OwnerThread gameThread_;
};
