/*
 * Checks mesh data through its whole life: reading from XML and binary bodies, writing back,
 * looking up channels, and generating normals and tangents. Binary tests assemble a body by hand
 * in reading order, which is three channel lists each led by its count, then the sections, then a
 * nested skeleton container, and put a five-byte header in front. A failed read returns Refused
 * but leaves what was read in the mesh, so callers must go by the result. The generators work on
 * the position, texture and face index channels and add their output to the float channels.
 */
#include "engine/render/mesh_data.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/render/body_bytes.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tq {
namespace {

using test::BodyBytes;
using test::isNear;

// The mesh copies what it needs during the call, as the document is gone when this returns.
ResourceState loadXml(MeshData& mesh, const char* text) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    return mesh.loadFromXml(document.RootElement(), nullptr);
}

ResourceState loadBytes(MeshData& mesh, const std::string& file) {
    std::istringstream in(file);
    return mesh.loadFromStream(in, nullptr);
}

// The stream receives the body alone, so the tag and a zero byte are put in front to match a file
// on disk. Writing can change the mesh, which is why it is not const.
std::string saved(MeshData& mesh) {
    std::ostringstream out;
    EXPECT_EQ(mesh.saveToStream(out, false, nullptr), 1);
    return std::string("LMVA", 4) + '\0' + out.str();
}

// Steps by the channel's own component count and reads three floats, so the channel must have at
// least three components per vertex.
Vector3 vertexOf(const MeshChannel& channel, size_t vertex) {
    const float* v = &channel.values[vertex * channel.components];
    return {v[0], v[1], v[2]};
}

// A float channel record of a binary body.
BodyBytes& floatChannel(BodyBytes& body, MeshAttribute attribute, uint32_t components, std::vector<float> values) {
    // The header is 16 bytes: attribute 4, components 4, value count 8. The count is in values,
    // not vertices, so two positions are written as 6.
    return body.put(attribute).put(components).put(uint64_t{values.size()}).put(values);
}

// The skeleton container of a mesh without joints.
constexpr std::string_view kEmptySkeleton{"SKEL\0\0\0\0\0", 9};

// Fills each of the three channel lists, with a negative joint index that would not survive an
// unsigned list, plus one section and a skeleton of two joints.
constexpr const char* kMeshXml = R"(<mesh rid="MeshData">
    <channel label="MA_Position" stride="3" type="float">0 0 0  1 0 0  0 1 0</channel>
    <channel label="MA_UVCoord" stride="2" type="float">0 0 1 0 0 1</channel>
    <channel label="MA_JointIndex" stride="1" type="int">-1 2 3</channel>
    <channel label="MA_FaceIndex" stride="3" type="uint">0 1 2</channel>
    <section label="9" start="0" count="3" material="2"/>
    <skeleton rid="Skeleton"><joint name="hip"><joint name="knee"/></joint></skeleton>
  </mesh>)";

TEST(MeshDataTest, XmlMeshRoundTripsThroughBinaryFiles) {
    MeshData mesh;
    ASSERT_EQ(loadXml(mesh, kMeshXml), ResourceState::Loaded);
    const test::TempDir dir;
    const std::string path = dir.file("tri.lmva");
    ASSERT_EQ(mesh.saveToFile(path, false, nullptr), 1);

    ResourceManager manager;
    MeshData* loaded = resourceCast<MeshData>(manager.get(path));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->state(), ResourceState::Loaded);
    ASSERT_EQ(loaded->floatChannels.size(), 2u);
    EXPECT_EQ(loaded->floatChannels[1].attribute, MeshAttribute::UVCoord);
    EXPECT_EQ(loaded->floatChannels[1].components, 2u);
    EXPECT_EQ(loaded->floatChannels[1].values, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    ASSERT_EQ(loaded->intChannels.size(), 1u);
    EXPECT_EQ(loaded->intChannels[0].values, (std::vector<int32_t>{-1, 2, 3}));
    ASSERT_NE(loaded->faceIndexChannel(), nullptr);
    EXPECT_EQ(loaded->faceIndexChannel()->values, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(loaded->sections, (std::vector<MeshSection>{{9, 0, 3, 2}}));
    EXPECT_EQ(loaded->skeleton.jointCount(), 2u);
    // Written again, the file is the same.
    EXPECT_EQ(saved(*loaded), dir.read("tri.lmva"));
}

TEST(MeshDataTest, XmlReaderSkipsWhatIsIncomplete) {
    MeshData mesh;
    // Five channels go in and three come out: the type "double" and the missing type drop one
    // each.
    ASSERT_EQ(loadXml(mesh, R"(<mesh rid="LMVA">
        <channel label="Unknown" stride="3" type="float">1 2 3</channel>
        <channel label="MA_Normal" stride="3" type="double">1 2 3</channel>
        <channel label="MA_Color" stride="4" type="float">1 2 x 4</channel>
        <channel label="MA_Tangent" stride="3">1 2 3</channel>
        <channel label="MA_Bitangent" stride="three" type="float"/>
        <section label="1" start="2" count="3"/>
        <section label="x" start="4" count="5" material="6"/>
      </mesh>)"),
              ResourceState::Loaded);
    // An unknown label is a position; an unknown type or a missing attribute skips the channel.
    ASSERT_EQ(mesh.floatChannels.size(), 3u);
    EXPECT_EQ(mesh.floatChannels[0].attribute, MeshAttribute::Position);
    // Values end at the first that does not read.
    EXPECT_EQ(mesh.floatChannels[1].attribute, MeshAttribute::Color);
    // Reading ends at the x, so the 4 behind it is lost as well, and the channel is left with half
    // of one vertex.
    EXPECT_EQ(mesh.floatChannels[1].values, (std::vector<float>{1, 2}));
    // A channel without text has no values; an unreadable stride is 0.
    EXPECT_EQ(mesh.floatChannels[2].attribute, MeshAttribute::Bitangent);
    EXPECT_EQ(mesh.floatChannels[2].components, 0u);
    EXPECT_TRUE(mesh.floatChannels[2].values.empty());
    // A section lacking an attribute is skipped; an unreadable number is 0.
    EXPECT_EQ(mesh.sections, (std::vector<MeshSection>{{0, 4, 5, 6}}));
}

TEST(MeshDataTest, EmptyBodyWithEmptySkeletonLoads) {
    MeshData mesh;
    // Four zero counts: float, int and uint channels, then sections.
    const std::string file = BodyBytes().put(uint32_t{0}).put(uint32_t{0}).put(uint32_t{0}).put(uint32_t{0})
                                 .raw(kEmptySkeleton)
                                 .file("LMVA");
    EXPECT_EQ(loadBytes(mesh, file), ResourceState::Loaded);
    EXPECT_TRUE(mesh.floatChannels.empty() && mesh.sections.empty());
    // The vertex array's tag opens the same body.
    EXPECT_EQ(loadBytes(mesh, "LGVA" + file.substr(4)), ResourceState::Loaded);
    EXPECT_TRUE(mesh.isType(makeTag("LGVA")));
}

TEST(MeshDataTest, TruncatedBodyKeepsWhatWasRead) {
    BodyBytes body;
    // The body announces three channels, but the cut below leaves one whole and one partial.
    body.put(uint32_t{3});
    floatChannel(body, MeshAttribute::Position, 3, {1, 2, 3, 4, 5, 6});
    floatChannel(body, MeshAttribute::Normal, 3, {0, 0, 1, 0, 0, 1});
    floatChannel(body, MeshAttribute::UVCoord, 2, {0, 0, 1, 1});
    // Cut inside the second channel's values: two of its six numbers and half of a third.
    const size_t cut = 4 + (16 + 24) + 16 + 10;
    MeshData mesh;
    // The cut is measured from the start of the body, so the five header bytes are added. The ten
    // bytes after the second channel's header hold two floats and two bytes of a third, which is
    // dropped.
    EXPECT_EQ(loadBytes(mesh, body.file("LMVA").substr(0, 5 + cut)), ResourceState::Refused);
    // The third channel does not appear at all: reading stops at the first one that fails.
    ASSERT_EQ(mesh.floatChannels.size(), 2u);
    EXPECT_EQ(mesh.floatChannels[0].values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mesh.floatChannels[1].attribute, MeshAttribute::Normal);
    EXPECT_EQ(mesh.floatChannels[1].values, (std::vector<float>{0, 0}));
}

TEST(MeshDataTest, RefusesBodiesThatDoNotHold) {
    // A value count far beyond the file: refused without allocating for it.
    {
        MeshData mesh;
        BodyBytes body;
        // At 4 bytes a value, 2^61 values would take 2^63 bytes, while a single float follows. The
        // reader has to go by what the stream holds, and that one value is kept.
        body.put(uint32_t{1}).put(MeshAttribute::Position).put(uint32_t{3}).put(uint64_t{1} << 61).put(1.0f);
        EXPECT_EQ(loadBytes(mesh, body.file("LMVA")), ResourceState::Refused);
        ASSERT_EQ(mesh.floatChannels.size(), 1u);
        EXPECT_EQ(mesh.floatChannels[0].values, (std::vector<float>{1}));
    }
    // The largest channel count with no channel behind it.
    {
        MeshData mesh;
        EXPECT_EQ(loadBytes(mesh, BodyBytes().put(~uint32_t{0}).file("LMVA")), ResourceState::Refused);
        // The channel is added before its contents are read, so the first failure leaves one empty
        // entry and the loop does not run on to the announced count.
        EXPECT_EQ(mesh.floatChannels.size(), 1u);
    }
    // More sections than the file holds: the whole ones stay.
    {
        MeshData mesh;
        BodyBytes body;
        // Three empty channel lists lead up to the section count, the largest possible, with one
        // whole section of four numbers behind it.
        body.put(uint32_t{0}).put(uint32_t{0}).put(uint32_t{0}).put(~uint32_t{0}).put(MeshSection{1, 2, 3, 4});
        EXPECT_EQ(loadBytes(mesh, body.file("LMVA")), ResourceState::Refused);
        EXPECT_EQ(mesh.sections, (std::vector<MeshSection>{{1, 2, 3, 4}}));
    }
    // A complete body up to the skeleton, so that the two cases below can fail on the skeleton
    // alone.
    const BodyBytes empty = BodyBytes().put(uint32_t{0}).put(uint32_t{0}).put(uint32_t{0}).put(uint32_t{0});
    // No skeleton container at the end.
    {
        MeshData mesh;
        EXPECT_EQ(loadBytes(mesh, empty.file("LMVA")), ResourceState::Refused);
    }
    // A skeleton whose joint name is longer than the file, which its reader refuses without
    // reading, so that the stream stays good.
    {
        MeshData mesh;
        // Works on a copy, which leaves the shared body as it was. The container announces one
        // joint with a name of 1000 bytes and supplies four, so the refusal has to come from the
        // skeleton's own result; the stream's state would not show it.
        const std::string file = BodyBytes(empty)
                                     .raw(std::string_view("SKEL\0", 5))
                                     .put(uint32_t{1})
                                     .put(uint32_t{1000})
                                     .raw("abcd")
                                     .file("LMVA");
        EXPECT_EQ(loadBytes(mesh, file), ResourceState::Refused);
    }
}

TEST(MeshDataTest, NestedContainerOfAnotherTagLeavesTheSkeletonEmpty) {
    MeshData mesh;
    ASSERT_EQ(loadXml(mesh, kMeshXml), ResourceState::Loaded);
    ASSERT_EQ(mesh.skeleton.jointCount(), 2u);
    std::string file = saved(mesh);
    const size_t skeletonAt = file.find("SKEL");
    ASSERT_NE(skeletonAt, std::string::npos);
    // The new tag has the same length, so every other byte keeps its place.
    file.replace(skeletonAt, 4, "ANIM");
    EXPECT_EQ(loadBytes(mesh, file), ResourceState::Loaded);
    // The mesh held two joints before this load, so the old skeleton must be emptied and not left
    // standing.
    EXPECT_EQ(mesh.skeleton.jointCount(), 0u);
    EXPECT_EQ(mesh.floatChannels.size(), 2u);
}

TEST(MeshDataTest, WritingDropsChannelsWithoutValues) {
    MeshData mesh;
    mesh.addChannel(MeshAttribute::Position, 0, 3)->values = {1, 2, 3};
    // The second argument gives the channel no values: it still counts as empty and is dropped.
    mesh.addChannel(MeshAttribute::Normal, 16, 3);
    mesh.addChannel(MeshAttribute::UVCoord, 0, 2)->values = {5, 6};
    const std::string file = saved(mesh);
    uint32_t floatCount = 0;
    // The float channel count is the first field of the body, right after the five header bytes.
    file.copy(reinterpret_cast<char*>(&floatCount), 4, 5);
    EXPECT_EQ(floatCount, 2u);
    // The empty channel is gone from the mesh itself and not just from the file, so channel
    // positions can shift when a mesh is saved.
    ASSERT_EQ(mesh.floatChannels.size(), 2u);
    EXPECT_EQ(mesh.floatChannels[1].attribute, MeshAttribute::UVCoord);

    MeshData again;
    EXPECT_EQ(loadBytes(again, file), ResourceState::Loaded);
    EXPECT_EQ(again.floatChannels.size(), 2u);
    // There is nothing to write as XML.
    std::ostringstream xml;
    // Zero stands for nothing written, unlike the 1 of a successful save and the 2 of a failed
    // stream.
    EXPECT_EQ(mesh.saveToStream(xml, true, nullptr), 0);
}

TEST(MeshDataTest, WritingToAFailedStreamReportsIt) {
    MeshData mesh;
    std::ostringstream out;
    // The stream is bad before the first write, so the error has to be noticed from its state
    // afterwards.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(mesh.saveToStream(out, false, nullptr), 2);
}

TEST(MeshDataTest, FindsAndCountsChannels) {
    MeshData mesh;
    mesh.addChannel(MeshAttribute::UVCoord, 0, 2);
    mesh.addChannel(MeshAttribute::Position, 0, 3);
    MeshChannel* second = mesh.addChannel(MeshAttribute::UVCoord, 0, 2);
    EXPECT_EQ(mesh.findChannel(MeshAttribute::UVCoord, 1), second);
    // The index counts channels of the same attribute from 0, so two texture sets are found at 0
    // and 1 and nothing at 2.
    EXPECT_EQ(mesh.findChannel(MeshAttribute::UVCoord, 2), nullptr);
    EXPECT_EQ(mesh.positionChannel(), &mesh.floatChannels[1]);
    EXPECT_EQ(mesh.normalChannel(), nullptr);
    // A texture channel placed ahead of the face indices, so that the lookup has to go by
    // attribute and not by position in the list.
    mesh.uintChannels.push_back({MeshAttribute::UVCoord, 2, {}});
    mesh.uintChannels.push_back({MeshAttribute::FaceIndex, 3, {}});
    EXPECT_EQ(mesh.faceIndexChannel(), &mesh.uintChannels[1]);
    size_t floats = 0;
    // The total covers all lists, two float and one uint channel, while the second result counts
    // the float ones alone.
    EXPECT_EQ(mesh.countChannels(MeshAttribute::UVCoord, &floats), 3u);
    EXPECT_EQ(floats, 2u);
    // The second result is optional and may be null.
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Normal, nullptr), 0u);
}

TEST(MeshDataTest, AttributeLabels) {
    const std::pair<const char*, MeshAttribute> cases[] = {
        {"MA_Position", MeshAttribute::Position},   {"MA_Color", MeshAttribute::Color},
        {"MA_Normal", MeshAttribute::Normal},       {"MA_UVCoord", MeshAttribute::UVCoord},
        {"MA_Tangent", MeshAttribute::Tangent},     {"MA_Bitangent", MeshAttribute::Bitangent},
        {"MA_FaceIndex", MeshAttribute::FaceIndex}, {"MA_JointWeights", MeshAttribute::JointWeights},
        {"MA_JointIndex", MeshAttribute::JointIndex}, {"ma_normal", MeshAttribute::Position},
        {"", MeshAttribute::Position},
    };
    // The match is exact, including case, and everything unknown falls back to Position, so the
    // result cannot tell an unknown label from a real position.
    for (const auto& [label, attribute] : cases)
        EXPECT_EQ(meshAttributeFromName(label), attribute) << label;
}

// A unit square in the xy plane from two triangles sharing the diagonal 1-2, its texture
// coordinates equal to x and y.
void makeSquare(MeshData& mesh) {
    // Vertices 0 to 3 lie at (0,0), (1,0), (0,1) and (1,1).
    mesh.addChannel(MeshAttribute::Position, 0, 3)->values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    mesh.addChannel(MeshAttribute::UVCoord, 0, 2)->values = {0, 0, 1, 0, 0, 1, 1, 1};
    // Both triangles, 0-1-2 and 2-1-3, run anticlockwise seen from +z, so their normals point the
    // same way and add up.
    mesh.uintChannels.push_back({MeshAttribute::FaceIndex, 3, {0, 1, 2, 2, 1, 3}});
}

TEST(MeshDataTest, GeneratesAreaWeightedNormals) {
    MeshData mesh;
    // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1). The fourth vertex is used by
    // no triangle.
    mesh.addChannel(MeshAttribute::Position, 0, 3)->values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
    mesh.uintChannels.push_back({MeshAttribute::FaceIndex, 3, {0, 1, 2}});
    ASSERT_TRUE(mesh.generateNormals());
    const MeshChannel* normals = mesh.normalChannel();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->components, 3u);
    for (size_t v = 0; v < 3; ++v)
        EXPECT_TRUE(isNear(vertexOf(*normals, v), Vector3{0, 0, 1})) << v;
    // A vertex no triangle uses gets no direction rather than NaNs.
    EXPECT_TRUE(isNear(vertexOf(*normals, 3), Vector3{0, 0, 0}));

    // An existing normal channel gets the new values in place.
    normals = nullptr;
    // Stale values in every place: had the new normals been added on top of them, the result would
    // not be a unit vector along z.
    mesh.floatChannels[1].values.assign(12, 7.0f);
    // Swapping the second and third vertices reverses the winding, and the normal turns to
    // (0,0,-1).
    mesh.floatChannels[0].values = {0, 0, 0, 0, 1, 0, 1, 0, 0, 5, 5, 5};
    ASSERT_TRUE(mesh.generateNormals());
    EXPECT_EQ(mesh.floatChannels.size(), 2u);
    EXPECT_TRUE(isNear(vertexOf(mesh.floatChannels[1], 0), Vector3{0, 0, -1}));
}

TEST(MeshDataTest, NormalsAreRefusedWithoutSoundTriangles) {
    // No face indices.
    {
        MeshData mesh;
        mesh.addChannel(MeshAttribute::Position, 0, 3)->values = {0, 0, 0};
        EXPECT_FALSE(mesh.generateNormals());
        EXPECT_EQ(mesh.normalChannel(), nullptr);
    }
    // No positions.
    {
        MeshData mesh;
        mesh.uintChannels.push_back({MeshAttribute::FaceIndex, 3, {0, 0, 0}});
        EXPECT_FALSE(mesh.generateNormals());
    }
    // An index past the vertices.
    {
        MeshData mesh;
        makeSquare(mesh);
        // The square has the vertices 0 to 3, so 4 is the smallest index out of range.
        mesh.faceIndexChannel()->values[4] = 4;
        EXPECT_FALSE(mesh.generateNormals());
        EXPECT_EQ(mesh.normalChannel(), nullptr);
        // The combined run gives no result to check. With the normals refused it must not go on to
        // tangents, and the two original channels are all that remains.
        mesh.generateNormalsAndTangents();
        EXPECT_EQ(mesh.floatChannels.size(), 2u);
    }
    // Positions without z, or index groups smaller than a triangle.
    {
        MeshData mesh;
        makeSquare(mesh);
        mesh.floatChannels[0].components = 2;
        EXPECT_FALSE(mesh.generateNormals());
        // Put back, so that the next refusal comes from the face indices alone.
        mesh.floatChannels[0].components = 3;
        mesh.faceIndexChannel()->components = 0;
        EXPECT_FALSE(mesh.generateNormals());
    }
}

TEST(MeshDataTest, GeneratesTangentsOnASquare) {
    MeshData mesh;
    makeSquare(mesh);
    mesh.generateNormalsAndTangents();
    // Position, texture coordinates, then the generated normal, tangent and bitangent.
    ASSERT_EQ(mesh.floatChannels.size(), 5u);
    const MeshChannel* tangents = mesh.findChannel(MeshAttribute::Tangent, 0);
    const MeshChannel* bitangents = mesh.findChannel(MeshAttribute::Bitangent, 0);
    ASSERT_TRUE(tangents && bitangents);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_TRUE(isNear(vertexOf(*tangents, v), Vector3{1, 0, 0})) << v;
    // Bitangents are the plain sums: the two vertices on the shared diagonal have two.
    const float sums[] = {1, 2, 2, 1};
    for (size_t v = 0; v < 4; ++v)
        EXPECT_TRUE(isNear(vertexOf(*bitangents, v), Vector3{0, sums[v], 0})) << v;

    // Tangents are made orthogonal to the normal they are given.
    MeshData tilted;
    makeSquare(tilted);
    const float s = std::sqrt(0.5f);
    tilted.addChannel(MeshAttribute::Normal, 0, 3)->values = {s, 0, s, s, 0, s, s, 0, s, s, 0, s};
    tilted.generateTangents(0);
    // Removing the part of (1,0,0) along the normal (s,0,s) leaves (0.5,0,-0.5), which has the
    // direction (s,0,-s) at unit length.
    EXPECT_TRUE(isNear(vertexOf(*tilted.findChannel(MeshAttribute::Tangent, 0), 2), Vector3{s, 0, -s}));
    // A set that does not exist, or normals too few for the vertices, add nothing.
    tilted.generateTangents(1);
    // Nine values are three normals for four vertices.
    tilted.findChannel(MeshAttribute::Normal, 0)->values.resize(9);
    tilted.generateTangents(0);
    // Just the tangents of the first call are there; neither refused call added a channel.
    EXPECT_EQ(tilted.countChannels(MeshAttribute::Tangent, nullptr), 1u);
}

TEST(MeshDataTest, EachRunAddsTangentsPerTextureSet) {
    MeshData mesh;
    makeSquare(mesh);
    // Vertex 1 at (1,0) now has the coordinates (0,1), and vertex 2 at (0,1) has (1,0).
    mesh.addChannel(MeshAttribute::UVCoord, 0, 2)->values = {0, 0, 0, 1, 1, 0, 1, 1};
    mesh.generateNormalsAndTangents();
    // One set of normals serves both texture sets, while tangents are made for each.
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Normal, nullptr), 1u);
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Tangent, nullptr), 2u);
    // The second set swaps u and v, so its tangent runs along y.
    EXPECT_TRUE(isNear(vertexOf(*mesh.findChannel(MeshAttribute::Tangent, 1), 0), Vector3{0, 1, 0}));
    // A second run overwrites the normals in place but adds another tangent and bitangent for each
    // set, giving 4. Code that regenerates them has to remove the old channels first if it wants
    // one per set.
    mesh.generateNormalsAndTangents();
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Normal, nullptr), 1u);
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Bitangent, nullptr), 4u);
}

TEST(MeshDataTest, ClearKeepsTheSkeleton) {
    MeshData mesh;
    ASSERT_EQ(loadXml(mesh, kMeshXml), ResourceState::Loaded);
    mesh.clear();
    EXPECT_TRUE(mesh.floatChannels.empty() && mesh.intChannels.empty() && mesh.uintChannels.empty());
    EXPECT_TRUE(mesh.sections.empty());
    // Clearing empties the channels and sections alone; a caller that wants the joints gone must
    // reset the skeleton itself.
    EXPECT_EQ(mesh.skeleton.jointCount(), 2u);
}

} // namespace
} // namespace tq
