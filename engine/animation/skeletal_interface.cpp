#include "engine/animation/skeletal_interface.h"

#include <algorithm>

namespace tq {

SkeletalInterface::~SkeletalInterface() {
    for (SkeletalInterface* child : children) {
        child->parent = nullptr;
        child->parentJoint = 0;
    }
    if (parent) {
        std::vector<SkeletalInterface*>& siblings = parent->children;
        const auto self = std::find(siblings.begin(), siblings.end(), this);
        if (self != siblings.end()) {
            *self = siblings.back();
            siblings.pop_back();
        }
    }
}

void SkeletalInterface::setSkeleton(Skeleton* skeleton) { pose_.setSkeleton(skeleton); }

const Matrix4x4& SkeletalInterface::worldMatrix() { return kIdentity4x4; }

} // namespace tq
