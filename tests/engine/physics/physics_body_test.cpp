/*
 * Loads physics bodies from short XML texts and checks what reaches the actor and the collider. A
 * body ties three things together: an actor that moves, an optional collider that gives the
 * inertia and shares the mass, and a transform from outside that both follow once it is set. The
 * tests go through reading, linking, mass rules and cloning, with inertia values worked out from
 * the usual sphere and box formulas. Loading needs a resource manager, which each test declares
 * before its bodies.
 */
#include "engine/physics/physics_body.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/box.h"
#include "engine/physics/sphere.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using tq::PhysicsActor;
using tq::PhysicsBody;
using tq::ResourceState;
using tq::Vector3;
using tq::test::isNear;

// The document is gone when this returns, so whatever the tests look at later must have been taken
// over by the body while loading.
ResourceState read(PhysicsBody& body, const char* xml, tq::ResourceManager* manager) {
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    return body.loadFromXml(document.RootElement(), manager);
}

// The long name and the short tag must give the same type id, since the XML below uses either one
// as its rid. A body that has loaded nothing already has an actor with a transform of its own, and
// updating its missing collider must do no harm.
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
    // Moved before it is linked, so the collider has to pick up a place that was already set.
    placement.moveTo({2, 0, 0});
    body.setTransform(&placement);
    EXPECT_EQ(body.transform(), &placement);
    EXPECT_EQ(body.physicsActor()->transform(), &placement);
    EXPECT_TRUE(isNear(body.collider()->worldTransform().position, Vector3{2, 0, 0}));
    // The cached world transform is read here, so updateColliders has to be called after the move
    // for the new place to show.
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
    // The element itself would do for a body; the null manager alone is what makes the load fail.
    EXPECT_EQ(read(body, R"(<physics rid="PhysicsBody"/>)", nullptr), ResourceState::Refused);
}


TEST(PhysicsBodyTest, ReadsEveryActorElement) {
    tq::ResourceManager manager;
    PhysicsBody body;
    // Elements come in an arbitrary order, and gravity mixes a comma with spaces between its
    // numbers. The mass of 4 is stored as its inverse, 0.25.
    ASSERT_EQ(read(body, R"(<physics rid="PBDY">
        <type>particle</type>
        <linearDamping>0.9</linearDamping>
        <mass>4</mass>
        <gravity>0, -9.5 0</gravity>
        <sleepThreshold>0.5</sleepThreshold>
        <motionBias>0.25</motionBias>
        <insomnia>3</insomnia>
        <angularDamping>0.8</angularDamping>
      </physics>)",
                   &manager),
              ResourceState::Loaded);
    const PhysicsActor& actor = *body.physicsActor();
    EXPECT_FALSE(actor.rigid);
    EXPECT_FLOAT_EQ(actor.linearDamping, 0.9f);
    EXPECT_FLOAT_EQ(actor.inverseMass, 0.25f);
    EXPECT_EQ(actor.gravity, (Vector3{0, -9.5f, 0}));
    EXPECT_FLOAT_EQ(actor.sleepThreshold, 0.5f);
    EXPECT_FLOAT_EQ(actor.motionBias, 0.25f);
    // One element sets three values: the insomnia, its running timer, and the motion average,
    // which is 1000 times the threshold of 0.5 read from the same text.
    EXPECT_FLOAT_EQ(actor.insomnia, 3);
    EXPECT_FLOAT_EQ(actor.insomniaTimer, 3);
    // Read after the threshold it is built from.
    EXPECT_FLOAT_EQ(actor.motionAverage, 500);
    EXPECT_FLOAT_EQ(actor.angularDamping, 0.8f);
    EXPECT_EQ(body.collider(), nullptr);

    // Any other type, and numbers that do not read, leave the defaults.
    PhysicsBody plain;
    ASSERT_EQ(read(plain, R"(<physics rid="PBDY"><type>rigid</type><sleepThreshold>x</sleepThreshold>
        <insomnia>x</insomnia><linearDamping/></physics>)",
                   &manager),
              ResourceState::Loaded);
    // An insomnia that does not read must not start the delay at all, so the motion average stays
    // 0 and does not become 800.
    EXPECT_TRUE(plain.physicsActor()->rigid);
    EXPECT_FLOAT_EQ(plain.physicsActor()->sleepThreshold, 0.8f);
    EXPECT_FLOAT_EQ(plain.physicsActor()->motionAverage, 0);
    EXPECT_FLOAT_EQ(plain.physicsActor()->linearDamping, 0.995f);
}

// The table fixes how the two mass elements combine. Each row is loaded with a sphere, so the
// result is checked on the actor, on the collider and in an actual step.
TEST(PhysicsBodyTest, MassElements) {
    const struct {
        const char* elements;
        float inverseMass;
    } cases[] = {
        {"", 1},
        {"<mass>2</mass>", 0.5f},
        {"<invertedMass>0.125</invertedMass>", 0.125f},
        // The inverted mass is read second and wins.
        {"<invertedMass>0.125</invertedMass><mass>2</mass>", 0.125f},
        // A mass that does not read counts as 1.
        {"<mass>heavy</mass>", 1},
        // A mass of 0 or less, or not a number, makes the body static.
        {"<mass>0</mass>", 0},
        {"<mass>-2</mass>", 0},
        {"<mass>nan</mass>", 0},
        {"<invertedMass>-1</invertedMass>", 0},
        {"<invertedMass>inf</invertedMass>", 0},
    };
    tq::ResourceManager manager;
    for (const auto& c : cases) {
        // The sphere gives no mass of its own, so it has to end up with the body's.
        const std::string xml = std::string(R"(<physics rid="PBDY">)") + c.elements +
                                R"(<collider rid="sphere"><radius>0.5</radius></collider></physics>)";
        PhysicsBody body;
        ASSERT_EQ(read(body, xml.c_str(), &manager), ResourceState::Loaded) << c.elements;
        PhysicsActor& actor = *body.physicsActor();
        EXPECT_FLOAT_EQ(actor.inverseMass, c.inverseMass) << c.elements;
        EXPECT_FLOAT_EQ(body.collider()->inverseMass(), c.inverseMass) << c.elements;
        actor.force = {1, 0, 0};
        actor.integrate(1);
        const Vector3 position = actor.transform()->position;
        // Shows that an odd mass did not turn into an infinite or NaN inverse mass, which a step
        // would carry into the position.
        EXPECT_TRUE(std::isfinite(position.x)) << c.elements;
        // A force along x has to move the body exactly when its inverse mass is above 0; a static
        // one stays at 0.
        EXPECT_EQ(position.x > 0, c.inverseMass > 0) << c.elements;
        if (c.inverseMass == 0) {
            // A static body also needs a zero tensor, so that no torque gives it a turn.
            EXPECT_EQ(actor.localInverseInertia, (tq::Matrix3x3{{0, 0, 0, 0, 0, 0, 0, 0, 0}})) << c.elements;
        }
    }
}

TEST(PhysicsBodyTest, ColliderSharesTheMassAndGivesTheInertia) {
    tq::ResourceManager manager;
    // Without a mass of its own the body takes the collider's.
    PhysicsBody fromCollider;
    ASSERT_EQ(read(fromCollider, R"(<physics rid="PBDY">
        <collider rid="sphere"><radius>0.5</radius><mass>4</mass></collider></physics>)",
                   &manager),
              ResourceState::Loaded);
    EXPECT_FLOAT_EQ(fromCollider.physicsActor()->inverseMass, 0.25f);
    // The moment of a solid sphere is 2/5 m r^2: 0.4 * 4 * 0.25 = 0.4, so each diagonal entry of
    // the inverse is 2.5.
    const float moment = 0.4f * 4 * 0.5f * 0.5f;
    EXPECT_TRUE(isNear(fromCollider.physicsActor()->localInverseInertia,
                       tq::Matrix3x3{{1 / moment, 0, 0, 0, 1 / moment, 0, 0, 0, 1 / moment}}));
    // With one, the collider takes the body's, and so does its tensor.
    PhysicsBody fromBody;
    ASSERT_EQ(read(fromBody, R"(<physics rid="PBDY"><mass>2</mass>
        <collider rid="box"><halfLengths>1 2 3</halfLengths><mass>4</mass></collider></physics>)",
                   &manager),
              ResourceState::Loaded);
    // The body's mass of 2 replaces the collider's 4, so the shared inverse mass is 0.5 and not
    // 0.25.
    EXPECT_FLOAT_EQ(fromBody.collider()->inverseMass(), 0.5f);
    // A box with half lengths 1, 2 and 3 has moments of m/3 times the sum of the other two
    // squares. With m = 2 these are 2/3 of 4 + 9 = 13, of 1 + 9 = 10 and of 1 + 4 = 5. Using the
    // collider's own mass would double them.
    const float third = 2 / 3.0f;
    EXPECT_TRUE(isNear(fromBody.physicsActor()->localInverseInertia,
                       tq::Matrix3x3{{1 / (third * 13), 0, 0, 0, 1 / (third * 10), 0, 0, 0, 1 / (third * 5)}}));
}

TEST(PhysicsBodyTest, CloneIsDetachedWithItsOwnCollider) {
    tq::ResourceManager manager;
    PhysicsBody body;
    ASSERT_EQ(read(body, R"(<physics rid="PBDY"><mass>2</mass><gravity>0 -1 0</gravity>
        <collider rid="sphere"><radius>0.5</radius></collider></physics>)",
                   &manager),
              ResourceState::Loaded);
    // Registered first so that the original has a managed state, which the copy must not inherit:
    // the copy belongs to its caller.
    ASSERT_TRUE(manager.registerResource(&body, "body.xml", tq::ResourceOwnership::Manager));
    tq::Transform placement;
    body.setTransform(&placement);

    std::unique_ptr<PhysicsBody> copy(static_cast<PhysicsBody*>(body.clone()));
    body.release();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isManaged());
    EXPECT_EQ(copy->ownership(), tq::ResourceOwnership::Caller);
    // The copy's actor stays linked to the same placement, though its collider is a separate
    // object with no parent yet.
    EXPECT_EQ(copy->transform(), &placement);
    EXPECT_EQ(copy->physicsActor()->transform(), &placement);
    EXPECT_EQ(copy->physicsActor()->gravity, (Vector3{0, -1, 0}));
    EXPECT_FLOAT_EQ(copy->physicsActor()->inverseMass, 0.5f);
    ASSERT_NE(copy->collider(), nullptr);
    EXPECT_NE(copy->collider(), body.collider());
    EXPECT_EQ(copy->collider()->kind(), tq::kSphereKind);
    EXPECT_FLOAT_EQ(static_cast<tq::Sphere*>(copy->collider())->radius, 0.5f);
    // The cloned collider follows nothing until the copy is placed.
    EXPECT_EQ(copy->collider()->transform().parent(), nullptr);
    tq::Transform elsewhere;
    elsewhere.position = {0, 0, 7};
    // Placing the copy links its new collider as well. The original's collider must stay at the
    // origin, which shows that the two share no transform of their own.
    copy->setTransform(&elsewhere);
    EXPECT_TRUE(isNear(copy->collider()->worldTransform().position, Vector3{0, 0, 7}));
    EXPECT_TRUE(isNear(body.collider()->worldTransform().position, Vector3{}));
}

// A body, its collider and their copies come from the shared object pool where pooled objects
// are on, and from the heap the sanitizers watch where they are off.
TEST(PhysicsBodyTest, BodiesAndCollidersComeFromTheObjectPool) {
    tq::ResourceManager manager;
    // Made on the heap on purpose: a body on the stack, as in the other tests, would not be
    // allocated through the pool at all.
    auto body = std::make_unique<PhysicsBody>();
    ASSERT_EQ(read(*body, R"(<physics rid="PBDY"><collider rid="sphere"><radius>1</radius></collider></physics>)",
                   &manager),
              ResourceState::Loaded);
    std::unique_ptr<PhysicsBody> copy(static_cast<PhysicsBody*>(body->clone()));
    // The build setting gives the expected answer for all four objects, so the same test holds
    // with pooling on and off.
    const bool pooled = TQ_POOLED_OBJECTS;
    tq::BlockPool& pool = tq::BlockPool::shared();
    for (const void* object : {static_cast<const void*>(body.get()), static_cast<const void*>(body->collider()),
                               static_cast<const void*>(copy.get()), static_cast<const void*>(copy->collider())})
        EXPECT_EQ(pool.owns(object), pooled);
}

} // namespace
