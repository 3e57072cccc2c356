#pragma once

#include "engine/animation/skeleton_pose.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/matrix.h"
#include "engine/core/name_id.h"
#include "engine/core/transform.h"

#include <cstdint>
#include <vector>

namespace tq {

class AnimationStateMachine;
class Skeleton;

// Told about a pose once it changed: after the animation was evaluated into it, or after its
// world matrices were updated.
class PoseListener {
public:
    virtual ~PoseListener() = default;
    virtual void poseChanged(SkeletonPose* pose) = 0;
};

// The animated side of an entity: its skeleton pose, the state machine that drives it, and the
// links of parts hanging from one another's joints. A part attached to a joint follows it: its
// own transform takes the joint's world frame (the attach frame) as its parent. Links and
// listeners are not owned; destroying a part unlinks it from both sides.
//
// Threads: attaching and detaching happen on the game thread while no skeletal tick runs
// (asserted). The skeletal animation jobs animate a part, and update the hierarchy below a free
// part, on one worker each; a part touches only its own pose and machine and the parts hanging
// below it.
class SkeletalInterface {
public:
    SkeletalInterface() = default;
    SkeletalInterface(const SkeletalInterface&) = delete;
    SkeletalInterface& operator=(const SkeletalInterface&) = delete;

    // Frees the parts hanging from this one and leaves the list of the part it hangs from.
    virtual ~SkeletalInterface();
    // Binds the pose to the skeleton (null unbinds).
    virtual void setSkeleton(Skeleton* skeleton);
    virtual const Skeleton* skeleton() const { return pose_.skeleton(); }
    virtual void setStateMachine(AnimationStateMachine* machine) = 0;
    virtual AnimationStateMachine* stateMachine() = 0;
    virtual SkeletonPose* pose() { return &pose_; }
    // With both a machine and a pose: updates the machine and evaluates it into the pose at the
    // time (at the speed) when it has an active state, then tells the animation listeners.
    // The frame delta is not used.
    virtual void animate(float time, float speed, float delta);
    // The pose's world matrices, then the pose listeners.
    virtual void updatePose();
    // Takes the attach frame from the parent's joint, updates the world matrices and tells the
    // pose listeners, then does the same for every part hanging from this one, in list order.
    // A joint the parent's skeleton no longer has leaves the last attach frame.
    virtual void updateHierarchy(float time, float speed, float delta);
    // Where skinning and attachments start from: the identity unless the owner is placed.
    virtual const Matrix4x4& worldMatrix();
    virtual HierarchyTransform& skeletalTransform() = 0;

    // Hangs the child from the joint of this part's skeleton, moving it from any part it hung
    // from. Refused (false, nothing changed) for a null child, without a skeleton, for a joint
    // the skeleton lacks, and for this part itself or a part it hangs below (a loop).
    bool attachToJoint(SkeletalInterface* child, NameId joint);
    // Frees a child hanging from this part; false, nothing changed, for any other.
    bool detach(SkeletalInterface* child);

    // The part this one hangs from, and the joint's name id; null and 0 when free.
    SkeletalInterface* parent = nullptr;
    NameId parentJoint = 0;
    // The parts hanging from this one.
    std::vector<SkeletalInterface*> children;
    // The world frame of the parent's joint: the parent of this part's own transform while it
    // hangs from a joint.
    Transform attachFrame;
    std::vector<PoseListener*> poseListeners;
    std::vector<PoseListener*> animationListeners;
    // The scene views' frame counter when they last listed this part for animation; 0 before.
    uint64_t frameStamp = 0;
    // The skeletal animation tick that last took this part, so that no tick takes it twice.
    uint64_t animationTick = 0;

private:
    bool hangsBelow(const SkeletalInterface* part) const;
    void tell(const std::vector<PoseListener*>& listeners, SkeletonPose* pose);

    SkeletonPose pose_;
};

} // namespace tq
