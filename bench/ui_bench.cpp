// User-interface components: scenes of resting components under one parent, each benchmark
// against a baseline in the same run.
#include "engine/ui/ui_component.h"

#include "bench/bench_compare.h"

#include <memory>
#include <vector>

namespace {

constexpr int kComponents = 1000;

// A 1920 x 1080 screen of 40 x 25 small components, none moving.
struct RestingScreen {
    tq::UIComponent root;
    std::vector<tq::UIComponent*> components;

    RestingScreen() {
        root.setWorkArea(0, 0, 1920, 1080);
        for (int i = 0; i < kComponents; ++i) {
            auto* c = new tq::UIComponent;
            root.addChild(c);
            c->localTransform.position = {24.0f + 48.0f * (i % 40), 21.6f + 43.2f * (i / 40), 0};
            ++c->localTransform.version;
            c->setSize(40, 36);
            components.push_back(c);
        }
    }
};

int hitAll(RestingScreen& screen) {
    int hits = 0;
    for (tq::UIComponent* c : screen.components)
        hits += c->hitTest({0.5f, 0.5f, 0}, tq::ui_interaction::kPointer, 0, 0) != nullptr;
    return hits;
}

// The hit boxes stay current between tests: each test compares versions only.
void BM_HitTestResting(benchmark::State& state) {
    RestingScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(hitAll(screen));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HitTestResting);

// Baseline: the same tests after game code dropped the cache, so every box is rebuilt.
void BM_HitTestAfterInvalidateBaseline(benchmark::State& state) {
    RestingScreen screen;
    for (auto _ : state) {
        screen.root.invalidateHitCache();
        benchmark::DoNotOptimize(hitAll(screen));
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HitTestAfterInvalidateBaseline);

TQ_BENCH_COMPARE("BM_HitTestResting", "BM_HitTestAfterInvalidateBaseline");

} // namespace

TQ_BENCH_MAIN()
