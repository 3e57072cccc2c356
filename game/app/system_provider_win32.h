#pragma once

#include "engine/animation/skeletal_animation_system.h"
#include "engine/animation/tween_manager.h"
#include "engine/animation/tween_task.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/scene/world_manager.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/physics_integrator.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_manager.h"
#include "game/player/achievements_control.h"
#include "game/player/player_options.h"
#include "game/player/player_profile.h"
#include "game/player/video_settings.h"
#include "game/online/net_system.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tq {
class SoundBuffer;
class Win32Window;
}

// One language of the game configuration.
struct LanguageEntry {
    std::string name;  // as shown to the player
    std::string rid;   // reference of its string table ("file://" and a path)
};

// Owns the engine's services and the player data, starts them on the game thread in a fixed
// order and stops them in a fixed order; keeps the video settings and changes the display mode;
// selects the language, its string table and the current player profile; keeps the volumes.
// Every part of the game reaches the services through it or through the process-wide pointers
// that its start-up publishes.
//
// Threads: constructed on the main thread before the window exists; start-up, shut-down,
// language, profile and volume operations run on the game thread. The display-mode operations
// run on the main thread during start-up and on the game thread afterwards.
class SystemProviderWin32 {
public:
    static constexpr int kProfileSlots = 4;
    // Gains of the two sound channels until the game configuration sets them.
    static constexpr float kDefaultConfigGain = 1.0f;
    // Channel of the clock that times the simulation; paused until a match runs.
    static constexpr uint32_t kSimulationChannel = 2;

    // The process's provider, created on first use (by the main window's constructor).
    static SystemProviderWin32& instance();

    // The systems the input feeds read: the machine's own, unless a test plays its devices.
    struct InputSystems {
        tq::RawInputSystem& raw = tq::RawInputSystem::native();
        tq::HidInputSystem& hid = tq::HidInputSystem::native();
    };

    SystemProviderWin32();
    explicit SystemProviderWin32(const InputSystems& systems);
    virtual ~SystemProviderWin32();
    SystemProviderWin32(const SystemProviderWin32&) = delete;
    SystemProviderWin32& operator=(const SystemProviderWin32&) = delete;

    // Starts the services in order (game thread), the options first and the four profile slots
    // near the end; the audio context is the sound streaming thread's. Returns true.
    bool startUp(void* soundContext);
    // Waits for the saves of the options and the profiles, then stops the services in order and
    // clears every pointer that start-up published. Returns true.
    bool shutDown();

    // Reads the options (options file, else the fallback) and takes the volumes and the video
    // settings from them: on the main thread before the window exists, and at start-up.
    void loadOptions();

    // The size the game draws at, in pixels; the pointer positions of the system mouse and of
    // every mouse the mouse feed knows are scaled by it, and the interface's layout (16:9) is
    // fitted into it.
    void setRenderSize(float width, float height);

    // Makes the language current: its string table becomes the process's current table. An id
    // that is empty or not configured detects the language from the user's locale instead.
    void setLanguage(const std::string& id);
    // Chooses the language from the user's locale and makes it current; a chosen language that
    // is not configured leaves the process without a string table.
    void detectLanguage();

    // Makes the slot the current profile; indices from kProfileSlots on are ignored.
    void selectProfile(uint32_t index);

    // Takes the live settings into the options, applies the display mode and swap interval they
    // ask for and saves them.
    void applyOptions();
    // Switches the display to the mode (32 bits per pixel) and covers it with a frameless
    // window. Returns 0, or the display change's error, in which case nothing changed.
    int enterFullScreen(uint32_t width, uint32_t height, uint32_t refresh);
    // Gives the desktop its own mode back and shows a framed window of that size, maximised.
    void enterWindowed(uint32_t width, uint32_t height);

    // Switches the background music to the buffer, fading the other music source in and the
    // current one out over the seconds (clock channel 8); 0 switches at once, no buffer fades out.
    // Nothing when the current music source already holds the buffer.
    void crossFadeMusic(tq::SoundBuffer* buffer, float seconds);
    // Plays the buffer on the interface source from its start; no buffer stops that source.
    void playUiSound(tq::SoundBuffer* buffer);

    // Each changes one volume by a signed step, kept within 0 and 1, and gives the sources
    // that play at it their new gain.
    void stepMusicVolume(float step);
    void stepEffectsVolume(float step);
    void stepMasterVolume(float step);
    // The gains the music sources and the interface source play at.
    float musicSourceGain() const { return musicVolume * masterVolume * musicConfigGain; }
    float effectsSourceGain() const { return effectsVolume * masterVolume * effectsConfigGain; }

    // The game window, target of the display-mode operations (set by the main window).
    tq::Win32Window* window = nullptr;
    PlayerOptions options;
    std::array<PlayerProfile, kProfileSlots> profiles;
    PlayerProfile* currentProfile = nullptr;
    AchievementsControl achievements;
    tq::StringTable* stringTable = nullptr;
    std::map<std::string, LanguageEntry> languages;
    // The ids of `languages` in the game configuration's order.
    std::vector<std::string> languageOrder;
    tq::ResourceManager resourceManager;
    tq::MessageBus messageBus;
    tq::InputManager inputManager;
    tq::InputActionDispatcher actionDispatcher;
    tq::RawInputKeyboardFeed keyboardFeed;
    tq::RawInputMouseFeed mouseFeed;
    // Every pad on its own row until a menu merges them.
    tq::RawInputGamepad gamepadFeed;
    tq::TweenManager tweenManager;
    // Streams the zones of the current world; its areas are what the scene views cull.
    tq::WorldManager worldManager;
    tq::SceneViewManager sceneViews;
    // Particle systems 0 and 1, shared through the resource manager under "ParticleSystems" and
    // stepped in the match's frames.
    tq::ParticleSystemPair particleSystems;
    // Animates the skeletal parts the scene views gather, in the match's frames.
    tq::SkeletalAnimationSystem skeletalAnimation;
    tq::UIManager uiManager;
    // Runs the match's collision rules between the integrator's two passes.
    tq::CollisionDetector collisionDetector;
    // Steps the match's collision groups; declared after the detector so that it is destroyed
    // first.
    tq::PhysicsIntegrator integrator;
    // "data/input/ui.kctx", pushed on the input manager at start-up.
    tq::InputContext* uiInputContext = nullptr;
    tq::SoundManager soundManager;
    // "data/qbconfig.xml": the resource "SystemConfig" holds the game configuration.
    tq::ResourceLibrary configLibrary;
    float renderWidth = 0;
    float renderHeight = 0;
    // Relative to the listener and looping; the current one plays the music.
    std::array<tq::SoundSource, 2> musicSources;
    tq::SoundSource* currentMusic = &musicSources[0];
    tq::TweenTask<float> musicFade;
    float masterVolume = 1.0f;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
    // "bgm" and "bfx" of the game configuration's "sound" element.
    float musicConfigGain = kDefaultConfigGain;
    float effectsConfigGain = kDefaultConfigGain;
    // Relative to the listener; plays the interface's sounds once each.
    tq::SoundSource uiSource;
    VideoSettings videoSettings;
    // The match the network system keeps in step (set by the application; null: none).
    GameModule* onlineMatch = nullptr;
    // Draws the online map on the host's server.
    tq::Random netRandom;
    // The online link; its hosts are made by the peer link's negotiation, and go at shut-down,
    // before ENet does. Declared after the bus and the generator it works with.
    std::unique_ptr<NetSystem> netSystem;

    // Readers of the game configuration's root: each "strings" (its "id", "name" and "rid") into
    // the language map; "sound" / "bgm" and "bfx" "gain" into the configuration gains (a gain
    // that is not a number from 0 up is refused with a log line and stays 1).
    void readLanguages(const tinyxml2::XMLElement* root);
    void readSoundGains(const tinyxml2::XMLElement* root);

private:
    // What every bonus passive adds to a side's draft in the game mode: the online server's caps.
    NetDraftCap draftBonus(int32_t gameMode);
    const tinyxml2::XMLElement* loadConfiguration();
    void publishFontLibrary(const tinyxml2::XMLElement* root);
    void publishServices();
    void clearPublishedServices();
    void initAchievements();
    // The store client's online settings, from "store.xml" beside the options and the environment.
    void setUpOnlineStore();
    // Loads the string table of the options' language and publishes it.
    void applyLanguage();
    void copyVideoOptions();
    void pushUiInputContext();
    void prepareSoundSources();
    void applyMusicGain();
    void applyEffectsGain();
    // The end of a cross-fade: the previous music source is stopped, without waiting on a refill.
    void finishMusicFade(tq::SoundSource* previous);
    void setUpUserInterface();
    void setUpParticleSystems();
    void registerCombinationData();
};

// The game's language id for a locale name such as "es-ES" or "es_ES.UTF-8": "pc_es", "pc_fr",
// "pc_ca" for those languages, "pc_en" for English and every other language.
std::string languageIdForLocale(std::string_view locale);

// The user's default locale from the environment (LC_ALL, then LC_MESSAGES, then LANG); empty
// when none is set.
std::string userLocaleName();
