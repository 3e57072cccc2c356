#pragma once

#include "game/rules/tower.h"
#include "tests/game/rules/cast_fixture.h"
#include "tests/game/rules/recording_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// The combat test match (board b3: lane 0 side 1's, lane 1 nobody's, lane 2 side 2's; towers of
// 5 hit points) on a game mode of the test's choice, begun with seed 5 by `begin`, its music
// recorded in `music`.
class GameModeFixture : public CastFixture {
protected:
    void SetUp() override {}
    // The recorder writes into the test's list, which goes before the harness.
    void TearDown() override {
        harness.unload();
        presentation.music = nullptr;
    }

    // Starts the match on the mode file and begins it; false when the start is refused.
    bool begin(const std::string& modeFile) {
        presentation.music = &sounds;
        return harness.load(profileFile(matchBody(modeFile)), 5) && harness.begin();
    }
    // A mode file of the test's own: the root's rid, the shipped towers and the given children.
    std::string modeFile(const std::string& rid, const std::string& children) {
        return files.write("mode" + std::to_string(++modes_) + ".xml",
                           "<gamemode rid=\"" + rid + "\"><towerp1>data/gfx/tower/towerp1.xml</towerp1>" +
                               "<towerp2>data/gfx/tower/towerp2.xml</towerp2>" + children + "</gamemode>");
    }

    MatchState& state() { return match().context.state; }
    Tower& tower(int number) { return *side(number).tower; }
    template <class M>
    M& mode() {
        return dynamic_cast<M&>(*match().gameMode);
    }

    // Frames of play until the match ends or the count is run; the frames run.
    int framesUntilEnd(int most) {
        int run = 0;
        while (match().inProgress && run < most) {
            harness.frame();
            ++run;
        }
        return run;
    }

    // The match's effects of the key, in the order added.
    std::vector<Effect*> effectsOf(SkillKey key) {
        std::vector<Effect*> found;
        for (const std::unique_ptr<Effect>& effect : match().world().effects())
            if (effect->key() == key)
                found.push_back(effect.get());
        return found;
    }
    // How many effects of the key the side lists.
    long listed(int number, SkillKey key) {
        const std::vector<Effect*>& list = side(number).effects();
        return std::count_if(list.begin(), list.end(), [key](const Effect* e) { return e && e->key() == key; });
    }

    std::vector<std::string> music;
    RecordingSounds sounds{music};

private:
    int modes_ = 0;
};

} // namespace tq::test
