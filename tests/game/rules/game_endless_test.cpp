/*
 * Plays the endless mode frame by frame and checks its buffs, its end, its music and its reader. A
 * test loads a mode file with begin, which must come before the match, a side or a tower is used,
 * and then lets frames move the clock. A buff waits in its side's timed list; once cast it leaves
 * the list and appears in the world as an effect with key 0, which castOn counts. The last test
 * needs no match and hands XML to the reader directly.
 */
#include "game/rules/game_endless.h"

#include "engine/core/resource_manager.h"
#include "tests/game/rules/game_mode_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr SkillKey kShield = 9999;
constexpr const char* kIncome = "data/gamemodes/endless/income_up.xml";

std::string buff(double time) { return "<buff config=\"" + std::string(kIncome) + "\" time=\"" + std::to_string(time) + "\"/>"; }

class GameEndlessTest : public tq::test::GameModeFixture {
protected:
    GameEndless& endless() { return mode<GameEndless>(); }
    // A mode file with the buffs of side 1 and of side 2.
    std::string buffsFile(const std::string& side1, const std::string& side2) {
        return modeFile("GC02", "<player id=\"1\">" + side1 + "</player><player id=\"2\">" + side2 + "</player>");
    }
    // Buffs each side has been given so far.
    size_t castOn(int number) {
        // Owners are compared by address, and an effect the world has deleted no longer counts, so
        // the buffs used here must outlast the time played.
        size_t count = 0;
        for (const Effect* effect : effectsOf(0))
            count += effect->owner == &side(number) ? 1 : 0;
        return count;
    }
    // Frames until the match time reaches the time, as the buffs' test has it.
    void playUntil(double time) {
        // Stops after the first frame at or past the time, so the clock may overshoot by part of a
        // frame. A match that ends early also stops the loop.
        while (match().matchTime < time && match().inProgress)
            harness.frame();
    }
};

TEST_F(GameEndlessTest, TheShippedMatchRaisesIncomeAtItsTimes) {
    ASSERT_TRUE(begin("data/gamemodes/endless.xml"));
    EXPECT_EQ(listed(2, kShield), 1);
    EXPECT_EQ(listed(1, kShield), 0);
    EXPECT_EQ(endless().timedBuffs1.size(), 1u);
    EXPECT_EQ(endless().timedBuffs2.size(), 2u);
    const ElementAmounts before = side(1).incomeRates();
    harness.frame();
    EXPECT_EQ(castOn(1), 1u);
    EXPECT_FLOAT_EQ(side(1).incomeRates()[0], before[0] + 0.5f);
    playUntil(30);
    EXPECT_EQ(castOn(2), 1u);
    playUntil(60);
    EXPECT_EQ(castOn(2), 2u);
    EXPECT_TRUE(match().inProgress);
}

TEST_F(GameEndlessTest, EachSidesBuffsWaitInFileOrderOnePerFrame) {
    // Side 1's buff for 30 s stands behind the one for 60 s and waits for it: at 59.9 s neither is
    // cast, at 60 s the first goes, and the overdue second follows a frame later. Side 2's two
    // buffs are both due at 0 and still take two frames.
    ASSERT_TRUE(begin(buffsFile(buff(60) + buff(30), buff(0) + buff(0))));
    harness.frame();
    EXPECT_EQ(castOn(2), 1u);
    harness.frame();
    EXPECT_EQ(castOn(2), 2u);
    playUntil(59.9);
    EXPECT_EQ(castOn(1), 0u);
    playUntil(60);
    EXPECT_EQ(castOn(1), 1u);
    harness.frame();
    EXPECT_EQ(castOn(1), 2u);
}

TEST_F(GameEndlessTest, SideOnesFallingTowerEndsTheMatchBeforeAnyBuff) {
    ASSERT_TRUE(begin(buffsFile(buff(0), buff(0))));
    // Side 2's tower does not fall.
    Elemental& unit = standing(1, 8.5f);
    unit.strength = 9;
    unit.hitTower(tower(2));
    EXPECT_EQ(tower(2).hitpoints, 5);
    // Both sides have a buff due at 0, yet the end comes first in this frame and none is cast. The
    // result is Side1Won although it is side 1's tower that stands at 0.
    tower(1).hitpoints = 0;
    harness.frame();
    EXPECT_FALSE(match().inProgress);
    EXPECT_EQ(match().lastResult, MatchResult::Side1Won);
    EXPECT_EQ(effectsOf(0).size(), 0u);
    EXPECT_EQ(endless().timedBuffs1.size(), 1u);
}

TEST_F(GameEndlessTest, TheMusicFollowsSideOnesTowerAlone) {
    ASSERT_TRUE(begin(buffsFile("", "")));
    tower(1).maxHitpoints = 10;
    tower(1).hitpoints = 8;
    // Of a maximum of 10 these give 8.5 and 3.5, which count as 8 and 3. The music changes only
    // below a threshold, so 8 and 3 play nothing; with the fractions kept they would already
    // switch it.
    state().mid = 0.85f;
    state().end = 0.35f;
    harness.frame();
    EXPECT_EQ(music, (std::vector<std::string>{"ui AmbientDay", "BGMIntro 1"}));
    // Thresholds 8 and 3 of side 1's maximum of 10; side 2's score stays 0.
    const struct {
        int hitpoints;
        std::vector<std::string> played;
    } steps[] = {{8, {}}, {7, {"BGMMid 10"}}, {3, {}}, {2, {"BGMAction 4"}}};
    for (const auto& step : steps) {
        music.clear();
        tower(1).hitpoints = step.hitpoints;
        harness.frame();
        EXPECT_EQ(music, step.played) << step.hitpoints;
    }
}

TEST_F(GameEndlessTest, ARestartCastsEveryBuffAgainFromTheReadDefinitions) {
    const std::string income = files.write("income.xml", R"(<effect rid="EFFE"><properties><duration>-1</duration>
        <resourceMod air="0.5" water="0.5" fire="0.5" earth="0.5"/></properties></effect>)");
    const std::string own = "<buff config=\"" + income + "\" time=\"0.5\"/>";
    ASSERT_TRUE(begin(buffsFile(own, own + own)));
    playUntil(1);
    EXPECT_EQ(castOn(1), 1u);
    EXPECT_EQ(castOn(2), 2u);
    EXPECT_TRUE(endless().timedBuffs2.empty());
    // The definitions were read with the mode file: the restart reads no file.
    std::filesystem::remove(income);
    // The restart also drops the effects of the first run, so the counts below are again 1 and 2,
    // not 2 and 4.
    ASSERT_TRUE(match().beginMatch());
    ASSERT_EQ(endless().timedBuffs1.size(), 1u);
    EXPECT_EQ(endless().timedBuffs2.size(), 2u);
    EXPECT_FLOAT_EQ(endless().timedBuffs1.front().effect->air, 0.5f);
    EXPECT_EQ(endless().timedBuffs1.front().time, 0.5);
    playUntil(1);
    EXPECT_EQ(castOn(1), 1u);
    EXPECT_EQ(castOn(2), 2u);
}

TEST_F(GameEndlessTest, AForcedEndChangesNothing) {
    ASSERT_TRUE(begin(buffsFile("", "")));
    mode<GameEndless>().forceEnd(MatchResult::Side2Won);
    harness.frame();
    EXPECT_TRUE(match().inProgress);
    EXPECT_EQ(tower(1).hitpoints, 5);
}

// The buffs left uncast go with the mode: the leak checker sees none.
TEST_F(GameEndlessTest, AnUnloadDeletesTheBuffsLeftUncast) {
    ASSERT_TRUE(begin("data/gamemodes/endless.xml"));
    // Side 1's buff is cast by now; both of side 2's still wait, which gives the unload something
    // to delete.
    frames(2);
    EXPECT_EQ(endless().timedBuffs2.size(), 2u);
    harness.unload();
    EXPECT_EQ(match().gameMode, nullptr);
}

TEST_F(GameEndlessTest, TheReaderKeepsEachSidesLastListOfReadableBuffs) {
    const std::string other = files.write("tower.xml", R"(<tower rid="PTWR"/>)");
    // Side 1 comes twice and its later list replaces the 7 with 2 and 1, unsorted. Players with id
    // 3 or no id are passed over. Of side 2's six buffs two stay: the 9, and the one without a
    // time, which gets 0.
    const std::string text = "<gamemode rid=\"GC02\"><towerp1>a</towerp1><towerp2>b</towerp2>"
                             "<player id=\"3\">" + buff(5) + "</player>"
                             "<player id=\"1\">" + buff(7) + "</player>"
                             "<player>" + buff(8) + "</player>"
                             "<player id=\"2\"><buff time=\"4\"/>" + buff(9) + "<buff config=\"" + kIncome + "\"/>"
                             "<buff config=\"absent.xml\"/><buff config=\"" + other + "\"/>"
                             "<buff config=\"" + kIncome + "\" time=\"inf\"/></player>"
                             "<player id=\"1\">" + buff(2) + buff(1) + "</player></gamemode>";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    // The lists must come out the same with and without a resource manager. The cast gives both
    // elements one type, which the loop's list needs.
    for (tq::ResourceManager* manager : {static_cast<tq::ResourceManager*>(nullptr), &harness.resources}) {
        tq::test::LogCapture log;
        GameEndless endless;
        ASSERT_EQ(endless.loadFromXml(document.RootElement(), manager), tq::ResourceState::Loaded);
        std::vector<double> times[2];
        for (int s = 0; s < 2; ++s)
            for (const TimedBuffEntry& entry : endless.buffLists[s])
                times[s].push_back(entry.time);
        EXPECT_EQ(times[0], (std::vector<double>{2, 1}));
        EXPECT_EQ(times[1], (std::vector<double>{9, 0}));
        EXPECT_NE(log.text().find("absent.xml skipped, its file does not read"), std::string::npos);
        EXPECT_NE(log.text().find(other + " skipped, its file defines no effect"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("its time is no finite number"), std::string::npos);
    }
}

} // namespace
