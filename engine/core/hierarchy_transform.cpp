#include "engine/core/hierarchy_transform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tq {
namespace {

// A rebuild whose product turns and scales exactly as the last one did (only a position moved, as
// with a unit's collider) takes the new position alone: taking the product apart again would give
// the same rotation and scale, bit for bit. The world's matrix is the last product as long as its
// version is the matrix's: every rebuild sets both, and any other change to the world moves the
// version on.
bool sameTurnAndScale(const Matrix4x4& a, const Matrix4x4& b) {
    for (int r = 0; r < 3; ++r)
        if (std::memcmp(&a.m[r * 4], &b.m[r * 4], 3 * sizeof(float)) != 0)
            return false;
    return true;
}

// Row 3 of local * parent, each element summed from zero over k = 0..3 as the product sums it,
// so that it is the product's row bit for bit. Four elements at once: a row returned element by
// element in two registers and then read whole by setMovedRow waits for its halves' stores.
Vector4 movedRow(const Matrix4x4& local, const Matrix4x4& parent) {
    using Lanes = float __attribute__((vector_size(16)));
    Lanes sum{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        Lanes parentRow;
        std::memcpy(&parentRow, &parent.m[k * 4], sizeof parentRow);
        sum += local(3, k) * parentRow;
    }
    return std::bit_cast<Vector4>(sum);
}

// A float is finite unless its exponent bits are all ones; the four are tested at once.
bool finiteRow(const Matrix4x4& m, int r) {
    using Bits = uint32_t __attribute__((vector_size(16)));
    constexpr uint32_t exponent = 0x7f800000u;
    Bits row;
    std::memcpy(&row, &m.m[r * 4], sizeof row);
    const Bits full = (row & exponent) == exponent;
    uint64_t halves[2];
    std::memcpy(halves, &full, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

} // namespace

HierarchyTransform::HierarchyTransform(const HierarchyTransform& other)
    : Transform(other),
      parent_(other.parent_),
      parentVersionSeen_(other.parentVersionSeen_),
      localVersionSeen_(other.localVersionSeen_ == other.version ? version : 0),
      world_(other.world_) {}

HierarchyTransform& HierarchyTransform::operator=(const HierarchyTransform& other) {
    // The local version moves on, so the world it was built from is named by the new version.
    const bool worldCurrent = other.localVersionSeen_ == other.version;
    Transform::operator=(other);
    parent_ = other.parent_;
    world_ = other.world_;
    parentVersionSeen_ = other.parentVersionSeen_;
    localVersionSeen_ = worldCurrent ? version : 0;
    parentTurnKnown_ = false;
    return *this;
}

Transform& HierarchyTransform::world() {
    if (!parent_)
        return *this;
    return worldFrom(parent_->world());
}

Transform& HierarchyTransform::worldFrom(Transform& parentWorld) {
    if (parentWorld.version == parentVersionSeen_ && version == localVersionSeen_)
        return world_;
    const Matrix4x4& parentMatrix = parentWorld.currentMatrix();
    const Matrix4x4& local = currentMatrix();
    if (onlyPositionsMoved(local, parentMatrix))
        world_.setMovedRow(movedRow(local, parentMatrix));
    else
        rebuildWorld(local, parentMatrix);
    localVersionSeen_ = version;
    parentVersionSeen_ = parentWorld.version;
    return world_;
}

// The product's first three rows sum their elements from zero, so none is a negative zero, and
// the parent's last row adds to each only a zero (a local zero times a finite number): with the
// first three rows of both matrices as they were, those of the product come out as they were,
// and only the last row is made again, whichever of the two moved. A local version unchanged
// since the last product names the matrix that product was checked or made with, whose rows were
// those kept.
bool HierarchyTransform::onlyPositionsMoved(const Matrix4x4& local, const Matrix4x4& parentMatrix) const {
    return parentTurnKnown_ && world_.matrixVersion == world_.version &&
           std::memcmp(parentMatrix.m, parentTurnSeen_, sizeof parentTurnSeen_) == 0 &&
           (version == localVersionSeen_ || std::memcmp(local.m, localTurnSeen_, sizeof localTurnSeen_) == 0) &&
           finiteRow(parentMatrix, 3);
}

void HierarchyTransform::rebuildWorld(const Matrix4x4& local, const Matrix4x4& parentMatrix) {
    const Matrix4x4 product = local * parentMatrix;
    if (world_.matrixVersion == world_.version && sameTurnAndScale(world_.matrix, product))
        world_.setMovedMatrix(product);
    else
        world_.setMatrix(product);
    std::memcpy(parentTurnSeen_, parentMatrix.m, sizeof parentTurnSeen_);
    std::memcpy(localTurnSeen_, local.m, sizeof localTurnSeen_);
    parentTurnKnown_ = local(0, 3) == 0 && local(1, 3) == 0 && local(2, 3) == 0 && finiteRow(parentMatrix, 3);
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
