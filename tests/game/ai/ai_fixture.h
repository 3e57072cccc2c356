#pragma once

#include "game/ai/ai_brain.h"
#include "tests/game/ai/ai_match.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A thin match for one brain: board b5 in the game's data folder, brain files written by the
// test, and a recorder in place of the side's cast entry.
class AIFixture : public ::testing::Test {
protected:
    // One cast the brain asked for, with the caster's side.
    struct RecordedCast {
        int side = 0;
        AISkillCast cast;
    };

    AIFixture() {
        brain.castSkill = [this](GamePlayer& caster, const AISkillCast& cast) { casts.push_back({caster.side, cast}); };
    }

    // A brain file holding the body inside its root (rid "AIBrain"); its path, new for each file.
    std::string brainFile(const std::string& body) {
        return files.write("brain" + std::to_string(++written_) + ".xml", "<brain rid=\"AIBrain\">" + body + "</brain>");
    }

    // The brain reads the file bound to the side.
    void bindTo(const std::string& file, int number = 1) {
        brain.setPath(file);
        brain.bind(scene.match.brainBinding(), scene.side(number));
    }

    GamePlayer& side(int number) { return scene.side(number); }
    Elemental& unit(int number, SkillKey key, const UnitPlan& plan) { return scene.unit(number, key, plan); }
    Skill& skill(int number, int slot, SkillKey key, EffectTargetKind kind = EffectTargetKind::None) {
        return scene.skill(number, slot, key, kind);
    }
    Effect& effect(SkillKey key, int number = 0) { return scene.effect(key, number); }
    BoardLane& lane(size_t index) { return scene.lane(index); }
    // Moves the clock's channels (channel 3 among them) by whole seconds.
    void advance(int64_t seconds) {
        scene.ticks += seconds * 1'000'000'000;
        scene.clock.tick();
    }

    WorkingDirectory cwd{sourceDir()};
    TempDir files;
    AIMatch scene;
    AIBrain brain;
    std::vector<RecordedCast> casts;

private:
    int written_ = 0;
};

} // namespace tq::test
