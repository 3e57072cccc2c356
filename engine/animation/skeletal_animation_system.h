#pragma once

#include <cstdint>
#include <vector>

namespace tq {

class SkeletalInterface;
class TaskWorker;

// Animates, each match frame, the skeletal parts about to be drawn, in three passes over the job
// pool, each finished before the next: every part advances its state machine into its pose;
// every free part updates its world matrices and then those of the parts hanging from its
// joints, on the same worker; every part computes its skinning matrices.
//
// The caller appends the frame's parts to frameList, then ticks. A tick takes each part once,
// however often it is listed, so that no two workers ever write one part. The lists never own
// their parts and keep their storage between ticks: a steady frame allocates nothing here.
//
// Threads: registerJobs and tick on the game thread; the parts must not be touched elsewhere
// while a tick runs. A tick before registerJobs runs every pass on the calling thread.
class SkeletalAnimationSystem {
public:
    SkeletalAnimationSystem() = default;
    SkeletalAnimationSystem(const SkeletalAnimationSystem&) = delete;
    SkeletalAnimationSystem& operator=(const SkeletalAnimationSystem&) = delete;

    // Registers the three jobs with the pool, which must outlive the system. Returns true.
    bool registerJobs(TaskWorker& pool);
    // Runs the three passes over frameList and registered, with the clock time and the frame's
    // delta (seconds); frameList is empty when it returns.
    void tick(float time, float delta);
    // Whether any system's tick is running: parts are not linked or unlinked then.
    static bool ticking();

    uint64_t animateJob() const { return animateJob_; }
    uint64_t hierarchyJob() const { return hierarchyJob_; }
    uint64_t skinningJob() const { return skinningJob_; }
    // The free parts of the last tick, whose hierarchies it updated.
    const std::vector<SkeletalInterface*>& roots() const { return roots_; }

    // Parts animated at every tick besides the frame's; nothing in the engine adds to it.
    std::vector<SkeletalInterface*> registered;
    // This frame's parts, appended by the caller before the tick.
    std::vector<SkeletalInterface*> frameList;
    // Of the current tick: the clock time, the playback speed (1) and the frame's delta.
    float time = 0;
    float speed = 1;
    float delta = 0;

private:
    using Item = void (SkeletalAnimationSystem::*)(uint64_t);

    void animateItem(uint64_t item);
    void hierarchyItem(uint64_t item);
    void skinningItem(uint64_t item);
    void runPass(uint64_t job, Item item, uint64_t count);
    // Drops the parts this tick already holds, keeping the first place of each.
    void takeEachOnce();

    TaskWorker* pool_ = nullptr;
    uint64_t animateJob_ = 0;
    uint64_t hierarchyJob_ = 0;
    uint64_t skinningJob_ = 0;
    std::vector<SkeletalInterface*> roots_;
};

} // namespace tq
