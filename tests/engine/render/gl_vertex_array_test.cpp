/*
 * Checks vertex arrays against a live OpenGL context, both by reading back GL state and by
 * drawing. The usual path fills an array from mesh data, from raw buffers, or from a file or XML,
 * draws a strip of four quads, and compares the four colours with the quads the call should light.
 * The vertex array object is made late, on the drawing thread, so tests that inspect it ask for it
 * through vao() first, while vertexArrayObject() just reports what exists. Other tests fix what is
 * kept after a refusal or a clear.
 */
#include "engine/render/gl_vertex_array.h"

#include "engine/render/draw_mode.h"
#include "engine/render/mesh_culling_record.h"
#include "tests/engine/render/draw_test_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace {

using tq::GLVertexArray;
using tq::MeshAttribute;
using tq::MeshData;
using tq::MeshDrawGroup;
using tq::MeshSection;
using tq::ResourceState;
using tq::test::kBlue;

using tq::test::DrawCase;
using tq::test::kOff;
using tq::test::quadGroup;
using Colours = tq::test::QuadColours;

class GLVertexArrayGlTest : public tq::test::DrawGlTest {
protected:
    // Queries the object by name, so nothing has to be bound and the draw state of the context
    // stays as it was. The value starts at 0 because GL writes nothing when a query fails; a
    // failed query then reads as a disabled or zero parameter.
    int attributeParameter(uint32_t vao, uint32_t location, GLenum name) {
        GLint value = 0;
        glGetVertexArrayIndexediv(vao, location, name, &value);
        return value;
    }
};

// Needs no context, since it compares constants, and so it does not use the GL fixture.
TEST(DrawModeTest, NamesGiveTheirPrimitiveModesAndAnythingElseTriangles) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"points", GL_POINTS},
        {"lines", GL_LINES},
        {"line_loop", GL_LINE_LOOP},
        {"lineloop", GL_LINE_LOOP},
        {"line_strip", GL_LINE_STRIP},
        {"linestrip", GL_LINE_STRIP},
        {"triangles", GL_TRIANGLES},
        {"triangle_strip", GL_TRIANGLE_STRIP},
        {"trianglestrip", GL_TRIANGLE_STRIP},
        {"triangle_fan", GL_TRIANGLE_FAN},
        {"trianglefan", GL_TRIANGLE_FAN},
        {"lines_adjacency", GL_LINES_ADJACENCY},
        {"line_strip_adjacency", GL_LINE_STRIP_ADJACENCY},
        {"triangles_adjacency", GL_TRIANGLES_ADJACENCY},
        {"triangle_strip_adjacency", GL_TRIANGLE_STRIP_ADJACENCY},
        {"patches", GL_PATCHES},
        // Compared exactly.
        {"Points", GL_TRIANGLES},
        {"points ", GL_TRIANGLES},
        {"", GL_TRIANGLES},
        {"quads", GL_TRIANGLES},
    };
    for (const auto& [name, mode] : cases)
        EXPECT_EQ(tq::drawModeFromName(name), mode) << name;
}

TEST_F(GLVertexArrayGlTest, MeshChannelsTakeTheirFixedLocations) {
    // One mesh channel to build. The list decides which of the mesh's three channel lists receives
    // it, and with that the GL type of its buffer.
    struct Channel {
        char list;  // 'f'loat, 'i'nt or 'u'int
        MeshAttribute attribute;
        uint32_t components;
    };
    // The locations are listed in the order of the array's bindings: float channels, then int,
    // then uint. A face index channel in the uint list has no entry, because it becomes the index
    // buffer.
    struct Case {
        const char* name;
        std::vector<Channel> channels;
        std::vector<uint32_t> locations;
    };
    // Used as a float channel, this attribute has no fixed location and is bound like an extra
    // channel. In the uint list of the last case it is the index buffer instead.
    const MeshAttribute extra = MeshAttribute::FaceIndex;
    // In the last case six channels give five bindings. The first position takes 0 and its repeat
    // 8, the int colour takes 9 although a float colour would go to 5, the face indices take none,
    // the first joint index takes 7 and the second 10.
    const Case cases[] = {
        {"a second texture set goes to 8",
         {{'f', MeshAttribute::Position, 3}, {'f', MeshAttribute::Normal, 3}, {'f', MeshAttribute::UVCoord, 2},
          {'f', MeshAttribute::UVCoord, 2}},
         {0, 1, 2, 8}},
        {"colour at 5, a float channel of attribute 6 at 8",
         {{'f', MeshAttribute::Color, 4}, {'f', extra, 2}},
         {5, 8}},
        {"every named attribute",
         {{'f', MeshAttribute::Position, 3}, {'f', MeshAttribute::Color, 4}, {'f', MeshAttribute::Normal, 3},
          {'f', MeshAttribute::UVCoord, 2}, {'f', MeshAttribute::Tangent, 3}, {'f', MeshAttribute::Bitangent, 3},
          {'f', MeshAttribute::JointWeights, 4}, {'u', MeshAttribute::JointIndex, 4}},
         {0, 5, 1, 2, 3, 4, 6, 7}},
        {"repeats, int channels and further joint indices count up from 8",
         {{'f', MeshAttribute::Position, 3}, {'f', MeshAttribute::Position, 3}, {'i', MeshAttribute::Color, 1},
          {'u', MeshAttribute::FaceIndex, 3}, {'u', MeshAttribute::JointIndex, 4}, {'u', MeshAttribute::JointIndex, 4}},
         {0, 8, 9, 7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData mesh;
        for (const Channel& channel : c.channels) {
            // Three vertices of zeros are enough, because this test reads state and draws nothing.
            const size_t values = 3 * channel.components;
            if (channel.list == 'f')
                mesh.floatChannels.push_back({channel.attribute, channel.components, std::vector<float>(values)});
            else if (channel.list == 'i')
                mesh.intChannels.push_back({channel.attribute, channel.components, std::vector<int32_t>(values)});
            else
                mesh.uintChannels.push_back({channel.attribute, channel.components, std::vector<uint32_t>(values)});
        }
        GLVertexArray array;
        array.buildFromMeshData(mesh);
        EXPECT_EQ(array.state(), ResourceState::Loaded);
        // Stops here on a mismatch, since the loop below indexes the bindings by the expected
        // count.
        ASSERT_EQ(array.bindings().size(), c.locations.size());
        // Asking for the object makes it if need be; without that there would be no name to query,
        // as nothing has been drawn yet.
        const uint32_t vao = array.vao();
        for (size_t i = 0; i < c.locations.size(); ++i) {
            const tq::VertexAttributeBinding& binding = array.bindings()[i];
            const uint32_t location = c.locations[i];
            EXPECT_EQ(binding.location, location) << i;
            // The object reads the binding's own buffer, as integers unless it holds floats.
            EXPECT_EQ(attributeParameter(vao, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1) << i;
            EXPECT_EQ(attributeParameter(vao, location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                      static_cast<int>(binding.buffer)) << i;
            EXPECT_EQ(attributeParameter(vao, location, GL_VERTEX_ATTRIB_ARRAY_SIZE),
                      static_cast<int>(binding.components)) << i;
            // Vertex buffers and bindings run in parallel here, one buffer for each binding. The
            // index buffer is kept apart, so it does not shift the positions.
            const bool floats = array.vertexBuffers()[i].type == GL_FLOAT;
            EXPECT_EQ(attributeParameter(vao, location, GL_VERTEX_ATTRIB_ARRAY_INTEGER), floats ? 0 : 1) << i;
        }
        GLint elements = 0;
        // The element buffer is part of the vertex array object's own state. The first three cases
        // have no face indices, so GL reports 0 and the array's index buffer name must be 0 as
        // well.
        glGetVertexArrayiv(vao, GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
        EXPECT_EQ(static_cast<uint32_t>(elements), array.indexBuffer().name);
    }
}

TEST_F(GLVertexArrayGlTest, EachDrawEntryDrawsWhatItNames) {
    GLVertexArray array;
    MeshData mesh;
    tq::test::loadStripMesh(mesh);
    array.buildFromMeshData(mesh);
    tq::MeshCullingRecord record;
    record.groups[0] = quadGroup(0, {1});
    record.groups[1] = quadGroup(1, {3});
    record.groupCount = 1;

    // The strip has 24 indices, six for each quad, split into two ranges of 12. Section 1
    // therefore covers the third and fourth quads, and an offset of 6 within each range reaches
    // the second and the fourth.
    const DrawCase cases[] = {
        {"drawAll", [&] { array.drawAll(0, GL_TRIANGLES); }, {kBlue, kBlue, kBlue, kBlue}},
        {"draw", [&] { array.draw(0); }, {kBlue, kBlue, kBlue, kBlue}},
        {"drawSection", [&] { array.drawSection(0, GL_TRIANGLES, 1); }, {kOff, kOff, kBlue, kBlue}},
        {"drawSection past the last", [&] { array.drawSection(0, GL_TRIANGLES, 2); }, {kOff, kOff, kOff, kOff}},
        // Six indices from six indices into each range: the second quad of each.
        {"drawRange", [&] { array.drawRange(0, GL_TRIANGLES, 6, 6); }, {kOff, kBlue, kOff, kBlue}},
        {"drawRange keeps within a range's count", [&] { array.drawRange(0, GL_TRIANGLES, 0, 100); },
         {kBlue, kBlue, kBlue, kBlue}},
        {"drawGroup", [&] { array.drawGroup(0, GL_TRIANGLES, quadGroup(0, {0, 3})); }, {kBlue, kOff, kOff, kBlue}},
        {"drawTriangleGroup", [&] { array.drawTriangleGroup(0, quadGroup(0, {2})); }, {kOff, kOff, kBlue, kOff}},
        // Only the used groups count; the others are stale.
        {"drawGroups", [&] { array.drawGroups(0, GL_TRIANGLES, record); }, {kOff, kBlue, kOff, kOff}},
        {"drawTriangleGroups", [&] { array.drawTriangleGroups(0, record); }, {kOff, kBlue, kOff, kOff}},
        // Points light the quads' corners, not their middles: the mode is passed on.
        {"drawAll as points", [&] { array.drawAll(0, GL_POINTS); }, {kOff, kOff, kOff, kOff}},
    };
    expectDraws(cases);
    // An array that came with ranges keeps exactly those; no draw may add one.
    EXPECT_EQ(array.ranges().size(), 2u);
}

// The range is added by the draw and not by the build: the list is still empty after building and
// holds one entry once drawAll has run. Code that reads the ranges before the first draw must
// expect none.
TEST_F(GLVertexArrayGlTest, AnIndexedArrayWithoutRangesGainsTheRangeOverEveryIndex) {
    GLVertexArray array;
    MeshData mesh;
    tq::test::loadStripMesh(mesh, "");
    array.buildFromMeshData(mesh);
    EXPECT_TRUE(array.ranges().empty());
    EXPECT_EQ(drawn([&] { array.drawAll(0, GL_TRIANGLES); }), (Colours{kBlue, kBlue, kBlue, kBlue}));
    // Label 0, start 0, count 24, material 0: four quads of six indices.
    EXPECT_EQ(array.ranges(), (std::vector<MeshSection>{{0, 0, 24, 0}}));
}

TEST_F(GLVertexArrayGlTest, AnArrayWithoutIndicesDrawsItsVertices) {
    GLVertexArray array;
    // The stride is passed in values, here three floats for a position, while the array records it
    // in bytes.
    tq::test::fillUnindexedStrip(array, 3);
    EXPECT_EQ(array.vertexCount(), 24u);
    // With no indices there is a single run of 24 vertices. An offset of 6 therefore lights one
    // quad, not one in each range, and 100 vertices from 18 are cut to the 6 that remain.
    const DrawCase cases[] = {
        {"drawAll", [&] { array.drawAll(0, GL_TRIANGLES); }, {kBlue, kBlue, kBlue, kBlue}},
        {"drawSection, whatever the index", [&] { array.drawSection(0, GL_TRIANGLES, 7); },
         {kBlue, kBlue, kBlue, kBlue}},
        {"drawRange", [&] { array.drawRange(0, GL_TRIANGLES, 6, 6); }, {kOff, kBlue, kOff, kOff}},
        {"drawRange up to the last vertex", [&] { array.drawRange(0, GL_TRIANGLES, 18, 100); },
         {kOff, kOff, kOff, kBlue}},
        // Offsets into an index buffer mean nothing here.
        {"drawGroup", [&] { array.drawGroup(0, GL_TRIANGLES, quadGroup(0, {0})); }, {kOff, kOff, kOff, kOff}},
    };
    expectDraws(cases);
    // The range over everything is a matter of indexed arrays; drawing by vertices must not add
    // it.
    EXPECT_TRUE(array.ranges().empty());
}

TEST_F(GLVertexArrayGlTest, AStrideOfZeroMeansTightlyPacked) {
    GLVertexArray array;
    tq::test::fillUnindexedStrip(array, 0);
    EXPECT_EQ(array.vertexBuffers()[0].stride, 0u);
    EXPECT_EQ(array.vertexCount(), 24u);
    // The object reports 0 too, yet the draw below lights all four quads, so the vertices still
    // advance by their packed size.
    EXPECT_EQ(attributeParameter(array.vao(), 0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 0);
    EXPECT_EQ(drawn([&] { array.draw(0); }), (Colours{kBlue, kBlue, kBlue, kBlue}));

    // Twelve values of three per vertex are four vertices, given the stride or not.
    const std::vector<float> values(12);
    GLVertexArray strided;
    // The inner call has to run first, because the attribute is attached by the buffer name it
    // returns.
    strided.addAttribute(strided.addFloatBuffer(values.data(), values.size(), 3, 0), 0, 3, 0);
    EXPECT_EQ(strided.vertexCount(), 4u);
    GLVertexArray packed;
    // With no stride the vertex size comes from the attribute: 12 values over 3 components give 4.
    packed.addAttribute(packed.addFloatBuffer(values.data(), values.size(), 0, 0), 0, 3, 0);
    EXPECT_EQ(packed.vertexCount(), 4u);
    // Without an attribute, a packed vertex is one value; a zero-sized attribute has no vertices.
    GLVertexArray unbound;
    unbound.addFloatBuffer(values.data(), values.size(), 0, 0);
    EXPECT_EQ(unbound.vertexCount(), 12u);
    GLVertexArray empty;
    // Zero components would make the vertex size zero, so the count has to be settled without
    // dividing by it.
    empty.addAttribute(empty.addFloatBuffer(values.data(), values.size(), 0, 0), 0, 0, 0);
    EXPECT_EQ(empty.vertexCount(), 0u);
    // An array with no buffer at all has nothing to count from.
    EXPECT_EQ(GLVertexArray().vertexCount(), 0u);
}

TEST_F(GLVertexArrayGlTest, BuildingOperationsRecordTheirBuffers) {
    GLVertexArray array;
    EXPECT_EQ(array.state(), ResourceState::NotLoaded);
    EXPECT_EQ(array.renderFlags, 0xC1u);
    EXPECT_EQ(array.defaultMode(), static_cast<uint32_t>(GL_TRIANGLES));
    const std::vector<float> floats(8, 1.0f);
    // Two floats per vertex are recorded as a stride of 8 bytes, and the usage given here is kept
    // with the buffer.
    const uint32_t dynamic = array.addFloatBuffer(floats.data(), floats.size(), 2, GL_DYNAMIC_DRAW);
    // The first buffer is enough to move the state on; no explicit load is needed.
    EXPECT_EQ(array.state(), ResourceState::Loaded);
    const std::vector<int32_t> ints(3, -1);
    // No usage is passed, which leaves the buffer at GL_STATIC_DRAW.
    array.addIntBuffer(ints.data(), ints.size(), 1);
    EXPECT_EQ(array.vertexBuffers()[0].usage, static_cast<uint32_t>(GL_DYNAMIC_DRAW));
    EXPECT_EQ(array.vertexBuffers()[0].stride, 8u);
    EXPECT_EQ(array.vertexBuffers()[1].type, static_cast<uint32_t>(GL_INT));
    EXPECT_EQ(array.vertexBuffers()[1].usage, static_cast<uint32_t>(GL_STATIC_DRAW));

    // A second index buffer replaces the contents of the first.
    const std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3};
    // Takes just the first three indices, so that the second call has to enlarge the buffer.
    const uint32_t index = array.setIndexBuffer(indices.data(), 3);
    ASSERT_NE(index, 0u);
    // The name stays the same while the storage grows to six indices of 4 bytes, the 24 that GL
    // reports below. Whatever refers to the buffer by name remains valid.
    EXPECT_EQ(array.setIndexBuffer(indices.data(), indices.size()), index);
    EXPECT_EQ(array.indexCount(), 6u);
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(index, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 24);

    // The new size is counted in values: 32 floats of 4 bytes make 128. The buffer keeps its name,
    // so its bindings need no change.
    EXPECT_EQ(array.resizeBuffer(0, 32), dynamic);
    EXPECT_EQ(array.vertexBuffers()[0].size, 128u);
    glGetNamedBufferParameteri64v(dynamic, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 128);
}

TEST_F(GLVertexArrayGlTest, BuildingOperationsRefuseWhatTheyCannotRecord) {
    GLVertexArray array;
    const std::vector<float> floats(3);
    // One vertex of three floats, 12 bytes. The refused calls below must leave exactly this
    // buffer.
    const uint32_t buffer = array.addFloatBuffer(floats.data(), floats.size(), 3, 0);
    {
        // An attribute of a buffer the array does not have.
        EXPECT_EQ(array.addAttribute(buffer + 100, 0, 3, 0), 0u);
        EXPECT_TRUE(array.bindings().empty());
    }
    {
        // Resizing past the last buffer.
        EXPECT_EQ(array.resizeBuffer(1, 4), 0u);
        EXPECT_EQ(array.vertexBuffers()[0].size, 12u);
    }
    {
        // Buffers whose bytes do not fit a 32-bit size are never made.
        const uint64_t huge = uint64_t{1} << 31;
        // The null data is not what is refused here: the count is out of range whatever the
        // pointer holds.
        EXPECT_EQ(array.addFloatBuffer(nullptr, huge, 3, 0), 0u);
        EXPECT_EQ(array.setIndexBuffer(nullptr, huge), 0u);
        EXPECT_EQ(array.resizeBuffer(0, huge), 0u);
        EXPECT_EQ(array.vertexBuffers().size(), 1u);
        EXPECT_FALSE(array.indexed());
    }
}

TEST_F(GLVertexArrayGlTest, ClearDeletesTheObjectsAndKeepsModeAndState) {
    GLVertexArray array;
    MeshData mesh;
    tq::test::loadStripMesh(mesh);
    array.buildFromMeshData(mesh);
    array.setDefaultMode(GL_LINES);
    // The three names are copied now because clear() resets the array's own. Calling vao() also
    // makes sure that there is an object to delete.
    const uint32_t vao = array.vao();
    const uint32_t vertices = array.vertexBuffers()[0].name;
    const uint32_t indices = array.indexBuffer().name;
    array.clear();
    // GL answers false for a deleted name, so these calls show that the objects are gone and not
    // merely forgotten.
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vertices));
    EXPECT_FALSE(glIsBuffer(indices));
    EXPECT_EQ(array.vertexArrayObject(), 0u);
    EXPECT_FALSE(array.indexed());
    EXPECT_TRUE(array.vertexBuffers().empty() && array.bindings().empty() && array.ranges().empty());
    EXPECT_EQ(array.defaultMode(), static_cast<uint32_t>(GL_LINES));
    // The state stays Loaded although the array is now empty, so it does not tell whether there is
    // anything to draw.
    EXPECT_EQ(array.state(), ResourceState::Loaded);

    // Filled again, it draws through a new object that sees the new bindings.
    tq::test::fillUnindexedStrip(array, 3);
    // The mode survived the clear as GL_LINES, and draw() uses the default mode; lines would not
    // fill the quads.
    array.setDefaultMode(GL_TRIANGLES);
    EXPECT_EQ(drawn([&] { array.draw(0); }), (Colours{kBlue, kBlue, kBlue, kBlue}));
}

TEST_F(GLVertexArrayGlTest, LoadsFromMeshFilesOfEitherTag) {
    MeshData mesh;
    tq::test::loadStripMesh(mesh);
    // Writing an empty file first gives the path that the mesh then fills. A result of 1 means it
    // was written.
    ASSERT_EQ(mesh.saveToFile(dir.write("strip.lmva", ""), false, nullptr), 1);
    // Just the four tag bytes differ; the rest of the header and the body are shared by both kinds
    // of file.
    const std::string lgva = "LGVA" + dir.read("strip.lmva").substr(4);

    // Through the manager an "LGVA" file becomes a vertex array.
    auto* shared = tq::resourceCast<GLVertexArray>(manager.get(dir.write("strip.lgva", lgva)));
    // The cast gives null for a resource of another type, so the test must stop before using it.
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->state(), ResourceState::Loaded);
    EXPECT_EQ(shared->ranges().size(), 2u);
    EXPECT_EQ(drawn([&] { shared->draw(0); }), (Colours{kBlue, kBlue, kBlue, kBlue}));

    GLVertexArray fromLmva;
    // Loading directly skips the manager's choice of type: the array reads a file with the mesh
    // tag as well.
    EXPECT_EQ(fromLmva.loadFromFile(dir.file("strip.lmva"), &manager), ResourceState::Loaded);
    EXPECT_EQ(drawn([&] { fromLmva.drawSection(0, GL_TRIANGLES, 0); }), (Colours{kBlue, kBlue, kOff, kOff}));

    // Mesh data accepts this rid, so the same element can describe a vertex array. The strip comes
    // without sections here, and the draw covers every index.
    auto inline_ = tq::test::loadFromXmlText<GLVertexArray>(
        "<meshdata rid=\"GLVertexArray\">" + tq::test::stripMeshXml("") + "</meshdata>", &manager);
    EXPECT_EQ(inline_->state(), ResourceState::Loaded);
    EXPECT_EQ(drawn([&] { inline_->draw(0); }), (Colours{kBlue, kBlue, kBlue, kBlue}));
}

TEST_F(GLVertexArrayGlTest, AMeshThatDoesNotLoadLeavesTheArrayAsItWas) {
    MeshData mesh;
    tq::test::loadStripMesh(mesh);
    ASSERT_EQ(mesh.saveToFile(dir.write("strip.lmva", ""), false, nullptr), 1);
    const std::string file = dir.read("strip.lmva");
    GLVertexArray array;
    std::istringstream whole(file);
    // A good load comes first, so that the refusals below have contents they could damage.
    ASSERT_EQ(array.loadFromStream(whole, &manager), ResourceState::Loaded);
    const uint32_t buffer = array.vertexBuffers()[0].name;
    {
        // A body cut short.
        std::istringstream cut(file.substr(0, file.size() / 2));
        // A mesh keeps the channels it read before the cut, so the array must look at the result
        // before it replaces its own buffers.
        EXPECT_EQ(array.loadFromStream(cut, &manager), ResourceState::Refused);
    }
    {
        // A rid that mesh data does not accept.
        tinyxml2::XMLDocument document;
        document.Parse("<meshdata rid=\"GLMaterial\"/>");
        EXPECT_EQ(array.readXml(document.RootElement(), &manager), ResourceState::Refused);
    }
    // Name, ranges and picture are checked together: a buffer with its old name could still hold
    // other contents.
    EXPECT_EQ(array.vertexBuffers()[0].name, buffer);
    EXPECT_EQ(array.ranges().size(), 2u);
    EXPECT_EQ(drawn([&] { array.draw(0); }), (Colours{kBlue, kBlue, kBlue, kBlue}));
}

// Arrays load on a loader thread's context, which shares objects with the drawing context but
// not vertex array objects: the object is made on the drawing thread, at the first draw.
TEST_F(GLVertexArrayGlTest, TheObjectIsMadeAtTheFirstDrawOnTheDrawingContext) {
    // Created against the drawing context, so that buffers made on the loader thread are visible
    // to both.
    tq::test::GlTestContext loaderContext(&gl_);
    ASSERT_TRUE(loaderContext.ok()) << loaderContext.error();
    // Makes the drawing context current on this thread again, whichever one was current after the
    // second was created.
    gl_.makeCurrent();
    GLVertexArray array;
    std::thread loader([&] {
        // A context is current per thread, so the loader must take its own before the first GL
        // call of the build.
        loaderContext.makeCurrent();
        MeshData mesh;
        tq::test::loadStripMesh(mesh);
        array.buildFromMeshData(mesh);
        // The loader finishes its uploads before it hands the array over.
        glFinish();
        // A context that is still current on one thread cannot be made current on another, so the
        // loader lets go before it ends.
        loaderContext.releaseCurrent();
    });
    // Joining is the one point of synchronisation: the array has no other protection here, and
    // this thread must not touch it earlier.
    loader.join();
    // Building uploaded the buffers but made no object. One made on the loader's context would
    // mean nothing on this one.
    EXPECT_EQ(array.vertexArrayObject(), 0u);
    EXPECT_EQ(drawn([&] { array.drawAll(0, GL_TRIANGLES); }), (Colours{kBlue, kBlue, kBlue, kBlue}));
    EXPECT_NE(array.vertexArrayObject(), 0u);
    EXPECT_TRUE(glIsVertexArray(array.vertexArrayObject()));
}

} // namespace
