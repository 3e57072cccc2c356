/*
 * Checks how a NetMatchState turns its mode into the profile of an online match, drawing one board
 * and one map from the mode's definition, and how countBoardZones counts a board's lanes. The
 * paths are relative, so the working directory decides what is read: the source tree's data or
 * definitions the test wrote into a temporary folder. The tests put a ResourceManager of their own
 * in the global one's place and restore the old one before theirs is destroyed.
 */
#include "game/online/net_match_state.h"

#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <set>

namespace tq::test {
namespace {

class OnlineMatchChoiceTest : public ::testing::Test {
protected:
    // previous_ is declared last, so resources already exists when this initializer publishes its
    // address; the destructor body restores the old pointer before the members are destroyed.
    OnlineMatchChoiceTest() : previous_(ResourceManager::global.exchange(&resources)) {}
    ~OnlineMatchChoiceTest() override { ResourceManager::global = previous_; }

    ResourceManager resources;
    Random random{3};
    NetMatchState state;

private:
    ResourceManager* previous_;
};

TEST_F(OnlineMatchChoiceTest, LoadsEachModesDefinitionOnlineWithBothVictoryCounts) {
    WorkingDirectory cwd{sourceDir()};
    struct Case {
        int32_t mode;
        const char* gameMode;
        std::set<int32_t> zones;
    };
    // Combat lists two boards: one is drawn, and the copy both machines play holds it alone.
    const Case cases[] = {{0, "data/gamemodes/combat.xml", {3, 5}},
                          {1, "data/gamemodes/king.xml", {5}},
                          {2, "data/gamemodes/capture.xml", {3}}};
    // Unequal counts, so that swapping the two players would fail the checks below.
    state.peers[0].victories = 2;
    state.peers[1].victories = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The same state serves the three modes in turn, so the single board expected below also
        // shows that a new choice replaces the former one.
        state.mode = c.mode;
        state.globalEffect = 1;
        ASSERT_TRUE(state.chooseOnlineMatch(random));
        EXPECT_TRUE(state.profile.online);
        EXPECT_EQ(state.profile.gameModeFile, c.gameMode);
        EXPECT_EQ(state.profile.globalEffects, std::vector<int>{1});
        EXPECT_EQ(state.profile.maps, std::vector<std::string>{"data/maps/combat.xml"});
        ASSERT_EQ(state.profile.boards.size(), 1u);
        EXPECT_EQ(state.zones, countBoardZones(state.profile.boards.front()));
        EXPECT_TRUE(c.zones.contains(state.zones)) << state.zones;
        EXPECT_EQ(state.profile.players[0].victories, 2);
        EXPECT_EQ(state.profile.players[1].victories, 5);
    }
}

TEST_F(OnlineMatchChoiceTest, RefusesAModeBeyondTheTable) {
    WorkingDirectory cwd{sourceDir()};
    state.mode = 3;
    LogCapture log;
    EXPECT_FALSE(state.chooseOnlineMatch(random));
    EXPECT_NE(log.take().find("no mode 3"), std::string::npos);
}

TEST_F(OnlineMatchChoiceTest, DrawsEveryBoardAndMapOfADefinitionAndNoneOfNone) {
    TempDir folder;
    const std::string head = "<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>";
    folder.write("data/bralls/online/combat.xml",
                 head + "<board>data/boards/a.xml</board><board>data/boards/b.xml</board>"
                        "<map>data/maps/a.xml</map><map>data/maps/b.xml</map><map>data/maps/c.xml</map></gameprofile>");
    folder.write("data/bralls/online/king.xml", head + "</gameprofile>");
    WorkingDirectory cwd{folder.path()};
    LogCapture log;
    std::set<std::string> boards, maps;
    // Random starts from the fixed seed 3, so the 300 draws repeat from run to run; they are
    // plenty to meet both boards and all three maps.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(state.chooseOnlineMatch(random));
        ASSERT_EQ(state.profile.boards.size(), 1u);
        ASSERT_EQ(state.profile.maps.size(), 1u);
        boards.insert(state.profile.boards.front());
        maps.insert(state.profile.maps.front());
    }
    EXPECT_EQ(boards.size(), 2u);
    EXPECT_EQ(maps.size(), 3u);
    // Mode 1 reads king.xml, which here lists neither boards nor maps: having nothing to draw from
    // is not a failure.
    state.mode = 1;
    EXPECT_TRUE(state.chooseOnlineMatch(random));
    EXPECT_TRUE(state.profile.boards.empty());
    EXPECT_TRUE(state.profile.maps.empty());
}

TEST(BoardZonesTest, CountsLanesOfOneWidthOrOfEachAndNoneOfAMissingBoard) {
    ResourceManager resources;
    ResourceManager* previous = ResourceManager::global.exchange(&resources);
    WorkingDirectory cwd{sourceDir()};
    EXPECT_EQ(countBoardZones("data/boards/b5.xml"), 5);
    EXPECT_EQ(countBoardZones("data/boards/b3.xml"), 3);
    {
        LogCapture log;
        EXPECT_EQ(countBoardZones("data/boards/missing.xml"), 0);
    }
    // Restored by hand, as this test has no fixture; the checks above are EXPECTs, which do not
    // leave the test early.
    ResourceManager::global = previous;
}

} // namespace
} // namespace tq::test
