// Match flow: one income tick of both sides' skill bars, against a plain loop that adds the same shares.
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/skill_kinds.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

namespace {

// Two sides of twelve skills, three per element, half of them nearly full so that a tick fills
// some and smart sharing passes their overflow on. Every iteration starts from the same charges.
struct IncomeScene {
    static constexpr size_t kSlots = 12;
    static constexpr ElementAmounts kRates = {0.2f, 0.15f, 0.25f, 0.1f};

    IncomeScene() {
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            player.prepareForMatch();
            for (size_t i = 0; i < kSlots; ++i) {
                auto skill = std::make_unique<Skill>(match.context, 1, static_cast<int>(i), Variant::Basic);
                skill->costElement = static_cast<int>(1 + i % 4);
                skill->cost = 2.0f + static_cast<float>(i);
                std::string name = "C";
                name += std::to_string(i);
                skill->cooldown = match.sharedCooldown(name);
                player.skills.push_back(std::move(skill));
            }
        }
    }

    tq::GameClock clock;
    tq::MessageBus bus{clock};
    GameModule match{{.clock = clock, .bus = bus}};
    // Skills per element, as the tick counts them.
    std::array<float, 4> count{3, 3, 3, 3};

    void restoreCharges() {
        for (int side = 1; side <= 2; ++side) {
            size_t i = 0;
            for (auto& skill : match.player(side)->skills)
                skill->charge = i++ % 2 ? 0.99f : 0.0f;
        }
    }
};

IncomeScene& incomeScene() {
    static IncomeScene instance;
    return instance;
}

void tickBothSides(benchmark::State& state, ShareRule rule) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        match.player(1)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        match.player(2)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}

void BM_IncomeTickEven(benchmark::State& state) { tickBothSides(state, ShareRule::Even); }
BENCHMARK(BM_IncomeTickEven);

void BM_IncomeTickSmart(benchmark::State& state) { tickBothSides(state, ShareRule::Smart); }
BENCHMARK(BM_IncomeTickSmart);

// Baseline: amount / count / cost added to the same charges, capped at the maximum.
void BM_IncomePlainLoopBaseline(benchmark::State& state) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        for (int side = 1; side <= 2; ++side) {
            for (auto& skill : match.player(side)->skills) {
                const auto element = static_cast<size_t>(skill->costElement - 1);
                const float amount = IncomeScene::kRates[element] / scene.count[element];
                skill->charge = std::min(skill->charge + amount / skill->cost, skill->maxCharge);
            }
        }
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}
BENCHMARK(BM_IncomePlainLoopBaseline);

} // namespace

TQ_BENCH_COMPARE("BM_IncomeTickEven", "BM_IncomePlainLoopBaseline");
TQ_BENCH_COMPARE("BM_IncomeTickSmart", "BM_IncomePlainLoopBaseline");
