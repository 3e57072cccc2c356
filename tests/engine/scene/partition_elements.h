#pragma once

// Elements of the four partition element types, placed where a test wants them: an entity
// whose culling collider (and collision collider) is a shape of the test's choice, and a
// trigger with a sphere volume, registered as "TestTrigger" for world-area files.

#include "engine/core/resource_type_registry.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity.h"
#include "engine/scene/trigger_interface.h"

#include <memory>

namespace tq::test {

// Moves a collider's centre.
inline void moveTo(Collider& collider, const Vector3& centre) {
    collider.transform().position = centre;
    ++collider.transform().version;
    collider.update();
}

inline std::unique_ptr<Collider> makeSphere(const Vector3& centre, float radius) {
    auto sphere = std::make_unique<Sphere>(radius);
    moveTo(*sphere, centre);
    return sphere;
}

inline std::unique_ptr<Collider> makeAlignedBox(const Vector3& centre, const Vector3& halfLengths) {
    auto box = std::make_unique<AlignedBox>();
    box->setHalfLengths(halfLengths);
    moveTo(*box, centre);
    return box;
}

inline std::unique_ptr<Collider> makeBox(const Vector3& centre, const Vector3& halfLengths) {
    auto box = std::make_unique<Box>();
    box->setHalfLengths(halfLengths);
    moveTo(*box, centre);
    return box;
}

// An entity bounded by the given collider, or by none.
class PlacedEntity : public Entity {
public:
    explicit PlacedEntity(std::unique_ptr<Collider> shape = nullptr) : shape(std::move(shape)) {}

    Collider* cullingCollider() override { return shape.get(); }
    Collider* collider() override { return shape.get(); }

    std::unique_ptr<Collider> shape;
};

// <trigger rid="TestTrigger" radius="2"/>
class TestTrigger : public TriggerInterface {
    TQ_RESOURCE_CLASS(TestTrigger)

    TestTrigger() { volume.attachTo(&placement); }

    HierarchyTransform& transform() override { return placement; }
    Collider& volumeCollider() override { return volume; }
    void clear() override {}
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager*) override {
        volume.radius = element->FloatAttribute("radius", 1.0f);
        volume.update();
        return ResourceState::Loaded;
    }

    HierarchyTransform placement;
    Sphere volume;
};

TQ_REGISTER_RESOURCE(TestTrigger);

// The entity's shape as a sphere, for tests that move or grow it.
inline Sphere& sphereOf(PlacedEntity& entity) { return static_cast<Sphere&>(*entity.shape); }

} // namespace tq::test
