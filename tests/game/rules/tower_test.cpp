/*
 * Checks a tower's values as read from XML, how damage and healing change its hit points and what
 * its display is told of it, and how a game mode gives towers to the two sides. The read tests
 * write small files, load them and compare fields and the returned state. The damage, sound and
 * light tests drive a tower placed with side 1, whose display records what it is told as lines.
 * take() hands those lines over and empties the record, so a check sees only what came since the
 * last take().
 */
#include "game/rules/tower.h"

#include "game/rules/game_basic.h"
#include "tests/game/match/data_folder_fixture.h"
#include "tests/support/recording_tower_display.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::RecordingTowerDisplay;
using Lines = std::vector<std::string>;

class TowerReadTest : public tq::test::DataFolderFixture {
protected:
    // A tower read from a file whose "properties" hold the children.
    std::unique_ptr<Tower> read(const std::string& properties) {
        // The counter gives every read a path of its own, so no case can meet a file written for
        // an earlier one.
        const std::string path = write("data/gfx/tower/t" + std::to_string(++files_) + ".xml",
                                       "<tower rid=\"Tower\"><properties>" + properties + "</properties></tower>");
        auto tower = std::make_unique<Tower>();
        state = tower->loadFromFile(path, &manager);
        return tower;
    }

    // Result of the latest read(), kept here because read() returns the tower itself. The refusal
    // cases drop the tower and look only at this.
    tq::ResourceState state = tq::ResourceState::NotLoaded;

private:
    int files_ = 0;
};

// What the file leaves out keeps its default: 100 hit points and 0.5 for a fade time. The
// attributes stand alone, so a door of 1.25 leaves damage and window at 0.5. An explicit 0 is a
// value, not a missing one.
TEST_F(TowerReadTest, HitpointsAndFadeTimes) {
    const struct {
        const char* name;
        const char* properties;
        int32_t hitpoints;
        float damage, window, door;
    } cases[] = {
        {"hit points", "<hitpoints>7</hitpoints>", 7, 0.5f, 0.5f, 0.5f},
        {"none: 100", "", 100, 0.5f, 0.5f, 0.5f},
        {"the door alone", "<fadetimes door=\"1.25\"/>", 100, 0.5f, 0.5f, 1.25f},
        {"all three", "<hitpoints>0</hitpoints><fadetimes damage=\"2\" window=\"0\" door=\"3\"/>", 0, 2, 0, 3},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Tower> tower = read(c.properties);
        // No model: an incomplete entity, which the match accepts.
        EXPECT_EQ(state, tq::ResourceState::Incomplete) << c.name;
        EXPECT_EQ(tower->hitpoints, c.hitpoints) << c.name;
        EXPECT_EQ(tower->maxHitpoints, c.hitpoints) << c.name;
        EXPECT_EQ(tower->damageFadeTime, c.damage) << c.name;
        EXPECT_EQ(tower->windowFadeTime, c.window) << c.name;
        EXPECT_EQ(tower->doorFadeTime, c.door) << c.name;
    }
}

// A value that is present but unreadable refuses the whole tower instead of falling back to the
// default. An empty hitpoints element therefore is refused, while a missing one reads as 100.
TEST_F(TowerReadTest, UnreadableValuesAreRefused) {
    const struct {
        const char* name;
        const char* properties;
        const char* logged;
    } cases[] = {
        {"hit points no number", "<hitpoints>many</hitpoints>", "\"hitpoints\" is no integer"},
        {"hit points empty", "<hitpoints/>", "\"hitpoints\" is no integer"},
        {"fade no number", "<fadetimes damage=\"slow\"/>", "fade time"},
        {"fade negative", "<fadetimes window=\"-0.5\"/>", "fade time"},
        {"fade not finite", "<fadetimes door=\"inf\"/>", "fade time"},
    };
    for (const auto& c : cases) {
        // A capture per case, so that a message logged for an earlier case cannot satisfy this
        // one.
        tq::test::LogCapture log;
        read(c.properties);
        EXPECT_EQ(state, tq::ResourceState::Refused) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name;
    }
}

TEST(TowerDataTest, TheGameTowersRead) {
    tq::test::GameDataFolder data;
    for (const char* path : {"data/gfx/tower/towerp1.xml", "data/gfx/tower/towerp2.xml"}) {
        Tower tower;
        EXPECT_EQ(tower.loadFromFile(path, &data.manager), tq::ResourceState::Incomplete) << path;
        EXPECT_EQ(tower.maxHitpoints, 5) << path;
        EXPECT_EQ(tower.damageFadeTime, 0.5f) << path;
        EXPECT_EQ(tower.windowFadeTime, 0.5f) << path;
        EXPECT_EQ(tower.doorFadeTime, 0.5f) << path;
    }
}

// Side 1's tower of a match of the test's own, its display a recorder.
class TowerTest : public ::testing::Test {
protected:
    // The display factory is installed before setTower, so that the display made for this tower is
    // the recorder. Ownership goes to whoever calls the factory; the fixture keeps only a plain
    // pointer, good for as long as the display lives.
    Tower& placeTower() {
        presentation.towerDisplays = [this](Tower&) {
            auto made = std::make_unique<RecordingTowerDisplay>();
            display = made.get();
            return made;
        };
        GamePlayer& side = *own.context.player(1);
        side.setTower(std::make_unique<Tower>());
        return *side.tower;
    }

    // A tower of max hit points at hp, with a floor, and nothing recorded yet.
    void setUpAt(int32_t max, int32_t hp, int32_t floor = 0) {
        // setHitpoints sets the maximum and the current value together, so hp is written
        // afterwards and directly, which tells the display nothing. take() then drops the lines
        // that setHitpoints caused.
        tower.setHitpoints(max);
        tower.hitpoints = hp;
        tower.floorHitpoints = floor;
        display->take();
    }

    tq::test::RecordingPresentation presentation;
    tq::test::OwnMatchContext own{nullptr, &presentation};
    RecordingTowerDisplay* display = nullptr;
    // Must stay the last member: its initializer runs placeTower(), which uses presentation and
    // own and sets display. Were display declared after it, the nullptr initializer would wipe the
    // pointer just stored.
    Tower& tower = placeTower();
};

TEST_F(TowerTest, DamageAndHealing) {
    using enum HitpointBounds;
    using enum HitLayer;
    // The level shown is ten times the missing share of the maximum: 3 of 5 gives (5 - 3) / 5, so
    // 4. It stops at 10 below zero hit points but goes negative above the maximum, as 7 of 5 gives
    // -4. A rising level fades in, a falling one cuts the fade, an unchanged one shows nothing.
    // Clamped applies the floor last: 5 - 1 with a floor of 8 ends at 8, although the maximum is
    // 5.
    const struct {
        const char* name;
        int32_t max, hp, floor, amount;
        HitpointBounds bounds;
        HitLayer hit;
        int32_t result;
        Lines shown;
    } cases[] = {
        {"a hit", 5, 5, 0, -2, Clamped, Played, 3, {"damage 4 from 0", "fade in 0.5", "hit"}},
        {"at the floor", 5, 0, 0, -2, Clamped, Played, 0, {"hit"}},
        {"a quiet hit", 5, 5, 0, -1, Clamped, Still, 4, {"damage 2 from 0", "fade in 0.5"}},
        {"healing a full tower", 5, 5, 0, 1, Clamped, Still, 5, {}},
        {"healing without bounds", 5, 3, 0, 1, Free, Still, 4, {"damage 2 from 4", "fade cut"}},
        {"past the floor", 5, 5, 0, -7, Free, Played, -2, {"damage 10 from 0", "fade in 0.5", "hit"}},
        {"past the maximum", 5, 5, 0, 2, Free, Still, 7, {"damage -4 from 0", "fade cut"}},
        {"a floor of 2", 5, 3, 2, -4, Clamped, Played, 2, {"damage 6 from 4", "fade in 0.5", "hit"}},
        {"below zero and lower", 5, -1, -5, -1, Clamped, Still, -2, {}},
        {"a floor above the maximum", 5, 5, 8, -1, Clamped, Still, 8, {"damage -6 from 0", "fade cut"}},
        {"saturated", 5, -5, 0, INT32_MIN, Free, Still, INT32_MIN, {}},
    };
    for (const auto& c : cases) {
        setUpAt(c.max, c.hp, c.floor);
        EXPECT_EQ(tower.applyDamage(c.amount, c.bounds, c.hit), c.result) << c.name;
        EXPECT_EQ(tower.hitpoints, c.result) << c.name;
        // The value before the call is stored even when nothing changes, as for healing a full
        // tower.
        EXPECT_EQ(tower.previousHitpoints, c.hp) << c.name;
        EXPECT_EQ(display->take(), c.shown) << c.name;
    }
    // Saturating at the top as well.
    setUpAt(5, INT32_MAX);
    EXPECT_EQ(tower.applyDamage(INT32_MAX, HitpointBounds::Free, HitLayer::Still), INT32_MAX);
}

TEST_F(TowerTest, NoHitPointsAndNoMaximumReadAsDestroyed) {
    // Setting 0 (or less) shows the tower destroyed; nothing is divided by it.
    for (int32_t hp : {0, -3}) {
        tower.setHitpoints(hp);
        // Setting hit points shows the new level as both old and new and puts the display at rest,
        // so no fade runs, unlike in applyDamage.
        EXPECT_EQ(display->take(), (Lines{"damage 10 from 10", "rest"})) << hp;
        EXPECT_EQ(tower.damageFraction(1), 1.0f) << hp;
    }
    tower.setHitpoints(5);
    EXPECT_EQ(display->take(), (Lines{"damage 0 from 0", "rest"}));
    // A maximum of 0: damage and healing still count, the level stays destroyed.
    tower.setHitpoints(0);
    display->take();
    EXPECT_EQ(tower.applyDamage(3, HitpointBounds::Free, HitLayer::Still), 3);
    // 3 - 5 is -2, raised to the floor of 0. The level was already at its end, so only the hit
    // itself is shown.
    EXPECT_EQ(tower.applyDamage(-5, HitpointBounds::Clamped, HitLayer::Played), 0);
    EXPECT_EQ(display->take(), (Lines{"hit"}));
}

// Damage above 0 plays Hit, 0 or less plays HitShield; both kinds share one rotation over sources
// 0 to 4, so the sixth call is back on source 0. Seven calls leave the next source at 7 - 5 = 2.
TEST_F(TowerTest, HitSoundsTakeTheFiveSourcesInTurn) {
    for (int32_t dealt : {2, 0, 1, -1, 3, 2})
        tower.playHitSound(dealt);
    EXPECT_EQ(display->take(), (Lines{"sound Hit on 0", "sound HitShield on 1", "sound Hit on 2",
                                      "sound HitShield on 3", "sound Hit on 4", "sound Hit on 0"}));
    // Without a display (nothing to play) the sources advance all the same.
    Tower silent;
    for (int i = 0; i < 7; ++i)
        silent.playHitSound(1);
    EXPECT_EQ(silent.nextHitSource, 2u);
}

// A side of 0 or below lights the bottom with the door's fade time, 1 the top with the window's.
// The two times differ here so that a mix-up would show.
TEST_F(TowerTest, LightsAndTheEndOfAMatch) {
    tower.windowFadeTime = 0.25f;
    tower.doorFadeTime = 0.75f;
    EXPECT_TRUE(tower.flashLight(0));
    EXPECT_TRUE(tower.flashLight(-1));
    EXPECT_TRUE(tower.flashLight(1));
    tower.playVictory();
    tower.playDefeat();
    EXPECT_EQ(display->take(), (Lines{"flash bottom 0.75", "flash bottom 0.75", "flash top 0.25", "victory", "defeat"}));
}

// The combat mode gives each side a fresh tower of its file.
class TowerModeTest : public tq::test::RulesFixture {
protected:
    // Side 1 gets the readable tower, side 2 the one named by the argument. Both tower files are
    // written first, so the mode's paths lead to existing files.
    std::string mode(const std::string& tower2) {
        write("data/gfx/tower/a.xml", R"(<tower rid="PTWR"><properties><hitpoints>9</hitpoints></properties></tower>)");
        write("data/gfx/tower/refused.xml", R"(<tower rid="Tower"><properties><hitpoints>x</hitpoints></properties></tower>)");
        return write("data/gamemodes/m" + std::to_string(++modes_) + ".xml", "<gamemode rid=\"GameBasic\"><towerp1>data/gfx/tower/a.xml</towerp1><towerp2>" +
                                                 tower2 + "</towerp2></gamemode>");
    }

private:
    int modes_ = 0;
};

TEST_F(TowerModeTest, TheModeBindsIncompleteTowersAndRefusesRefusedOnes) {
    {
        GameBasic basic;
        ASSERT_EQ(basic.loadFromFile(mode("data/gfx/tower/a.xml"), &manager), tq::ResourceState::Loaded);
        ASSERT_TRUE(basic.bindMatch(context));
        for (int side = 1; side <= 2; ++side) {
            const Tower* tower = context.player(side)->tower.get();
            ASSERT_NE(tower, nullptr);
            EXPECT_EQ(tower->state(), tq::ResourceState::Incomplete);
            EXPECT_EQ(tower->maxHitpoints, 9);
        }
        // Both sides name the same file but must not share the object, or damage to one side would
        // count for the other.
        EXPECT_NE(context.player(1)->tower.get(), context.player(2)->tower.get());
    }
    {
        tq::test::LogCapture log;
        GameBasic basic;
        // The mode itself still loads; the refused tower comes to light only when the match is
        // bound, which then fails and logs the path.
        ASSERT_EQ(basic.loadFromFile(mode("data/gfx/tower/refused.xml"), &manager), tq::ResourceState::Loaded);
        EXPECT_FALSE(basic.bindMatch(context));
        EXPECT_NE(log.text().find("no tower read from data/gfx/tower/refused.xml"), std::string::npos);
    }
}

} // namespace
