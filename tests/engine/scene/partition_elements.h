#pragma once

// Elements of the four partition element types, placed where a test wants them: the entities
// of the shared scenes, and a trigger with a sphere volume, registered as "TestTrigger" for
// world-area files.

#include "engine/core/resource_type_registry.h"
#include "engine/physics/sphere.h"
#include "engine/scene/trigger_interface.h"

#include "tests/engine/scene/scene_builders.h"

#include <memory>

namespace tq::test {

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
