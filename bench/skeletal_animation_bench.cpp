// The skeletal animation tick: E parts of 60 joints, each state a lerp of two clip samplers and
// every other part fading between two such states, animated, posed and skinned. The tick on a
// pool of four workers against the same three passes run on one thread; and that serial run
// against a plain loop sampling, blending and multiplying the same matrices.
#include "engine/animation/easing_curve.h"
#include "engine/animation/skeletal_animation_system.h"
#include "engine/core/task_worker.h"

#include "bench/bench_compare.h"
#include "tests/engine/animation/skeletal_parts.h"

#include <memory>
#include <vector>

namespace {

constexpr int kJoints = 60;
// Mid-way into the first second: every fade is under way, no clip has wrapped.
constexpr float kNow = 0.7f;

struct Scene {
    explicit Scene(int64_t count)
        : clips(kJoints, 1),
          crowd(std::make_unique<tq::test::Crowd>(static_cast<size_t>(count), clips.skeleton, clips.table,
                                                  tq::test::Attachments::None)) {}

    void tick(tq::SkeletalAnimationSystem& system) {
        for (const auto& part : crowd->parts)
            system.frameList.push_back(part.get());
        system.tick(kNow, 1.0f / 60);
    }

    tq::test::ChainClips clips;
    std::unique_ptr<tq::test::Crowd> crowd;
};

void runTicks(benchmark::State& state, tq::TaskWorker* pool) {
    Scene scene(state.range(0));
    tq::SkeletalAnimationSystem system;
    if (pool)
        system.registerJobs(*pool);
    // The first tick sizes every buffer: steady frames are measured.
    scene.tick(system);
    for (auto _ : state) {
        scene.tick(system);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tick(benchmark::State& state) {
    tq::TaskWorker pool;
    runTicks(state, &pool);
}
BENCHMARK(BM_Tick)->Arg(100)->Arg(1000)->UseRealTime();

void BM_SerialTick(benchmark::State& state) { runTicks(state, nullptr); }
BENCHMARK(BM_SerialTick)->Arg(100)->Arg(1000)->UseRealTime();

// Baseline: what the machines compute, written out: both clips of a state sampled into two
// buffers and interpolated; a fading part does so for both states and blends them by the eased
// progress; then each joint's local matrix times its parent's world, and the inverse bind pose
// times the world.
void BM_PlainLoop(benchmark::State& state) {
    Scene scene(state.range(0));
    const size_t count = scene.crowd->parts.size();
    const auto& joints = scene.clips.skeleton.joints();
    std::vector<tq::Transform> first(kJoints), second(kJoints), walk(kJoints), run(kJoints);
    std::vector<tq::Matrix4x4> world(count * kJoints), skinning(count * kJoints);
    const tq::EasingCurve easing = tq::getEasingCurve("cubicInOut");
    auto blend = [&](float rateA, float rateB, float weight, std::vector<tq::Transform>& out) {
        scene.clips.a.sample(kNow * rateA, scene.clips.skeleton, first);
        scene.clips.b.sample(kNow * rateB, scene.clips.skeleton, second);
        for (size_t j = 0; j < kJoints; ++j)
            out[j].interpolate(first[j], second[j], weight);
    };
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            std::vector<tq::Transform>& pose = scene.crowd->parts[i]->pose()->transforms;
            blend(1, 1.3f, 0.3f, i % 2 ? walk : pose);
            if (i % 2) {
                blend(0.5f, 2, 0.4f, run);
                const float k = easing(kNow / 100);
                for (size_t j = 0; j < kJoints; ++j)
                    pose[j].interpolate(walk[j], run[j], k);
            }
            tq::Matrix4x4* w = &world[i * kJoints];
            for (size_t j = 0; j < kJoints; ++j) {
                const tq::Matrix4x4& local = pose[j].currentMatrix();
                const int64_t parent = joints[j].parentIndex;
                w[j] = parent < 0 ? local : local * w[parent];
                skinning[i * kJoints + j] = joints[j].invBindPose * w[j];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainLoop)->Arg(100)->Arg(1000)->UseRealTime();

TQ_BENCH_COMPARE("BM_Tick/100/real_time", "BM_SerialTick/100/real_time");
TQ_BENCH_COMPARE("BM_Tick/1000/real_time", "BM_SerialTick/1000/real_time");
TQ_BENCH_COMPARE("BM_SerialTick/100/real_time", "BM_PlainLoop/100/real_time");
TQ_BENCH_COMPARE("BM_SerialTick/1000/real_time", "BM_PlainLoop/1000/real_time");

} // namespace

TQ_BENCH_MAIN()
