/*
 * Calls the mesh tool's entry point with lists of words and checks its exit status, its error text
 * and the files it writes. The good runs turn a text strip or a named primitive into files in a
 * temp folder and load them back with the engine's own loaders. What was loaded then goes through
 * draw group merging, a sphere sweep, or a comparison with a primitive read from XML. The bad runs
 * tell a refused command line (status 2) from work that failed (status 1).
 */
#include "tools/mesh_tool.h"

#include "engine/core/resource_manager.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_data.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/mesh_contacts.h"
#include "engine/physics/physics_actor.h"
#include "engine/render/mesh_surface.h"
#include "engine/render/read_primitive.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq {
namespace {

// The tool's function and program name are fixed here, so a test passes just the words that follow
// the name. Returns the exit status; the messages land in errors.
int run(const std::vector<std::string>& words, std::string& errors) {
    return test::runTool(runMeshTool, "tq-meshtool", words, errors);
}

// Walks depth first, a parent before its children, and includes the node it is given. The vector
// holds plain pointers into the tree, so the surface must outlive it.
void collectNodes(const MeshSurfaceNode& node, std::vector<const MeshSurfaceNode*>& nodes) {
    nodes.push_back(&node);
    for (const auto& child : node.children)
        collectNodes(*child, nodes);
}

// A strip of four squares along x: the outer two in slot 1, the inner two in slot 2.
constexpr const char* kStrip =
    "v 0 0 0  0 0\nv 0 1 0  0 1\n"
    "v 1 0 0  1 0\nv 1 1 0  1 1\n"
    "v 2 0 0  2 0\nv 2 1 0  2 1\n"
    "v 3 0 0  3 0\nv 3 1 0  3 1\n"
    "v 4 0 0  4 0\nv 4 1 0  4 1\n"
    "material 1\n"
    "f 0 2 1\nf 1 2 3\n"
    "f 6 8 7\nf 7 8 9\n"
    "material 2\n"
    "f 2 4 3\nf 3 4 5\n"
    "f 4 6 5\nf 5 6 7\n";

// A board authored as text, converted with its surface, then loaded by the engine: culling
// every node and merging gives one draw group per slot covering that slot's triangles.
TEST(MeshToolTest, WritesAMeshAndItsSurfaceThatTheEngineLoads) {
    const test::TempDir dir;
    const std::string text = dir.write("strip.txt", kStrip);
    std::string errors;
    // With eight triangles and a leaf size of 2 the tree has to split, which the check for
    // children below relies on.
    ASSERT_EQ(run({"mesh", text, dir.file("strip.lmva"), "--surface", dir.file("strip.srfm"), "--leaf", "2"}, errors),
              0)
        << errors;

    ResourceManager manager;
    MeshData* mesh = resourceCast<MeshData>(manager.get(dir.file("strip.lmva")));
    MeshSurface* surface = resourceCast<MeshSurface>(manager.get(dir.file("strip.srfm")));
    ASSERT_TRUE(mesh && surface);
    // The text gives positions and texture coordinates but no tangents, so this channel must have
    // been added on the way.
    EXPECT_EQ(mesh->countChannels(MeshAttribute::Tangent, nullptr), 1u);
    // Eight triangles of three indices each.
    EXPECT_EQ(mesh->faceIndexChannel()->values.size(), 24u);
    EXPECT_FALSE(surface->children.empty());
    // The root was split, so its sections sit further down in the tree.
    EXPECT_TRUE(surface->sections.empty());
    // The strip runs from x = 0 to x = 4, so its middle is at 2.
    EXPECT_FLOAT_EQ(surface->bounds.transform().position.x, 2);

    MeshCullingRecord record;
    // Every node goes in, inner ones too, as if culling had found the whole tree visible.
    collectNodes(*surface, record.nodes);
    mergeMeshDrawGroups(record);
    // Slot 1 covers the two ends of the strip, which do not touch, yet its pieces must still merge
    // into one group.
    ASSERT_EQ(record.groupCount, 2u);
    for (uint64_t g = 0; g < record.groupCount; ++g) {
        // A group may hold several index ranges, so they are summed: each slot has two squares, 2
        // * 2 * 3 = 12 indices.
        int32_t indices = 0;
        for (const int32_t count : record.groups[g].indexCounts)
            indices += count;
        EXPECT_EQ(indices, 12) << "slot " << record.groups[g].key;
    }
}

// Returns the triangles of the node and everything below it. The node count is added to rather
// than reset, so the caller starts it at 0.
size_t countTriangles(const MeshColliderNode& node, size_t& nodes) {
    ++nodes;
    size_t triangles = node.triangles.size();
    for (const auto& child : node.children)
        triangles += countTriangles(*child, nodes);
    return triangles;
}

// A sphere falling on the strip's front side (+z) as the surface of a collision rule.
class Faller : public CollisionableInterface {
public:
    // Both accessors hand out pointers to members, so a Faller must outlive the sweep that uses
    // it.
    PhysicsActor* physicsActor() override { return &actor; }
    Collider* collider() override { return &ball; }
    // Nothing to do: the test places the ball itself.
    void updateColliders() override {}

    PhysicsActor actor;
    Sphere ball{0.5f};
};

TEST(MeshToolTest, WritesAMeshColliderOverTheSurfaceTree) {
    const test::TempDir dir;
    const std::string text = dir.write("strip.txt", kStrip);
    std::string errors;
    ASSERT_EQ(run({"mesh", text, dir.file("strip.lmva"), "--collider", dir.file("strip.scvp"), "--surface",
                   dir.file("strip.srfm"), "--leaf", "2"},
                  errors),
              0)
        << errors;
    ResourceManager manager;
    MeshCollider* collider = resourceCast<MeshCollider>(manager.get(dir.file("strip.scvp")));
    MeshSurface* surface = resourceCast<MeshSurface>(manager.get(dir.file("strip.srfm")));
    ASSERT_TRUE(collider && surface);
    std::vector<const MeshSurfaceNode*> surfaceNodes;
    collectNodes(*surface, surfaceNodes);
    size_t nodes = 0;
    EXPECT_EQ(countTriangles(*collider, nodes), 8u);
    // The collider has as many nodes as the surface, as both come from the same split of the
    // strip.
    EXPECT_EQ(nodes, surfaceNodes.size());
    EXPECT_EQ(collider->children.size(), surface->children.size());
    EXPECT_FLOAT_EQ(collider->bounds.transform().position.x, 2);

    collider->update();
    Faller faller;
    faller.ball.setTransform(Transform());
    // Above the middle of the third square, on the diagonal its two triangles share; the sweep
    // must still return 1, not one for each triangle.
    faller.ball.moveTo({2.5f, 0.5f, 2.5f});
    faller.actor.linearVelocity = {0, 0, -4};
    Contact contact;
    ASSERT_EQ(sweepSphereMesh(SurfaceSweep{faller.ball, *collider, &faller, nullptr, 1}, contact), 1);
    // The centre starts at z = 2.5 and touches at its radius, 0.5, so it travels 2 at speed 4:
    // time 0.5.
    EXPECT_FLOAT_EQ(contact.firstTime, 0.5f);
    EXPECT_NEAR(contact.point(0).z, 0, 1e-5f);
    // The faces wind counter-clockwise seen from +z, so the normal points back at the ball.
    EXPECT_NEAR(contact.normal.z, 1, 1e-5f);
}

TEST(MeshToolTest, WritesPrimitivesAsTheEngineBuildsThem) {
    const test::TempDir dir;
    std::string errors;
    // The capital in "Cube" also shows that case does not matter in a shape's name. The name=value
    // words match the XML attributes parsed below.
    ASSERT_EQ(run({"primitive", "Cube", dir.file("cube.lmva"), "samplesx=3", "sizez=2"}, errors), 0) << errors;
    MeshData loaded;
    ASSERT_EQ(loaded.loadFromFile(dir.file("cube.lmva"), nullptr), ResourceState::Loaded);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<primitive type="cube" samplesx="3" sizez="2"/>)"), tinyxml2::XML_SUCCESS);
    const std::unique_ptr<Primitive3D> cube = readPrimitive(document.RootElement());
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(loaded.floatChannels.size(), cube->floatChannels.size());
    // Compared without a tolerance: writing and loading must keep each float exactly.
    for (size_t i = 0; i < cube->floatChannels.size(); ++i)
        EXPECT_EQ(loaded.floatChannels[i].values, cube->floatChannels[i].values) << i;
    EXPECT_EQ(loaded.faceIndexChannel()->values, cube->faceIndexChannel()->values);

    // With a surface, the shape gets leaf sections.
    ASSERT_EQ(run({"primitive", "sphere", dir.file("ball.lmva"), "--surface", dir.file("ball.srfm"), "stacks=6"},
                  errors),
              0)
        << errors;
    MeshData ball;
    ASSERT_EQ(ball.loadFromFile(dir.file("ball.lmva"), nullptr), ResourceState::Loaded);
    EXPECT_FALSE(ball.sections.empty());
    EXPECT_NE(ball.findChannel(MeshAttribute::UVCoord, 1), nullptr);
}

TEST(MeshToolTest, ReportsWrongUseAndFailures) {
    const test::TempDir dir;
    std::string errors;
    // Too few words, an unknown command, attributes for a text mesh, a leaf of no triangle.
    {
        EXPECT_EQ(run({"mesh", "in.txt"}, errors), 2);
        EXPECT_NE(errors.find("usage: tq-meshtool mesh"), std::string::npos) << errors;
        EXPECT_EQ(run({"skeleton", "in.txt", "out"}, errors), 2);
        EXPECT_EQ(run({"mesh", "in.txt", "out", "sizex=2"}, errors), 2);
        EXPECT_EQ(run({"primitive", "cube", "out", "--leaf", "0"}, errors), 2);
        // The option needs a file name after it.
        EXPECT_EQ(run({"primitive", "cube", "out", "--surface"}, errors), 2);
    }
    // A text mesh that cannot be read, or has a mistake: named with its file and line.
    {
        EXPECT_EQ(run({"mesh", dir.file("missing.txt"), dir.file("out.lmva")}, errors), 1);
        EXPECT_NE(errors.find("cannot read"), std::string::npos) << errors;
        const std::string text = dir.write("bad.txt", "v 0 0 0\nf 0 0 4\n");
        EXPECT_EQ(run({"mesh", text, dir.file("bad.lmva")}, errors), 1);
        EXPECT_NE(errors.find("bad.txt: line 2: no vertex 4"), std::string::npos) << errors;
        // A failed conversion must leave no output behind.
        EXPECT_FALSE(dir.exists("bad.lmva"));
    }
    // A primitive that cannot be made: an unknown shape, or one that generates nothing.
    {
        EXPECT_EQ(run({"primitive", "box", dir.file("box.lmva")}, errors), 1);
        EXPECT_NE(errors.find("no box primitive"), std::string::npos) << errors;
        // Two slices are too few to enclose a volume, so the sphere comes out empty and counts as
        // a failure.
        EXPECT_EQ(run({"primitive", "sphere", dir.file("s.lmva"), "slices=2"}, errors), 1);
    }
    // A surface over a shape without triangles.
    {
        EXPECT_EQ(run({"primitive", "quad", dir.file("q.lmva"), "--surface", dir.file("q.srfm")}, errors), 1);
        EXPECT_NE(errors.find("no triangles"), std::string::npos) << errors;
    }
    // An output that cannot be written.
    {
        // The parent folders do not exist, and the tool is expected to fail rather than create
        // them.
        EXPECT_EQ(run({"primitive", "plane", dir.file("no/such/folder/p.lmva")}, errors), 1);
        EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    }
}

} // namespace
} // namespace tq
