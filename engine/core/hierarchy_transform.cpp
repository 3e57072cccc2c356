#include "engine/core/hierarchy_transform.h"

#include <algorithm>

namespace tq {

HierarchyTransform::HierarchyTransform(const HierarchyTransform& other)
    : Transform(other),
      parent_(other.parent_),
      world_(other.world_),
      parentVersionSeen_(other.parentVersionSeen_),
      localVersionSeen_(other.localVersionSeen_ == other.version ? version : 0) {}

HierarchyTransform& HierarchyTransform::operator=(const HierarchyTransform& other) {
    // The local version moves on, so the world it was built from is named by the new version.
    const bool worldCurrent = other.localVersionSeen_ == other.version;
    Transform::operator=(other);
    parent_ = other.parent_;
    world_ = other.world_;
    parentVersionSeen_ = other.parentVersionSeen_;
    localVersionSeen_ = worldCurrent ? version : 0;
    return *this;
}

Transform& HierarchyTransform::world() {
    if (!parent_)
        return *this;
    Transform& parentWorld = parent_->world();
    if (parentWorld.version == parentVersionSeen_ && version == localVersionSeen_)
        return world_;
    world_.setMatrix(currentMatrix() * parentWorld.currentMatrix());
    localVersionSeen_ = version;
    parentVersionSeen_ = parentWorld.version;
    return world_;
}

void HierarchyTransform::setParent(Transform* parent) {
    // Observers of world() saw this transform's version while it had no parent and the world
    // transform's while it had one: each hand-over continues above both, so no observer sees a
    // version again for other contents.
    if (!parent_)
        world_.version = std::max(world_.version, version);
    parent_ = parent;
    if (!parent) {
        version = std::max(version, world_.version) + 1;
        localVersionSeen_ = 0;
        matrixVersion = 0;
    }
    parentVersionSeen_ = 0;
}

} // namespace tq
