/*
 * Steps the physics actors of the listed groups, as one pool job per group or in a loop on the
 * calling thread. step stores the time and pass where the jobs can read them, refreshes target
 * parents, then has stepGroup pick the calls each group gets. A particle group is advanced by a
 * first-pass step followed by a second-pass one. groups_ and walks_ share an index, so each change
 * to one list is made to the other.
 */
#include "engine/simulation/physics_integrator.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/physics/physics_actor.h"

#include <algorithm>

namespace tq {
namespace {

bool hasFlag(const CollisionGroup& group, PartitionFlags flag) { return (group.flags & flag) != 0; }

template <class Visit>
void forEachActor(CollisionGroup& group, Visit visit) {
    for (CollisionableInterface* item : group.items)
        if (PhysicsActor* actor = item->physicsActor())
            visit(*item, *actor);
}

// The walk over the items of a group that has none of its own, through the collisionable
// interface.
class ItemWalk final : public GroupWalk {
public:
    explicit ItemWalk(CollisionGroup& group) : group_(group) {}

    void refreshParents() override {
        forEachActor(group_, [](CollisionableInterface&, PhysicsActor& actor) { actor.refreshTargetParent(); });
    }
    void integrateVelocities(float dt) override {
        forEachActor(group_, [dt](CollisionableInterface&, PhysicsActor& actor) { actor.integrateVelocities(dt); });
    }
    void integratePositions(float dt) override {
        forEachActor(group_, [dt](CollisionableInterface& item, PhysicsActor& actor) {
            actor.integratePositions(dt);
            item.updateColliders();
        });
    }
    void integrate(float dt) override {
        forEachActor(group_, [dt](CollisionableInterface& item, PhysicsActor& actor) {
            actor.integrate(dt);
            item.updateColliders();
        });
    }
    void applyCorrections() override {
        forEachActor(group_, [](CollisionableInterface&, PhysicsActor& actor) { actor.applyCorrections(); });
    }

private:
    CollisionGroup& group_;
};

} // namespace

void PhysicsIntegrator::attach(TaskWorker& worker) {
    worker_ = &worker;
    // The job captures a bare this, so the integrator must outlive any run of it by the pool.
    jobIndex_ = worker.addJob([this](uint64_t item, uint32_t) { stepGroup(item); });
}

bool PhysicsIntegrator::addGroup(CollisionGroup* group) {
    TQ_ASSERT(group && !stepping_);
    if (containsGroup(group)) {
        logLine("Integrator: a group added twice is stepped once");
        return false;
    }
    groups_.push_back(group);
    // Null when the group is not a GroupWalk; the passes then fall back to an ItemWalk made on the
    // stack.
    walks_.push_back(dynamic_cast<GroupWalk*>(group));
    return true;
}

void PhysicsIntegrator::clearGroups() {
    TQ_ASSERT(!stepping_);
    groups_.clear();
    walks_.clear();
}

bool PhysicsIntegrator::removeGroup(CollisionGroup* group) {
    TQ_ASSERT(!stepping_);
    const auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found == groups_.end())
        return false;
    // The last entry of both lists fills the gap: removing place 1 of 4 moves place 3 to 1, so an
    // index held from before may name another group.
    const auto at = static_cast<size_t>(found - groups_.begin());
    *found = groups_.back();
    groups_.pop_back();
    walks_[at] = walks_.back();
    walks_.pop_back();
    return true;
}

bool PhysicsIntegrator::containsGroup(CollisionGroup* group) const {
    return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void PhysicsIntegrator::step(float dt, int mode) {
    stepTime_ = dt;
    mode_ = mode;
    if (groups_.empty())
        return;
    // Must finish before the jobs start, since targets in different groups may share a parent that
    // two jobs would otherwise update at once.
    refreshSharedParents();
    stepping_ = true;
    if (worker_) {
        worker_->run(jobIndex_, groups_.size());
    } else {
        for (uint64_t i = 0; i < groups_.size(); ++i)
            stepGroup(i);
    }
    stepping_ = false;
}

bool PhysicsIntegrator::takesPart(const CollisionGroup& group) const {
    if (!hasFlag(group, PartitionFlag::kIntegrated))
        return false;
    // A rigid group is done after the first pass, so any other mode leaves only particle groups.
    return mode_ == kFirstPass || hasFlag(group, PartitionFlag::kParticle);
}

void PhysicsIntegrator::refreshSharedParents() {
    for (size_t i = 0; i < groups_.size(); ++i) {
        ItemWalk own(*groups_[i]);
        if (takesPart(*groups_[i]))
            (walks_[i] ? *walks_[i] : own).refreshParents();
    }
}

void PhysicsIntegrator::stepGroup(uint64_t index) {
    TQ_ASSERT(index < groups_.size());
    CollisionGroup& group = *groups_[index];
    if (!takesPart(group))
        return;
    const float dt = stepTime_;
    ItemWalk own(group);
    GroupWalk& walk = walks_[index] ? *walks_[index] : own;
    if (mode_ != kFirstPass) {
        walk.integratePositions(dt);
    } else if (hasFlag(group, PartitionFlag::kParticle)) {
        walk.integrateVelocities(dt);
        // Only velocities have changed, so the tree is left until the second pass has moved the
        // items.
        return;
    } else {
        walk.integrate(dt);
    }
    // Runs last, once the walk has moved the items and updated their colliders.
    group.build();
}

void PhysicsIntegrator::applyCorrections() {
    for (size_t i = 0; i < groups_.size(); ++i) {
        ItemWalk own(*groups_[i]);
        (walks_[i] ? *walks_[i] : own).applyCorrections();
    }
}

} // namespace tq
