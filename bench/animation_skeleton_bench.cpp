// Skeletal animation: sampling a 60-joint clip into the poses of 1,000 skeletons, by joint name, by
// joint index and through a binding, against interpolating the same two frames directly and
// against the same blend over compact key arrays; the world and skinning passes of those poses
// against the same matrix products in a plain loop; and blend trees mixing two clips against
// sampling and interpolating them in a plain loop.
#include "engine/animation/animation_clip.h"
#include "engine/animation/blender_tree.h"
#include "engine/animation/skeleton.h"
#include "engine/animation/skeleton_pose.h"

#include "bench/bench_compare.h"

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kJoints = 60;
constexpr int kFrames = 30;

std::string jointName(int i) { return "joint" + std::to_string(100 + i); }

// A binary tree of joints, each resting one unit from its parent.
tq::Skeleton makeSkeleton() {
    std::vector<tq::SkeletonJoint> joints;
    tq::Matrix4x4 rest;
    rest.setRow(3, {0, 1, 0, 1});
    for (int i = 0; i < kJoints; ++i)
        joints.emplace_back(jointName(i), i == 0 ? "" : jointName((i - 1) / 2), tq::Matrix4x4{}, rest);
    tq::Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

// Every joint turning and moving at random, looping at 30 frames a second.
tq::AnimationClip makeClip(bool indexed) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    tq::AnimationClip clip;
    clip.indexed = indexed;
    clip.loop = 1;
    for (int i = 0; i < kJoints; ++i) {
        clip.trackNames.push_back(jointName(i));
        clip.trackIds.push_back(tq::hashString(jointName(i)));
        clip.jointIndices.push_back(static_cast<uint64_t>(kJoints - 1 - i));
    }
    for (int k = 0; k < kFrames; ++k) {
        tq::AnimationFrame frame;
        frame.time = static_cast<float>(k) / clip.frameRate;
        for (int i = 0; i < kJoints; ++i) {
            tq::Transform t;
            t.position = {unit(random), unit(random), unit(random)};
            t.rotation = tq::Quaternion::fromAxisAngle(unit(random) * 3, {unit(random), unit(random), 1}, true);
            frame.transforms.push_back(t);
        }
        clip.frames.push_back(frame);
    }
    clip.duration = static_cast<float>(kFrames - 1) / clip.frameRate;
    return clip;
}

struct Crowd {
    explicit Crowd(int64_t count) : skeleton(makeSkeleton()), poses(static_cast<size_t>(count)) {
        for (tq::SkeletonPose& pose : poses)
            pose.setSkeleton(&skeleton);
    }
    // Each skeleton a little further into the clip than the one before.
    static float timeOf(size_t i) { return 0.013f * static_cast<float>(i % 70); }

    tq::Skeleton skeleton;
    std::vector<tq::SkeletonPose> poses;
};

void sampleCrowd(benchmark::State& state, bool indexed) {
    Crowd crowd(state.range(0));
    const tq::AnimationClip clip = makeClip(indexed);
    for (auto _ : state) {
        for (size_t i = 0; i < crowd.poses.size(); ++i)
            clip.sample(Crowd::timeOf(i), crowd.skeleton, crowd.poses[i].transforms);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}

void BM_SampleByName(benchmark::State& state) { sampleCrowd(state, false); }
BENCHMARK(BM_SampleByName)->Arg(1000);

void BM_SampleByIndex(benchmark::State& state) { sampleCrowd(state, true); }
BENCHMARK(BM_SampleByIndex)->Arg(1000);

// Through a binding made once for the clip and the skeleton.
void BM_SampleBound(benchmark::State& state) {
    Crowd crowd(state.range(0));
    const tq::AnimationClip clip = makeClip(false);
    const tq::ClipBinding binding = clip.bind(crowd.skeleton);
    for (auto _ : state) {
        for (size_t i = 0; i < crowd.poses.size(); ++i)
            clip.sample(Crowd::timeOf(i), binding, crowd.poses[i].transforms);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_SampleBound)->Arg(1000);

// Baseline: the clip's keys in compact arrays (position, rotation, scale), each skeleton's two
// frames and blend factor found beforehand, the same blend written to compact pose arrays.
void BM_CompactKeysBaseline(benchmark::State& state) {
    const tq::AnimationClip clip = makeClip(false);
    struct Key {
        tq::Vector3 position;
        tq::Quaternion rotation;
        tq::Vector3 scale;
    };
    std::vector<Key> keys;
    for (const tq::AnimationFrame& frame : clip.frames)
        for (const tq::Transform& t : frame.transforms)
            keys.push_back({t.position, t.rotation, t.scale});
    struct Work {
        size_t a;
        size_t b;
        float t;
    };
    std::vector<Work> work;
    const size_t count = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < count; ++i) {
        const float x = Crowd::timeOf(i) * clip.frameRate;
        const size_t f = static_cast<size_t>(x);
        work.push_back({(f % kFrames) * kJoints, ((f + 1) % kFrames) * kJoints, x - static_cast<float>(f)});
    }
    std::vector<Key> poses(count * kJoints);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const Work& w = work[i];
            for (size_t j = 0; j < kJoints; ++j) {
                const Key& a = keys[w.a + j];
                const Key& b = keys[w.b + j];
                Key& out = poses[i * kJoints + j];
                out.position = a.position + (b.position - a.position) * w.t;
                out.scale = a.scale + (b.scale - a.scale) * w.t;
                out.rotation = tq::Quaternion::slerp(a.rotation, b.rotation, w.t);
            }
        }
        benchmark::DoNotOptimize(poses.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_CompactKeysBaseline)->Arg(1000);

// Baseline: the same two frames of each skeleton's time interpolated joint by joint, with the
// frames, the blend factor and the joint found beforehand.
void BM_InterpolateBaseline(benchmark::State& state) {
    Crowd crowd(state.range(0));
    const tq::AnimationClip clip = makeClip(false);
    struct Work {
        const tq::AnimationFrame* a;
        const tq::AnimationFrame* b;
        float t;
    };
    std::vector<Work> work;
    for (size_t i = 0; i < crowd.poses.size(); ++i) {
        const float x = Crowd::timeOf(i) * clip.frameRate;
        const size_t f = static_cast<size_t>(x);
        work.push_back({&clip.frames[f % kFrames], &clip.frames[(f + 1) % kFrames], x - static_cast<float>(f)});
    }
    for (auto _ : state) {
        for (size_t i = 0; i < crowd.poses.size(); ++i)
            for (size_t j = 0; j < kJoints; ++j)
                crowd.poses[i].transforms[j].interpolate(work[i].a->transforms[j], work[i].b->transforms[j], work[i].t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_InterpolateBaseline)->Arg(1000);

// Sampled poses (every local matrix stale) through the world and skinning passes.
void BM_WorldAndSkinning(benchmark::State& state) {
    Crowd crowd(state.range(0));
    const tq::AnimationClip clip = makeClip(false);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < crowd.poses.size(); ++i)
            clip.sample(Crowd::timeOf(i), crowd.skeleton, crowd.poses[i].transforms);
        state.ResumeTiming();
        for (tq::SkeletonPose& pose : crowd.poses) {
            pose.updateWorldMatrices();
            pose.updateSkinningMatrices();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_WorldAndSkinning)->Arg(1000);

// Baseline: the two products per joint on plain matrices, local matrices already built.
void BM_MatrixProductsBaseline(benchmark::State& state) {
    Crowd crowd(state.range(0));
    std::vector<tq::Matrix4x4> locals(static_cast<size_t>(kJoints)), world(locals.size()), skinning(locals.size());
    for (size_t j = 0; j < locals.size(); ++j)
        locals[j] = crowd.poses[0].transforms[j].currentMatrix();
    const std::vector<tq::SkeletonJoint>& joints = crowd.skeleton.joints();
    for (auto _ : state) {
        for (size_t i = 0; i < crowd.poses.size(); ++i)
            for (size_t j = 0; j < joints.size(); ++j) {
                const int64_t parent = joints[j].parentIndex;
                world[j] = parent < 0 ? locals[j] : locals[j] * world[static_cast<size_t>(parent)];
                skinning[j] = joints[j].invBindPose * world[j];
            }
        benchmark::DoNotOptimize(skinning.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_MatrixProductsBaseline)->Arg(1000);

// One lerp tree of two clip samplers per skeleton, evaluated into its pose.
void BM_LerpTrees(benchmark::State& state) {
    Crowd crowd(state.range(0));
    tq::AnimationClip walk = makeClip(false);
    tq::AnimationClip run = makeClip(true);
    tq::ClipTable clips{{tq::hashString("walk"), &walk}, {tq::hashString("run"), &run}};
    tinyxml2::XMLDocument document;
    document.Parse(R"(<blender type="lerp" weight="0.3">
        <input type="clip" source="walk" rate="1"/><input type="clip" source="run" rate="1"/></blender>)");
    std::vector<tq::BlenderTree> trees(crowd.poses.size());
    for (tq::BlenderTree& tree : trees) {
        tree.load(document.RootElement());
        tree.root()->resolveClips(clips);
    }
    // The first evaluation sizes every node's pose: steady frames are measured.
    auto evaluateAll = [&] {
        for (size_t i = 0; i < trees.size(); ++i)
            trees[i].evaluate(0, Crowd::timeOf(i), 1, crowd.poses[i].transforms, &crowd.skeleton);
    };
    evaluateAll();
    for (auto _ : state) {
        evaluateAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_LerpTrees)->Arg(1000);

// Baseline: the same two clips sampled into two buffers per skeleton and interpolated.
void BM_LerpBaseline(benchmark::State& state) {
    Crowd crowd(state.range(0));
    const tq::AnimationClip walk = makeClip(false);
    const tq::AnimationClip run = makeClip(true);
    std::vector<tq::Transform> a(kJoints), b(kJoints);
    for (auto _ : state) {
        for (size_t i = 0; i < crowd.poses.size(); ++i) {
            walk.sample(Crowd::timeOf(i), crowd.skeleton, a);
            run.sample(Crowd::timeOf(i), crowd.skeleton, b);
            for (size_t j = 0; j < kJoints; ++j)
                crowd.poses[i].transforms[j].interpolate(a[j], b[j], 0.3f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kJoints);
}
BENCHMARK(BM_LerpBaseline)->Arg(1000);

TQ_BENCH_COMPARE("BM_SampleByName/1000", "BM_InterpolateBaseline/1000");
TQ_BENCH_COMPARE("BM_SampleByIndex/1000", "BM_InterpolateBaseline/1000");
TQ_BENCH_COMPARE("BM_SampleByName/1000", "BM_CompactKeysBaseline/1000");
TQ_BENCH_COMPARE("BM_SampleBound/1000", "BM_CompactKeysBaseline/1000");
TQ_BENCH_COMPARE("BM_WorldAndSkinning/1000", "BM_MatrixProductsBaseline/1000");
TQ_BENCH_COMPARE("BM_LerpTrees/1000", "BM_LerpBaseline/1000");

} // namespace

TQ_BENCH_MAIN()
