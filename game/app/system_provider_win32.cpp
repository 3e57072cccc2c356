#include "game/app/system_provider_win32.h"

#include "engine/core/file_replace.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_path.h"
#include "engine/core/task_worker.h"
#include "engine/core/xml_resource.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/gl_current.h"
#include "engine/platform/known_folders.h"
#include "engine/platform/store_client.h"
#include "engine/platform/store_settings.h"
#include "engine/platform/win32_window.h"
#include "engine/render/font_library.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/transform_state.h"
#include "engine/sound/sound_buffer.h"
#include "game/app/screenshot.h"
#include "game/frontend/achievement_popup_body.h"
#include "game/frontend/draft_passives.h"
#include "game/player/player_folders.h"
#include "game/player/quorvy_data.h"
#include "game/player/run_time_tokens.h"
#include "game/rules/effect.h"

#include <AL/al.h>
#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kConfigLibraryPath = "data/qbconfig.xml";
constexpr const char* kUiInputContextPath = "data/input/ui.kctx";
constexpr int32_t kUiInputContextPriority = 2;
constexpr const char* kUiTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr float kDesignAspect = 16.0f / 9.0f;
constexpr const char* kDefaultLanguage = "pc_en";
// Below the application-data folder: where the options and the profiles are saved.
constexpr const char* kSaveFolder = "/Ostrevane/QuorvicBralls";
constexpr const char* kUserNames[SystemProviderWin32::kProfileSlots] = {"Water", "Fire", "Earth", "Air"};
constexpr uint32_t kFullScreenBitsPerPixel = 32;
// Beside the options file: the player's online id, name, friends and rendezvous service.
constexpr const char* kStoreSettingsFile = "store.xml";
// Channel of the clock that times the music's cross-fades.
constexpr uint32_t kMusicFadeChannel = 8;

float clampVolume(float value) { return std::clamp(value, 0.0f, 1.0f); }

void setSourceGain(const tq::SoundSource& source, float gain) {
    if (source.source != 0)
        alSourcef(source.source, AL_GAIN, gain);
}

// A "sound" child's gain: 1 when the child or its "gain" is missing or no number from 0 up.
float configGain(const tinyxml2::XMLElement* sound, const char* name) {
    const tinyxml2::XMLElement* element = sound->FirstChildElement(name);
    const float gain = element ? element->FloatAttribute("gain", SystemProviderWin32::kDefaultConfigGain)
                               : SystemProviderWin32::kDefaultConfigGain;
    if (std::isfinite(gain) && gain >= 0)
        return gain;
    tq::logLine("Game configuration: gain of \"%s\" refused: %s", name, tq::escapeForLog(element->Attribute("gain")).c_str());
    return SystemProviderWin32::kDefaultConfigGain;
}

// A save that a crash interrupted leaves its temporary file beside its target: every folder the
// game saves into (the options and profiles' folder with the match definitions' Harvest and Temp
// below it, and the screenshots' folder) is swept before anything saves there.
void sweepInterruptedSaves() {
    const std::string data = tq::applicationDataFolder();
    if (!data.empty())
        tq::sweepStaleTemporaries(data + kSaveFolder);
    const std::string screenshots = screenshotFolder(tq::documentsFolder());
    if (!screenshots.empty())
        tq::sweepStaleTemporaries(screenshots);
}

// A language's table is named by a file reference, or by its bare path.
std::string pathOfReference(const std::string& rid) { return std::string(tq::filePathOfReference(rid).value_or(rid)); }

} // namespace

SystemProviderWin32& SystemProviderWin32::instance() {
    static SystemProviderWin32 provider;
    return provider;
}

SystemProviderWin32::SystemProviderWin32() : SystemProviderWin32(InputSystems{}) {}

SystemProviderWin32::SystemProviderWin32(const InputSystems& systems)
    : achievements(tq::StoreClient::instance()), keyboardFeed(systems.raw), mouseFeed(systems.raw),
      gamepadFeed(systems.hid),
      netSystem(std::make_unique<NetSystem>(NetServices{.bus = messageBus,
                                                        .clock = tq::GameClock::instance(),
                                                        .random = netRandom,
                                                        .match = [this] { return onlineMatch; },
                                                        .draftBonus = [this](int32_t mode) { return draftBonus(mode); }})) {
    // Seeds the shared generator now, on the main thread, before any other thread draws.
    tq::randomUnit();
    tq::RandomU32();
}

// The popup lives on the interface's root, which goes before the control: it leaves first, when
// shutDown has not already let it go.
SystemProviderWin32::~SystemProviderWin32() { achievements.releasePopup(); }

// Every bonus passive's effect definition read through the resource manager, as the draft reads it.
NetDraftCap SystemProviderWin32::draftBonus(int32_t gameMode) {
    const std::string& key = resourceManager.xmlKey();
    const PassiveBonus bonus = everyPassiveBonus(
        [&](int32_t skill) -> const tinyxml2::XMLElement* {
            const tinyxml2::XMLDocument* document = resourceManager.getXmlDocument(
                effectXmlPath(skill / 100, skill % 100, Variant::Basic), key.data(), key.size(), false, false);
            return document ? document->RootElement() : nullptr;
        },
        gameMode);
    return {.towerHp = bonus.towerHp, .resources = bonus.resources};
}

bool SystemProviderWin32::startUp(void* soundContext) {
    sweepInterruptedSaves();
    const tinyxml2::XMLElement* root = loadConfiguration();
    if (root)
        readLanguages(root);
    loadOptions();
    if (options.languageId.empty())
        detectLanguage();
    setLanguage(options.languageId);
    publishServices();
    if (root)
        publishFontLibrary(root);
    if (enet_initialize() != 0)
        tq::logLine("The network library could not be initialised");
    setUpUserInterface();
    soundManager.start(soundContext);
    worldManager.start();
    skeletalAnimation.registerJobs(tq::TaskWorker::instance());
    integrator.attach(tq::TaskWorker::instance());
    collisionDetector.attach(tq::TaskWorker::instance());
    sceneViews.attach(tq::TaskWorker::instance());
    pushUiInputContext();
    tq::GameClock::instance().channels[kSimulationChannel].paused = true;
    inputManager.setDispatcher(&actionDispatcher);
    sceneViews.setWorldManager(&worldManager);
    setUpParticleSystems();
    prepareSoundSources();
    if (root)
        readSoundGains(root);
    applyMusicGain();
    applyEffectsGain();
    tq::StoreClient::instance().setRemoteStorageFolder(playerFolders().remoteStorage);
    tq::StoreClient::instance().setStatsFile(playerFolders().stats);
    setUpOnlineStore();
    initAchievements();
    for (int slot = 0; slot < kProfileSlots; ++slot)
        profiles[slot].loadForUser(kUserNames[slot]);
    selectProfile(static_cast<uint32_t>(options.lastProfile));
    registerCombinationData();
    return true;
}

void SystemProviderWin32::setUpOnlineStore() {
    const std::string folder = playerFolders().options;
    const std::string path = folder.empty() ? std::string() : folder + "/" + kStoreSettingsFile;
    tq::StoreClient::instance().setOnlineSettings(tq::loadStoreSettings(path, tq::currentStoreEnvironment()));
}

bool SystemProviderWin32::shutDown() {
    tq::logLine("System shutdown started");
    // Whatever ends the game, the player's data is on disk before it ends.
    options.waitForSave();
    for (PlayerProfile& profile : profiles)
        profile.waitForSave();
    tq::StoreClient::instance().setRemoteStorageFolder({});
    tq::StoreClient::instance().setStatsFile({});
    // The popup leaves the interface and gives its sound up before both go.
    achievements.releasePopup();
    tq::logLine("Shutting down SoundSystem...");
    tq::SoundManager::current = nullptr;
    soundManager.stop();
    // The sources give their buffers up before the resource manager deletes them.
    for (tq::SoundSource* source : {&musicSources[0], &musicSources[1], &uiSource})
        source->setBuffer(nullptr);
    tq::logLine("Shutting down AnimationSystem...");
    tq::logLine("Shutting down Integrator...");
    integrator.clearGroups();
    tq::logLine("Shutting down CollisionDetector...");
    collisionDetector.clearAll();
    tq::logLine("Shutting down WorldManager...");
    worldManager.stop();
    tq::logLine("Shutting down NetSystem...");
    netSystem->shutDown();
    enet_deinitialize();
    // The tree, the quad and the particle buffers go while the context is current: at exit no GL
    // call may follow.
    uiManager.shutDown();
    particleSystems.releaseGpu();
    clearPublishedServices();
    // The context belongs to the resource manager, which is about to delete it.
    inputManager.removeContext(uiInputContext);
    uiInputContext = nullptr;
    inputManager.setDispatcher(nullptr);
    tq::logLine("Clearing excess resources...");
    configLibrary.unload();
    resourceManager.clear();
    return true;
}

const tinyxml2::XMLElement* SystemProviderWin32::loadConfiguration() {
    configLibrary.loadFromFile(kConfigLibraryPath, &resourceManager);
    auto* config = tq::resourceCast<tq::XMLResource>(configLibrary.get("SystemConfig"));
    return config ? config->document.RootElement() : nullptr;
}

void SystemProviderWin32::readLanguages(const tinyxml2::XMLElement* root) {
    for (const tinyxml2::XMLElement* strings = root->FirstChildElement("strings"); strings;
         strings = strings->NextSiblingElement("strings")) {
        const char* id = strings->Attribute("id");
        if (!id)
            continue;
        const char* name = strings->Attribute("name");
        const char* rid = strings->Attribute("rid");
        if (!languages.contains(id))
            languageOrder.push_back(id);
        languages[id] = {name ? name : "", rid ? rid : ""};
    }
}

void SystemProviderWin32::readSoundGains(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* sound = root->FirstChildElement("sound");
    if (!sound)
        return;
    musicConfigGain = configGain(sound, "bgm");
    effectsConfigGain = configGain(sound, "bfx");
}

void SystemProviderWin32::loadOptions() {
    options.loadOrDefault();
    masterVolume = options.masterGain;
    effectsVolume = options.sfxGain;
    musicVolume = options.bgmGain;
    copyVideoOptions();
}

void SystemProviderWin32::copyVideoOptions() {
    videoSettings.width = static_cast<uint32_t>(options.width);
    videoSettings.height = static_cast<uint32_t>(options.height);
    videoSettings.refresh = static_cast<uint32_t>(options.freq);
    videoSettings.windowed = options.windowed;
    videoSettings.msaa = static_cast<uint32_t>(options.msaa);
    videoSettings.dds = options.dds;
    videoSettings.vsync = options.vsync;
    tq::GLTexture2D::setPreferDdsTwins(videoSettings.dds);
}

void SystemProviderWin32::publishServices() {
    tq::StringTable::current = stringTable;
    tq::SoundManager::current = &soundManager;
    tq::TweenManager::global = &tweenManager;
    tq::MessageBus::global = &messageBus;
    tq::InputActionDispatcher::global = &actionDispatcher;
    tq::UIManager::global = &uiManager;
    tq::ResourceManager::global = &resourceManager;
    tq::configLibrary = &configLibrary;
    AchievementsControl::global = &achievements;
    tq::WorldManager::global = &worldManager;
}

// The popup is a GL layout: without a current context (tests of the start-up alone) the null view
// stands in. The stats the store is asked for here arrive at the first frame, after the slots have
// loaded.
void SystemProviderWin32::initAchievements() {
    std::unique_ptr<AchievementPopupView> popup;
    if (tq::hasCurrentGlContext())
        popup = AchievementPopupBody::make(resourceManager, uiManager);
    if (!popup)
        popup = std::make_unique<NullAchievementPopupView>();
    achievements.init({.popup = std::move(popup),
                       .resources = &resourceManager,
                       .slots = profiles,
                       .current = &currentProfile,
                       .effectsVolume = &effectsVolume,
                       .masterVolume = &masterVolume});
}

// Texts take their default font, and the fonts and materials their tags name, from it.
void SystemProviderWin32::publishFontLibrary(const tinyxml2::XMLElement* root) {
    tq::fontLibrary = tq::resourceCast<tq::ResourceLibrary>(
        resourceManager.resolveReference(root->FirstChildElement("fonts"), kConfigLibraryPath, nullptr, false));
}

void SystemProviderWin32::clearPublishedServices() {
    tq::fontLibrary = nullptr;
    // The table belongs to the resource manager, which is cleared next.
    stringTable = nullptr;
    tq::StringTable::current = nullptr;
    tq::TweenManager::global = nullptr;
    tq::MessageBus::global = nullptr;
    tq::InputActionDispatcher::global = nullptr;
    tq::UIManager::global = nullptr;
    tq::ResourceManager::global = nullptr;
    tq::configLibrary = nullptr;
    AchievementsControl::global = nullptr;
    tq::WorldManager::global = nullptr;
}

// The last step of the start: the recipes read their elements and cooldown groups from the
// current language's table.
// Without a current context (tests of the start-up alone) the systems step but make no buffers.
void SystemProviderWin32::setUpParticleSystems() {
    particleSystems.init(resourceManager, tq::TaskWorker::instance(),
                         tq::hasCurrentGlContext() ? tq::ParticleGpu::Create : tq::ParticleGpu::Skip);
    resourceManager.registerResource(&particleSystems, tq::ParticleSystemPair::kResourceId,
                                     tq::ResourceOwnership::Caller);
}

void SystemProviderWin32::registerCombinationData() {
    auto data = std::make_unique<QuorvyData>();
    if (resourceManager.registerResource(data.get(), QuorvyData::kResourceId, tq::ResourceOwnership::Manager))
        static_cast<void>(data.release());
}

void SystemProviderWin32::pushUiInputContext() {
    uiInputContext = tq::resourceCast<tq::InputContext>(resourceManager.get(kUiInputContextPath));
    inputManager.pushContext(uiInputContext, kUiInputContextPriority);
}

// The transform state and the quad are GL objects: without a current context (tests of the
// start-up alone) only the rest is set up.
void SystemProviderWin32::setUpUserInterface() {
    uiManager.pointers.clear();
    uiManager.anyCursor = 0;
    uiManager.anyFocus = 0;
    if (tq::hasCurrentGlContext()) {
        uiManager.root.transformState = tq::resourceCast<tq::TransformState>(resourceManager.get(kUiTransformStatePath));
        uiManager.root.initView();
    }
    uiManager.gridDirty = true;
    uiManager.hotKeysDirty = true;
    uiManager.layers.clear();
    uiManager.lastActiveLayer = 0;
    uiManager.designAspect = 1.0f;
    uiManager.viewAspect = 1.0f;
    uiManager.bindInputActions();
}

void SystemProviderWin32::setRenderSize(float width, float height) {
    renderWidth = width;
    renderHeight = height;
    uiManager.designAspect = kDesignAspect;
    uiManager.viewAspect = width / height;
    uiManager.root.setAspect(uiManager.designAspect, uiManager.viewAspect);
    const std::array<float, 3> scale{1.0f / width, 1.0f / height, 1.0f};
    inputManager.setAxisScale(tq::kDeviceMouse, tq::kKeyCursor, scale);
    for (const tq::InputDeviceRecord& mouse : mouseFeed.devices.records()) {
        const uint16_t row = mouse.deviceNumber ? mouse.deviceNumber : mouseFeed.defaultDevice;
        inputManager.setAxisScale(row, tq::kKeyCursor, scale);
    }
}

void SystemProviderWin32::setLanguage(const std::string& id) {
    if (id.empty() || !languages.contains(id)) {
        detectLanguage();
        return;
    }
    options.languageId = id;
    applyLanguage();
}

void SystemProviderWin32::detectLanguage() {
    options.languageId = languageIdForLocale(userLocaleName());
    // Straight to the table: going through setLanguage would detect again, without end, when
    // the detected language is not configured.
    applyLanguage();
}

// The values the game wrote into the table of the language left (a match's results, the profile's
// counts) go on into the new one: the screens showing them refresh their texts, not the values.
void SystemProviderWin32::applyLanguage() {
    const auto entry = languages.find(options.languageId);
    const LanguageEntry language = entry == languages.end() ? LanguageEntry{} : entry->second;
    const std::string path = pathOfReference(language.rid);
    tq::StringTable* left = stringTable;
    stringTable = path.empty() ? nullptr : tq::resourceCast<tq::StringTable>(resourceManager.get(path));
    if (left && stringTable)
        left->copyStoredValuesTo(*stringTable);
    if (!stringTable)
        tq::logLine("Language %s: string table \"%s\" is missing or no string table", options.languageId.c_str(),
                    path.c_str());
    else if (stringTable->size() == 0)
        tq::logLine("Language %s: string table \"%s\" is empty", options.languageId.c_str(), path.c_str());
    if (stringTable) {
        stringTable->set("LanguageName", language.name);
        seedRunTimeTokens(*stringTable);
    }
    tq::StringTable::current = stringTable;
}

void SystemProviderWin32::selectProfile(uint32_t index) {
    if (index >= kProfileSlots)
        return;
    currentProfile = &profiles[index];
    if (stringTable)
        stringTable->set("UserName", currentProfile->elementNameKey());
    options.lastProfile = static_cast<int32_t>(index);
}

void SystemProviderWin32::applyOptions() {
    options.masterGain = masterVolume;
    options.sfxGain = effectsVolume;
    options.bgmGain = musicVolume;
    tq::DisplayMode desktop;
    tq::currentDisplayMode(desktop);
    const VideoSettings& video = videoSettings;
    if (video.refresh != desktop.refresh || video.width != desktop.width || video.height != desktop.height ||
        video.windowed != options.windowed) {
        options.windowed = video.windowed;
        options.freq = static_cast<int32_t>(video.refresh);
        options.width = static_cast<int32_t>(video.width);
        options.height = static_cast<int32_t>(video.height);
        if (video.windowed)
            enterWindowed(desktop.width / 2, desktop.height / 2);
        else
            enterFullScreen(video.width, video.height, video.refresh);
    }
    if (video.vsync != options.vsync) {
        options.vsync = video.vsync;
        if (window)
            window->setSwapInterval(video.vsync ? 1 : 0);
    }
    options.msaa = static_cast<int32_t>(video.msaa);
    options.dds = video.dds;
    tq::GLTexture2D::setPreferDdsTwins(video.dds);
    options.saveAsync();
}

int SystemProviderWin32::enterFullScreen(uint32_t width, uint32_t height, uint32_t refresh) {
    const tq::DisplayChange change = tq::changeDisplayMode({width, height, refresh, kFullScreenBitsPerPixel});
    if (change != tq::DisplayChange::Successful)
        return static_cast<int>(change);
    if (window) {
        window->setStyle(tq::kWindowStylePopup);
        window->show(tq::ShowCommand::Normal);
        window->place(0, 0, width, height);
    }
    return 0;
}

void SystemProviderWin32::enterWindowed(uint32_t width, uint32_t height) {
    tq::restoreDisplayMode();
    if (!window)
        return;
    window->setStyle(tq::kWindowStyleOverlapped);
    window->place(0, 0, width, height);
    window->show(tq::ShowCommand::Maximized);
}

// The provider's three sources are made here, on the game thread, relative to the listener and
// looping. Looping sticks for the music (a streamed buffer loops by the source's flag); an
// interface sound, bound later, plays once.
void SystemProviderWin32::prepareSoundSources() {
    for (tq::SoundSource* source : {&musicSources[0], &musicSources[1], &uiSource}) {
        source->relative = true;
        source->createSource();
        alSourcei(source->source, AL_LOOPING, AL_TRUE);
    }
    for (tq::SoundSource& music : musicSources)
        music.loop = true;
}

void SystemProviderWin32::applyMusicGain() {
    for (const tq::SoundSource& music : musicSources)
        setSourceGain(music, musicSourceGain());
}

void SystemProviderWin32::applyEffectsGain() { setSourceGain(uiSource, effectsSourceGain()); }

void SystemProviderWin32::crossFadeMusic(tq::SoundBuffer* buffer, float seconds) {
    tq::SoundSource* previous = currentMusic;
    if (previous->buffer == buffer)
        return;
    tq::SoundSource* next = previous == &musicSources[0] ? &musicSources[1] : &musicSources[0];
    currentMusic = next;
    // Without a buffer the new source keeps none either: a later switch to the buffer it held
    // must not be taken for the music already playing.
    next->setBuffer(buffer);
    if (buffer) {
        next->rewind();
        next->play();
    }
    setSourceGain(*next, 0.0f);
    if (seconds <= 0.0f) {
        if (tq::TweenManager* running = musicFade.getManager())
            running->remove(&musicFade);
        setSourceGain(*next, musicSourceGain());
        finishMusicFade(previous);
        return;
    }
    tq::launchTween(
        &tweenManager, musicFade,
        [this, previous, next](const float& t, float) {
            setSourceGain(*next, musicSourceGain() * t);
            setSourceGain(*previous, musicSourceGain() * (1.0f - t));
        },
        0.0f, 1.0f, seconds, 1.0f, tq::LoopMode::None, tq::EasingCurve{},
        [this, previous](float, bool finished) {
            if (finished)
                finishMusicFade(previous);
        },
        0.0f, kMusicFadeChannel);
}

void SystemProviderWin32::finishMusicFade(tq::SoundSource* previous) { previous->stop(tq::Detach::Deferred); }

void SystemProviderWin32::playUiSound(tq::SoundBuffer* buffer) {
    if (!buffer) {
        uiSource.stop(tq::Detach::Deferred);
        return;
    }
    uiSource.setBuffer(buffer);
    uiSource.rewind();
    uiSource.play();
}

void SystemProviderWin32::stepMusicVolume(float step) {
    musicVolume = clampVolume(musicVolume + step);
    applyMusicGain();
}

void SystemProviderWin32::stepEffectsVolume(float step) {
    effectsVolume = clampVolume(effectsVolume + step);
    applyEffectsGain();
}

void SystemProviderWin32::stepMasterVolume(float step) {
    masterVolume = clampVolume(masterVolume + step);
    applyMusicGain();
    applyEffectsGain();
}

std::string languageIdForLocale(std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find_first_of("-_.@"));
    if (language == "es")
        return "pc_es";
    if (language == "fr")
        return "pc_fr";
    if (language == "ca")
        return "pc_ca";
    return kDefaultLanguage;
}

std::string userLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}
