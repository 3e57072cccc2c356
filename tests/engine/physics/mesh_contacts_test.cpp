#include "engine/physics/mesh_contacts.h"

#include "engine/physics/physics_material.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using tq::Contact;
using tq::MeshTriangle;
using tq::SphereSweep;
using tq::Vector3;
using tq::test::MovingItem;
using tq::test::isNear;

MeshTriangle triangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    MeshTriangle t;
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.computePlane();
    return t;
}

// Half of the floor y = 0 over x and z in [-10, 10] (x + z <= 0), facing up.
MeshTriangle floorTriangle() { return triangle({-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}); }

TEST(MeshContactsTest, SphereAgainstATriangle) {
    // A triangle in y = 0 facing up: corners (0, 0, 0), (0, 0, 4), (4, 0, 0).
    const MeshTriangle small = triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0});
    ASSERT_TRUE(isNear(small.normal, Vector3{0, 1, 0}));
    const struct {
        const char* name;
        Vector3 centre;
        Vector3 motion;
        std::optional<float> time;
        Vector3 point;
    } cases[] = {
        {"face", {1, 3, 1}, {0, -4, 0}, 0.5f, {1, 0, 1}},
        {"face, slanting", {0, 3, 1}, {2, -4, 0}, 0.5f, {1, 0, 1}},
        // Beside the triangle, 0.6 from its corner (0, 0, 0).
        {"corner", {-0.36f, 3, -0.48f}, {0, -4, 0}, 0.55f, {0, 0, 0}},
        // Beside its long edge x + z = 4, 0.6 from it: the edge's midpoint.
        {"edge", {2.4242641f, 3, 2.4242641f}, {0, -4, 0}, 0.55f, {2, 0, 2}},
        {"moving away", {1, 3, 1}, {0, 4, 0}, {}, {}},
        {"from behind", {1, -3, 1}, {0, 4, 0}, {}, {}},
        {"falling short", {1, 3, 1}, {0, -1.5f, 0}, {}, {}},
        // Reaching the face exactly at the end of the step.
        {"at the end of the step", {1, 3, 1}, {0, -2, 0}, {}, {}},
        {"missing", {9, 3, 9}, {0, -4, 0}, {}, {}},
        // Lying across the plane and moving along it: corners and edges only.
        {"embedded, onto a corner", {-2, 0.5f, 0}, {4, 0, 0}, 0.5f - 0.21650635f, {0, 0, 0}},
        {"embedded, inside the face", {1, 0.5f, 1}, {0.5f, 0, 0}, {}, {}},
        {"without motion", {1, 0.5f, 1}, {0, 0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        float best = 1;
        tq::TriangleHit hit{};
        const int made = tq::sweepSphereTriangle(SphereSweep::at(c.centre, 1, c.motion), small, best, hit);
        EXPECT_EQ(made, c.time ? 1 : 0) << c.name;
        if (!c.time) {
            EXPECT_EQ(best, 1) << c.name;
            continue;
        }
        EXPECT_NEAR(best, *c.time, 1e-5f) << c.name;
        EXPECT_TRUE(isNear(hit.point, c.point, 1e-4f)) << c.name;
        EXPECT_TRUE(isNear(hit.normal, Vector3{0, 1, 0})) << c.name;
    }
}

// A mesh collider of two nodes under an empty root: the first node's triangles, then the
// second's, each node boxed around its own.
struct TwoNodeMesh {
    tq::MeshCollider mesh;

    TwoNodeMesh(std::vector<MeshTriangle> first, std::vector<MeshTriangle> second) {
        mesh.bounds.setHalfLengths({50, 50, 50});
        for (auto* list : {&first, &second}) {
            auto node = std::make_unique<tq::MeshColliderNode>();
            node->bounds.setHalfLengths({20, 20, 20});
            node->bounds.attachTo(&mesh.bounds.transform());
            node->triangles = *list;
            mesh.children.push_back(std::move(node));
        }
        mesh.update();
    }
};

int sweep(tq::MeshCollider& mesh, tq::Sphere& sphere, MovingItem& item, MovingItem& surface, Contact& contact) {
    return tq::sweepSphereMesh(tq::SurfaceSweep{sphere, mesh, &item, &surface, 1}, contact);
}

TEST(MeshContactsTest, FallingOntoAFloor) {
    TwoNodeMesh floor({floorTriangle()}, {});
    tq::Sphere ball = tq::test::sphereAt({-2, 3, -3}, 1);
    MovingItem item(&ball, {0, -4, 0}), surface(&floor.mesh);
    Contact contact;
    ASSERT_EQ(sweep(floor.mesh, ball, item, surface, contact), 1);
    EXPECT_FLOAT_EQ(contact.firstTime, 0.5f);
    EXPECT_FLOAT_EQ(contact.lastTime, 0.5f);
    EXPECT_TRUE(isNear(contact.point(0), Vector3{-2, 0, -3}));
    EXPECT_EQ(contact.depth(0), 0);
    EXPECT_TRUE(isNear(contact.normal, Vector3{0, 1, 0}));
    // The hit point, then the triangle's corners in mesh space.
    ASSERT_EQ(contact.pointCount, 4u);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(contact.point(1 + v), floorTriangle().vertices[v]);
    EXPECT_EQ(contact.itemA, &item);
    EXPECT_EQ(contact.itemB, &surface);

    // The surface's own motion counts against the sphere's; creeping counts as none.
    MovingItem rising(&floor.mesh, {0, 4, 0});
    MovingItem still(&ball);
    Contact meeting;
    EXPECT_EQ(sweep(floor.mesh, ball, still, rising, meeting), 1);
    EXPECT_FLOAT_EQ(meeting.firstTime, 0.5f);
    MovingItem creeping(&ball, {0, -0.0009f, 0});
    tq::Sphere touching = tq::test::sphereAt({-2, 1.0005f, -3}, 1);
    Contact none;
    EXPECT_EQ(sweep(floor.mesh, touching, creeping, surface, none), 0);
}

TEST(MeshContactsTest, TheEarliestHitWins) {
    // Floors at y = 0 and y = 1, in one node either way round, or the higher one in a later node.
    const MeshTriangle low = floorTriangle();
    const MeshTriangle high = triangle({-10, 1, -10}, {-10, 1, 10}, {10, 1, -10});
    const struct {
        const char* name;
        std::vector<MeshTriangle> first;
        std::vector<MeshTriangle> second;
    } cases[] = {
        {"one node, low first", {low, high}, {}},
        {"one node, high first", {high, low}, {}},
        {"a later node's earlier hit", {low}, {high}},
    };
    for (const auto& c : cases) {
        TwoNodeMesh mesh(c.first, c.second);
        tq::Sphere ball = tq::test::sphereAt({-2, 4, -3}, 1);
        MovingItem item(&ball, {0, -4, 0}), surface(&mesh.mesh);
        Contact contact;
        ASSERT_EQ(sweep(mesh.mesh, ball, item, surface, contact), 1) << c.name;
        EXPECT_FLOAT_EQ(contact.firstTime, 0.5f) << c.name;
        EXPECT_TRUE(isNear(contact.point(0), Vector3{-2, 1, -3})) << c.name;
        EXPECT_EQ(contact.point(1), high.vertices[0]) << c.name;
    }
    // Behind the higher floor only the lower one is met.
    TwoNodeMesh mesh({high}, {low});
    tq::Sphere ball = tq::test::sphereAt({-2, 0.5f, -3}, 0.25f);
    MovingItem item(&ball, {0, -1, 0}), surface(&mesh.mesh);
    Contact contact;
    ASSERT_EQ(sweep(mesh.mesh, ball, item, surface, contact), 1);
    EXPECT_FLOAT_EQ(contact.firstTime, 0.25f);
}

TEST(MeshContactsTest, AMovedAndTurnedMeshCarriesTheHit) {
    TwoNodeMesh floor({floorTriangle()}, {});
    // Turned a quarter about x and lifted by 10: the floor faces where the turn takes "up".
    const tq::Quaternion quarter = tq::test::turn(1.5707964f, {1, 0, 0});
    floor.mesh.setTransform(tq::test::placement({0, 10, 0}, quarter));
    floor.mesh.update();
    const Vector3 up = quarter.rotate({0, 1, 0});
    tq::PhysicsMaterial grip;
    grip.staticFriction = 0.9f;
    floor.mesh.setMaterial(&grip);
    tq::Sphere ball = tq::test::sphereAt(Vector3{0, 10, 0} + quarter.rotate({-2, 0, -3}) + up * 3, 1);
    MovingItem item(&ball, up * -4), surface(&floor.mesh);
    Contact contact;
    ASSERT_EQ(sweep(floor.mesh, ball, item, surface, contact), 1);
    EXPECT_FLOAT_EQ(contact.firstTime, 0.5f);
    EXPECT_TRUE(isNear(contact.normal, up));
    const Vector3 expected = Vector3{0, 10, 0} + quarter.rotate({-2, 0, -3});
    EXPECT_TRUE(isNear(contact.point(0), expected, 1e-4f));
    EXPECT_FLOAT_EQ(contact.staticFriction, 0.9f);
}

} // namespace
