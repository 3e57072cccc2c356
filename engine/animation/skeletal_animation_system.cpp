/*
 * Runs a frame of skeletal animation as three passes over a list of parts. tick merges the
 * standing parts into the frame's list, drops repeats and sends each pass through runPass, which
 * uses the pool's jobs or a plain loop. A job gets an index, not a part, so frameList, roots_ and
 * the clock values must not change while a pass runs.
 */
#include "engine/animation/skeletal_animation_system.h"

#include "engine/animation/skeletal_interface.h"
#include "engine/core/assert.h"
#include "engine/core/task_worker.h"

#include <atomic>

namespace tq {
namespace {

// Tick numbers are unique across systems, so that a part stamped by one system's tick is never
// mistaken for one another system already took.
std::atomic<uint64_t> lastTick{0};
// Ticks under way in any system; the parts' links must hold still while one runs.
std::atomic<int> runningTicks{0};

} // namespace

bool SkeletalAnimationSystem::registerJobs(TaskWorker& pool) {
    pool_ = &pool;
    // The jobs capture this, so the system must still exist whenever the pool runs one.
    animateJob_ = pool.addJob([this](uint64_t item, uint32_t) { animateItem(item); });
    hierarchyJob_ = pool.addJob([this](uint64_t item, uint32_t) { hierarchyItem(item); });
    skinningJob_ = pool.addJob([this](uint64_t item, uint32_t) { skinningItem(item); });
    return true;
}

void SkeletalAnimationSystem::animateItem(uint64_t item) { frameList[item]->animate(time, speed, delta); }

void SkeletalAnimationSystem::hierarchyItem(uint64_t item) { roots_[item]->updateHierarchy(time, speed, delta); }

void SkeletalAnimationSystem::skinningItem(uint64_t item) {
    if (SkeletonPose* pose = frameList[item]->pose())
        pose->updateSkinningMatrices();
}

void SkeletalAnimationSystem::runPass(uint64_t job, Item item, uint64_t count) {
    if (pool_) {
        pool_->run(job, count);
        return;
    }
    for (uint64_t i = 0; i < count; ++i)
        (this->*item)(i);
}

// Compacts the list in place, as kept never overtakes the reading position. In A, B, A the second
// A already carries this tick's number and is skipped, leaving A, B.
void SkeletalAnimationSystem::takeEachOnce() {
    const uint64_t tick = lastTick.fetch_add(1, std::memory_order_relaxed) + 1;
    size_t kept = 0;
    for (SkeletalInterface* part : frameList) {
        TQ_ASSERT(part);
        if (part->animationTick == tick)
            continue;
        part->animationTick = tick;
        frameList[kept++] = part;
    }
    frameList.resize(kept);
}

bool SkeletalAnimationSystem::ticking() { return runningTicks.load(std::memory_order_relaxed) > 0; }

void SkeletalAnimationSystem::tick(float now, float step) {
    runningTicks.fetch_add(1, std::memory_order_relaxed);
    time = now;
    delta = step;
    speed = 1.0f;
    frameList.insert(frameList.end(), registered.begin(), registered.end());
    // Has to follow the insert, since a part may be in both lists.
    takeEachOnce();
    runPass(animateJob_, &SkeletalAnimationSystem::animateItem, frameList.size());
    roots_.clear();
    // A part with a parent is updated through that parent; listing it as well could let two
    // workers write it at once.
    for (SkeletalInterface* part : frameList)
        if (!part->parent)
            roots_.push_back(part);
    runPass(hierarchyJob_, &SkeletalAnimationSystem::hierarchyItem, roots_.size());
    runPass(skinningJob_, &SkeletalAnimationSystem::skinningItem, frameList.size());
    frameList.clear();
    runningTicks.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace tq
