#pragma once

#include "engine/core/transform.h"

#include <cstdint>

namespace tq {

// A transform placed relative to a parent transform (not owned), with its world transform
// cached: the world is rebuilt only when this transform's version or the parent world's version
// has moved since the last build.
class HierarchyTransform : public Transform {
public:
    HierarchyTransform() = default;
    HierarchyTransform(const HierarchyTransform& other);
    // Copies the local and world placements (both versions move on), the parent and whether the
    // world was current.
    HierarchyTransform& operator=(const HierarchyTransform& other);

    // Without a parent this transform itself.
    Transform& world() override;
    // world() with the parent's world in hand, as parent()->world() has just returned it: the same
    // checks and the same product, without asking the parent again. Needs a parent.
    Transform& worldFrom(Transform& parentWorld);
    // Sets or clears the parent; the next world query rebuilds. Versions seen by observers of
    // the world keep growing across the change.
    virtual void setParent(Transform* parent);

    Transform* parent() const { return parent_; }
    // The world as last built, without a refresh; this transform itself when there is no parent.
    Transform& cachedWorld() { return parent_ ? world_ : *this; }

private:
    bool onlyPositionsMoved(const Matrix4x4& local, const Matrix4x4& parentMatrix) const;
    void rebuildWorld(const Matrix4x4& local, const Matrix4x4& parentMatrix);

    // What every world query reads comes first, next to the start of the world's own hot fields;
    // the local rows, compared only after a local change, last.
    Transform* parent_ = nullptr;
    uint64_t parentVersionSeen_ = 0;
    uint64_t localVersionSeen_ = 0;
    // The parent's and the local matrix's first three rows at the last product, and whether
    // moves of either since leave the product's first three rows as they were: the local
    // matrix's last column is zero above its corner and the parent's last row was finite.
    float parentTurnSeen_[12] = {};
    bool parentTurnKnown_ = false;
    Transform world_;
    float localTurnSeen_[12] = {};
};

} // namespace tq
