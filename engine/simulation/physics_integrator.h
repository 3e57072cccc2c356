#pragma once

#include "engine/core/task_worker.h"
#include "engine/simulation/collision_group.h"

#include <cstdint>
#include <vector>

namespace tq {

// A group that steps its own actors, standing in for the integrator's walk over its items: a
// group of one known kind of item reaches each actor and collider without the calls through the
// collisionable interface. Each pass makes, on every item that has an actor, in the group's item
// order, exactly the calls the integrator's own walk makes.
class GroupWalk {
public:
    virtual ~GroupWalk() = default;
    // refreshTargetParent of every actor.
    virtual void refreshParents() = 0;
    // integrateVelocities of every actor.
    virtual void integrateVelocities(float dt) = 0;
    // integratePositions of every actor, each followed by its item's updateColliders.
    virtual void integratePositions(float dt) = 0;
    // integrate of every actor, each followed by its item's updateColliders.
    virtual void integrate(float dt) = 0;
    // applyCorrections of every actor.
    virtual void applyCorrections() = 0;
};

// Advances the physics actors of a list of collision groups, one job per group on the job pool.
// A step in the first pass integrates rigid groups whole (velocities, then positions, then the
// colliders and the group's tree) and only the velocities of particle groups; the second pass,
// after collision detection, moves the particle groups. Groups whose integrated flag is clear
// are never touched. A group that is also a GroupWalk steps its actors itself, in the same job.
// The groups are not owned.
//
// Threads: game thread only. Groups are added and removed outside a step; a step blocks until
// every group is done. Each job writes only its own group's actors, targets, colliders and
// tree, so an actor must belong to one integrated group only. Parents shared by the targets of
// several groups are brought up to date before the jobs run, so the jobs only read them.
class PhysicsIntegrator {
public:
    static constexpr int kFirstPass = 0;
    static constexpr int kSecondPass = 1;

    PhysicsIntegrator() = default;
    PhysicsIntegrator(const PhysicsIntegrator&) = delete;
    PhysicsIntegrator& operator=(const PhysicsIntegrator&) = delete;
    virtual ~PhysicsIntegrator() = default;

    // Registers the per-group job with the pool that runs the steps. Without a pool the steps
    // run on the calling thread.
    void attach(TaskWorker& worker);

    // Appends the group. A group already listed is refused with a log line (two jobs would step
    // it at once).
    virtual bool addGroup(CollisionGroup* group);
    virtual void clearGroups();
    virtual uint64_t groupCount() const { return groups_.size(); }
    // The last group takes the place of the removed one; false when it is not listed.
    virtual bool removeGroup(CollisionGroup* group);
    virtual bool containsGroup(CollisionGroup* group) const;
    // Steps every group by dt seconds in the pass (kFirstPass or kSecondPass).
    virtual void step(float dt, int mode);
    // The corrections of every actor of every group, in list order, on the calling thread.
    virtual void applyCorrections();

    // The job's body: steps the group at that place of the list.
    void stepGroup(uint64_t index);

    const std::vector<CollisionGroup*>& groups() const { return groups_; }
    uint64_t jobIndex() const { return jobIndex_; }
    float stepTime() const { return stepTime_; }
    int mode() const { return mode_; }

private:
    bool takesPart(const CollisionGroup& group) const;
    void refreshSharedParents();

    std::vector<CollisionGroup*> groups_;
    // The walk of the group at the same place, or null for the integrator's own.
    std::vector<GroupWalk*> walks_;
    TaskWorker* worker_ = nullptr;
    uint64_t jobIndex_ = 0;
    float stepTime_ = 0;
    int mode_ = kFirstPass;
    bool stepping_ = false;
};

} // namespace tq
