#include "game/player/achievements_control.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "tests/engine/core/message_bus_fixture.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/assert_death.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tq::test::AchievementsRig;
using tq::test::RigControl;

bool logged(const std::string& text, const char* line) { return text.find(line) != std::string::npos; }

// Achievements on a bus whose clock the test drives, in the game's data folder.
class AchievementsControlTest : public tq::test::MessageBusFixture {
protected:
    // One frame: the clock moves, the bus delivers.
    void frame(double seconds) {
        advance(seconds);
        bus.pump();
    }

    // Frames of 10 ms until the time, writing each popup call down with the front end's time to
    // a tenth of a second (a call comes with the first frame at or after its time, and each
    // restart counts from there).
    void playUntil(double seconds) {
        while (clock.channelTime(AchievementsControl::kPopupChannel) < seconds) {
            frame(0.01);
            char at[32];
            std::snprintf(at, sizeof at, " %.1f", clock.channelTime(AchievementsControl::kPopupChannel));
            for (const std::string& call : rig.view->take())
                timeline.push_back(call + at);
        }
    }

    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tq::test::LogCapture capture;
    tq::ResourceManager resources;
    AchievementsRig rig{&bus, &resources};
    // "show 5.2": a popup call and its time.
    std::vector<std::string> timeline;
};

TEST(AchievementNamesTest, NamesAndTextTokens) {
    const struct {
        uint32_t id;
        const char* name;
        const char* nameToken;
        const char* descriptionToken;
    } cases[] = {
        {0, "AllAchievements", "@Ach_00_Name@", "@Ach_00_Description@"},
        {7, "FullHardStars", "@Ach_07_Name@", "@Ach_07_Description@"},
        {11, "Resources85", "@Ach_11_Name@", "@Ach_11_Description@"},
        {12, "Slapocalypse", "@Ach_12_Name@", "@Ach_12_Description@"},
        {38, "PerfectEliteEndlessVictory", "@Ach_38_Name@", "@Ach_38_Description@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AchievementsControl::apiName(c.id), c.name);
        EXPECT_EQ(AchievementsControl::nameToken(c.id), c.nameToken);
        EXPECT_EQ(AchievementsControl::descriptionToken(c.id), c.descriptionToken);
    }
    TQ_EXPECT_ASSERT(AchievementsControl::apiName(39), "id < kAchievementCount");
}

// Every language names and describes every achievement, and the interface's sound table has the
// popup's sound.
TEST(AchievementNamesTest, DataHoldsEveryTextAndTheSound) {
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    tq::ResourceManager manager;
    for (const char* language : {"pc_en", "pc_es", "pc_fr", "pc_ca"}) {
        auto* table = tq::resourceCast<tq::StringTable>(manager.get(std::string("data/strings/") + language + ".xml"));
        ASSERT_NE(table, nullptr) << language;
        for (uint32_t id = 0; id < AchievementsControl::kAchievementCount; ++id) {
            for (const std::string& token :
                 {AchievementsControl::nameToken(id), AchievementsControl::descriptionToken(id)}) {
                const std::string text = table->expand(token);
                EXPECT_FALSE(text.empty()) << language << " " << token;
                EXPECT_NE(text, token.substr(1, token.size() - 2)) << language << " " << token;
            }
        }
    }
    auto* sounds = tq::resourceCast<tq::SoundMap>(manager.get("data/audio/sfx/ui/basictable.xml"));
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->lookup("Achievement").size(), 1u);
}

TEST_F(AchievementsControlTest, OnlyAnInitialisedControlMarksTheProfile) {
    AchievementsRig early(&bus, nullptr, RigControl::NotInitialised);
    early.control.unlock(5);
    EXPECT_TRUE(early.profile().achievements.empty());
    EXPECT_EQ(early.profile().saveRequests(), 0u);
    EXPECT_FALSE(early.control.isUnlocked(5));

    early.initControl();
    early.current = nullptr;
    early.control.unlock(5);
    EXPECT_TRUE(early.slots[0].achievements.empty());

    early.current = &early.slots[1];
    early.control.unlock(5);
    EXPECT_EQ(early.slots[1].achievements, std::vector<int32_t>{5});
    EXPECT_TRUE(early.control.isUnlocked(5));
}

TEST_F(AchievementsControlTest, AnIdUnlockedTwiceShowsAndStoresOnce) {
    rig.store.runCallbacks();
    rig.control.unlock(5);
    rig.control.unlock(5);
    playUntil(10);
    rig.control.unlock(5);
    playUntil(20);
    EXPECT_EQ(rig.profile().achievements, std::vector<int32_t>{5});
    EXPECT_EQ(rig.profile().saveRequests(), 1u);
    EXPECT_EQ(timeline, (std::vector<std::string>{"show 0.0", "sound 0.4 0.0", "hide 4.0"}));
    capture.take();
    rig.store.runCallbacks();
    const std::string log = capture.take();
    EXPECT_EQ(log, "\nStored stats for Steam\nStored Achievement for Steam");
}

// One popup at a time: 4 s shown, 1.2 s apart; the timer stops when nothing waits and starts
// again with the next unlock.
TEST_F(AchievementsControlTest, PopupsShowOneAtATime) {
    rig.control.unlock(19);
    rig.control.unlock(20);
    EXPECT_EQ(rig.control.waiting().size(), 2u);
    EXPECT_TRUE(rig.view->calls.empty());
    bus.pump();
    EXPECT_EQ(rig.view->take(), (std::vector<std::string>{"show", "sound 0.4"}));
    playUntil(9.5);
    // An unlock in the gap after the second popup waits its turn.
    rig.control.unlock(21);
    playUntil(20);
    rig.control.unlock(22);
    playUntil(20.05);
    EXPECT_EQ(timeline, (std::vector<std::string>{"hide 4.0", "show 5.2", "sound 0.4 5.2", "hide 9.2", "show 10.4",
                                                  "sound 0.4 10.4", "hide 14.4", "show 20.0", "sound 0.4 20.0"}));
    EXPECT_TRUE(rig.control.waiting().empty());
    EXPECT_EQ(rig.profile().achievements, (std::vector<int32_t>{19, 20, 21, 22}));
}

// Showing sets the texts and tells the store, whose answers come with the callback run.
TEST_F(AchievementsControlTest, ShowingSetsTheTextsAndStores) {
    rig.store.runCallbacks();
    rig.masterVolume = 0.5f;
    rig.control.unlock(7);
    EXPECT_EQ(rig.statsText(), "");
    capture.take();
    bus.pump();
    EXPECT_EQ(rig.strings.lookup("AchievementName"), "@Ach_07_Name@");
    EXPECT_EQ(rig.strings.lookup("AchievementDesc"), "@Ach_07_Description@");
    EXPECT_EQ(rig.view->take(), (std::vector<std::string>{"show", "sound 0.25"}));
    auto* sounds = tq::resourceCast<tq::SoundMap>(resources.get("data/audio/sfx/ui/basictable.xml"));
    EXPECT_EQ(rig.view->played, sounds->lookup("Achievement").front());
    EXPECT_TRUE(logged(rig.statsText(), "<achievement name=\"FullHardStars\"/>")) << rig.statsText();
    EXPECT_EQ(capture.take(), "");
    rig.store.runCallbacks();
    EXPECT_EQ(capture.take(), "\nStored stats for Steam\nStored Achievement for Steam");
}

// Init asks for the stats when the user is logged on; the answer comes with the callback run,
// and one for another application is not the game's.
TEST_F(AchievementsControlTest, StatsAreAskedForAtInit) {
    EXPECT_EQ(capture.take().find("Received"), std::string::npos);
    rig.store.runCallbacks();
    EXPECT_EQ(capture.take(), "\nReceived stats and achievements from Steam");

    rig.store.requestCurrentStats();
    tq::platformSettings().storeAppId = 2;
    rig.store.runCallbacks();
    tq::platformSettings().storeAppId = 1;
    EXPECT_EQ(capture.take(), "");

    rig.folder.dir.write(AchievementsRig::kStats, "<stats><app id=\"1\">");
    rig.profile().achievements = {4};
    rig.store.requestCurrentStats();
    rig.store.runCallbacks();
    EXPECT_TRUE(logged(capture.take(), "\nRequestStats - failed, 2"));
    EXPECT_EQ(rig.profile().achievements, std::vector<int32_t>{4});
    EXPECT_TRUE(rig.slots[1].achievements.empty());

    // Logged off at init: nothing is asked for.
    AchievementsRig offline(&bus, nullptr, RigControl::NotInitialised);
    offline.store.shutdown();
    offline.initControl();
    offline.store.init();
    capture.take();
    offline.store.runCallbacks();
    EXPECT_EQ(capture.take(), "");
}

// The store's ids and every slot's become every slot's; what the store lacked is set and stored
// once; a second start finds nothing to do.
TEST_F(AchievementsControlTest, ReceivedStatsMergeIntoEverySlot) {
    AchievementsRig fresh(&bus, nullptr, RigControl::NotInitialised);
    fresh.folder.dir.write(AchievementsRig::kStats, "<stats><app id=\"1\"><achievement name=\"Skills100\"/>"
                                             "<achievement name=\"Level20\"/></app></stats>");
    fresh.slots[0].achievements = {5};
    fresh.slots[2].achievements = {3};
    fresh.slots[3].achievements = {77};
    fresh.initControl();
    fresh.store.runCallbacks();
    EXPECT_EQ(fresh.slots[0].achievements, (std::vector<int32_t>{5, 3, 9}));
    EXPECT_EQ(fresh.slots[1].achievements, (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(fresh.slots[2].achievements, (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(fresh.slots[3].achievements, (std::vector<int32_t>{77, 3, 5, 9}));
    for (const PlayerProfile& slot : fresh.slots)
        EXPECT_EQ(slot.saveRequests(), 0u);
    // 77 has no name on the store: it stays in its slot, unsent.
    const std::string stored = fresh.statsText();
    EXPECT_EQ(stored, "<stats>\n    <app id=\"1\">\n        <achievement name=\"Skills100\"/>\n"
                      "        <achievement name=\"Level20\"/>\n        <achievement name=\"FullEasyStars\"/>\n"
                      "    </app>\n</stats>\n");
    capture.take();
    fresh.store.runCallbacks();
    EXPECT_EQ(capture.take(), "\nStored stats for Steam\nStored Achievement for Steam");

    fresh.store.shutdown();
    fresh.store.init();
    fresh.store.requestCurrentStats();
    fresh.store.runCallbacks();
    fresh.store.runCallbacks();
    const std::string log = capture.take();
    EXPECT_TRUE(logged(log, "\nReceived stats and achievements from Steam"));
    EXPECT_FALSE(logged(log, "Stored"));
    EXPECT_EQ(fresh.slots[1].achievements, (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(fresh.statsText(), stored);
}

// The achievement for holding every other one is the store's to mark: a slot that holds it (a
// damaged file reads an achievement without a value as id 0) neither tells the store nor keeps it;
// from the store every slot gains it.
TEST_F(AchievementsControlTest, OnlyTheStoreMarksTheAchievementForAll) {
    for (const bool storeHolds : {false, true}) {
        AchievementsRig fresh(&bus, nullptr, RigControl::NotInitialised);
        fresh.folder.dir.write(AchievementsRig::kStats,
                               storeHolds ? "<stats><app id=\"1\"><achievement name=\"AllAchievements\"/></app></stats>"
                                          : "<stats><app id=\"1\"/></stats>");
        fresh.slots[0].achievements = {0, 5};
        fresh.initControl();
        fresh.store.runCallbacks();
        const std::vector<int32_t> expected = storeHolds ? std::vector<int32_t>{0, 5} : std::vector<int32_t>{5};
        EXPECT_EQ(fresh.slots[0].achievements, expected) << storeHolds;
        EXPECT_EQ(fresh.slots[1].achievements, expected) << storeHolds;
        EXPECT_EQ(fresh.statsText().find("AllAchievements") != std::string::npos, storeHolds) << storeHolds;
        EXPECT_NE(fresh.statsText().find("FullEasyStars"), std::string::npos) << storeHolds;
    }
}

// Counts unlock at their steps only; an id past the table is a programmer's error.
TEST_F(AchievementsControlTest, CountStepsAndIdsPastTheTable) {
    TQ_EXPECT_ASSERT(rig.control.unlock(39), "id < kAchievementCount");
    const uint32_t first = AchievementsControl::kElementalsKill500;
    for (uint32_t count : {499u, 501u, 1499u, 4999u, 5001u})
        rig.control.unlockCountStep(count, first);
    EXPECT_TRUE(rig.profile().achievements.empty());
    for (uint32_t count : {5000u, 500u, 1500u})
        rig.control.unlockCountStep(count, first);
    EXPECT_EQ(rig.profile().achievements, (std::vector<int32_t>{25, 23, 24}));
}

} // namespace
