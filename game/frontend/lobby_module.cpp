/*
 * Runs the front end's screen changes as a state machine driven by bus messages and button clicks.
 * A trigger calls beginTransition, which stores the next state and closes the curtain; the
 * curtain's fade-finished message then runs step, and stepOnce does the work of that state. Work
 * that needs a loader task ends in "Module_Loaded", where onModuleLoaded shows the built screen,
 * or drops it if the state has moved on meanwhile. A state's work must move `state` on before it
 * opens the curtain, because the opening fade runs step as well. load has to come first: it claims
 * the game thread that the other entry points check, and makes the subscriptions that the start-up
 * task's messages rely on.
 */
#include "game/frontend/lobby_module.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/platform/thread_affinity.h"
#include "engine/sound/sound_buffer.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "game/frontend/context_help_layer.h"
#include "game/frontend/front_end_affinity.h"
#include "game/match/game_module.h"
#include "game/match/peer_link.h"
#include "game/player/player_profile.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kLobbyCursorPath = "data/ui/cursors/LobbyCursor/LobbyCursor.xml";
constexpr const char* kPlayerCursorPaths[2] = {"data/ui/cursors/GameCursor/Player1/Cursor.xml",
                                               "data/ui/cursors/GameCursor/Player2/Cursor.xml"};
constexpr const char* kExternalLayerPath = "data/ui/External/External.xml";
constexpr const char* kSplashScreenPath = "data/ui/OstrevScreen/OstrevScreen.xml";
constexpr const char* kSpellbookMusicPath = "data/audio/bgm/menu_spellbook.xml";
constexpr const char* kCurtainName = "LoadingCourtain";
constexpr float kMusicFade = 2.0f;
constexpr uint32_t kOnlineClockChannel = 16;
// The reason "PeerDisconected" carries when the link was lost while the match was being entered.
constexpr uint8_t kLostWhileEntering = 2;

using State = LobbyState;

// Device number of the first pad.
constexpr uint16_t kFirstGamepad = 33;

// The component a pointer-up names: a plain click of the first key.
bool isClick(const tq::Message& message) { return tq::isUIClick(message, 0); }

} // namespace

// The spellbook and the draft menu are built from the parameter, not from services_: members are
// initialised in the order the class declares them, and services_ comes after both. menuServices_
// is declared after services_ and may read it.
LobbyModule::LobbyModule(const LobbyServices& services)
    : spellbook(MenuServices{.resources = services.resources,
                             .ui = services.ui,
                             .actions = services.actions,
                             .bus = services.bus,
                             .strings = services.strings,
                             .currentProfile = services.currentProfile,
                             .system = kNoFrontEndSystem,
                             .match = kNoMatchModule},
                services.effectsGain),
      draftMenu(MenuServices{.resources = services.resources,
                             .ui = services.ui,
                             .actions = services.actions,
                             .bus = services.bus,
                             .strings = services.strings,
                             .currentProfile = services.currentProfile,
                             .system = kNoFrontEndSystem,
                             .match = kNoMatchModule}),
      services_(services), menuServices_{.resources = services_.resources,
                                         .ui = services_.ui,
                                         .actions = services_.actions,
                                         .bus = services_.bus,
                                         .strings = services_.strings,
                                         .currentProfile = services_.currentProfile,
                                         .system = services_.system,
                                         .match = services_.match} {
    curtainTimer.setBus(&services_.bus);
    controlSelection.attach(services_);
    attachDraft();
}

void LobbyModule::attachDraft() {
    draftMenu.random = &draftRandom;
    draftMenu.net = services_.net;
    draftMenu.playMusic = [this](std::string_view path, float seconds) { playMusic(path, seconds); };
    // Players count from 1 here: player 1 asks for device 33 and player 2 for device 34.
    draftMenu.gamepadLayout = [this](int32_t player) {
        return services_.gamepads.layoutOf(static_cast<uint16_t>(kFirstGamepad + player - 1));
    };
}

// The tasks end before the members they fill.
LobbyModule::~LobbyModule() { finishTasks(); }

// Blocks the caller until both tasks have ended. The destructor calls it again after the owner's
// own call, so it has to return when nothing is running any more.
void LobbyModule::finishTasks() {
    moduleTask.wait();
    startupTask.wait();
}

// The module task fills some of these screens on its own thread, so finishTasks must have returned
// before they are unloaded here.
void LobbyModule::unloadScreens() {
    gameThread_.check();
    spellbook.unload();
    playMenu.unload();
    draftMenu.unload();
    controlSelection.unload();
    profileSelection.unload();
    credits.unload();
    achievements.unload();
    options.unload();
    pvpLobby.unload();
    matchmaker.unload();
}

void LobbyModule::load() {
    // Makes the calling thread the game thread that every later gameThread_.check() expects, so
    // load must run before render, beginTransition or step.
    gameThread_.claim();
    playMenu.attach(services_);
    matchmaker.attach({.resources = services_.resources,
                       .ui = services_.ui,
                       .bus = services_.bus,
                       .currentProfile = services_.currentProfile,
                       .store = services_.store,
                       .net = services_.net,
                       .unloadMatch =
                           [this] {
                               // The match is looked up when the matchmaker calls this, not now,
                               // so one that the owner plugs in later through services() is still
                               // found.
                               if (services_.match)
                                   services_.match->unload();
                           }});
    tq::ResourceManager& resources = services_.resources;
    lobbyCursor = tq::resourceCast<tq::UISoftPointer>(resources.get(kLobbyCursorPath));
    for (size_t side = 0; side < 2; ++side)
        playerCursors[side] = tq::resourceCast<tq::UISoftPointer>(resources.get(kPlayerCursorPaths[side]));
    useLobbyCursor();
    // Reset before the start-up task begins, since that task raises it; a reset after the start
    // could wipe out a milestone already reached.
    loadProgress.store(0);
    state = State::Starting;
    subscribe("WindowResize", [this](const tq::Message& message) {
        onWindowResize(message);
        return true;
    });
    // This handler and the next are in place before startupTask starts below, so neither message
    // can arrive without a listener.
    subscribe("MainIntroReady", [this](const tq::Message&) {
        beginTransition(State::IntroReady);
        return true;
    });
    subscribe("MainMenuReady", [this](const tq::Message&) {
        wireMainMenu();
        return true;
    });
    externalLayer = addRootLayer(resources, services_.ui.root, kExternalLayerPath);
    addContextHelpLayer(resources, services_.ui.root);
    tq::setThreadAffinity(frontEndProcessors(services_.startProcessors));
    startupTask.start([this] { runStartupLoader(); });
    splashScreen = addRootLayer(resources, services_.ui.root, kSplashScreenPath);
    findExternalParts();
    // Fires at the end of both fades, closing and opening. The closing one does the state's work;
    // after the opening one the state has none left, and step falls through to the default case.
    messageSubscriptions.push_back(services_.bus.subscribe(
        tq::ui_message::kFadeAlphaFinished, tq::hashString(kCurtainName), [this](const tq::Message&) {
            step();
            return true;
        }));
    curtainTimer.setCallback([this](const tq::Message&) {
        showCurtainPrompt();
        return true;
    });
}

// The curtain and the bars live in the external layer, which is shown with its children hidden.
void LobbyModule::findExternalParts() {
    if (!externalLayer)
        return;
    infoBlock = externalLayer->findByName<tq::UIComponent>("InfoBlock");
    curtain = externalLayer->findByName<tq::UIStdComponent>(kCurtainName);
    curtainPrompt = curtain ? curtain->findByName<tq::UIComponent>("LoadingCourtainPrompt") : nullptr;
    // The bars leave the layer before it is hidden: they stay shown.
    services_.ui.root.addChild(externalLayer->findByName<tq::UIComponent>("BlackBar_Holder"));
    // Not fatal: beginTransition then posts the fade-finished message itself, and the other uses
    // of the curtain check for null.
    if (!curtain)
        tq::logLine("Front end: no \"%s\" in %s; screens change without it", kCurtainName, kExternalLayerPath);
    externalLayer->setAlpha(0.0f, true);
    externalLayer->setActive(true);
    for (tq::UIComponent* child : externalLayer->children)
        child->setActive(false);
}

// The subscription is stored with the module because the handlers capture `this`. Each call
// appends another entry; an earlier handler for the same name is not replaced.
void LobbyModule::subscribe(std::string_view name, std::function<bool(const tq::Message&)> handler) {
    messageSubscriptions.push_back(services_.bus.subscribe(name, std::move(handler)));
}

// Listens to the pointer-up messages whose sender is the component's hashed name. Those that are
// not a plain click of the first key skip the handler, yet the subscription returns true for them
// too.
void LobbyModule::subscribeClick(std::string_view component, std::function<void()> handler) {
    messageSubscriptions.push_back(services_.bus.subscribe(
        tq::ui_message::kOnPointerUp, tq::hashString(component), [handler = std::move(handler)](const tq::Message& m) {
            if (isClick(m))
                handler();
            return true;
        }));
}

void LobbyModule::render(float renderWidth, float renderHeight) {
    gameThread_.check();
    // Asked again in each frame, so a click made before the matchmaker had loaded is served
    // without blocking the game thread.
    openRequestedMatchmaker();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without the depth test the interface layers simply cover one another in the order they are
    // drawn. The depth function is still set for drawing code that turns the test on again.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_CLAMP);
    // With multisampling on, a fragment's alpha also decides how many of its samples are covered.
    // On a target without multiple samples it has no effect.
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_BLEND);
    // A fragment with alpha 0.25 contributes a quarter of its own colour and keeps three quarters
    // of what is already there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, static_cast<GLsizei>(renderWidth), static_cast<GLsizei>(renderHeight));
    services_.ui.update();
}

// ---------------------------------------------------------------------------------------------
// The curtain

void LobbyModule::beginTransition(LobbyState next) {
    gameThread_.check();
    // Stored before the curtain has closed, so a second trigger during the fade replaces the
    // first: step only sees the latest state.
    state = next;
    // A click on the online button still waiting for the matchmaker's load belongs to the play
    // menu being left: the matchmaker must not open over the next screen.
    matchmakerRequested_ = false;
    if (curtain) {
        curtain->fadeAlpha(kCurtainFade, true);
    } else {
        // Without a curtain the step runs as if it had closed.
        tq::Message closed;
        // Id and sender must equal those load() subscribed to, or step would never run and the
        // change of screen would hang.
        closed.id = tq::ui_message::kFadeAlphaFinished;
        closed.sender = tq::hashString(kCurtainName);
        // Queued rather than sent, so the state's work does not run inside the caller, which may
        // have more to do: the "DraftMenu_StartGame" handler, for one, saves the profile after
        // beginTransition returns.
        services_.bus.enqueue(closed);
    }
    // endTransition leaves a prompt that was already showing as it is, so it is cleared here
    // before the curtain is seen again.
    if (curtainPrompt) {
        curtainPrompt->setActive(false);
        curtainPrompt->setAlpha(0.0f, true);
    }
    // The 1.5 s count from here and include the 0.2 s fade, so the prompt shows about 1.3 s after
    // the curtain has closed. A transition that follows another starts the count afresh.
    curtainTimer.restart(kPromptDelay, kInterfaceChannel);
}

// Callers set the new state first: the end of this opening fade calls step again, and a state that
// still had work would do it a second time.
void LobbyModule::endTransition() {
    gameThread_.check();
    if (curtain)
        curtain->fadeAlpha(kCurtainFade, false);
    curtainTimer.stop();
}

void LobbyModule::showCurtainPrompt() {
    if (!curtainPrompt)
        return;
    curtainPrompt->setActive(true);
    curtainPrompt->setAlpha(0.0f, true);
    curtainPrompt->fadeAlpha(curtainPrompt->alphaFadeTime, true);
}

void LobbyModule::step() {
    gameThread_.check();
    // While the module task builds a screen, the game thread leaves the screens alone: a change
    // to another state waits for the task's report, and the screen being loaded for this state is
    // not loaded again over itself (the curtain can report closing twice for one change).
    if (loadingFor) {
        // Assigned, not accumulated, so the latest report counts: while ToPlayMenu loads, a step
        // for ToMainMenu sets the flag, and one for ToPlayMenu again clears it.
        stepAfterLoad_ = loadingFor != state;
        return;
    }
    // The curtain is already closed and no further fade would call step, so chained states are
    // worked off here. After a two-player match, MatchFinished becomes ToVersusDraft in the first
    // pass and the draft starts loading in the second.
    while (stepOnce()) {
    }
}

// The work of the state; true when the state changed so that its own work follows at once.
bool LobbyModule::stepOnce() {
    switch (state) {
    case State::IntroReady: showIntro(); return false;
    case State::ToMainMenu: resetToMainMenu(); return false;
    case State::ToMatch: startMatch(); return false;
    // Nothing is unloaded or loaded for a restart: the queued message leads to onGameModuleReady,
    // which begins the match again or, online, repeats the ready exchange.
    case State::Restart: services_.bus.enqueue(tq::Message("GameModule_Ready")); return false;
    // For the play menu, leaveMatch has already started the load itself, so only the other two
    // outcomes need another pass.
    case State::MatchFinished: leaveMatch(); return state == State::ToMainMenu || state == State::ToVersusDraft;
    case State::ToRedraft:
        if (services_.match)
            services_.match->unload();
        useLobbyCursor();
        playMusic(kSpellbookMusicPath, kMusicFade);
        // Renamed before the load because onModuleLoaded has no case for ToRedraft: the draft
        // would be built but never entered, and the curtain would stay closed.
        state = State::ToSoloDraft;
        loadDraft();
        return false;
    case State::ToCredits:
        state = State::CreditsShown;
        fadeInScreen(credits.root);
        endTransition();
        return false;
    case State::ToAchievements:
        state = State::AchievementsShown;
        // Only hidden, not unloaded, so that AchievementsToPlayMenu can show it again at once
        // without a loader task.
        if (playMenu.root)
            playMenu.root->setActive(false);
        fadeInScreen(achievements.root);
        endTransition();
        return false;
    case State::ToSpellbook: loadSpellbook(); return false;
    case State::ToPlayMenu: loadPlayMenu(); return false;
    case State::AchievementsToPlayMenu:
        // The achievements asked for while another screen took the play menu's place: it loads
        // again.
        if (!playMenu.root) {
            // The next pass of step's loop picks this state up and starts the loader; the curtain
            // stays closed until it reports.
            state = State::ToPlayMenu;
            return true;
        }
        playMenu.root->setActive(true);
        achievements.unload();
        state = State::PlayMenuShown;
        endTransition();
        return false;
    case State::ToSoloDraft:
    case State::ToOnlineDraft: loadDraft(); return false;
    // Both sides are played at this machine, so each gets its own pointer while the curtain still
    // hides the switch.
    case State::ToVersusDraft:
        usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
        loadDraft();
        return false;
    // States that are merely shown or waiting have no work. The end of the curtain's opening fade
    // normally lands here.
    default: return false;
    }
}

void LobbyModule::showIntro() {
    state = State::IntroShown;
    if (introScreen)
        services_.ui.root.addChild(introScreen);
    // Taken out of the tree first, then handed over for deletion after drawing. Clearing the
    // pointer keeps a second pass through the intro from deleting it twice.
    if (splashScreen) {
        splashScreen->detach();
        services_.ui.deleteAfterDraw(splashScreen);
        splashScreen = nullptr;
    }
    playMusic(kMenuThemePath, 0.0f);
    // Invisible for now; wireMainMenu fades it in once the main menu has loaded.
    if (tq::UIComponent* press = introScreen ? introScreen->findByName<tq::UIComponent>("MainPSIntro_PressText") : nullptr)
        press->setAlpha(0.0f, true);
    endTransition();
}

// Several routes lead here, from a draft, the play menu, a finished match or a refused one, so the
// screens are unloaded without asking which of them was up.
void LobbyModule::resetToMainMenu() {
    state = State::MainMenuShown;
    spellbook.unload();
    playMenu.unload();
    draftMenu.unload();
    credits.unload();
    achievements.unload();
    useLobbyCursor();
    showMainMenu();
    endTransition();
    playMusic(kMenuThemePath, kMusicFade);
}

// After a match loaded from a file, or before any match of the profile was recorded, the main
// menu; after a match against the computer or online, the play menu; after two players here, their
// draft.
void LobbyModule::leaveMatch() {
    // gameProfile belongs to this module, not to the match, so the choices below can still read it
    // after the unload.
    if (services_.match)
        services_.match->unload();
    const PlayerProfile* profile = services_.currentProfile;
    const bool played = profile && profile->lastPlayedBrall != 0;
    if (!played || gameProfile.directLoad) {
        state = State::ToMainMenu;
    } else if (gameProfile.players[0].ai != gameProfile.players[1].ai || gameProfile.online) {
        // One person against the computer (ai false and true) comes here, and so does an online
        // match, where both are false. Two people at one machine, both false and offline, fall
        // through to the versus draft.
        state = State::ToPlayMenu;
        loadPlayMenu();
    } else {
        state = State::ToVersusDraft;
    }
}

// A screen that did not load is skipped; the callers still open the curtain, so the player is not
// left behind it.
void LobbyModule::fadeInScreen(tq::UIComponent* screen) {
    if (!screen)
        return;
    screen->setActive(true);
    screen->fadeAlpha(screen->alphaFadeTime, true);
}

void LobbyModule::hideMainMenu() {
    if (mainMenuScreen)
        mainMenuScreen->setActive(false);
}

void LobbyModule::playMusic(std::string_view path, float seconds) {
    // Checked before the path is resolved, so without a music player the track is not loaded
    // either.
    if (!services_.crossFadeMusic)
        return;
    auto* music = tq::resourceCast<tq::SoundBuffer>(services_.resources.get(std::string(path)));
    services_.crossFadeMusic(music, seconds);
}

void LobbyModule::saveCurrentProfile() {
    if (PlayerProfile* profile = services_.currentProfile)
        profile->save();
}

// A profile that has played no match against the computer goes from the play menu straight on to
// its first match, behind the closed curtain.
bool LobbyModule::firstMatchAhead() const {
    const PlayerProfile* profile = services_.currentProfile;
    // Without a profile this is false, so onModuleLoaded opens the curtain on the play menu as
    // usual.
    return profile && profile->pve == 0;
}

// ---------------------------------------------------------------------------------------------
// Messages, clicks and input actions

void LobbyModule::subscribeScreenClicks() {
    subscribeClick("PlayMenu_PvPBtn", [this] { onPvPButton(); });
    // The profile is saved after the transition begins but before the spellbook goes, since the
    // state's work waits for the curtain.
    subscribeClick("SpellBook_BackBtn", [this] {
        beginTransition(State::ToPlayMenu);
        saveCurrentProfile();
    });
    // Its own state rather than ToPlayMenu, because the play menu is normally still loaded and
    // only hidden behind the achievements.
    subscribeClick("Achievements_Backbtn", [this] { beginTransition(State::AchievementsToPlayMenu); });
    subscribeClick("PlayMenu_BackBtn", [this] { beginTransition(State::ToMainMenu); });
}

void LobbyModule::subscribeStateMessages() {
    // The inner handler copies `next` and `this`, so it stays valid after this local helper has
    // gone out of scope.
    const auto begins = [this](std::string_view name, State next) {
        subscribe(name, [this, next](const tq::Message&) {
            beginTransition(next);
            return true;
        });
    };
    begins("PlayMenu_StartSpellBook", State::ToSpellbook);
    begins("PlayMenu_StartDraft", State::ToSoloDraft);
    begins("DraftMenu_Back", State::ToPlayMenu);
    begins("OnlineLobby_Closed", State::ToPlayMenu);
    // Leaving the local two-player draft leads to the main menu, while leaving the solo or online
    // draft leads to the play menu.
    begins("DraftPvP_Back", State::ToMainMenu);
    begins("DraftPvPOnline_Back", State::ToPlayMenu);
    // Opens over the current screen without a curtain. The player's choice comes back as
    // "ControlSelectionClosed".
    subscribe("DraftPvP_ControlSelect", [this](const tq::Message&) {
        controlSelection.build();
        controlSelection.open();
        return true;
    });
    subscribe("DraftMenu_StartGame", [this](const tq::Message&) {
        beginTransition(State::ToMatch);
        saveCurrentProfile();
        return true;
    });
    const auto handles = [this](std::string_view name, void (LobbyModule::*handler)()) {
        subscribe(name, [this, handler](const tq::Message&) {
            (this->*handler)();
            return true;
        });
    };
    handles("GameModule_Ready", &LobbyModule::onGameModuleReady);
    handles("ServerGameReady", &LobbyModule::onServerGameReady);
    handles("PeerDisconected", &LobbyModule::onPeerDisconnected);
    handles("GameModule_Finished", &LobbyModule::onGameModuleFinished);
    subscribe("GameModule_Redraft", [this](const tq::Message&) {
        // Stays set through the new draft and match until onGameModuleFinished clears it.
        gameProfile.redrafted = true;
        beginTransition(State::ToRedraft);
        return true;
    });
    subscribe("GameModule_Reduce", [this](const tq::Message&) {
        gameProfile.redrafted = true;
        // One step easier, never below zero: 3 becomes 2, and 0 stays 0.
        gameProfile.difficulty = std::max(0, gameProfile.difficulty - 1);
        beginTransition(State::ToRedraft);
        return true;
    });
    begins("GameModule_Restart", State::Restart);
    begins("GameModule_MainMenu", State::ToMainMenu);
    handles("Module_Loaded", &LobbyModule::onModuleLoaded);
    handles(kMatchRefused, &LobbyModule::onMatchRefused);
    subscribe("ControlSelectionClosed", [this](const tq::Message& m) {
        onControlSelectionClosed(m);
        return true;
    });
    subscribe("PlayMenu_StartDraftPvP", [this](const tq::Message& m) {
        onStartDraftPvP(m);
        return true;
    });
}

void LobbyModule::onModuleLoaded() {
    // Cleared before anything else, because the calls below may step or start another load, and
    // step refuses to work while loadingFor is set.
    const std::optional<LobbyState> loaded = std::exchange(loadingFor, std::nullopt);
    // An empty `loaded` also differs from every state, so a report without a load on record shows
    // no screen.
    if (loaded != state) {
        // The state changed while the task loaded: the screen it built is not shown but unloaded,
        // whatever the next state's work keeps, and that work, held back behind the closed
        // curtain, runs now.
        if (loaded)
            unloadBuiltFor(*loaded);
        // Set only if the curtain had already closed for the new state. Say ToPlayMenu was loading
        // when the player left for the main menu: with the flag set, resetToMainMenu runs now;
        // without it, the curtain is still closing and its own report will call step.
        if (std::exchange(stepAfterLoad_, false))
            step();
        return;
    }
    // The player may have left this state and come back during the load. The screen is ready for
    // it now, so no held-back work remains.
    stepAfterLoad_ = false;
    switch (state) {
    case State::ToSpellbook:
        // A spellbook that refused to load leaves the player in the play menu.
        if (!spellbook.root) {
            // The state must name the play menu before its load starts, so that the next
            // "Module_Loaded" matches it. The curtain stays closed until then.
            state = State::ToPlayMenu;
            loadPlayMenu();
            return;
        }
        state = State::SpellbookShown;
        spellbook.enter();
        endTransition();
        return;
    case State::ToPlayMenu:
        state = State::PlayMenuShown;
        // A match or a versus draft may have left the two player pointers in place.
        useLobbyCursor();
        playMenu.enter();
        if (!firstMatchAhead())
            endTransition();
        return;
    case State::ToSoloDraft:
        state = State::SoloDraftShown;
        draftMenu.enterSolo();
        endTransition();
        return;
    case State::ToVersusDraft:
        state = State::VersusDraftShown;
        draftMenu.enterVersus();
        endTransition();
        return;
    case State::ToOnlineDraft:
        state = State::OnlineDraftShown;
        draftMenu.enterOnline();
        endTransition();
        return;
    default: return;
    }
}

// The three drafts share one menu object, so a solo draft finished after the player switched to
// versus is dropped and built again for the new state.
void LobbyModule::unloadBuiltFor(LobbyState loaded) {
    switch (loaded) {
    case State::ToPlayMenu: playMenu.unload(); return;
    case State::ToSpellbook: spellbook.unload(); return;
    case State::ToSoloDraft:
    case State::ToVersusDraft:
    case State::ToOnlineDraft: draftMenu.unload(); return;
    default: return;
    }
}

void LobbyModule::onGameModuleReady() {
    // An offline match has nobody to wait for and begins at once; an online one must first
    // exchange ready messages.
    if (!gameProfile.online) {
        state = State::InMatch;
        if (services_.match)
            services_.match->beginMatch();
        endTransition();
        return;
    }
    // A link lost before the match was asked for (its notice came while the draft still showed)
    // would leave the host's server waiting for a player who never comes.
    const bool linkLost = services_.link && !services_.link->peersConnected();
    // A null link does not count as lost here; only a link without connected peers does.
    if (state == State::PeerLost || linkLost) {
        // Stands in for the answer the peer can no longer give. onServerGameReady then enters the
        // match and reports the loss from there.
        services_.bus.send(tq::Message("ServerGameReady"));
        return;
    }
    services_.bus.send(tq::Message("ClientGameReady"));
    // The state in which onPeerDisconnected ends the wait itself, should the peer leave before its
    // answer arrives.
    state = State::AwaitingServer;
}

// The match is entered even when the link is gone; it then hears at once that the peer left.
void LobbyModule::onServerGameReady() {
    PeerLink* link = services_.link;
    // Worked out before `state` is overwritten, since PeerLost may be the only sign of the loss. A
    // missing link counts as lost too.
    const bool lost = state == State::PeerLost || !link || !link->peersConnected();
    state = State::InMatch;
    gameProfile.online = true;
    // The host decides the match; without a link this machine does so itself.
    gameProfile.authoritative = !link || link->isHost();
    // The channel's double and float times are both set to zero before beginMatch, so the match
    // does not start on time left from an earlier one.
    tq::ClockChannel& online = services_.clock.channels[kOnlineClockChannel];
    online.time.store(0.0);
    online.timeF = 0.0f;
    if (services_.match)
        services_.match->beginMatch();
    endTransition();
    if (!lost)
        return;
    // Queued after beginMatch, so it is heard with the match already begun. onPeerDisconnected
    // receives it as well but ignores it, the state being InMatch by then.
    tq::Message gone("PeerDisconected");
    gone.payload[0] = kLostWhileEntering;
    gone.size = 1;
    services_.bus.enqueue(gone);
}

void LobbyModule::onPeerDisconnected() {
    // Here the loss is only recorded; onGameModuleReady reads PeerLost later and skips the wait
    // for the other side.
    if (state == State::ToMatch) {
        state = State::PeerLost;
    } else if (state == State::AwaitingServer) {
        state = State::PeerLost;
        services_.bus.enqueue(tq::Message("ServerGameReady"));
    }
}

void LobbyModule::onGameModuleFinished() {
    if (gameProfile.online && services_.link)
        services_.link->disconnectAll();
    if (services_.match)
        services_.match->inProgress = false;
    // `online` and the sides' setup are left alone, because leaveMatch reads them after the
    // curtain has closed to choose the next screen.
    gameProfile.redrafted = false;
    beginTransition(State::MatchFinished);
}

// The curtain is closed: the main menu comes back behind it.
void LobbyModule::onMatchRefused() {
    tq::logLine("Front end: the match did not start; back to the main menu");
    beginTransition(State::ToMainMenu);
}

void LobbyModule::onControlSelectionClosed(const tq::Message& message) {
    // An empty message has no choice to read. With the versus draft already showing, the selection
    // was opened over it, and closing it must neither reload the draft nor change the pointers.
    if (message.size < 1 || state == State::VersusDraftShown)
        return;
    switch (message.payload[0]) {
    case 0: useLobbyCursor(); return;
    case 1:
        // Clears what an earlier match left in the setup but keeps the skills, before the draft is
        // loaded.
        gameProfile.reset(KeepSkills::Yes);
        beginTransition(State::ToVersusDraft);
        return;
    default: return;
    }
}

void LobbyModule::onStartDraftPvP(const tq::Message& message) {
    // Starts at zero and copies at most four bytes, so a shorter payload leaves the remaining
    // bytes zero and an empty one makes side 0 the local one.
    int32_t localSide = 0;
    std::memcpy(&localSide, message.payload, std::min<size_t>(message.size, sizeof localSide));
    state = State::ToOnlineDraft;
    useLobbyCursor();
    for (PlayerSetup& side : gameProfile.players)
        side.ai = false;
    // With localSide 1, side 0 becomes remote and side 1 is played here; with 0 it is the other
    // way round.
    gameProfile.players[0].remote = localSide != 0;
    gameProfile.players[1].remote = localSide != 1;
    beginTransition(State::ToOnlineDraft);
}

// The matchmaker loads on the start-up task: a click before that waits for it, frames going on.
void LobbyModule::onPvPButton() {
    // Set first, then tried at once: if the matchmaker is ready it opens within this click,
    // otherwise render keeps trying until a change of screen drops the request.
    matchmakerRequested_ = true;
    openRequestedMatchmaker();
}

void LobbyModule::openRequestedMatchmaker() {
    constexpr int32_t kMatchmakerLoaded = 3;
    // The start-up task raises the milestone from its own thread. At 2 the main menu is ready but
    // the matchmaker is not, so the request stays pending; 3 or more lets it open.
    if (!matchmakerRequested_ || loadProgress.load() < kMatchmakerLoaded)
        return;
    // Cleared before opening, so the next frame's call does not open it a second time.
    matchmakerRequested_ = false;
    matchmaker.open();
}
