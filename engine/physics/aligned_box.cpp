#include "engine/physics/aligned_box.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tq {

std::unique_ptr<Collider> AlignedBox::clone() const { return std::make_unique<AlignedBox>(*this); }

namespace {

// The inner sphere's update asks its parent for its world; when that parent is the box's
// transform, whose world was just asked and has not changed since, the answer is the world in hand.
void followWorld(Sphere& sphere, HierarchyTransform& boxTransform, Transform& world) {
    HierarchyTransform& own = sphere.Collider::transform();
    if (own.parent() == &boxTransform)
        own.worldFrom(world);
    else
        sphere.update();
}

} // namespace

void AlignedBox::update() { updateWith(worldTransform()); }

void AlignedBox::updateWith(Transform& world) {
    const Vector3 position = world.position;
    worldToBox = kIdentity4x4;
    worldToBox.setRow(3, {-position.x, -position.y, -position.z, 1});

    const Matrix3x3 turn = world.currentMatrix().toMatrix3x3();
    if (!extentsCurrent(turn))
        encloseTurned(turn);
    for (int i = 0; i < 8; ++i)
        corners[i] = position + cornerOffset(halfLengths, i);
    followWorld(innerSphere, Collider::transform(), world);
    ++updateCount_;
}

bool AlignedBox::extentsCurrent(const Matrix3x3& turn) const {
    return extentsKnown_ && std::memcmp(&turn, &turnSeen_, sizeof turn) == 0 &&
           std::memcmp(&givenHalfLengths, &givenSeen_, sizeof givenSeen_) == 0 &&
           std::memcmp(&halfLengths, &extentsMade_, sizeof extentsMade_) == 0;
}

void AlignedBox::encloseTurned(const Matrix3x3& turn) {
    constexpr float big = std::numeric_limits<float>::max();
    Vector3 low{big, big, big};
    Vector3 high{-big, -big, -big};
    for (int i = 0; i < 8; ++i) {
        const Vector3 offset = cornerOffset(givenHalfLengths, i);
        const Vector3 point = turn.row(0) * offset.x + turn.row(1) * offset.y + turn.row(2) * offset.z;
        low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
        high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
    }
    halfLengths = (high - low) * 0.5f;
    turnSeen_ = turn;
    givenSeen_ = givenHalfLengths;
    extentsMade_ = halfLengths;
    extentsKnown_ = true;
}

void AlignedBox::setHalfLengths(const Vector3& h) {
    givenHalfLengths = h;
    Box::setHalfLengths(h);
}

} // namespace tq
