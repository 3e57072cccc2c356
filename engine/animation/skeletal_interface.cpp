/*
 * Moves a part through a frame and keeps its links to other parts. animate() evaluates the state
 * machine into the pose; updatePose() or updateHierarchy() must follow for the world matrices to
 * show the result. updateHierarchy() works from the top down, since each child builds its attach
 * frame from its parent's finished matrices. A link lives in the child's parent, parentJoint and
 * transform parent and in the parent's children, which attachToJoint() and detach() change
 * together.
 */
#include "engine/animation/skeletal_interface.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/animation/skeletal_animation_system.h"
#include "engine/core/assert.h"

#include <algorithm>

namespace tq {
namespace {

// Takes the child out of the list, its place taken by the last entry.
void removeChild(std::vector<SkeletalInterface*>& children, const SkeletalInterface* child) {
    const auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    *found = children.back();
    children.pop_back();
}

} // namespace

SkeletalInterface::~SkeletalInterface() {
    // This part's own transform belongs to the owner, already gone; the children's transforms
    // must let go of this part's attach frame.
    for (SkeletalInterface* child : children) {
        child->parent = nullptr;
        child->parentJoint = 0;
        child->skeletalTransform().setParent(nullptr);
    }
    // Not detach(): it calls skeletalTransform(), which is pure virtual again once the derived
    // part is destroyed.
    if (parent)
        removeChild(parent->children, this);
}

void SkeletalInterface::setSkeleton(Skeleton* skeleton) { pose_.setSkeleton(skeleton); }

const Matrix4x4& SkeletalInterface::worldMatrix() { return kIdentity4x4; }

void SkeletalInterface::tell(const std::vector<PoseListener*>& listeners, SkeletonPose* pose) {
    for (PoseListener* listener : listeners)
        listener->poseChanged(pose);
}

void SkeletalInterface::animate(float time, float speed, float) {
    AnimationStateMachine* machine = stateMachine();
    SkeletonPose* current = pose();
    if (!machine || !current)
        return;
    if (!machine->activeStates().empty()) {
        machine->update(time);
        machine->evaluate(0, time, speed, *current);
    }
    tell(animationListeners, current);
}

void SkeletalInterface::updatePose() {
    SkeletonPose* current = pose();
    if (!current)
        return;
    current->updateWorldMatrices();
    tell(poseListeners, current);
}

void SkeletalInterface::updateHierarchy(float time, float speed, float delta) {
    SkeletonPose* current = pose();
    if (!current)
        return;
    if (SkeletonPose* parentPose = parent ? parent->pose() : nullptr) {
        const Skeleton* parentSkeleton = parentPose->skeleton();
        const uint64_t joint = parentSkeleton ? parentSkeleton->findJoint(parentJoint) : Skeleton::kNoJoint;
        // One bound check covers two cases: kNoJoint is the largest uint64_t and so fails it, as
        // does a joint index beyond the matrices the parent's pose was sized for.
        if (joint < parentPose->worldMatrices().size())
            attachFrame.setMatrix(parentPose->worldMatrices()[joint] * parent->worldMatrix());
    }
    current->updateWorldMatrices();
    tell(poseListeners, current);
    for (SkeletalInterface* child : children)
        child->updateHierarchy(time, speed, delta);
}

bool SkeletalInterface::hangsBelow(const SkeletalInterface* part) const {
    for (const SkeletalInterface* up = parent; up; up = up->parent)
        if (up == part)
            return true;
    return false;
}

bool SkeletalInterface::attachToJoint(SkeletalInterface* child, NameId joint) {
    TQ_ASSERT(!SkeletalAnimationSystem::ticking());
    // Loops are refused because updateHierarchy() would recurse through them without end. With C
    // below B and B below A, C.attachToJoint(A) walks up from C to B, then A, and stops there.
    if (!child || child == this || hangsBelow(child))
        return false;
    const Skeleton* own = skeleton();
    if (!own || own->findJoint(joint) == Skeleton::kNoJoint)
        return false;
    // Runs after every refusal, so a refused child keeps its old link. It also covers a move
    // between two joints of this part, which would otherwise list the child twice.
    if (child->parent)
        child->parent->detach(child);
    children.push_back(child);
    child->parent = this;
    child->parentJoint = joint;
    // The frame still holds its former value here; the child's next updateHierarchy() fills it.
    child->skeletalTransform().setParent(&child->attachFrame);
    return true;
}

bool SkeletalInterface::detach(SkeletalInterface* child) {
    TQ_ASSERT(!SkeletalAnimationSystem::ticking());
    if (!child || child->parent != this)
        return false;
    removeChild(children, child);
    child->parent = nullptr;
    child->parentJoint = 0;
    child->skeletalTransform().setParent(nullptr);
    return true;
}

} // namespace tq
