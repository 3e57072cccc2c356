#include "engine/render/mesh_surface.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/render/body_bytes.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tq {
namespace {

using test::BodyBytes;
using test::isNear;

// A node record's header: half lengths, centre and its sections.
BodyBytes& node(BodyBytes& body, const Vector3& half, const Vector3& centre, std::vector<MeshSection> sections) {
    return body.put(half).put(centre).put(uint64_t{sections.size()}).put(sections);
}

// A root at (10, 0, 0) with one section and two children; the first child holds a child.
BodyBytes sampleBody() {
    BodyBytes body;
    node(body, {4, 4, 4}, {10, 0, 0}, {{1, 0, 6, 2}}).put(uint64_t{2});
    node(body, {1, 1, 1}, {1, 0, 0}, {{2, 6, 3, 0}, {3, 9, 3, -1u}}).put(uint64_t{1});
    node(body, {0.5f, 0.5f, 0.5f}, {0, 0.5f, 0}, {}).put(uint64_t{0});
    node(body, {2, 1, 1}, {-2, 0, 0}, {}).put(uint64_t{0});
    return body;
}

ResourceState load(MeshSurface& surface, const std::string& file) {
    std::istringstream in(file);
    return surface.loadFromStream(in, nullptr);
}

std::string written(MeshSurface& surface) {
    std::ostringstream out;
    EXPECT_EQ(surface.saveToStream(out, false, nullptr), 1);
    return out.str();
}

TEST(MeshSurfaceTest, ReadsTheTreeWithBoxesUnderTheirParents) {
    MeshSurface surface;
    ASSERT_EQ(load(surface, sampleBody().file("SRFM")), ResourceState::Loaded);
    EXPECT_TRUE(isNear(surface.bounds.givenHalfLengths, Vector3{4, 4, 4}));
    EXPECT_TRUE(isNear(surface.bounds.minimum(), Vector3{6, -4, -4}));
    EXPECT_EQ(surface.sections, (std::vector<MeshSection>{{1, 0, 6, 2}}));
    ASSERT_EQ(surface.children.size(), 2u);
    MeshSurfaceNode& first = *surface.children[0];
    EXPECT_EQ(first.sections.size(), 2u);
    EXPECT_EQ(first.sections[1].key(), -1);
    ASSERT_EQ(first.children.size(), 1u);
    // Each centre is relative to the parent's box: 10 + 1 on x, 0.5 on y.
    first.children[0]->bounds.update();
    EXPECT_TRUE(isNear(first.children[0]->bounds.worldTransform().position, Vector3{11, 0.5f, 0}));
    EXPECT_TRUE(isNear(surface.children[1]->bounds.maximum(), Vector3{10, 1, 1}));
    EXPECT_TRUE(surface.children[1]->children.empty());
}

TEST(MeshSurfaceTest, RewritesTheBodyByteForByte) {
    MeshSurface surface;
    const BodyBytes body = sampleBody();
    ASSERT_EQ(load(surface, body.file("SRFM")), ResourceState::Loaded);
    EXPECT_EQ(written(surface), body.bytes());

    // Through a file and the manager, which makes a surface from the tag.
    const test::TempDir dir;
    ASSERT_EQ(surface.saveToFile(dir.file("board.srfm"), false, nullptr), 1);
    EXPECT_EQ(dir.read("board.srfm"), body.file("SRFM"));
    ResourceManager manager;
    MeshSurface* loaded = resourceCast<MeshSurface>(manager.get(dir.file("board.srfm")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(written(*loaded), body.bytes());
}

TEST(MeshSurfaceTest, RootAloneLoads) {
    MeshSurface surface;
    BodyBytes body;
    node(body, {1, 2, 3}, {4, 5, 6}, {}).put(uint64_t{0});
    ASSERT_EQ(load(surface, body.file("SRFM")), ResourceState::Loaded);
    EXPECT_TRUE(isNear(surface.bounds.transform().position, Vector3{4, 5, 6}));
    EXPECT_TRUE(surface.sections.empty() && surface.children.empty());
}

// A root with the given number of children, each a bare leaf.
std::string rootWithChildren(uint64_t count) {
    BodyBytes body;
    node(body, {1, 1, 1}, {0, 0, 0}, {{7, 0, 3, 0}}).put(count);
    for (uint64_t i = 0; i < count; ++i)
        node(body, {1, 1, 1}, {0, 0, 0}, {}).put(uint64_t{0});
    return body.file("SRFM");
}

TEST(MeshSurfaceTest, ANodeHoldsAtMostEightChildren) {
    MeshSurface surface;
    EXPECT_EQ(load(surface, rootWithChildren(8)), ResourceState::Loaded);
    EXPECT_EQ(surface.children.size(), 8u);
    // Nine are refused before any child is read; what was read of the root stays.
    EXPECT_EQ(load(surface, rootWithChildren(9)), ResourceState::Refused);
    EXPECT_TRUE(surface.children.empty());
    EXPECT_EQ(surface.sections.size(), 1u);
}

TEST(MeshSurfaceTest, RefusesBadFilesKeepingWhatWasRead) {
    // A child declaring nine children fails the whole load.
    {
        BodyBytes body;
        node(body, {1, 1, 1}, {0, 0, 0}, {}).put(uint64_t{2});
        node(body, {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 4}}).put(uint64_t{9});
        MeshSurface surface;
        EXPECT_EQ(load(surface, body.file("SRFM")), ResourceState::Refused);
        ASSERT_EQ(surface.children.size(), 1u);
        EXPECT_EQ(surface.children[0]->sections.size(), 1u);
    }
    // A file that ends early, at every length short of the whole.
    {
        const std::string file = sampleBody().file("SRFM");
        for (size_t length = 5; length < file.size(); ++length) {
            MeshSurface surface;
            EXPECT_EQ(load(surface, file.substr(0, length)), ResourceState::Refused) << length;
        }
    }
    // More sections than the file holds: refused without allocating for them.
    {
        BodyBytes body;
        body.put(Vector3{1, 1, 1}).put(Vector3{0, 0, 0}).put(~uint64_t{0} / 16).put(MeshSection{});
        MeshSurface surface;
        EXPECT_EQ(load(surface, body.file("SRFM")), ResourceState::Refused);
        EXPECT_TRUE(surface.sections.empty());
    }
    // A tree nesting deeper than the limit, one child under another.
    {
        BodyBytes body;
        for (size_t depth = 0; depth <= MeshSurface::kMaxDepth + 1; ++depth)
            node(body, {1, 1, 1}, {0, 0, 0}, {}).put(uint64_t{1});
        MeshSurface surface;
        EXPECT_EQ(load(surface, body.file("SRFM")), ResourceState::Refused);
    }
}

TEST(MeshSurfaceTest, NestingAtTheLimitIsRead) {
    BodyBytes body;
    for (size_t depth = 0; depth < MeshSurface::kMaxDepth; ++depth)
        node(body, {1, 1, 1}, {1, 0, 0}, {}).put(uint64_t{1});
    node(body, {1, 1, 1}, {1, 0, 0}, {{0, 0, 3, 0}}).put(uint64_t{0});
    MeshSurface surface;
    ASSERT_EQ(load(surface, body.file("SRFM")), ResourceState::Loaded);
    EXPECT_EQ(written(surface), body.bytes());
}

TEST(MeshSurfaceTest, ClearKeepsTheRootBox) {
    MeshSurface surface;
    ASSERT_EQ(load(surface, sampleBody().file("SRFM")), ResourceState::Loaded);
    surface.clear();
    EXPECT_TRUE(surface.sections.empty() && surface.children.empty());
    EXPECT_TRUE(isNear(surface.bounds.givenHalfLengths, Vector3{4, 4, 4}));
    EXPECT_TRUE(isNear(surface.bounds.transform().position, Vector3{10, 0, 0}));
}

TEST(MeshSurfaceTest, LinksToTheTransformThatPlacesIt) {
    MeshSurface surface;
    EXPECT_EQ(surface.transform(), nullptr);
    Transform entity;
    surface.setTransform(&entity);
    EXPECT_EQ(surface.transform(), &entity);
    // Only its own tag opens a surface.
    EXPECT_FALSE(surface.isType(makeTag("LMVA")));
}

TEST(MeshSurfaceTest, WritingToAFailedStreamReportsIt) {
    MeshSurface surface;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(surface.saveToStream(out, false, nullptr), 2);
}

} // namespace
} // namespace tq
