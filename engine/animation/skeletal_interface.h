#pragma once

#include "engine/animation/skeleton_pose.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/matrix.h"
#include "engine/core/name_id.h"

#include <cstdint>
#include <vector>

namespace tq {

class AnimationStateMachine;
class Skeleton;

// The animated side of an entity: its skeleton pose, the state machine that drives it, and the
// links of parts hanging from one another's joints. Links are not owned; destroying a part
// unlinks it from both sides.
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
    // Where skinning and attachments start from: the identity unless the owner is placed.
    virtual const Matrix4x4& worldMatrix();
    virtual HierarchyTransform& skeletalTransform() = 0;

    // The part this one hangs from, and the joint's name id; null and 0 when free.
    SkeletalInterface* parent = nullptr;
    NameId parentJoint = 0;
    // The parts hanging from this one.
    std::vector<SkeletalInterface*> children;
    // The scene views' frame counter when they last listed this part for animation; 0 before.
    uint64_t frameStamp = 0;

private:
    SkeletonPose pose_;
};

} // namespace tq
