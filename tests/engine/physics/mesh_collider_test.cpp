/*
 * Checks how a mesh collider's tree of boxes and triangles is read, refused, written and placed.
 * Body builds node records byte by byte, file() puts the five-byte header before them, and load()
 * passes the result to the reader through a stream. The good cases look at the tree and at the
 * bytes written back; the bad ones damage a single part of a file and expect a refusal that leaves
 * the collider's tree as it was. The last tests cover unloading, moving, the operations a mesh
 * does not support, and loading through the manager.
 */
#include "engine/physics/mesh_collider.h"

#include "engine/core/resource_manager.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tq::MeshCollider;
using tq::ResourceState;
using tq::Vector3;
using tq::test::isNear;

// Builds the bytes of node records.
class Body {
public:
    // The vector's memory goes in as it stands, so this relies on Vector3 being three packed
    // floats, 12 bytes.
    Body& vector(const Vector3& v) { return put(&v, sizeof v); }
    Body& count(uint64_t n) { return put(&n, sizeof n); }
    // A node's header: half lengths, position and triangle count.
    Body& node(const Vector3& half, const Vector3& position, uint64_t triangles) {
        return vector(half).vector(position).count(triangles);
    }
    Body& triangle(const Vector3& a, const Vector3& b, const Vector3& c) { return vector(a).vector(b).vector(c); }

    const std::string& bytes() const { return bytes_; }
    // The zero byte is added as a character of its own, because a string literal appended as text
    // would stop before it.
    std::string file() const { return std::string("SCVP", 4) + '\0' + bytes_; }

private:
    Body& put(const void* data, size_t size) {
        bytes_.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string bytes_;
};

// A root at (10, 0, 0) holding one triangle and two children; the first child holds a child.
Body sampleBody() {
    Body body;
    // A node is its header, its triangles, its child count and then its children, depth first. The
    // builder checks nothing: each count given here must match the records that follow it.
    body.node({4, 4, 4}, {10, 0, 0}, 1).triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}).count(2);
    body.node({1, 1, 1}, {1, 0, 0}, 2)
        .triangle({0, 1, 0}, {1, 1, 0}, {0, 1, 1})
        .triangle({0, 2, 0}, {0, 2, 1}, {1, 2, 0})
        .count(1);
    // This record belongs to the node just above, which announced one child; the one after it is
    // the root's second child.
    body.node({0.5f, 0.5f, 0.5f}, {0, 0.5f, 0}, 0).count(0);
    body.node({2, 1, 1}, {-2, 0, 0}, 0).count(0);
    return body;
}

ResourceState load(MeshCollider& mesh, const std::string& file) {
    std::istringstream in(file);
    return mesh.loadFromStream(in, nullptr);
}

bool isEmpty(const MeshCollider& mesh) { return mesh.triangles.empty() && mesh.children.empty(); }

// Five header bytes, 24 for the two vectors, 8 for the triangle count, 36 for the triangle and 8
// for the child count make 81.
TEST(MeshColliderTest, OneTriangleFileIs81Bytes) {
    Body body;
    body.node({1, 1, 1}, {0, 0, 0}, 1).triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}).count(0);
    EXPECT_EQ(body.file().size(), 81u);
    MeshCollider mesh;
    EXPECT_EQ(load(mesh, body.file()), ResourceState::Loaded);
    ASSERT_EQ(mesh.triangles.size(), 1u);
}

TEST(MeshColliderTest, ReadsTheTreeWithBoxesPlacedUnderTheirParents) {
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, sampleBody().file()), ResourceState::Loaded);
    EXPECT_EQ(mesh.kind(), tq::kMeshKind);
    ASSERT_EQ(mesh.children.size(), 2u);
    EXPECT_TRUE(isNear(mesh.bounds.worldTransform().position, Vector3{10, 0, 0}));
    // Positions in the file are relative to the parent: 10 + 1 puts this box at x = 11.
    EXPECT_TRUE(isNear(mesh.children[0]->bounds.worldTransform().position, Vector3{11, 0, 0}));
    // The grandchild is centred at (11, 0.5, 0) with half lengths of 0.5, hence this minimum.
    EXPECT_TRUE(isNear(mesh.children[0]->children[0]->bounds.minimum(), Vector3{10.5f, 0, -0.5f}));
    // The second child is centred at x = 10 - 2 = 8 and reaches 2 further, to 10.
    EXPECT_TRUE(isNear(mesh.children[1]->bounds.maximum(), Vector3{10, 1, 1}));
    EXPECT_EQ(mesh.children[0]->triangles.size(), 2u);
    // The addresses are compared: the mesh hands out its root box's sphere, not one of its own.
    EXPECT_EQ(&mesh.boundingSphere(), &mesh.bounds.boundingSphere());
}

TEST(MeshColliderTest, TrianglePlanesAreComputedOnReading) {
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, sampleBody().file()), ResourceState::Loaded);
    const tq::MeshTriangle& floor = mesh.triangles[0];
    // The normal is the unit vector along (b - a) x (c - a), so the order of the corners picks the
    // side: (1, 0, 0) x (0, 0, 1) points down.
    EXPECT_TRUE(isNear(floor.normal, Vector3{0, -1, 0}));
    EXPECT_EQ(floor.distance, 0.0f);
    const tq::MeshTriangle& raised = mesh.children[0]->triangles[1];
    EXPECT_TRUE(isNear(raised.normal, Vector3{0, 1, 0}));
    // The distance is minus the dot product of the normal and a corner; the triangle lies at y = 2
    // and faces up, which gives -2.
    EXPECT_FLOAT_EQ(raised.distance, -2.0f);
}

TEST(MeshColliderTest, WritingGivesBackTheBytesRead) {
    const Body body = sampleBody();
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, body.file()), ResourceState::Loaded);
    std::ostringstream out;
    // writeStream gives the node records alone; the five header bytes appear only when saving to a
    // file.
    EXPECT_EQ(mesh.writeStream(out, nullptr), 1);
    EXPECT_EQ(out.str(), body.bytes());

    tq::test::TempDir dir;
    const std::string path = dir.file("surface.scvp");
    EXPECT_EQ(mesh.saveToFile(path, false, nullptr), 1);
    EXPECT_EQ(dir.read("surface.scvp"), body.file());
    MeshCollider again;
    EXPECT_EQ(again.loadFromFile(path, nullptr), ResourceState::Loaded);
    std::ostringstream out2;
    again.writeStream(out2, nullptr);
    EXPECT_EQ(out2.str(), body.bytes());
}

TEST(MeshColliderTest, WritingToAFailedStreamReportsIt) {
    MeshCollider mesh;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    // The result tells the outcomes apart: 1 for a tree written, 2 for a stream that failed.
    EXPECT_EQ(mesh.writeStream(out, nullptr), 2);
}

// The file has 273 bytes, so this tries lengths 0 to 272. Many of them end after the root has been
// read in full, and still nothing of it may show in the collider.
TEST(MeshColliderTest, EveryTruncationIsRefusedWhole) {
    const std::string file = sampleBody().file();
    for (size_t size = 0; size < file.size(); ++size) {
        MeshCollider mesh;
        EXPECT_EQ(load(mesh, file.substr(0, size)), ResourceState::Refused) << size;
        EXPECT_TRUE(isEmpty(mesh)) << size;
        EXPECT_EQ(mesh.state(), ResourceState::Refused);
    }
}

TEST(MeshColliderTest, BadFilesAreRefused) {
    {
        // A triangle count beyond the bytes.
        Body body;
        // The count asks for 36 bytes times 10^12 while one triangle follows, so it has to be
        // checked against the bytes left before room is made for it.
        body.node({1, 1, 1}, {}, 1'000'000'000'000).triangle({}, {}, {}).count(0);
        MeshCollider mesh;
        EXPECT_EQ(load(mesh, body.file()), ResourceState::Refused);
        EXPECT_TRUE(isEmpty(mesh));
    }
    {
        // A child count beyond the bytes.
        Body body;
        // Multiplying this count by a record size overflows 64 bits, so a size check has to allow
        // for that.
        body.node({1, 1, 1}, {}, 0).count(UINT64_MAX);
        MeshCollider mesh;
        EXPECT_EQ(load(mesh, body.file()), ResourceState::Refused);
    }
    {
        // Children nested deeper than any real tree.
        Body body;
        // With the root at depth 0, these nodes reach depth kMaxDepth + 1 and the leaf below lies
        // one deeper. The records are otherwise well formed, so only the nesting can cause the
        // refusal.
        for (size_t depth = 0; depth <= MeshCollider::kMaxDepth + 1; ++depth)
            body.node({1, 1, 1}, {}, 0).count(1);
        body.node({1, 1, 1}, {}, 0).count(0);
        MeshCollider mesh;
        EXPECT_EQ(load(mesh, body.file()), ResourceState::Refused);
        EXPECT_TRUE(isEmpty(mesh));
    }
    {
        // Another tag.
        MeshCollider mesh;
        std::string file = sampleBody().file();
        file[0] = 'X';
        EXPECT_EQ(load(mesh, file), ResourceState::Refused);
    }
    {
        // A fifth byte that is not zero.
        MeshCollider mesh;
        std::string file = sampleBody().file();
        file[4] = 1;
        EXPECT_EQ(load(mesh, file), ResourceState::Refused);
    }
}

TEST(MeshColliderTest, ARefusedFileKeepsTheTreeLoadedBefore) {
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, sampleBody().file()), ResourceState::Loaded);
    const std::string file = sampleBody().file();
    // Only the last byte of the last child count is missing, so almost the whole tree has been
    // read when the load fails. The old tree must stay in place until the new one is complete.
    EXPECT_EQ(load(mesh, file.substr(0, file.size() - 1)), ResourceState::Refused);
    EXPECT_EQ(mesh.children.size(), 2u);
    EXPECT_EQ(mesh.triangles.size(), 1u);
}

// The leaf sits at depth exactly kMaxDepth, which makes kMaxDepth + 1 nodes in one chain.
TEST(MeshColliderTest, NestingAtTheLimitIsRead) {
    Body body;
    for (size_t depth = 0; depth < MeshCollider::kMaxDepth; ++depth)
        body.node({1, 1, 1}, {1, 0, 0}, 0).count(1);
    body.node({1, 1, 1}, {1, 0, 0}, 0).count(0);
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, body.file()), ResourceState::Loaded);
    tq::MeshColliderNode* node = &mesh;
    while (!node->children.empty())
        node = node->children[0].get();
    // Each node, the root included, adds 1 along x, so the leaf ends at kMaxDepth + 1. The wider
    // tolerance leaves room for rounding over the chain of sums.
    EXPECT_TRUE(isNear(node->bounds.worldTransform().position, Vector3{MeshCollider::kMaxDepth + 1.0f, 0, 0}, 1e-3f));
}

TEST(MeshColliderTest, ClearKeepsOnlyTheRootBox) {
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, sampleBody().file()), ResourceState::Loaded);
    mesh.unload();
    EXPECT_TRUE(isEmpty(mesh));
    EXPECT_EQ(mesh.state(), ResourceState::NotLoaded);
    // Unloading drops triangles and children, but the root's half lengths from the file survive,
    // so the box alone does not tell whether a tree is loaded.
    EXPECT_EQ(mesh.bounds.halfLengths, (Vector3{4, 4, 4}));
}

// Attaching moves the collider's own transform to x = 100, yet the child box stays at 11 rather
// than 111. A query in world space must therefore be brought into the collider's space before it
// meets the boxes.
TEST(MeshColliderTest, MovingTheColliderLeavesTheBoxesInItsOwnSpace) {
    MeshCollider mesh;
    ASSERT_EQ(load(mesh, sampleBody().file()), ResourceState::Loaded);
    tq::Transform entity = tq::test::placement({100, 0, 0});
    mesh.attachTo(&entity);
    EXPECT_TRUE(isNear(mesh.worldTransform().position, Vector3{100, 0, 0}));
    EXPECT_TRUE(isNear(mesh.children[0]->bounds.worldTransform().position, Vector3{11, 0, 0}));
}

// Resource and Collider each offer clone, so it is called through both bases, and both give null.
TEST(MeshColliderTest, NeitherCopiedNorReadFromXml) {
    MeshCollider mesh;
    EXPECT_EQ(static_cast<tq::Resource&>(mesh).clone(), nullptr);
    EXPECT_EQ(static_cast<tq::Collider&>(mesh).clone(), nullptr);
    EXPECT_EQ(mesh.state(), ResourceState::NotLoaded);
    tinyxml2::XMLDocument doc;
    doc.Parse("<m rid=\"MeshCollider\"/>");
    EXPECT_NE(mesh.loadFromXml(doc.RootElement(), nullptr), ResourceState::Loaded);
    std::ostringstream out;
    // Saving with true, where the binary save passes false, is turned down with 0, a third result
    // beside 1 and 2.
    EXPECT_EQ(mesh.saveToStream(out, true, nullptr), 0);
}

TEST(MeshColliderTest, TheManagerMakesOneFromItsTag) {
    tq::test::TempDir dir;
    // The extension differs from the .scvp used above, so the type has to come from the tag in the
    // bytes.
    const std::string path = dir.write("surface.bin", sampleBody().file());
    tq::ResourceManager manager;
    tq::Resource* resource = manager.get(path);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->typeId(), tq::makeTag("SCVP"));
    EXPECT_EQ(resource->state(), ResourceState::Loaded);
    auto* mesh = dynamic_cast<MeshCollider*>(resource);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->children.size(), 2u);
}

} // namespace
