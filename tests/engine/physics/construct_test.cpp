/*
 * Covers a compound collider that owns its members and derives its mass, bounding sphere and
 * inertia from them. Members are placed in the compound's own space and become children of its
 * transform when added, so moving the compound carries them along. Intersection and plane tests
 * first look at the bounding sphere and then at the members, which is why several tests set the
 * sphere's radius by hand: it lets the members decide, or keeps them from being asked. Cloning has
 * to rebuild all these links on the copy.
 */
#include "engine/physics/construct.h"

#include "engine/physics/infinite_collider.h"
#include "engine/physics/overlap_tests.h"
#include "engine/physics/physics_material.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using tq::AlignedBox;
using tq::Construct;
using tq::Sphere;
using tq::Vector3;
using tq::test::alignedBoxAt;
using tq::test::boxAt;
using tq::test::isNear;
using tq::test::placement;
using tq::test::plane;
using tq::test::sphereAt;

// Builds a sphere ready to be handed over to a construct; the centre is in the construct's space
// once it is added. A mass of 0 makes it static.
std::unique_ptr<Sphere> newSphere(const Vector3& centre, float radius, float mass = 1) {
    auto s = std::make_unique<Sphere>(radius);
    s->setTransform(placement(centre));
    s->setMass(mass);
    return s;
}

TEST(ConstructTest, MassComesFromTheMembers) {
    Construct empty;
    // With no members there is no sum to invert, so the construct keeps the starting inverse mass
    // of a plain collider.
    EXPECT_EQ(empty.inverseMass(), 1.0f);

    Construct c;
    c.addMember(newSphere({}, 1, 1));
    c.addMember(newSphere({}, 1, 3));
    EXPECT_EQ(c.totalMass(), 4.0f);
    EXPECT_EQ(c.inverseMass(), 0.25f);

    // A static member makes the whole construct static.
    c.addMember(newSphere({}, 1, 0));
    EXPECT_EQ(c.inverseMass(), 0.0f);
}

TEST(ConstructTest, MembersFollowTheConstructAndTheSphereEnclosesThem) {
    Construct c;
    c.addMember(newSphere({-2, 0, 0}, 1));
    c.addMember(newSphere({3, 0, 0}, 1));
    // The move comes after the members were added, to show that they follow: 10 + 3 = 13.
    c.setTransform(placement({10, 0, 0}));
    EXPECT_TRUE(isNear(c.members()[1]->worldTransform().position, Vector3{13, 0, 0}));
    Sphere& bounds = c.boundingSphere();
    for (const auto& member : c.members()) {
        // Centre distance plus radius is the farthest point of the member from the centre of the
        // bounds. The test asks for enclosure and not for the tightest sphere, with a little slack
        // for rounding.
        const float reach = length(member->worldTransform().position - bounds.worldTransform().position) +
                            static_cast<Sphere&>(*member).radius;
        EXPECT_LE(reach, bounds.radius + 1e-5f);
    }
}

TEST(ConstructTest, MaterialGoesToMembersWithoutOne) {
    tq::PhysicsMaterial own;
    tq::PhysicsMaterial shared;
    Construct c;
    c.addMember(newSphere({}, 1));
    c.addMember(newSphere({}, 1));
    // Set on the member directly before the construct gets its material, so the later call has
    // something it must not overwrite.
    c.members()[0]->setMaterial(&own);
    c.setMaterial(&shared);
    EXPECT_EQ(c.material(), &shared);
    EXPECT_EQ(c.members()[0]->material(), &own);
    EXPECT_EQ(c.members()[1]->material(), &shared);
}

TEST(ConstructTest, CloneCopiesEveryMemberOntoTheCopy) {
    Construct c;
    c.addMember(newSphere({4, 0, 0}, 1, 2));
    c.addMember(std::make_unique<AlignedBox>());
    const std::unique_ptr<tq::Collider> clone = c.clone();
    ASSERT_EQ(clone->kind(), tq::kConstructKind);
    // The cast relies on the kind check above, which stops the test if the clone is something
    // else.
    auto& copy = static_cast<Construct&>(*clone);
    ASSERT_EQ(copy.members().size(), 2u);
    EXPECT_NE(copy.members()[0].get(), c.members()[0].get());
    EXPECT_EQ(copy.members()[0]->kind(), tq::kSphereKind);
    EXPECT_EQ(copy.members()[1]->kind(), tq::kAlignedBoxKind);
    EXPECT_EQ(copy.totalMass(), c.totalMass());
    EXPECT_EQ(copy.boundingSphere().radius, c.boundingSphere().radius);

    // Members of the copy must hang on the copy's transform. Left on the original's, they would
    // stay at y = 0 here.
    copy.setTransform(placement({0, 10, 0}));
    EXPECT_TRUE(isNear(copy.members()[0]->worldTransform().position, Vector3{4, 10, 0}));
    EXPECT_TRUE(isNear(c.members()[0]->worldTransform().position, Vector3{4, 0, 0}));
    // Taking the copy's move off again compares the two spheres relative to their own constructs.
    EXPECT_TRUE(isNear(copy.boundingSphere().worldTransform().position - Vector3{0, 10, 0},
                       c.boundingSphere().worldTransform().position));
}

TEST(ConstructTest, BoundingSphereStaysWithTheConstructWhenAMemberHoldsTheRest) {
    Construct c;
    auto box = std::make_unique<tq::Box>();
    // This box's bounding sphere has radius sqrt(300), about 17.3, around x = 1. The other sphere
    // reaches 1 + 1 = 2 from there, so the box's sphere already encloses everything and its centre
    // is the answer.
    box->setHalfLengths({10, 10, 10});
    box->setTransform(placement({1, 0, 0}));
    c.addMember(std::move(box));
    c.addMember(newSphere({2, 0, 0}, 1));
    // Even when the bounds equal a member's sphere, the parent must be the construct's transform.
    // Tied to the member's transform, the sphere could be left behind or belong to the wrong
    // construct after cloning.
    EXPECT_EQ(c.boundingSphere().transform().parent(), &c.transform());
    EXPECT_TRUE(isNear(c.boundingSphere().worldTransform().position, Vector3{1, 0, 0}));

    const std::unique_ptr<tq::Collider> clone = c.clone();
    clone->setTransform(placement({0, 10, 0}));
    EXPECT_TRUE(isNear(clone->boundingSphere().worldTransform().position, Vector3{1, 10, 0}));
    EXPECT_EQ(clone->boundingSphere().radius, c.boundingSphere().radius);
}

TEST(ConstructTest, InertiaSumsTheTurnedMemberTensors) {
    Construct c;
    auto box = std::make_unique<tq::Box>();
    box->setHalfLengths({1, 2, 3});
    box->setMass(3);
    // Unturned, the box's moments are 13, 10 and 5. The quarter turn about z makes them 10, 13 and
    // 5, and the sphere's 2/5 * 5 * 1² = 2 brings them to 12, 15 and 7.
    box->setTransform(placement({5, 0, 0}, tq::test::turn(std::numbers::pi_v<float> / 2, {0, 0, 1})));
    c.addMember(std::move(box));
    c.addMember(newSphere({0, 7, 0}, 1, 5));
    tq::Matrix3x3 inertia;
    c.inertiaTensor(inertia);
    // The box's x and y moments swap; offsets add nothing; the sphere adds 2 on each axis.
    EXPECT_TRUE(isNear(inertia, tq::Matrix3x3{{12, 0, 0, 0, 15, 0, 0, 0, 7}}, 1e-4f));
}

TEST(ConstructTest, IntersectsTakesTheFirstMemberThatReachesTheBox) {
    AlignedBox query = alignedBoxAt({10, 0, 0}, {1, 1, 1});
    {
        // Bounding spheres apart: nothing else is asked.
        Construct c;
        c.addMember(std::make_unique<tq::InfiniteCollider>());
        // Set after the member is added, so that adding it cannot change the radius again. The
        // centres are 10 apart while the radii come to about 2.7.
        c.boundingSphere().radius = 1;
        EXPECT_EQ(Construct::intersects(c, query), 0);
    }
    {
        Construct c;
        c.addMember(newSphere({0, 0, 0}, 1));
        // This sphere reaches x = 9.5, past the box face at 9, while the first ends at 1. Lifting
        // the construct by 5 leaves its lowest point at y = 4, above the box top at 1.
        c.addMember(newSphere({8.5f, 0, 0}, 1));
        EXPECT_EQ(Construct::intersects(c, query), 1);
        c.setTransform(placement({0, 5, 0}));
        EXPECT_EQ(Construct::intersects(c, query), 0);
    }
    {
        // Plane members are skipped even when their classification would count as a hit.
        Construct c;
        c.addMember(newSphere({0, 0, 0}, 20));
        c.addMember(std::make_unique<tq::PlaneCollider>(Vector3{1, 0, 0}, 0, false));
        // Now ending at x = -80, the sphere misses the box, so a hit could come only from the
        // plane.
        c.members()[0]->setTransform(placement({-100, 0, 0}));
        EXPECT_EQ(Construct::intersects(c, query), 0);
    }
    {
        // Nested constructs are tested alike.
        auto inner = std::make_unique<Construct>();
        // The hit has to be found through two levels, as the outer construct has no other member.
        inner->addMember(newSphere({10, 0, 0}, 0.5f));
        Construct c;
        c.addMember(std::move(inner));
        EXPECT_EQ(Construct::intersects(c, query), 1);
    }
}

TEST(ConstructTest, IntersectsEveryCullingShapeSkippingRaysAgainstARay) {
    // The ray runs along z from -5 to 5 through the origin, where the sphere and the box also sit.
    tq::Ray crossing = tq::test::rayFrom({0, 0, -5}, {0, 0, 1}, 10);
    Sphere sphere = sphereAt({0, 0, 0}, 1);
    tq::Box box = boxAt({0, 0, 0}, {1, 1, 1});
    tq::Frustum frustum = tq::test::defaultFrustum();
    frustum.setTransform(placement({0, 0, 5}));
    {
        // A ray member reaches every shape but a ray.
        Construct c;
        c.addMember(std::make_unique<tq::Ray>(Vector3{1, 0, 0}, 10));
        // The member ray runs along x from -5 to 5 and crosses the other ray at the origin, so the
        // 0 below comes from skipping the pair and not from a miss.
        c.members()[0]->setTransform(placement({-5, 0, 0}));
        c.boundingSphere().radius = 10;
        EXPECT_EQ(Construct::intersects(c, sphere), 1);
        EXPECT_EQ(Construct::intersects(c, box), 1);
        EXPECT_EQ(Construct::intersects(c, frustum), 1);
        EXPECT_EQ(Construct::intersects(c, crossing), 0);
        // A later member that the ray reaches still counts.
        c.addMember(newSphere({0, 0, 0}, 0.5f));
        EXPECT_EQ(Construct::intersects(c, crossing), 1);
    }
    {
        // Far from every shape.
        Construct c;
        c.addMember(newSphere({0, 0, 0}, 0.5f));
        c.setTransform(placement({0, 40, 0}));
        EXPECT_EQ(Construct::intersects(c, sphere), 0);
        EXPECT_EQ(Construct::intersects(c, box), 0);
        EXPECT_EQ(Construct::intersects(c, frustum), 0);
        EXPECT_EQ(Construct::intersects(c, crossing), 0);
    }
}

TEST(ConstructTest, ClassifyPlaneNeedsEveryMemberOnOneSide) {
    tq::PlaneCollider p = plane({1, 0, 0}, 0);
    {
        Construct c;
        // Neither sphere touches the plane x = 0, but they lie on opposite sides, so the whole
        // counts as across it.
        c.addMember(newSphere({-3, 0, 0}, 1));
        c.addMember(newSphere({3, 0, 0}, 1));
        EXPECT_EQ(Construct::classifyPlane(c, p), 0);
    }
    {
        Construct c;
        c.addMember(newSphere({2, 0, 0}, 1));
        c.addMember(newSphere({3, 0, 0}, 1));
        // The widened sphere reaches over the plane and cannot settle the side by itself, so the
        // answers 1 for in front and -1 for behind come from the members.
        c.boundingSphere().radius = 10;
        EXPECT_EQ(Construct::classifyPlane(c, p), 1);
        c.setTransform(placement({-10, 0, 0}));
        EXPECT_EQ(Construct::classifyPlane(c, p), -1);
    }
    {
        // A straddling member decides at once.
        Construct c;
        // It spans x from -0.5 to 1.5; the member after it lies wholly in front and cannot change
        // the result.
        c.addMember(newSphere({0.5f, 0, 0}, 1));
        c.addMember(newSphere({3, 0, 0}, 1));
        EXPECT_EQ(Construct::classifyPlane(c, p), 0);
    }
    {
        // An empty construct whose sphere straddles the plane counts as behind.
        Construct c;
        c.boundingSphere().radius = 1;
        EXPECT_EQ(Construct::classifyPlane(c, p), -1);
    }
}

} // namespace
