#include "engine/physics/physics_body.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/sphere.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::PhysicsBody;
using tq::ResourceState;
using tq::Vector3;
using tq::test::isNear;

ResourceState read(PhysicsBody& body, const char* xml, tq::ResourceManager* manager) {
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    return body.loadFromXml(document.RootElement(), manager);
}

TEST(PhysicsBodyTest, RegisteredUnderItsNameAndTag) {
    tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
    EXPECT_EQ(registry.typeIdOf("PhysicsBody"), tq::hashTypeName("PhysicsBody"));
    EXPECT_EQ(registry.typeIdOf("PBDY"), tq::hashTypeName("PhysicsBody"));
    PhysicsBody body;
    EXPECT_EQ(body.collider(), nullptr);
    EXPECT_EQ(body.transform(), nullptr);
    ASSERT_NE(body.physicsActor(), nullptr);
    EXPECT_NE(body.physicsActor()->transform(), nullptr);
    body.updateColliders();
}

TEST(PhysicsBodyTest, ColliderFollowsTheLinkedTransform) {
    tq::ResourceManager manager;
    PhysicsBody body;
    ASSERT_EQ(read(body, R"(<physics rid="PBDY"><collider rid="sphere"><radius>0.5</radius></collider></physics>)",
                   &manager),
              ResourceState::Loaded);
    ASSERT_NE(body.collider(), nullptr);
    EXPECT_EQ(static_cast<tq::Sphere*>(body.collider())->radius, 0.5f);
    tq::Transform placement;
    placement.moveTo({2, 0, 0});
    body.setTransform(&placement);
    EXPECT_EQ(body.transform(), &placement);
    EXPECT_EQ(body.physicsActor()->transform(), &placement);
    EXPECT_TRUE(isNear(body.collider()->worldTransform().position, Vector3{2, 0, 0}));
    placement.moveTo({0, 0, 9});
    body.updateColliders();
    EXPECT_TRUE(isNear(body.collider()->cachedWorldTransform().position, Vector3{0, 0, 9}));
    // Unlinked, the actor moves its own transform again.
    body.setTransform(nullptr);
    EXPECT_NE(body.physicsActor()->transform(), &placement);
    EXPECT_NE(body.physicsActor()->transform(), nullptr);
    body.clear();
    EXPECT_EQ(body.collider(), nullptr);
}

TEST(PhysicsBodyTest, RefusedWithoutAManager) {
    PhysicsBody body;
    EXPECT_EQ(read(body, R"(<physics rid="PhysicsBody"/>)", nullptr), ResourceState::Refused);
}

} // namespace
