/*
 * Exercises the state that collider shapes have in common: the stored kind code, mass kept
 * together with its inverse, the collider's own transform against the world transform composed
 * with a parent, copying, and the inertia a shape without its own formula reports. Sphere serves
 * as the concrete shape in most tests. Parents and materials are held by pointer, so the tests
 * declare them before the colliders that use them.
 */
#include "engine/physics/collider.h"

#include "engine/physics/aligned_box.h"
#include "engine/physics/construct.h"
#include "engine/physics/frustum.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_material.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using tq::Sphere;
using tq::Transform;
using tq::Vector3;
using tq::test::isNear;
using tq::test::placement;

TEST(ColliderTest, KindCodesSpellTheirTagLowestByteFirst) {
    EXPECT_EQ(tq::kSphereKind, 1347834704u);
    EXPECT_EQ(tq::kMeshKind, 0x50564353u);
    EXPECT_EQ(tq::kInfiniteKind, 0x464E4943u);
}

// The dispatchers read the stored code: it must be what kind() answers, for every shape built
// any way and for its clone.
TEST(ColliderTest, StoredKindCodeIsTheKind) {
    // Both default and argument constructors are listed where a shape has them, since each is a
    // separate path on which the stored code could be left wrong.
    std::vector<std::unique_ptr<tq::Collider>> shapes;
    shapes.push_back(std::make_unique<Sphere>());
    shapes.push_back(std::make_unique<Sphere>(2.0f));
    shapes.push_back(std::make_unique<tq::Ray>());
    shapes.push_back(std::make_unique<tq::Ray>(Vector3{1, 0, 0}, 2.0f));
    shapes.push_back(std::make_unique<tq::Box>());
    shapes.push_back(std::make_unique<tq::AlignedBox>());
    shapes.push_back(std::make_unique<tq::Frustum>());
    shapes.push_back(std::make_unique<tq::PlaneCollider>());
    shapes.push_back(std::make_unique<tq::PlaneCollider>(Vector3{0, 1, 0}, 0.0f, true));
    shapes.push_back(std::make_unique<tq::InfiniteCollider>());
    shapes.push_back(std::make_unique<tq::Construct>());
    shapes.push_back(std::make_unique<tq::MeshCollider>());
    for (const auto& shape : shapes) {
        EXPECT_EQ(shape->kindCode(), shape->kind());
        // A clone may come back null; such a shape is checked on the original alone.
        if (std::unique_ptr<tq::Collider> clone = shape->clone())
            EXPECT_EQ(clone->kindCode(), shape->kind());
    }
}

TEST(ColliderTest, MassAndInverseMass) {
    Sphere s;
    EXPECT_EQ(s.inverseMass(), 1.0f);
    // The setter returns the new inverse mass, 1 / 4 = 0.25. Powers of two keep both directions
    // exact, so plain equality works.
    EXPECT_EQ(s.setMass(4), 0.25f);
    EXPECT_EQ(s.inverseMass(), 0.25f);
    EXPECT_EQ(s.mass(), 4.0f);
    s.setInverseMass(2);
    EXPECT_EQ(s.mass(), 0.5f);
}

TEST(ColliderTest, MassOfZeroOrLessIsStatic) {
    // Negative zero and NaN are the awkward cases: dividing by -0.0 gives minus infinity, and NaN
    // fails every ordered comparison, so a check for mass <= 0 would let it through.
    for (const float mass : {0.0f, -0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(mass);
        Sphere s;
        EXPECT_EQ(s.setMass(mass), 0.0f);
        EXPECT_EQ(s.inverseMass(), 0.0f);
        EXPECT_TRUE(std::isinf(s.mass()));
    }
}

TEST(ColliderTest, SetTransformRaisesTheVersionAndUpdates) {
    Sphere s;
    // The number is copied out, because a reference to it would change along with the transform.
    const auto before = s.transform().version;
    s.setTransform(placement({1, 2, 3}));
    EXPECT_GT(s.transform().version, before);
    EXPECT_EQ(s.worldTransform().position, (Vector3{1, 2, 3}));
    // Addresses are compared because these must be one object under three names, not equal copies
    // that could drift apart.
    EXPECT_EQ(&s.transform(), &s.localTransform());
    EXPECT_EQ(&s.transform(), &s.hierarchyTransform());
}

TEST(ColliderTest, AttachedColliderFollowsItsParent) {
    Transform parent = placement({10, 0, 0});
    Sphere s;
    s.setTransform(placement({1, 0, 0}));
    s.attachTo(&parent);
    EXPECT_TRUE(isNear(s.worldTransform().position, Vector3{11, 0, 0}));

    // Moving the parent does not push anything to the child. The query above left 10 + 1 = 11 in
    // the cache, and 20 + 1 = 21 appears only when the world is asked for again.
    parent.moveTo({20, 0, 0});
    // The cached world is the one last computed; the world query refreshes it.
    EXPECT_TRUE(isNear(s.cachedWorldTransform().position, Vector3{11, 0, 0}));
    EXPECT_TRUE(isNear(s.worldTransform().position, Vector3{21, 0, 0}));

    s.attachTo(nullptr);
    // Without a parent there is nothing to compose, so both queries hand back the collider's own
    // transform itself.
    EXPECT_EQ(&s.worldTransform(), &s.transform());
    EXPECT_EQ(&s.cachedWorldTransform(), &s.transform());
}

TEST(ColliderTest, CopyKeepsParentMassAndMaterial) {
    Transform parent = placement({5, 0, 0});
    tq::PhysicsMaterial material;
    Sphere s(2);
    s.attachTo(&parent);
    s.setMass(8);
    s.setMaterial(&material);
    Sphere copy(s);
    EXPECT_EQ(copy.radius, 2.0f);
    EXPECT_EQ(copy.inverseMass(), 0.125f);
    EXPECT_EQ(copy.material(), &material);
    EXPECT_EQ(copy.transform().parent(), &parent);
}

TEST(ColliderTest, BaseInertiaIsIdentity) {
    // Filled with twos so that a call that leaves the output untouched, or writes just the
    // diagonal, fails the comparison.
    tq::Matrix3x3 out{{2, 2, 2, 2, 2, 2, 2, 2, 2}};
    tq::test::rayFrom({}, {1, 0, 0}, 1).inertiaTensor(out);
    EXPECT_EQ(out, tq::kIdentity3x3);
}

} // namespace
