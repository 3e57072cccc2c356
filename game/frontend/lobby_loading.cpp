// The front end's loader tasks: the start-up task, the sub-screens' tasks and the match's.
#include "game/frontend/lobby_module.h"

#include "engine/core/assert.h"
#include "engine/core/gl_context_pool.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "game/frontend/front_end_affinity.h"
#include "game/match/game_module.h"

#include <epoxy/gl.h>

#include <string>

namespace {

constexpr const char* kUiSoundsPath = "data/audio/sfx/ui/basictable.xml";
constexpr const char* kIntroPath = "data/ui/MainPSIntro/MainPSIntro.xml";
constexpr const char* kMainMenuPath = "data/ui/MainMenu/MainMenu.xml";
constexpr const char* kPreloadPrefix = "data/preload/preload";
constexpr const char* kGameToLoad = "gameToLoad";
constexpr double kIntroDelay = 3.0;
constexpr double kMainMenuDelay = 3.1;
constexpr auto kLoaderRest = std::chrono::milliseconds(100);

} // namespace

void LobbyModule::withSpareContext(const std::function<void()>& body) {
    tq::GLContextPool& contexts = services_.contexts;
    contexts.acquire();
    body();
    // What the task created must be complete before the game thread's context draws with it.
    if (contexts.heldEntry().owner != 0)
        glFinish();
    contexts.release();
}

// ---------------------------------------------------------------------------------------------
// The start-up task

void LobbyModule::runStartupLoader() {
    tq::setThreadAffinity(startupLoaderProcessors(services_.startProcessors));
    withSpareContext([this] {
        tq::ResourceManager& resources = services_.resources;
        resources.get(kMenuThemePath);
        uiSounds = tq::resourceCast<tq::SoundMap>(resources.get(kUiSoundsPath));
        const std::string& key = resources.xmlKey();
        const tinyxml2::XMLDocument* menu = resources.getXmlDocument(kMainMenuPath, key.data(), key.size(), false, false);
        const tinyxml2::XMLElement* root = menu ? menu->RootElement() : nullptr;
        if (const tinyxml2::XMLElement* source = root ? root->FirstChildElement("soundsource") : nullptr)
            menuSoundSource = resources.resolveReferenceAs<tq::SoundSource>(source, kMainMenuPath, nullptr);
        introScreen = tq::resourceCast<tq::UIComponent>(resources.get(kIntroPath));
        ++loadProgress;
        services_.bus.postDelayed(tq::Message("MainIntroReady"), kIntroDelay, 0, kInterfaceChannel);
        mainMenuScreen = tq::resourceCast<tq::UIComponent>(resources.get(kMainMenuPath));
        ++loadProgress;
        services_.bus.postDelayed(tq::Message("MainMenuReady"), kMainMenuDelay, 0, kInterfaceChannel);
        services_.rest(kLoaderRest);
        matchmaker.load(gameProfile);
        ++loadProgress;
        preload();
        ++loadProgress;
    });
}

// The menus' shared textures and fonts, library after library until one is missing.
void LobbyModule::preload() {
    for (int n = 0;; ++n) {
        tq::logLine("\tDone!");
        const std::string path = kPreloadPrefix + std::to_string(n) + ".rlib";
        ++loadProgress;
        services_.rest(kLoaderRest);
        tq::logLine("Loading: %s", path.c_str());
        if (!services_.resources.get(path))
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-screens
//
// A load unloads its own screen first with the others: a screen asked for again once loaded (a
// second report or click for the same change) is replaced, never loaded over, since its lists and
// handlers would double. The credits and the achievements, built by their button's click, go too:
// left before their curtain closed they were never shown, and once shown they would stay over the
// next screen.

void LobbyModule::startModuleTask(std::function<void()> load) {
    TQ_ASSERT(!loadingFor);
    loadingFor = state;
    moduleTask.start([this, load = std::move(load)] {
        // A thread starts with its creator's processors: the game thread's are narrowed.
        tq::setThreadAffinity(services_.startProcessors);
        withSpareContext([&] {
            load();
            services_.bus.enqueue(tq::Message("Module_Loaded"));
        });
    });
}

void LobbyModule::loadPlayMenu() {
    gameThread_.check();
    hideMainMenu();
    spellbook.unload();
    draftMenu.unload();
    credits.unload();
    achievements.unload();
    options.unload();
    playMenu.unload();
    gameProfile.online = false;
    startModuleTask([this] { playMenu.load(gameProfile); });
}

void LobbyModule::loadDraft() {
    gameThread_.check();
    hideMainMenu();
    spellbook.unload();
    playMenu.unload();
    draftMenu.unload();
    credits.unload();
    achievements.unload();
    options.unload();
    startModuleTask([this] { draftMenu.load(gameProfile); });
}

void LobbyModule::loadSpellbook() {
    gameThread_.check();
    hideMainMenu();
    spellbook.unload();
    playMenu.unload();
    draftMenu.unload();
    credits.unload();
    achievements.unload();
    startModuleTask([this] { spellbook.load(); });
}

// ---------------------------------------------------------------------------------------------
// The match

void LobbyModule::startMatch() {
    gameThread_.check();
    TQ_ASSERT(!loadingFor);
    const auto local = [](const PlayerSetup& side) {
        return !side.ai && !side.remote ? LocalPlayer::Yes : LocalPlayer::No;
    };
    usePlayerCursors(local(gameProfile.players[0]), local(gameProfile.players[1]));
    hideMainMenu();
    spellbook.unload();
    playMenu.unload();
    draftMenu.unload();
    credits.unload();
    achievements.unload();
    if (services_.match)
        services_.match->prepare();
    tq::setThreadAffinity(services_.startProcessors);
    matchLoading_.store(true, std::memory_order_release);
    moduleTask.start([this, startup = startupTask.finished()] { runMatchLoader(startup); });
}

// Until "GameModule_Ready" (or the refusal) the game thread leaves gameProfile to this task.
void LobbyModule::runMatchLoader(const std::shared_future<void>& startupFinished) {
    if (startupFinished.valid())
        startupFinished.wait();
    tq::StringTable* strings = services_.strings.load();
    if (strings && strings->contains(kGameToLoad)) {
        const std::string file = strings->lookup(kGameToLoad);
        if (!file.empty()) {
            const int victories[2] = {gameProfile.players[0].victories, gameProfile.players[1].victories};
            gameProfile.reset(KeepSkills::No);
            gameProfile.players[0].victories = victories[0];
            gameProfile.players[1].victories = victories[1];
            gameProfile.load(services_.resources, file);
            gameProfile.confirmRestart = false;
            gameProfile.directLoad = gameProfile.fromGameToLoad = true;
        }
        strings->set(kGameToLoad, "");
    }
    GameModule* match = services_.match;
    bool started = false;
    withSpareContext([&] { started = match && match->load() && match->start(gameProfile); });
    matchLoading_.store(false, std::memory_order_release);
    if (!started)
        services_.bus.enqueue(tq::Message(kMatchRefused));
}
