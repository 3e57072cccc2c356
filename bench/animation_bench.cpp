// Tweens: one manager step over 10,000 running float tweens, against a plain loop that computes
// the same values from the same data, in the same run. Tween scripts: 1,000 animators playing a
// looping four-waypoint script, against 1,000 transform tweens that restart themselves toward the
// same waypoints.
#include "engine/animation/tween_animator.h"
#include "engine/animation/tween_task.h"
#include "engine/core/game_clock.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <cmath>
#include <memory>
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

// Steps the manager once an iteration, a frame of channel 1 apart.
void runFrames(benchmark::State& state, tq::TweenManager& manager, const void* written, int tweens) {
    double now = 0.0;
    for (auto _ : state) {
        now += kFrame;
        setChannelTime(now);
        manager.update();
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * tweens);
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
    runFrames(state, manager, targets.data(), kTweens);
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

constexpr int kAnimators = 1000;

// Four waypoints of 0.25 s: the whole transform, position and scale, rotation, the whole again.
constexpr const char* kPulseScript = R"(<animation><script name="Pulse" loop="1">
    <waypoint type="euler" time="0.25">0 0 0 0 0 0 1.2 1.2 1.2</waypoint>
    <waypoint type="euler" time="0.25" filter="position,scale">1 0 0 0 0 0 0.8 0.8 0.8</waypoint>
    <waypoint type="euler" time="0.25" filter="rotation">0 0 0 0 0 1.5</waypoint>
    <waypoint type="euler" time="0.25">0 1 0 0 0 0 1 1 1</waypoint></script></animation>)";

std::vector<tq::TweenScript> readPulse() {
    tinyxml2::XMLDocument doc;
    doc.Parse(kPulseScript);
    tq::TweenAnimator reader;
    reader.readXml(doc.RootElement());
    return reader.scripts;
}

void BM_AnimatorScripts(benchmark::State& state) {
    setChannelTime(0.0);
    std::vector<tq::Transform> targets(kAnimators);
    std::vector<std::unique_ptr<tq::TweenAnimator>> animators;
    tq::TweenManager manager;
    tq::TweenManager::global = &manager;
    manager.update();
    const std::vector<tq::TweenScript> pulse = readPulse();
    for (int i = 0; i < kAnimators; ++i) {
        auto& animator = *animators.emplace_back(std::make_unique<tq::TweenAnimator>());
        animator.target = &targets[i];
        animator.scripts = pulse;
        animator.playScript("Pulse", 1);
    }
    runFrames(state, manager, targets.data(), kAnimators);
    animators.clear();
    tq::TweenManager::global = nullptr;
}
BENCHMARK(BM_AnimatorScripts);

// Baseline: one whole-transform tween each, whose finish callable restarts it toward the next of
// the same four waypoints.
struct Restarter {
    tq::TweenTask<tq::Transform> task;
    tq::Transform target;
    size_t next = 0;
};

struct Waypoints {
    tq::TweenManager* manager;
    std::vector<tq::TweenWaypoint> list;
};

void restartToward(Restarter& r, const Waypoints& way) {
    const tq::TweenWaypoint& w = way.list[r.next];
    r.next = (r.next + 1) % way.list.size();
    // Two pointers: the callable stays inside std::function, as the animator's do.
    tq::launchTween(way.manager, r.task, &r.target, r.target, w.transform, w.time, 1.0f, tq::LoopMode::None,
                    w.easing, [&r, &way](float, bool) { restartToward(r, way); }, 0.0f, 1);
}

void BM_SelfRestartingTweensBaseline(benchmark::State& state) {
    setChannelTime(0.0);
    std::vector<std::unique_ptr<Restarter>> restarters;
    tq::TweenManager manager;
    manager.update();
    const Waypoints waypoints{&manager, readPulse()[0].waypoints};
    for (int i = 0; i < kAnimators; ++i)
        restartToward(*restarters.emplace_back(std::make_unique<Restarter>()), waypoints);
    runFrames(state, manager, restarters.data(), kAnimators);
    restarters.clear();
}
BENCHMARK(BM_SelfRestartingTweensBaseline);

TQ_BENCH_COMPARE("BM_AnimatorScripts", "BM_SelfRestartingTweensBaseline");

} // namespace

TQ_BENCH_MAIN()
