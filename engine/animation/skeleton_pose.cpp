/*
 * Turns local joint transforms into model-space matrices, then into skinning matrices.
 * updateSkinningMatrices() reads what updateWorldMatrices() stored, so it must run second.
 */
#include "engine/animation/skeleton_pose.h"

#include "engine/animation/pose_prefetch.h"

#include <algorithm>

namespace tq {

void SkeletonPose::setSkeleton(const Skeleton* skeleton) {
    skeleton_ = skeleton;
    if (!skeleton)
        return;
    worldMatrices_.resize(skeleton->jointCount());
    skinningMatrices_.resize(skeleton->jointCount());
    skeleton->restPose(transforms);
}

size_t SkeletonPose::boundJoints() const {
    if (!skeleton_)
        return 0;
    // Bound with 40 joints, a skeleton that now has 50 still gives 40, and one that now has 30
    // gives 30. Parents precede their children, so a parent's index stays within the count too.
    return std::min({skeleton_->jointCount(), transforms.size(), worldMatrices_.size()});
}

void SkeletonPose::updateWorldMatrices() {
    const size_t count = boundJoints();
    for (size_t i = 0; i < count; ++i) {
        prefetchJointRebuild(transforms, i + kPrefetchJoints);
        const Matrix4x4& local = transforms[i].currentMatrix();
        const int64_t parent = skeleton_->joints()[i].parentIndex;
        worldMatrices_[i] = parent < 0 ? local : local * worldMatrices_[static_cast<size_t>(parent)];
    }
}

void SkeletonPose::updateSkinningMatrices() {
    const size_t count = std::min(boundJoints(), skinningMatrices_.size());
    for (size_t i = 0; i < count; ++i)
        skinningMatrices_[i] = skeleton_->joints()[i].invBindPose * worldMatrices_[i];
}

} // namespace tq
