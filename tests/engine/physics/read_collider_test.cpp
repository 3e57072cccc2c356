/*
 * Checks how readCollider builds a collider from an XML element: the rid attribute picks the
 * shape, and child elements give its sizes, mass, transform and material. The fixture parses a
 * text and passes its root element on together with a resource manager and an owner. Materials
 * come either inline, and are then listed among the owner's dependents, or from a file, and are
 * then shared between reads. Constructs repeat the same reading for their nested colliders.
 */
#include "engine/physics/read_collider.h"

#include "engine/core/resource_manager.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/construct.h"
#include "engine/physics/physics_material.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/sphere.h"

#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tq::Collider;
using tq::Vector3;
using tq::test::isNear;

// Reads the collider of the first element of the text, with a manager and an owner whose file
// lies in a temporary folder.
class ReadColliderTest : public ::testing::Test {
protected:
    // Gives the owner a path inside the temporary folder; no file is written there.
    ReadColliderTest() { owner.setPath(dir.file("entity.xml")); }

    // Parsing again discards the elements of the previous text, so a test that reads twice must
    // not keep elements from the first read. The colliders returned earlier stay usable, as the
    // material tests rely on.
    std::unique_ptr<Collider> read(const std::string& text) {
        document.Parse(text.c_str());
        return tq::readCollider(document.RootElement(), &manager, &owner);
    }

    template <class Shape>
    Shape& as(const std::unique_ptr<Collider>& collider) {
        // The cast is unchecked: Shape must be the class that the collider's kind() stands for.
        return static_cast<Shape&>(*collider);
    }

    // Members are destroyed in reverse order, so the owner goes before the manager and the
    // temporary folder goes last.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    tq::PhysicsMaterial owner;
    tinyxml2::XMLDocument document;
};

// A null element, a missing rid and an unknown shape all give no collider instead of a default
// one. Shape names are case-sensitive: "Sphere" isn't "sphere".
TEST_F(ReadColliderTest, NoColliderWithoutAKnownShape) {
    EXPECT_EQ(tq::readCollider(nullptr, &manager, &owner), nullptr);
    EXPECT_EQ(read("<culling/>"), nullptr);
    EXPECT_EQ(read("<culling rid=\"\"/>"), nullptr);
    EXPECT_EQ(read("<culling rid=\"capsule\"><radius>2</radius></culling>"), nullptr);
    EXPECT_EQ(read("<culling rid=\"Sphere\"/>"), nullptr);
}

TEST_F(ReadColliderTest, Sphere) {
    auto plain = read("<culling rid=\"sphere\"/>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind(), tq::kSphereKind);
    EXPECT_EQ(as<tq::Sphere>(plain).radius, 1.0f);
    EXPECT_EQ(plain->inverseMass(), 1.0f);

    auto sized = read("<culling rid=\"sphere\"><radius>2.5</radius><mass>4</mass></culling>");
    EXPECT_EQ(as<tq::Sphere>(sized).radius, 2.5f);
    // A mass is stored as its inverse: 1 / 4 = 0.25.
    EXPECT_EQ(sized->inverseMass(), 0.25f);

    // The unreadable radius leaves the default of 1 without stopping the rest, and invertedMass
    // wins over mass: 2, not 1 / 4.
    auto unreadable = read("<culling rid=\"sphere\"><radius>big</radius><mass>4</mass><invertedMass>2</invertedMass></culling>");
    EXPECT_EQ(as<tq::Sphere>(unreadable).radius, 1.0f);
    EXPECT_EQ(unreadable->inverseMass(), 2.0f);

    auto weightless = read("<culling rid=\"sphere\"><mass>0</mass></culling>");
    // A mass of 0 gives an inverse of 0 rather than a division by zero.
    EXPECT_EQ(weightless->inverseMass(), 0.0f);
}

TEST_F(ReadColliderTest, Boxes) {
    auto box = read("<collider rid=\"box\"><lengths>2, 4, 6</lengths></collider>");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind(), tq::kBoxKind);
    // The lengths are full sizes and are halved on reading, so 2, 4, 6 becomes 1, 2, 3. Commas and
    // blanks both separate numbers.
    EXPECT_EQ(as<tq::Box>(box).halfLengths, (Vector3{1, 2, 3}));
    // The sphere reaches the box's corners: sqrt(1 + 4 + 9), about 3.74.
    EXPECT_EQ(box->boundingSphere().radius, length(Vector3{1, 2, 3}));

    // With both elements present halfLengths wins, and it is taken as it stands, not halved.
    auto aligned = read("<collider rid=\"abox\"><lengths>2 4 6</lengths><halfLengths>5 5 5</halfLengths></collider>");
    EXPECT_EQ(aligned->kind(), tq::kAlignedBoxKind);
    EXPECT_EQ(as<tq::AlignedBox>(aligned).halfLengths, (Vector3{5, 5, 5}));

    auto defaults = read("<collider rid=\"alignedbox\"/>");
    EXPECT_EQ(defaults->kind(), tq::kAlignedBoxKind);
    EXPECT_EQ(as<tq::AlignedBox>(defaults).halfLengths, (Vector3{0.5f, 0.5f, 0.5f}));

    // Numbers past the last one that reads keep their values.
    auto partial = read("<collider rid=\"box\"><halfLengths>3 x 4</halfLengths></collider>");
    EXPECT_EQ(as<tq::Box>(partial).halfLengths, (Vector3{3, 0.5f, 0.5f}));
}

// The euler transform lists the position first and then the angles in radians. A quarter turn
// about z swaps the x and y half lengths, so 1, 2, 3 becomes 2, 1, 3 and the minimum is 10 - 2 =
// 8, then -1 and -3.
TEST_F(ReadColliderTest, TransformPlacesTheCollider) {
    auto box = read("<collider rid=\"abox\"><halfLengths>1 2 3</halfLengths>"
                    "<transform type=\"euler\">10 0 0  0 0 1.5707964</transform></collider>");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(isNear(box->worldTransform().position, Vector3{10, 0, 0}));
    EXPECT_TRUE(isNear(as<tq::AlignedBox>(box).minimum(), Vector3{8, -1, -3}));
}

TEST_F(ReadColliderTest, Plane) {
    auto flagged = read("<collider rid=\"plane\"/>");
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(flagged->kind(), tq::kPlaneKind);
    // Without a halfspace element the plane is a half-space.
    EXPECT_TRUE(as<tq::PlaneCollider>(flagged).halfSpace);

    auto open = read("<collider rid=\"plane\"><halfspace>false</halfspace><normal>0,1,0,5</normal></collider>");
    auto& plane = as<tq::PlaneCollider>(open);
    EXPECT_FALSE(plane.halfSpace);
    EXPECT_EQ(plane.normal, (Vector3{0, 1, 0}));
    // The update moves the plane through the collider's position, the origin.
    EXPECT_EQ(plane.distance, 0.0f);

    auto raised = read("<collider rid=\"plane\"><normal>0 1 0 5</normal>"
                       "<transform type=\"euler\">0 3 0</transform></collider>");
    // Passing through (0, 3, 0) with normal y gives -3; the 5 in the text is replaced here too.
    EXPECT_EQ(as<tq::PlaneCollider>(raised).distance, -3.0f);
}

// The unknown cylinder is skipped and leaves no gap, so the box becomes member 1. The construct's
// own transform applies to its members although it stands after them in the text: -2 in x and 10
// in y combine to (-2, 10, 0).
TEST_F(ReadColliderTest, ConstructKeepsItsMembersInOrder) {
    auto construct = read("<collider rid=\"construct\">"
                      "<collider rid=\"sphere\"><mass>1</mass><transform type=\"euler\">-2 0 0</transform></collider>"
                      "<collider rid=\"cylinder\"/>"
                      "<collider rid=\"box\"><mass>3</mass></collider>"
                      "<collider rid=\"struct\"><collider rid=\"plane\"/></collider>"
                      "<transform type=\"euler\">0 10 0</transform>"
                      "</collider>");
    ASSERT_NE(construct, nullptr);
    ASSERT_EQ(construct->kind(), tq::kConstructKind);
    const auto& members = as<tq::Construct>(construct).members();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0]->kind(), tq::kSphereKind);
    EXPECT_EQ(members[1]->kind(), tq::kBoxKind);
    EXPECT_EQ(members[2]->kind(), tq::kConstructKind);
    EXPECT_EQ(static_cast<tq::Construct&>(*members[2]).members().size(), 1u);
    EXPECT_TRUE(isNear(members[0]->worldTransform().position, Vector3{-2, 10, 0}));
    // Masses 1 and 3, and 1 for the inner construct's plane.
    EXPECT_EQ(construct->inverseMass(), 0.2f);
}

TEST_F(ReadColliderTest, ConstructMassComesFromItsMembers) {
    auto construct = read("<collider rid=\"struct\"><collider rid=\"sphere\"><mass>1</mass></collider>"
                          "<collider rid=\"sphere\"><mass>3</mass></collider></collider>");
    ASSERT_NE(construct, nullptr);
    // The masses add up before the inverse is taken: 1 / (1 + 3) = 0.25.
    EXPECT_EQ(construct->inverseMass(), 0.25f);
}

TEST_F(ReadColliderTest, InlineMaterialBelongsToTheOwner) {
    auto sphere = read("<collider rid=\"sphere\"><physics rid=\"PMAT\">"
                       "<friction><static>0.9</static></friction></physics></collider>");
    ASSERT_NE(sphere, nullptr);
    tq::PhysicsMaterial* material = sphere->material();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->staticFriction, 0.9f);
    // The collider and the owner's list hold the same material object, not two copies.
    ASSERT_EQ(owner.dependents().size(), 1u);
    EXPECT_EQ(owner.dependents()[0], material);
}

TEST_F(ReadColliderTest, MaterialFileIsShared) {
    const std::string path =
        dir.write("rubber.xml", "<m rid=\"PhysicsMaterial\"><restitution><factor>0.9</factor></restitution></m>");
    const std::string text = "<collider rid=\"struct\"><collider rid=\"sphere\"/><collider rid=\"box\"/>"
                             "<physics rid=\"file://" + path + "\"/></collider>";
    auto first = read(text);
    auto second = read(text);
    ASSERT_TRUE(first && second);
    tq::PhysicsMaterial* material = first->material();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->restitution, 0.9f);
    // Compares pointers: the second read must yield the same object as the first, not an equal one
    // loaded again.
    EXPECT_EQ(second->material(), material);
    // The construct hands its material to its members.
    EXPECT_EQ(as<tq::Construct>(first).members()[1]->material(), material);
}

// A material that can't be resolved doesn't cost the collider: the sphere is still built and its
// material stays null.
TEST_F(ReadColliderTest, MaterialOfAnotherTypeIsNoMaterial) {
    const std::string other = dir.write("other.xml", "<m rid=\"MeshCollider\"/>");
    {
        // A file of another class.
        auto sphere = read("<collider rid=\"sphere\"><physics rid=\"file://" + other + "\"/></collider>");
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->material(), nullptr);
    }
    {
        // A missing file.
        auto sphere = read("<collider rid=\"sphere\"><physics rid=\"file://" + dir.file("missing.xml") + "\"/></collider>");
        EXPECT_EQ(sphere->material(), nullptr);
    }
    {
        // No manager to resolve the reference.
        document.Parse("<collider rid=\"sphere\"><physics rid=\"PMAT\"/></collider>");
        std::unique_ptr<Collider> sphere = tq::readCollider(document.RootElement(), nullptr, &owner);
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->material(), nullptr);
    }
}

} // namespace
