#include "engine/animation/skeletal_animation_system.h"

#include "engine/animation/skeletal_interface.h"
#include "engine/core/task_worker.h"

#include "tests/engine/animation/blend_fixtures.h"
#include "tests/engine/animation/skeletal_parts.h"
#include "tests/support/allocations.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace tq {
namespace {

using test::Crowd;
using test::Part;
using test::RecordingListener;

constexpr int kJoints = 6;

// Each listener writes its part's name for the pass it hears: "a:animated", "a:posed".
struct Listened {
    Listened(std::string name, std::vector<std::string>& record)
        : animated(name + ":animated", record), posed(name + ":posed", record) {}
    void listenTo(Part& part) {
        part.animationListeners.push_back(&animated);
        part.poseListeners.push_back(&posed);
    }
    RecordingListener animated;
    RecordingListener posed;
};

// Parts with an empty machine, so that animate tells the listeners.
struct Pair {
    explicit Pair(std::vector<std::string>& record) : parentHeard("parent", record), childHeard("child", record) {
        for (Part* part : {&parent, &child}) {
            part->setSkeleton(&skeleton);
            part->setStateMachine(&machine);
        }
        parentHeard.listenTo(parent);
        childHeard.listenTo(child);
        EXPECT_TRUE(parent.attachToJoint(&child, hashString("j1")));
    }
    Skeleton skeleton = test::makeChain(3);
    AnimationStateMachine machine;
    Part parent;
    Part child;
    Listened parentHeard;
    Listened childHeard;
};

TEST(SkeletalAnimationSystemTest, AnEmptyListReturnsAtOnce) {
    TaskWorker pool;
    SkeletalAnimationSystem system;
    ASSERT_TRUE(system.registerJobs(pool));
    EXPECT_EQ(system.hierarchyJob(), system.animateJob() + 1);
    EXPECT_EQ(system.skinningJob(), system.animateJob() + 2);
    system.tick(1, 0.1f);
    EXPECT_TRUE(system.frameList.empty());
    EXPECT_TRUE(system.roots().empty());
    EXPECT_EQ(system.time, 1);
    EXPECT_FLOAT_EQ(system.delta, 0.1f);
    EXPECT_EQ(system.speed, 1);
}

// Listed twice, registered too, or gathered with its parent: each part is animated once, and a
// child gets its matrices from its parent's recursion, after the parent.
TEST(SkeletalAnimationSystemTest, EachPartOncePerTick) {
    std::vector<std::string> record;
    Pair pair(record);
    SkeletalAnimationSystem system;
    system.registered.push_back(&pair.parent);
    system.frameList = {&pair.child, &pair.parent, &pair.child};
    system.tick(1, 0.1f);
    EXPECT_EQ(record, (std::vector<std::string>{"child:animated", "parent:animated", "parent:posed", "child:posed"}));
    EXPECT_EQ(system.roots(), std::vector<SkeletalInterface*>{&pair.parent});
    EXPECT_TRUE(system.frameList.empty());
    // The child's skinning follows its pose after the parent's joint moved it.
    EXPECT_EQ(pair.child.pose()->skinningMatrices()[0], pair.child.pose()->worldMatrices()[0]);
}

// Two ticks carry nothing over: a part not appended for the second is not processed in it; the
// list keeps its storage.
TEST(SkeletalAnimationSystemTest, TicksCarryNothingOver) {
    std::vector<std::string> record;
    Pair pair(record);
    pair.parent.detach(&pair.child);
    SkeletalAnimationSystem system;
    system.frameList = {&pair.parent, &pair.child};
    system.tick(1, 0.1f);
    const size_t capacity = system.frameList.capacity();
    record.clear();
    system.frameList.push_back(&pair.child);
    system.tick(2, 0.1f);
    EXPECT_EQ(record, (std::vector<std::string>{"child:animated", "child:posed"}));
    EXPECT_GE(system.frameList.capacity(), capacity);
    EXPECT_TRUE(system.frameList.empty());
}

#ifndef NDEBUG
// A listener that links or unlinks parts while the jobs run breaks the one-worker-per-hierarchy
// rule: a programmer's error.
TEST(SkeletalAnimationSystemTest, LinkingDuringATickIsAProgrammersError) {
    std::vector<std::string> record;
    Pair pair(record);
    struct Unlinker : PoseListener {
        explicit Unlinker(Pair& pair) : pair(pair) {}
        void poseChanged(SkeletonPose*) override { pair.parent.detach(&pair.child); }
        Pair& pair;
    } unlinker(pair);
    pair.parent.animationListeners.push_back(&unlinker);
    SkeletalAnimationSystem system;
    system.frameList.push_back(&pair.parent);
    EXPECT_DEATH(system.tick(1, 0.1f), "ticking");
    EXPECT_FALSE(SkeletalAnimationSystem::ticking());
}
#endif

TEST(SkeletalAnimationSystemTest, BeforeRegisteringJobsTicksRunOnTheCaller) {
    Skeleton skeleton = test::makeChain(2);
    std::vector<Part> parts(8);
    std::vector<std::thread::id> ran;
    struct ThreadListener : PoseListener {
        explicit ThreadListener(std::vector<std::thread::id>& ran) : ran(ran) {}
        void poseChanged(SkeletonPose*) override { ran.push_back(std::this_thread::get_id()); }
        std::vector<std::thread::id>& ran;
    } listener(ran);
    SkeletalAnimationSystem system;
    for (Part& part : parts) {
        part.setSkeleton(&skeleton);
        part.poseListeners.push_back(&listener);
        system.frameList.push_back(&part);
    }
    system.tick(0, 0);
    EXPECT_EQ(ran, std::vector<std::thread::id>(8, std::this_thread::get_id()));
}

TEST(SkeletalAnimationSystemTest, SteadyTicksAllocateNothing) {
    test::ChainClips scene(kJoints, 1);
    Crowd crowd(1000, scene.skeleton, scene.table);
    TaskWorker pool;
    SkeletalAnimationSystem system;
    system.registerJobs(pool);
    auto tickAll = [&](int frame) {
        for (const auto& part : crowd.parts)
            system.frameList.push_back(part.get());
        system.tick(static_cast<float>(frame) / 60, 1.0f / 60);
    };
    tickAll(0);
    // The pool hands items to whichever participant asks first, so every thread is counted.
    const long before = test::allThreadsAllocations();
    for (int frame = 1; frame <= 100; ++frame)
        tickAll(frame);
    const long made = test::allThreadsAllocations() - before;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(crowd.machines[1]->activeStates().size(), 2u);  // still fading
}

// A real pool animates 200 parts, a third hanging from others' joints and some listed twice,
// exactly as one thread does.
TEST(SkeletalAnimationSystemThreadsTest, PoolMatchesASerialRun) {
    test::ChainClips scene(kJoints, 3);
    Crowd pooled(200, scene.skeleton, scene.table);
    Crowd serial(200, scene.skeleton, scene.table);
    TaskWorker pool;
    SkeletalAnimationSystem parallel;
    parallel.registerJobs(pool);
    SkeletalAnimationSystem single;
    for (int frame = 0; frame < 5; ++frame) {
        for (size_t i = 0; i < pooled.parts.size(); ++i) {
            parallel.frameList.push_back(pooled.parts[i].get());
            single.frameList.push_back(serial.parts[i].get());
            if (i % 7 == 0)
                parallel.frameList.push_back(pooled.parts[i / 2].get());
        }
        parallel.tick(0.3f * static_cast<float>(frame), 0.3f);
        single.tick(0.3f * static_cast<float>(frame), 0.3f);
    }
    for (size_t i = 0; i < pooled.parts.size(); ++i) {
        SkeletonPose& p = *pooled.parts[i]->pose();
        SkeletonPose& s = *serial.parts[i]->pose();
        ASSERT_EQ(p.worldMatrices(), s.worldMatrices()) << "part " << i;
        ASSERT_EQ(p.skinningMatrices(), s.skinningMatrices()) << "part " << i;
        ASSERT_EQ(pooled.parts[i]->transform.world().currentMatrix(), serial.parts[i]->transform.world().currentMatrix())
            << "part " << i;
    }
}

} // namespace
} // namespace tq
