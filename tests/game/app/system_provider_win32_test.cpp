/*
 * Checks a SystemProviderWin32 from start-up to shut-down: the services it publishes through
 * global pointers, the languages, options and profiles it reads and writes, and its sound, input,
 * window and GL side. Tests that start it with the game's data first move to the source folder and
 * set up a player folder, because start-up reads both; they then call startUp, look at the
 * provider's members and the globals, and call shutDown. Locals and fixture members are declared
 * so that the provider is destroyed before the folders, audio device or window it works with. The
 * environment, the game clock and the globals belong to the whole process, so helpers put the
 * environment back and the tests expect the globals to be null again after shut-down. The sound
 * tests render on a loopback device and step the fade clock by hand, and the GL tests need the
 * context of their fixture.
 */
#include "game/app/system_provider_win32.h"

#include "engine/core/game_clock.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/platform_settings.h"
#include "engine/platform/store_client.h"
#include "engine/platform/display_mode.h"
#include "engine/core/resource_library.h"
#include "engine/platform/win32_window.h"
#include "engine/render/font_library.h"
#include "engine/render/transform_state.h"
#include "engine/scene/linear_space.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "game/player/quorvy_data.h"
#include "tests/game/app/worker_lines.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tq::test::TempDir;
using tq::test::WorkingDirectory;
using tq::test::withoutWorkerLines;

// A locale for the test's life.
class Locale {
public:
    // Removes all three variables before it sets LANG, because LC_ALL and LC_MESSAGES take
    // precedence over LANG and a value left from the caller's shell would hide the test's locale.
    explicit Locale(const char* name) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            // The value must be copied into a string before unsetenv, since the pointer from
            // getenv refers to the environment itself.
            const char* value = std::getenv(variable);
            saved_.push_back({variable, value ? value : "", value != nullptr});
            unsetenv(variable);
        }
        setenv("LANG", name, 1);
    }
    // Puts back each variable as it was found. One that was not set is removed again and not set
    // to an empty string, as the two are different states.
    ~Locale() {
        for (const Saved& s : saved_) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    // The name can stay a bare pointer because it comes from the string literals in the
    // constructor's loop. The flag tells a variable that was set but empty from one that was not
    // set, which the value alone cannot.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// Gives the text for a test's data/qbconfig.xml. The argument is pasted in as it is, without
// escaping, so it must be well-formed XML elements.
std::string configWith(const std::string& systemConfig) {
    return "<library rid=\"ResourceLibrary\"><SystemConfig rid=\"XMLResource\">" + systemConfig +
           "</SystemConfig></library>";
}

// The language part alone decides: both "es-ES" and "es" give pc_es, and an encoding or a modifier
// after the region ("fr_FR.UTF-8", "ca_ES@valencia") changes nothing. A language without an id of
// its own, such as "de-DE", and the "C" locale fall back to pc_en.
TEST(SystemProviderWin32Test, LanguageFromLocale) {
    const struct {
        const char* locale;
        const char* id;
    } cases[] = {
        {"es-ES", "pc_es"}, {"de-DE", "pc_en"}, {"ca-ES", "pc_ca"}, {"fr_FR.UTF-8", "pc_fr"},
        {"es", "pc_es"},    {"en_GB", "pc_en"}, {"C", "pc_en"},     {"", "pc_en"},
        {"ca_ES@valencia", "pc_ca"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageIdForLocale(c.locale), c.id) << c.locale;
    // The whole name comes back, encoding included; cutting it down to a language is left to
    // languageIdForLocale.
    Locale locale("ca_ES.UTF-8");
    EXPECT_EQ(userLocaleName(), "ca_ES.UTF-8");
}

TEST(SystemProviderWin32Test, StartsWithTheGameDataAndStopsInOrder) {
    WorkingDirectory cwd(tq::test::sourceDir());
    // A German locale would detect pc_en, so the French texts checked below can only come from the
    // language named in the options file.
    Locale locale("de_DE.UTF-8");
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    // Must be written before startUp, which reads it. The last profile, 1, is expected to become
    // the current one, and its name in the French table is "Feu".
    playerData.dir.write(tq::test::PlayerDataFolder::kOptions,
                         "<options><language id=\"pc_fr\"/><profile last=\"1\"/></options>");
    ASSERT_TRUE(provider.startUp(nullptr));

    EXPECT_EQ(provider.languages.size(), 4u);
    EXPECT_EQ(provider.languages["pc_es"].name, "Español");
    EXPECT_EQ(provider.languageOrder, (std::vector<std::string>{"pc_en", "pc_es", "pc_fr", "pc_ca"}));
    ASSERT_NE(provider.stringTable, nullptr);
    EXPECT_EQ(tq::StringTable::current.load(), provider.stringTable);
    EXPECT_EQ(provider.stringTable->lookup("LanguageName"), "Français");
    EXPECT_EQ(provider.currentProfile, &provider.profiles[1]);
    EXPECT_EQ(provider.stringTable->lookup("UserName"), "Feu");
    // The recipes are read last, with the elements of the language's table.
    // The particle systems are shared through the manager; without a context they make no buffers.
    EXPECT_EQ(tq::ParticleSystemPair::find(provider.resourceManager), &provider.particleSystems);
    EXPECT_EQ(provider.particleSystems.systems[1].material(), nullptr);
    const auto* recipes = tq::resourceCast<QuorvyData>(provider.resourceManager.find("QuorvyData"));
    ASSERT_NE(recipes, nullptr);
    // The count in the table must agree with the recipes really loaded, so the test compares the
    // two and holds no number that new recipes would make stale.
    EXPECT_EQ(provider.stringTable->lookup("TotalSpellsCount"), std::to_string(recipes->results().size()));
    EXPECT_EQ(recipes->record(201).element, 2);
    EXPECT_EQ(tq::MessageBus::global.load(), &provider.messageBus);
    EXPECT_EQ(tq::TweenManager::global.load(), &provider.tweenManager);
    EXPECT_EQ(tq::ResourceManager::global.load(), &provider.resourceManager);
    EXPECT_EQ(tq::configLibrary.load(), &provider.configLibrary);
    EXPECT_EQ(AchievementsControl::global.load(), &provider.achievements);
    EXPECT_EQ(tq::WorldManager::global.load(), &provider.worldManager);
    EXPECT_EQ(tq::UIManager::global.load(), &provider.uiManager);
    EXPECT_EQ(provider.uiManager.bindings.size(), 1296u);
    // The font library is published without loading its fonts, which needs a GL context.
    ASSERT_NE(tq::fontLibrary.load(), nullptr);
    EXPECT_EQ(tq::fontLibrary.load()->names().front(), "DefaultFont");
    // Start-up leaves this channel paused. The clock is shared by the whole process, not a member
    // of the provider.
    EXPECT_TRUE(tq::GameClock::instance().channels[2].paused);
    EXPECT_FLOAT_EQ(provider.musicConfigGain, 0.8f);
    EXPECT_FLOAT_EQ(provider.effectsConfigGain, 1.0f);
    EXPECT_FLOAT_EQ(provider.musicSourceGain(), 0.75f * 0.75f * 0.8f);
    EXPECT_FLOAT_EQ(provider.effectsSourceGain(), 1.0f * 0.75f);

    // The skeletal animation system's three jobs, then the integrator's, the detector's, the
    // culling job and the two particle systems' stepping jobs, the last ones registered.
    const uint64_t probe = tq::TaskWorker::instance().addJob([](uint64_t, uint32_t) {});
    // Job indices are handed out in order, so the probe's index marks the end of the provider's
    // jobs and the others are found by counting back. With a probe of 20 the integrator has 15,
    // the detector 16, skinning 14 and animation 12. A job registered in between, or a change of
    // order at start-up, shifts these distances.
    EXPECT_EQ(provider.integrator.jobIndex() + 5, probe);
    EXPECT_EQ(provider.collisionDetector.jobIndex() + 4, probe);
    EXPECT_EQ(provider.skeletalAnimation.skinningJob() + 1, provider.integrator.jobIndex());
    EXPECT_EQ(provider.skeletalAnimation.animateJob() + 2, provider.skeletalAnimation.skinningJob());
    // The group and the result are declared after the provider and so are destroyed before it. The
    // integrator and the detector are given their addresses, which is why the shut-down below has
    // to drop both registrations while the two still exist.
    tq::LinearSpace<tq::CollisionableInterface*> group;
    provider.integrator.addGroup(&group);
    tq::CollisionResult result;
    provider.collisionDetector.addGroupRule(&group, &result, 0, nullptr, tq::RuleLifetime::kPersistent);

    // ENet runs: the network system's server binds, and goes at shut-down before ENet does.
    provider.netSystem->startServer("127.0.0.1", 0);
    // Port 0 lets the system pick a free port, so the test can't collide with another server and
    // can only check that the number is not zero.
    EXPECT_NE(provider.netSystem->serverPort(), 0);

    // The capture starts after start-up, so that the text compared below holds the lines of the
    // shut-down alone.
    tq::test::LogCapture capture;
    EXPECT_TRUE(provider.shutDown());
    // The network system object is still there after shut-down, with its server gone; the pointer
    // stays usable until the provider is destroyed.
    EXPECT_EQ(provider.netSystem->serverPort(), 0);
    EXPECT_FALSE(provider.netSystem->runsServer());
    EXPECT_EQ(provider.integrator.groupCount(), 0u);
    EXPECT_EQ(provider.collisionDetector.ruleCount(), 0u);
    // The whole text is compared, so a service stopped in another order, or an extra line, fails
    // the test. The sound system goes first and the resources are cleared last, after the
    // services.
    EXPECT_EQ(withoutWorkerLines(capture.take()),
              "\nSystem shutdown started\nShutting down SoundSystem...\nShutting down AnimationSystem..."
              "\nShutting down Integrator...\nShutting down CollisionDetector...\nShutting down WorldManager..."
              "\nShutting down NetSystem...\nClearing excess resources...");
    // Nothing that start-up published is left pointing at the stopped services.
    EXPECT_EQ(tq::StringTable::current.load(), nullptr);
    EXPECT_EQ(provider.stringTable, nullptr);
    EXPECT_EQ(tq::MessageBus::global.load(), nullptr);
    EXPECT_EQ(tq::TweenManager::global.load(), nullptr);
    EXPECT_EQ(tq::fontLibrary.load(), nullptr);
    EXPECT_EQ(tq::ResourceManager::global.load(), nullptr);
    EXPECT_EQ(tq::ParticleSystemPair::find(provider.resourceManager), nullptr);
    EXPECT_EQ(tq::configLibrary.load(), nullptr);
    EXPECT_EQ(AchievementsControl::global.load(), nullptr);
    EXPECT_EQ(tq::WorldManager::global.load(), nullptr);
    EXPECT_EQ(tq::UIManager::global.load(), nullptr);
    EXPECT_EQ(provider.uiManager.bindings.size(), 0u);
    // This pointer is meant to survive: it joins two members of the same provider and is not a
    // published global.
    EXPECT_EQ(provider.sceneViews.worldManager, &provider.worldManager);
}

// The first start, in an empty user folder: the options from the game's data and four profiles,
// each scrambled (it begins with four zero bytes) and copied to remote storage byte for byte.
TEST(SystemProviderWin32Test, FirstStartWritesTheOptionsAndTheFourProfiles) {
    WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    ASSERT_TRUE(provider.startUp(nullptr));
    // Shut-down comes before the files are read because saves may still be running until then;
    // ShutDownWaitsForTheSaves checks that it waits for them.
    provider.shutDown();
    using tq::test::PlayerDataFolder;
    const std::string options = playerData.dir.read(PlayerDataFolder::kOptions);
    const tq::NumberKey& key = tq::platformSettings().optionsKey;
    tinyxml2::XMLDocument doc;
    // Parsing with the options key undoes the scrambling, so success here shows that the file was
    // written with the same key.
    ASSERT_EQ(tq::ParseBytes(doc, options, key.data(), key.size()), tinyxml2::XML_SUCCESS);
    PlayerOptions read;
    read.read(doc);
    EXPECT_EQ(read.masterGain, 0.75f);
    EXPECT_EQ(read.bgmGain, 0.75f);
    EXPECT_EQ(read.msaa, 2);
    EXPECT_EQ(provider.masterVolume, 0.75f);
    // The zero bytes need the count-and-character constructor: a literal of zeros would end at its
    // first byte and give an empty string.
    EXPECT_EQ(options.substr(0, 4), std::string(4, '\0'));
    for (const char* name : {"Water", "Fire", "Earth", "Air"}) {
        const std::string profile = playerData.dir.read(PlayerDataFolder::profile(name));
        EXPECT_EQ(profile.substr(0, 4), std::string(4, '\0')) << name;
        EXPECT_EQ(playerData.dir.read(PlayerDataFolder::remoteCopy(name)), profile) << name;
    }
    EXPECT_EQ(provider.profiles[3].userName, "Air");
    EXPECT_EQ(provider.profiles[3].reagents, 10u);
    EXPECT_EQ(tq::StoreClient::instance().remoteStorageFolder(), "");
}

// Start-up sets the achievements to work on the slots, the current one and the user's stats file,
// after asking the running store for the stats, which arrive with the first callback run, once
// the slots have loaded.
TEST(SystemProviderWin32Test, AchievementsWorkOnTheSlotsAndTheStatsFile) {
    WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    const std::string stats = "user/data/Ostrevane/QuorvicBralls/stats.xml";
    playerData.dir.write(stats, "<stats><app id=\"1\"><achievement name=\"Level10\"/></app></stats>");
    tq::StoreClient& store = tq::StoreClient::instance();
    // The store has to run before the provider starts, as start-up is what asks it for the stats.
    store.init();
    SystemProviderWin32 provider;
    ASSERT_TRUE(provider.startUp(nullptr));
    EXPECT_EQ(store.statsFile(), playerData.dir.file(stats));
    // The answer is still waiting at this point. An achievement found here would mean that it had
    // been delivered before runCallbacks.
    EXPECT_TRUE(provider.profiles[2].achievements.empty());
    store.runCallbacks();
    for (const PlayerProfile& slot : provider.profiles)
        EXPECT_EQ(slot.achievements, std::vector<int32_t>{8}) << slot.userName;

    // The file's Level10 went to all four slots as id 8, but an unlock goes to the current slot
    // alone: slot 2 becomes {8, 11} while slot 1 keeps {8}.
    provider.selectProfile(2);
    provider.achievements.unlock(AchievementsControl::kResources85);
    EXPECT_EQ(provider.profiles[2].achievements, (std::vector<int32_t>{8, 11}));
    EXPECT_EQ(provider.profiles[1].achievements, std::vector<int32_t>{8});
    // The bus is pumped before the stats file is read, so the unlock's messages have been handled
    // by the time the file is searched for the new name.
    provider.messageBus.pump();
    EXPECT_NE(playerData.dir.read(stats).find("<achievement name=\"Resources85\"/>"), std::string::npos);
    // The provider goes before the store, the reverse of the order in which they were started.
    provider.shutDown();
    store.shutdown();
    EXPECT_EQ(store.statsFile(), "");
}

// Shut down right after a save, the game leaves that save on disk, whatever ends it.
TEST(SystemProviderWin32Test, ShutDownWaitsForTheSaves) {
    WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    ASSERT_TRUE(provider.startUp(nullptr));
    // In an empty user folder the current profile is the first one, "Water", which is why the
    // value is looked for in that profile's file below.
    provider.currentProfile->pve = 4321;
    provider.currentProfile->save();
    provider.options.bgmGain = 0.125f;
    provider.options.saveAsync();
    provider.shutDown();
    // A valid future would be a save that nobody had waited for. Both futures must be spent once
    // shutDown returns.
    EXPECT_FALSE(provider.currentProfile->pendingSave.valid());
    EXPECT_FALSE(provider.options.pendingSave.valid());
    // Fresh objects read the files back, so the values checked come from the disk and not from the
    // provider's memory.
    PlayerProfile water;
    water.userName = "Water";
    // Asks for the local file without a fetch from remote storage, since a remote copy could stand
    // in for the save under test.
    const std::string path = water.filePath(PlayerProfile::RemoteFetch::No);
    const PlayerProfile::Key key = water.fileKey();
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(tq::LoadFile(doc, path.c_str(), key.data(), key.size()), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(water.read(doc));
    EXPECT_EQ(water.pve, 4321u);
    PlayerOptions options;
    options.loadOrDefault();
    EXPECT_EQ(options.bgmGain, 0.125f);
}

TEST(SystemProviderWin32Test, UiInputContextPostsTheApplicationsActions) {
    WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    provider.startUp(nullptr);
    ASSERT_NE(provider.uiInputContext, nullptr);
    EXPECT_EQ(provider.uiInputContext->priority(), 2);
    EXPECT_EQ(provider.inputManager.activeContexts(), std::vector<tq::InputContext*>{provider.uiInputContext});
    EXPECT_EQ(provider.inputManager.dispatcher(), &provider.actionDispatcher);
    EXPECT_EQ(tq::InputActionDispatcher::global.load(), &provider.actionDispatcher);

    // Declared before the two subscriptions, whose handlers hold a reference to it, so it is
    // destroyed after them.
    std::vector<std::string> fired;
    tq::InputSubscription exit = provider.actionDispatcher.subscribe("ExitApp", [&](const tq::InputEvent&) {
        fired.push_back("ExitApp");
        return true;
    });
    tq::InputSubscription shot = provider.actionDispatcher.subscribe("Screenshot", [&](const tq::InputEvent&) {
        fired.push_back("Screenshot");
        return true;
    });
    const auto press = [&](const char* key) { provider.inputManager.pressKey(tq::keyFromName(key), tq::kDeviceKeyboard); };
    press("Key_F4");  // F4 alone is nothing
    press("Key_Printscreen");
    press("Key_Alt");
    // F4 has been held since the first press. It is released here so that the next press is a new
    // one, this time with Alt down.
    provider.inputManager.releaseKey(tq::keyFromName("Key_F4"), tq::kDeviceKeyboard);
    press("Key_F4");
    provider.actionDispatcher.dispatch();
    // Exactly one entry for each action: the first F4, pressed without Alt, must not have added an
    // ExitApp, and the order is that of the key presses.
    EXPECT_EQ(fired, (std::vector<std::string>{"Screenshot", "ExitApp"}));

    // The system mouse's pointer positions are scaled to the render size.
    provider.setRenderSize(800, 400);
    // The scale is one over the render size, so a pointer at pixel 400 of 800 becomes 0.5. The
    // third axis is left as it is.
    EXPECT_EQ(provider.inputManager.axisRecord(tq::kDeviceMouse, tq::kKeyCursor)->scale,
              (std::array<float, 3>{1.0f / 800, 1.0f / 400, 1.0f}));

    // Shut-down must take the context out of the input manager as well as clear the pointer, or
    // the manager would keep an entry for a context that the provider no longer has.
    provider.shutDown();
    EXPECT_TRUE(provider.inputManager.activeContexts().empty());
    EXPECT_EQ(provider.uiInputContext, nullptr);
    EXPECT_EQ(tq::InputActionDispatcher::global.load(), nullptr);
}

TEST(SystemProviderWin32Test, LanguageFollowsTheLocaleWhenTheOptionsNameNone) {
    WorkingDirectory cwd(tq::test::sourceDir());
    const struct {
        const char* locale;
        const char* id;
        const char* languageName;
        const char* userName;  // the first profile's element in that language
    } cases[] = {{"es_ES.UTF-8", "pc_es", "Español", "Agua"},
                 {"de_DE.UTF-8", "pc_en", "English", "Water"},
                 {"ca_ES.UTF-8", "pc_ca", "Català", "Aigua"}};
    for (const auto& c : cases) {
        Locale locale(c.locale);
        // A new player folder for each case, because options saved by one round would name a
        // language and the next round would no longer look at the locale.
        const tq::test::PlayerDataFolder playerData;
        SystemProviderWin32 provider;
        provider.startUp(nullptr);
        EXPECT_EQ(provider.options.languageId, c.id);
        ASSERT_NE(provider.stringTable, nullptr);
        EXPECT_EQ(provider.stringTable->lookup("LanguageName"), c.languageName);
        EXPECT_EQ(provider.stringTable->lookup("UserName"), c.userName);
        // An id that is not configured detects again.
        provider.setLanguage("pc_xx");
        EXPECT_EQ(provider.options.languageId, c.id);
        provider.shutDown();
    }
}

// A match's results written into the current table stay when the player changes the language at
// the end screen: the new language's texts, the values the game wrote.
TEST(SystemProviderWin32Test, AChangeOfLanguageKeepsTheValuesTheGameWrote) {
    WorkingDirectory cwd(tq::test::sourceDir());
    Locale locale("en_GB.UTF-8");
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    provider.startUp(nullptr);
    ASSERT_NE(provider.stringTable, nullptr);
    // The value is itself a reference to another token and is kept unexpanded. That is what lets
    // it follow the language: expanded in the Spanish table, it leads to that table's own text,
    // "Derrota".
    provider.stringTable->set("EndGameOrangeText", "@TextEndgameOrangeDefeat@");
    provider.stringTable->setValue("RedTowerHP", 3);
    provider.stringTable->setValue("MatchTime", "0:29");
    provider.setLanguage("pc_es");
    // The table is fetched again through the global, since the pointer taken before the change
    // belongs to the previous language.
    tq::StringTable* spanish = tq::StringTable::current.load();
    ASSERT_NE(spanish, nullptr);
    EXPECT_EQ(spanish->lookup("LanguageName"), "Español");
    EXPECT_EQ(spanish->expand("@EndGameOrangeText@"), "Derrota");
    EXPECT_EQ(spanish->lookup("RedTowerHP"), "3");
    EXPECT_EQ(spanish->lookup("MatchTime"), "0:29");
    provider.shutDown();
}

TEST(SystemProviderWin32Test, ConfigurationFaults) {
    // Makes detection give pc_en in every block below, which the second block relies on: its
    // configuration offers pc_es alone.
    Locale locale("de_DE.UTF-8");
    {
        // no game configuration: no languages, no string table, gains of 1
        TempDir dir;
        // The temporary folder is declared first, so the working directory is restored before the
        // folder object is destroyed. The later blocks keep the same order.
        WorkingDirectory cwd(dir.path());
        const tq::test::PlayerDataFolder playerData;
        SystemProviderWin32 provider;
        ASSERT_TRUE(provider.startUp(nullptr));
        EXPECT_TRUE(provider.languages.empty());
        EXPECT_EQ(provider.stringTable, nullptr);
        EXPECT_EQ(provider.options.languageId, "pc_en");
        EXPECT_FLOAT_EQ(provider.musicConfigGain, 1.0f);
        EXPECT_FLOAT_EQ(provider.effectsConfigGain, 1.0f);
        provider.shutDown();
    }
    {
        // the detected language is not configured: detection ends without a table, no recursion
        TempDir dir;
        dir.write("data/strings/es.xml", "<s rid=\"StringTable\"><string token=\"A\">a</string></s>");
        dir.write("data/qbconfig.xml",
                  configWith("<strings id=\"pc_es\" name=\"Español\" rid=\"file://data/strings/es.xml\"/>"));
        WorkingDirectory cwd(dir.path());
        const tq::test::PlayerDataFolder playerData;
        SystemProviderWin32 provider;
        ASSERT_TRUE(provider.startUp(nullptr));
        EXPECT_EQ(provider.languages.size(), 1u);
        EXPECT_EQ(provider.options.languageId, "pc_en");
        EXPECT_EQ(provider.stringTable, nullptr);
        provider.setLanguage("pc_es");
        ASSERT_NE(provider.stringTable, nullptr);
        // The string file holds only the token "A", so this text must come from the name attribute
        // of the configuration's strings element.
        EXPECT_EQ(provider.stringTable->lookup("LanguageName"), "Español");
        provider.shutDown();
    }
    // Each gain is judged by itself: a refused or absent one becomes 1 and leaves the other alone,
    // so 0.5 with "inf" gives 0.5 and 1. Zero is a proper value and does silence its group.
    const struct {
        const char* sound;
        float music, effects;
    } gains[] = {
        // a "sound" element without its gains plays at full gain, not in silence
        {"<sound/>", 1.0f, 1.0f},
        {"<sound><bgm/><bfx/></sound>", 1.0f, 1.0f},
        {"<sound><bgm gain=\"0.5\"/></sound>", 0.5f, 1.0f},
        {"<sound><bgm gain=\"0.25\"/><bfx gain=\"0\"/></sound>", 0.25f, 0.0f},
        // gains that are no number from 0 up are refused
        {"<sound><bgm gain=\"nan\"/><bfx gain=\"-2\"/></sound>", 1.0f, 1.0f},
        {"<sound><bgm gain=\"0.5\"/><bfx gain=\"inf\"/></sound>", 0.5f, 1.0f},
    };
    for (const auto& g : gains) {
        TempDir dir;
        dir.write("data/qbconfig.xml", configWith(g.sound));
        WorkingDirectory cwd(dir.path());
        const tq::test::PlayerDataFolder playerData;
        SystemProviderWin32 provider;
        provider.startUp(nullptr);
        EXPECT_FLOAT_EQ(provider.musicConfigGain, g.music) << g.sound;
        EXPECT_FLOAT_EQ(provider.effectsConfigGain, g.effects) << g.sound;
        provider.shutDown();
    }
}

// Needs no start-up. Valid slots are 0 to 3; an index of 4 would point one past the last profile,
// so the call must leave both the pointer and the remembered number at 2.
TEST(SystemProviderWin32Test, ProfileSelectionIgnoresSlotsBeyondTheFourth) {
    SystemProviderWin32 provider;
    provider.selectProfile(2);
    EXPECT_EQ(provider.currentProfile, &provider.profiles[2]);
    EXPECT_EQ(provider.options.lastProfile, 2);
    provider.selectProfile(4);
    EXPECT_EQ(provider.currentProfile, &provider.profiles[2]);
    EXPECT_EQ(provider.options.lastProfile, 2);
}

TEST(SystemProviderWin32Test, VolumeStepsStayBetweenZeroAndOne) {
    SystemProviderWin32 provider;
    // Steps are added and then clamped: this one stops at 1, so the next, of -0.25, gives exactly
    // 0.75. The master volume starts at 1 and goes 1, 0.5, 0.6.
    provider.stepMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(provider.musicVolume, 1.0f);
    provider.stepMusicVolume(-0.25f);
    EXPECT_FLOAT_EQ(provider.musicVolume, 0.75f);
    provider.stepEffectsVolume(-2.0f);
    EXPECT_FLOAT_EQ(provider.effectsVolume, 0.0f);
    provider.stepMasterVolume(-0.5f);
    provider.stepMasterVolume(0.1f);
    EXPECT_FLOAT_EQ(provider.masterVolume, 0.6f);
    // No configuration has been read, so its gain is 1 and only the two volumes count: 0.75 x 0.6
    // = 0.45.
    EXPECT_FLOAT_EQ(provider.musicSourceGain(), 0.75f * 0.6f);
    EXPECT_FLOAT_EQ(provider.effectsSourceGain(), 0.0f);
}

// The provider's sound, with the game's data, on a loopback device whose context the sound thread
// (started without one of its own) uses too.
class SystemProviderSoundTest : public testing::Test {
protected:
    // The flag is set only after startUp has succeeded. GoogleTest runs TearDown even after a skip
    // or a failed assertion in here, and TearDown must not shut down a provider that never
    // started.
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
        ASSERT_TRUE(provider_.startUp(nullptr));
        started_ = true;
    }
    void TearDown() override {
        if (started_)
            provider_.shutDown();
    }

    tq::SoundBuffer* buffer(const char* path) {
        return tq::castToSoundBuffer(provider_.resourceManager.get(path));
    }
    static float gain(const tq::SoundSource& source) {
        // A failed query leaves the variable untouched, and -1 is a gain that no source can have,
        // so the error shows up in the comparison.
        float value = -1;
        alGetSourcef(source.source, AL_GAIN, &value);
        return value;
    }
    static int state(const tq::SoundSource& source) {
        // Zero is none of the source states, so a failed query can't be taken for playing or
        // stopped.
        ALint value = 0;
        alGetSourcei(source.source, AL_SOURCE_STATE, &value);
        return value;
    }
    // The music fade's clock channel at a time, and the tweens stepped there.
    void fadeAt(double seconds) {
        tq::ClockChannel& channel = tq::GameClock::instance().channels[8];
        // Both forms of the time are set, so that a reader of either sees the same moment. No game
        // frame runs here, so the tweens move only when this helper updates them.
        channel.time = seconds;
        channel.timeF = static_cast<float>(seconds);
        provider_.tweenManager.update();
    }

    // The order of these members matters: the folder and the audio context must be in place before
    // the provider starts, and being declared earlier they also outlive it.
    WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::LoopbackAudio audio_;
    tq::test::PlayerDataFolder playerData_;
    SystemProviderWin32 provider_;
    bool started_ = false;
};

TEST_F(SystemProviderSoundTest, StartUpMakesTheSourcesAndShutDownStopsTheSoundThreadFirst) {
    EXPECT_EQ(tq::SoundManager::current.load(), &provider_.soundManager);
    EXPECT_TRUE(provider_.soundManager.isRunning());
    // Having started is not enough: the thread must finish at least one pass. The thirty seconds
    // are a limit for slow machines, not a delay.
    EXPECT_TRUE(provider_.soundManager.waitForPasses(1, std::chrono::seconds(30)));
    const tq::SoundSource* sources[] = {&provider_.musicSources[0], &provider_.musicSources[1], &provider_.uiSource};
    for (const tq::SoundSource* source : sources) {
        ASSERT_NE(source->source, 0u);
        ALint relative = 0, looping = 0;
        alGetSourcei(source->source, AL_SOURCE_RELATIVE, &relative);
        alGetSourcei(source->source, AL_LOOPING, &looping);
        EXPECT_EQ(relative, AL_TRUE);
        EXPECT_EQ(looping, AL_TRUE);
    }
    // music x master x "bgm" (0.75 x 0.75 x 0.8), effects x master x "bfx" (1 x 0.75 x 1)
    EXPECT_FLOAT_EQ(gain(provider_.musicSources[0]), 0.45f);
    EXPECT_FLOAT_EQ(gain(provider_.musicSources[1]), 0.45f);
    EXPECT_FLOAT_EQ(gain(provider_.uiSource), 0.75f);

    // Gives the shut-down a playing source to let go of. The first music lands on source 1,
    // because source 0 is the current one after start-up.
    provider_.crossFadeMusic(buffer("data/audio/bgm/menutheme.xml"), 0);
    tq::test::LogCapture capture;
    // Cleared before the explicit shut-down so that TearDown doesn't shut the provider down a
    // second time.
    started_ = false;
    provider_.shutDown();
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix; the lines after it are left to the test of the full order.
    EXPECT_EQ(withoutWorkerLines(capture.take()).rfind("\nSystem shutdown started\nShutting down SoundSystem...", 0),
              0u);
    EXPECT_EQ(tq::SoundManager::current.load(), nullptr);
    EXPECT_FALSE(provider_.soundManager.isRunning());
    EXPECT_EQ(provider_.musicSources[1].soundManager.load(), nullptr);
    EXPECT_EQ(provider_.musicSources[1].buffer, nullptr);
}

TEST_F(SystemProviderSoundTest, MusicCrossFadesBetweenTheTwoSources) {
    tq::SoundBuffer* theme = buffer("data/audio/bgm/menutheme.xml");
    tq::SoundBuffer* spellbook = buffer("data/audio/bgm/menu_spellbook.xml");
    ASSERT_NE(theme, nullptr);
    ASSERT_NE(spellbook, nullptr);
    for (const tq::SoundBuffer* music : {theme, spellbook}) {
        EXPECT_EQ(music->bufferCount(), 4u);
        EXPECT_TRUE(music->looping());
    }
    // Worked out once from the provider, 0.75 x 0.75 x 0.8 = 0.45, and used as the full gain G in
    // all the steps below.
    const float g = provider_.musicSourceGain();
    tq::SoundSource& first = provider_.musicSources[0];
    tq::SoundSource& second = provider_.musicSources[1];
    {  // at once: the other source plays at full gain, no tween
        provider_.crossFadeMusic(theme, 0);
        EXPECT_EQ(provider_.currentMusic, &second);
        EXPECT_EQ(second.buffer, theme);
        EXPECT_EQ(state(second), AL_PLAYING);
        EXPECT_FLOAT_EQ(gain(second), g);
        // A tween without a manager is not running. A fade time of 0 must set the gains directly
        // and not leave a tween for a later update to step.
        EXPECT_EQ(provider_.musicFade.getManager(), nullptr);
    }
    {  // the buffer that plays already: nothing
        provider_.crossFadeMusic(theme, 3);
        EXPECT_EQ(provider_.currentMusic, &second);
        EXPECT_EQ(provider_.musicFade.getManager(), nullptr);
    }
    {  // over two seconds of channel 8: t G in, (1 - t) G out, the old one stopped at the end
        // The clock is set before the fade begins, as the fade counts from the channel's time at
        // that moment. It runs from 10 to 12.
        fadeAt(10);
        provider_.crossFadeMusic(spellbook, 2);
        EXPECT_EQ(provider_.currentMusic, &first);
        EXPECT_FLOAT_EQ(gain(first), 0);
        for (const double t : {0.25, 0.5, 0.75}) {
            // At t = 0.25 the clock reads 10.5, and the gains are 0.1125 in and 0.3375 out; they
            // add up to G at each step.
            fadeAt(10 + 2 * t);
            EXPECT_FLOAT_EQ(gain(first), g * static_cast<float>(t)) << t;
            EXPECT_FLOAT_EQ(gain(second), g * static_cast<float>(1 - t)) << t;
        }
        EXPECT_EQ(state(second), AL_PLAYING);
        // Half a second past the end, to show that the gain stops at G and does not run on beyond
        // it.
        fadeAt(12.5);
        EXPECT_FLOAT_EQ(gain(first), g);
        EXPECT_EQ(state(second), AL_STOPPED);
        EXPECT_FALSE(second.playing);
        EXPECT_EQ(state(first), AL_PLAYING);
    }
    {  // no buffer: the music fades out and nothing starts
        fadeAt(20);
        provider_.crossFadeMusic(nullptr, 1);
        // The roles change even without a buffer: the second source becomes the current one
        // although it is silent, and the first fades out as the old one.
        EXPECT_EQ(provider_.currentMusic, &second);
        fadeAt(20.5);
        EXPECT_FLOAT_EQ(gain(first), g * 0.5f);
        fadeAt(21.5);
        EXPECT_EQ(state(first), AL_STOPPED);
        EXPECT_NE(state(second), AL_PLAYING);
        // The silent source holds nothing, so the music it played before can come back.
        EXPECT_EQ(second.buffer, nullptr);
        // The silent second source is current, so the spellbook music goes to the first source and
        // the theme then returns to the second. If the second source still held the theme, that
        // last request could be taken for music already playing and ignored.
        provider_.crossFadeMusic(spellbook, 0);
        EXPECT_EQ(state(first), AL_PLAYING);
        provider_.crossFadeMusic(theme, 0);
        EXPECT_EQ(state(second), AL_PLAYING);
    }
}

TEST_F(SystemProviderSoundTest, InterfaceSoundsPlayOnceFromTheTable) {
    auto* table = tq::resourceCast<tq::SoundMap>(provider_.resourceManager.get("data/audio/sfx/ui/basictable.xml"));
    ASSERT_NE(table, nullptr);
    for (const char* name : {"Achievement", "SkillFailed", "ClueFound", "SkillFound", "SkillKnown"}) {
        SCOPED_TRACE(name);
        // Checked before front() is used below, which must not be called on an empty list.
        ASSERT_EQ(table->lookup(name).size(), 1u);
        const tq::SoundBuffer* sound = table->lookup(name).front();
        EXPECT_EQ(sound->bufferCount(), 1u);
        EXPECT_GT(sound->lengthSeconds(), 0.1);
    }
    tq::SoundBuffer* known = table->lookup("SkillKnown").front();
    provider_.playUiSound(known);
    tq::SoundSource& ui = provider_.uiSource;
    EXPECT_EQ(ui.buffer, known);
    EXPECT_EQ(state(ui), AL_PLAYING);
    EXPECT_EQ(ui.soundManager.load(), &provider_.soundManager);
    // Starts at -1 because AL_FALSE is 0: a query that failed would otherwise pass. Start-up
    // leaves this source looping, so playing an interface sound has to turn looping off.
    ALint looping = -1;
    alGetSourcei(ui.source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    // Played to its end, the next frame forgets it.
    audio_.render(static_cast<size_t>(known->lengthSeconds() * tq::test::kTestRate) + 100);
    // The loopback device advances only by what is rendered. The 100 extra frames above carry it
    // past the end, even though the cast rounds the length down.
    provider_.soundManager.update();
    EXPECT_EQ(ui.soundManager.load(), nullptr);
    // No buffer stops it.
    provider_.playUiSound(known);
    // The sound is started again just above so that there is something to stop; the source had
    // already run out.
    provider_.playUiSound(nullptr);
    EXPECT_EQ(state(ui), AL_STOPPED);
    EXPECT_FALSE(ui.playing);
}

TEST_F(SystemProviderSoundTest, VolumeStepsGiveTheSourcesTheirNewGains) {
    // The step would reach 1.75 and is held at 1, so the music gain is 1 x 0.75 x 0.8 = 0.6.
    provider_.stepMusicVolume(1);
    EXPECT_FLOAT_EQ(provider_.musicVolume, 1);
    EXPECT_FLOAT_EQ(gain(provider_.musicSources[0]), provider_.musicSourceGain());
    EXPECT_FLOAT_EQ(gain(provider_.musicSources[1]), 0.75f * 0.8f);
    // The effects volume goes from 1 to 0.5, which with the master's 0.75 gives 0.375.
    provider_.stepEffectsVolume(-0.5f);
    EXPECT_FLOAT_EQ(gain(provider_.uiSource), 0.5f * 0.75f);
    // The master volume is a factor of both kinds of gain, so clamping it at 0 silences all three
    // sources, whatever their own volumes are.
    provider_.stepMasterVolume(-2);
    for (const tq::SoundSource* source : {&provider_.musicSources[0], &provider_.musicSources[1], &provider_.uiSource})
        EXPECT_FLOAT_EQ(gain(*source), 0);
}

} // namespace

namespace {

class SystemProviderWin32GlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // The last argument, 0, keeps a driver that the caller has already chosen. Otherwise
        // OpenAL Soft uses its null driver, so these tests need no sound hardware.
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    // A failed ASSERT returns from this helper only, and the calling test goes on. The macro also
    // requires the helper to return void.
    static void expectSize(const tq::Win32Window& window, uint32_t width, uint32_t height) {
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(window.clientRect(w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
};

TEST_F(SystemProviderWin32GlTest, DisplayModeChangesMoveTheWindow) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(320, 200, 0), 0);
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    // The provider is not started here; the window is all that the mode changes need. It is
    // declared before the provider and so outlives the pointer stored in it.
    provider.window = &window;
    // Read from the display at run time, so the test holds on whatever screen size it runs.
    const uint32_t screenWidth = static_cast<uint32_t>(tq::screenWidth());
    const uint32_t screenHeight = static_cast<uint32_t>(tq::screenHeight());
    {
        // a mode the display does not offer: the error, and the window stays as it was
        EXPECT_NE(provider.enterFullScreen(333, 222, 60), 0);
        expectSize(window, 320, 200);
    }
    {
        // windowed on: the options take the settings, and the window (placed at half the desktop)
        // is shown maximised, which covers the screen where no window manager runs
        provider.videoSettings = {screenWidth, screenHeight, 0, true, 4, false, true};
        // Applying copies the video settings into the options and also moves the window, so both
        // sides are checked.
        provider.applyOptions();
        EXPECT_TRUE(provider.options.windowed);
        EXPECT_EQ(provider.options.width, static_cast<int32_t>(screenWidth));
        EXPECT_EQ(provider.options.msaa, 4);
        expectSize(window, screenWidth, screenHeight);
    }
    {
        // the desktop's own mode: a frameless window covering it
        EXPECT_EQ(provider.enterFullScreen(screenWidth, screenHeight, 0), 0);
        expectSize(window, screenWidth, screenHeight);
    }
}

// With a context current, the interface's root gets the application's transform state and its
// quad; the layout is fitted to the render size; shut down, nothing of it is left for the exit.
TEST_F(SystemProviderWin32GlTest, UserInterfaceStartsFitsAndStops) {
    tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    ASSERT_TRUE(provider.startUp(nullptr));
    tq::UIManager& ui = provider.uiManager;
    EXPECT_EQ(tq::UIManager::global.load(), &ui);
    ASSERT_NE(ui.root.transformState, nullptr);
    EXPECT_EQ(ui.root.transformState,
              tq::resourceCast<tq::TransformState>(provider.resourceManager.find("data/shaderstates/transforms.txstate")));
    EXPECT_FALSE(ui.root.quad.bindings().empty());
    EXPECT_EQ(ui.designAspect, 1.0f);

    // The aspect is 1920 / 1080 = 1.7777778. It becomes the root's horizontal scale while the
    // vertical one stays at 1, so the layout widens with the screen and keeps its height.
    provider.setRenderSize(1920, 1080);
    EXPECT_FLOAT_EQ(ui.designAspect, 1.7777778f);
    EXPECT_FLOAT_EQ(ui.viewAspect, 1.7777778f);
    EXPECT_FLOAT_EQ(ui.root.localTransform.scale.x, 1.7777778f);
    EXPECT_FLOAT_EQ(ui.root.localTransform.scale.y, 1.0f);

    // Gives the shut-down a child to remove; without it the check for an empty root would prove
    // nothing.
    ui.root.addChild(new tq::UIComponent);
    provider.shutDown();
    // The reference taken above is still good, as it names a member of the provider, which lives
    // to the end of the test.
    EXPECT_EQ(tq::UIManager::global.load(), nullptr);
    EXPECT_TRUE(ui.root.children.empty());
    EXPECT_TRUE(ui.root.quad.bindings().empty());
    EXPECT_EQ(ui.root.transformState, nullptr);
}

// With the context current the particle systems take their material and make their streamed
// buffers, which the shut-down frees while the context is still current.
TEST_F(SystemProviderWin32GlTest, ParticleSystemsMakeTheirBuffersAndFreeThemAtShutDown) {
    tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    const tq::test::PlayerDataFolder playerData;
    SystemProviderWin32 provider;
    ASSERT_TRUE(provider.startUp(nullptr));
    for (const tq::ParticleSystem& system : provider.particleSystems.systems) {
        EXPECT_NE(system.material(), nullptr);
        EXPECT_EQ(system.buffer(2).vertexBuffers().size(), 1u);
    }
    // Called inside the test body because the fixture's own tear-down comes later, so the context
    // is still there when the buffers go.
    provider.shutDown();
    for (const tq::ParticleSystem& system : provider.particleSystems.systems) {
        EXPECT_EQ(system.material(), nullptr);
        EXPECT_TRUE(system.buffer(0).vertexBuffers().empty());
    }
}

} // namespace
