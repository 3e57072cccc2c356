// Tweens: one manager step over 10,000 running float tweens, against a plain loop that computes
// the same values from the same data, in the same run.
#include "engine/animation/tween_task.h"
#include "engine/core/game_clock.h"

#include "bench/bench_compare.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kTweens = 10000;
constexpr double kFrame = 1.0 / 60.0;

float durationOf(int i) { return 1.0f + static_cast<float>(i % 7) * 0.25f; }

void setChannelTime(double seconds) {
    tq::ClockChannel& channel = tq::GameClock::instance().channels[1];
    channel.time.store(seconds);
    channel.timeF = static_cast<float>(seconds);
}

void BM_TweenManagerStep(benchmark::State& state) {
    setChannelTime(0.0);
    std::vector<float> targets(kTweens);
    // Declared before the manager so that the manager goes first and the tasks leave nothing.
    std::vector<tq::TweenTask<float>> tasks(kTweens);
    tq::TweenManager manager;
    manager.update();
    const tq::EasingCurve curve = tq::getEasingCurve("linear");
    for (int i = 0; i < kTweens; ++i) {
        tq::launchTween(&manager, tasks[i],
                        {.target = &targets[i],
                         .to = static_cast<float>(i),
                         .duration = durationOf(i),
                         .loopLimit = 0.0f,
                         .loopMode = tq::LoopMode::Repeat,
                         .easing = curve});
    }
    double now = 0.0;
    for (auto _ : state) {
        now += kFrame;
        setChannelTime(now);
        manager.update();
        benchmark::DoNotOptimize(targets.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenManagerStep);

struct PlainTween {
    float from;
    float to;
    float startTime;
    float duration;
};

// Baseline: the same repeating linear motion written straight into the same kind of targets.
void BM_PlainLoopBaseline(benchmark::State& state) {
    std::vector<float> targets(kTweens);
    std::vector<PlainTween> tweens(kTweens);
    for (int i = 0; i < kTweens; ++i)
        tweens[i] = {0.0f, static_cast<float>(i), 0.0f, durationOf(i)};
    double now = 0.0;
    for (auto _ : state) {
        now += kFrame;
        const float nowF = static_cast<float>(now);
        for (int i = 0; i < kTweens; ++i) {
            const PlainTween& t = tweens[i];
            const float p = std::fmod((nowF - t.startTime) / t.duration, 1.0f);
            targets[i] = t.from + (t.to - t.from) * p;
        }
        benchmark::DoNotOptimize(targets.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainLoopBaseline);

TQ_BENCH_COMPARE("BM_TweenManagerStep", "BM_PlainLoopBaseline");

} // namespace

TQ_BENCH_MAIN()
