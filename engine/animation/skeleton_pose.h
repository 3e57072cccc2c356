#pragma once

#include "engine/animation/skeleton.h"
#include "engine/core/matrix.h"
#include "engine/core/transform.h"

#include <vector>

namespace tq {

// One instance's animated state of a skeleton: a local transform per joint (written by the
// blend trees), each joint's model-space matrix and the skinning matrices the renderer uploads,
// all in the skeleton's joint order. The skeleton is not owned.
//
// Binding a skeleton is the only operation that resizes the lists; the two update passes are
// linear in joint order and allocate nothing. A pose is written by one thread at a time.
class SkeletonPose {
public:
    virtual ~SkeletonPose() = default;

    // Binds the skeleton (null unbinds and keeps the lists): sizes the matrix lists to its
    // joint count, new entries being identity, and resets the local transforms to its rest pose.
    void setSkeleton(const Skeleton* skeleton);
    const Skeleton* skeleton() const { return skeleton_; }

    // world[i] = local[i], then world[parent]: the skeleton order has every parent done first.
    void updateWorldMatrices();
    // skinning[i] = invBindPose[i], then world[i].
    void updateSkinningMatrices();

    const std::vector<Matrix4x4>& worldMatrices() const { return worldMatrices_; }
    const std::vector<Matrix4x4>& skinningMatrices() const { return skinningMatrices_; }

    // Each joint's local transform relative to its parent.
    std::vector<Transform> transforms;

private:
    // Joints the passes may touch: a skeleton read again after binding may have grown.
    size_t boundJoints() const;

    const Skeleton* skeleton_ = nullptr;
    std::vector<Matrix4x4> worldMatrices_;
    std::vector<Matrix4x4> skinningMatrices_;
};

} // namespace tq
