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

} // namespace

void PhysicsIntegrator::attach(TaskWorker& worker) {
    worker_ = &worker;
    jobIndex_ = worker.addJob([this](uint64_t item, uint32_t) { stepGroup(item); });
}

bool PhysicsIntegrator::addGroup(CollisionGroup* group) {
    TQ_ASSERT(group && !stepping_);
    if (containsGroup(group)) {
        logLine("Integrator: a group added twice is stepped once");
        return false;
    }
    groups_.push_back(group);
    return true;
}

void PhysicsIntegrator::clearGroups() {
    TQ_ASSERT(!stepping_);
    groups_.clear();
}

bool PhysicsIntegrator::removeGroup(CollisionGroup* group) {
    TQ_ASSERT(!stepping_);
    const auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found == groups_.end())
        return false;
    *found = groups_.back();
    groups_.pop_back();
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
    return mode_ == kFirstPass || hasFlag(group, PartitionFlag::kParticle);
}

void PhysicsIntegrator::refreshSharedParents() {
    for (CollisionGroup* group : groups_)
        if (takesPart(*group))
            forEachActor(*group, [](CollisionableInterface&, PhysicsActor& actor) { actor.refreshTargetParent(); });
}

void PhysicsIntegrator::stepGroup(uint64_t index) {
    TQ_ASSERT(index < groups_.size());
    CollisionGroup& group = *groups_[index];
    if (!takesPart(group))
        return;
    const float dt = stepTime_;
    if (mode_ != kFirstPass) {
        forEachActor(group, [dt](CollisionableInterface& item, PhysicsActor& actor) {
            actor.integratePositions(dt);
            item.updateColliders();
        });
    } else if (hasFlag(group, PartitionFlag::kParticle)) {
        forEachActor(group, [dt](CollisionableInterface&, PhysicsActor& actor) { actor.integrateVelocities(dt); });
        return;
    } else {
        forEachActor(group, [dt](CollisionableInterface& item, PhysicsActor& actor) {
            actor.integrate(dt);
            item.updateColliders();
        });
    }
    group.build();
}

void PhysicsIntegrator::applyCorrections() {
    for (CollisionGroup* group : groups_)
        forEachActor(*group, [](CollisionableInterface&, PhysicsActor& actor) { actor.applyCorrections(); });
}

} // namespace tq
