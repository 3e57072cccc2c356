// Each global effect of the game's data in a minute of a match two computers play: the match
// casts it at the start and plays on without logging a fault.
#include "game/match/game_module.h"
#include "game/rules/effect.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/support/failure_lines.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kProfile = "data/bralls/test/ai_vs_ai.xml";
constexpr int kOneMinute = 3600;
constexpr int kGlobalCategory = 100;

std::vector<int> globalEffects() {
    std::vector<int> indices;
    for (int index = 1; index <= 28; ++index)
        indices.push_back(index);
    for (int index = 96; index <= 99; ++index)
        indices.push_back(index);
    return indices;
}

class GlobalEffectMinute : public tq::test::HarnessFixture, public ::testing::WithParamInterface<int> {};

TEST_P(GlobalEffectMinute, TwoComputersPlayOn) {
    const int index = GetParam();
    tq::test::LogCapture log;
    ASSERT_TRUE(harness.readProfile(kProfile));
    harness.profile.globalEffects = {index};
    // Towers that last the minute, so that every effect has its time.
    for (auto& player : harness.profile.players)
        player.towerHp = 50;
    ASSERT_TRUE(harness.startMatch(7) && harness.begin()) << log.text();
    const auto& effects = harness.match().world().effects();
    EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [index](const std::unique_ptr<Effect>& effect) {
        return effect->key() == kGlobalCategory * 100 + index;
    })) << "global effect " << index << " was not cast";
    harness.run(kOneMinute);
    EXPECT_TRUE(harness.match().inProgress) << "global effect " << index << ": the match ended before the minute";
    EXPECT_EQ(tq::test::failureLines(log.text()), "") << "global effect " << index;
    harness.unload();
}

INSTANTIATE_TEST_SUITE_P(Indices, GlobalEffectMinute, ::testing::ValuesIn(globalEffects()),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
