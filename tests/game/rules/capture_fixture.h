#pragma once

#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/flag_looks.h"
#include "game/rules/game_capture.h"
#include "game/rules/neutral_object.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq::test {

// What a flag was asked to show and sound, in order ("state enterstage", "path to_exitstage",
// "sound Exit").
class RecordingFlagLooks : public FlagLooks {
public:
    explicit RecordingFlagLooks(std::vector<std::string>& log) : log_(log) {}
    void enterState(std::string_view state) override { log_.push_back("state " + std::string(state)); }
    void followPath(std::string_view path) override { log_.push_back("path " + std::string(path)); }
    void playSound(std::string_view list) override { log_.push_back("sound " + std::string(list)); }

private:
    std::vector<std::string>& log_;
};

// A capture match on board b3 (lanes [-9, -3], [-3, 3], [3, 9]; towers at -9 and 9, both of 10 hit
// points) with the mode's "gameplay" of the test's own, played through the harness.
class CaptureFixture : public HarnessFixture {
protected:
    static constexpr const char* kTenTowers =
        R"(<player id="1" towerhp="10"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="3"/></player>
           <player id="2" towerhp="10"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="3"/></player>)";

    // A capture mode file with the gameplay elements given; its path.
    std::string modeFile(const std::string& gameplay) {
        return files.write("capture" + std::to_string(++modes_) + ".xml",
                           "<gamemode rid=\"GC05\"><towerp1>data/gfx/tower/towerp1.xml</towerp1>"
                           "<towerp2>data/gfx/tower/towerp2.xml</towerp2><gameplay>" +
                               gameplay + "</gameplay><goal>data/gfx/neutrals/captureobj/goal.xml</goal></gamemode>");
    }
    // Loads and begins the match.
    void play(const std::string& gameplay, uint32_t seed = 7) {
        ASSERT_TRUE(harness.load(profileFile(matchBody(modeFile(gameplay), "<board>data/boards/b3.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", kTenTowers)),
                                 seed));
        ASSERT_TRUE(harness.begin());
    }

    GameModule& match() { return harness.match(); }
    MatchContext& context() { return match().context; }
    GamePlayer& side(int number) { return *match().player(number); }
    GameCapture& mode() { return dynamic_cast<GameCapture&>(*match().gameMode); }
    CaptureModeFlag& flag(size_t index = 0) { return *mode().flags.at(index); }
    double now() { return context().matchTime(); }

    // A unit of the key for the side, standing at x (past its spawn) in the lane holding x.
    Elemental& standing(int key, int number, float x) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr);
        tq::Vector3 at = unit->transform.position;
        at.x = x;
        unit->moveTo(at);
        match().board.rezoneElementals();
        unit->onStateTimer();
        return *unit;
    }

    void frames(int count) {
        for (int f = 0; f < count && match().inProgress; ++f)
            harness.frame();
    }
    // Frames until the condition holds (at most `limit`); whether it did.
    template <class Condition>
    bool framesUntil(Condition condition, int limit) {
        for (int f = 0; f < limit && match().inProgress; ++f) {
            if (condition())
                return true;
            harness.frame();
        }
        return condition();
    }

private:
    int modes_ = 0;
};

} // namespace tq::test
