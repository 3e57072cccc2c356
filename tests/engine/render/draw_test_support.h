#pragma once

// Drawing meshes into a small target and telling which parts were drawn, in which colour.

#include "engine/core/resource_manager.h"
#include "engine/render/framebuffer.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_data.h"
#include "engine/render/sampler_settings.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tq::test {

// Four quads side by side across clip space, quad i over x from -1 + i/2 to -1 + (i + 1)/2:
// vertices 4i to 4i + 3, indices 6i to 6i + 5. The given sections follow the channels.
inline std::string stripMeshXml(const std::string& sections) {
    std::string positions, indices;
    for (int quad = 0; quad < 4; ++quad) {
        const float x0 = -1.0f + 0.5f * quad, x1 = x0 + 0.5f;
        for (const float y : {-1.0f, 1.0f})
            positions += std::to_string(x0) + " " + std::to_string(y) + " 0 " + std::to_string(x1) + " " +
                         std::to_string(y) + " 0 ";
        const int v = 4 * quad;
        for (const int corner : {0, 1, 2, 2, 1, 3})
            indices += std::to_string(v + corner) + " ";
    }
    return "<channel label=\"MA_Position\" stride=\"3\" type=\"float\">" + positions +
           "</channel><channel label=\"MA_FaceIndex\" stride=\"3\" type=\"uint\">" + indices + "</channel>" +
           sections;
}

// The strip as mesh data, with quads 0-1 in a section of material 0 and quads 2-3 in one of
// material 1 unless other sections are given.
inline void loadStripMesh(MeshData& mesh,
                          const std::string& sections = "<section label=\"0\" start=\"0\" count=\"12\" material=\"0\"/>"
                                                        "<section label=\"1\" start=\"12\" count=\"12\" material=\"1\"/>") {
    tinyxml2::XMLDocument document;
    document.Parse(("<mesh rid=\"MeshData\">" + stripMeshXml(sections) + "</mesh>").c_str());
    mesh.loadFromXml(document.RootElement(), nullptr);
}

// The strip drawn as six vertices per quad, without indices, into the array's position at
// location 0; `stride` in values per vertex.
inline void fillUnindexedStrip(GLVertexArray& array, uint32_t stride) {
    MeshData mesh;
    loadStripMesh(mesh, "");
    const std::vector<float>& corners = mesh.floatChannels[0].values;
    std::vector<float> positions;
    for (const uint32_t index : mesh.uintChannels[0].values)
        positions.insert(positions.end(), corners.begin() + 3 * index, corners.begin() + 3 * index + 3);
    array.addAttribute(array.addFloatBuffer(positions.data(), positions.size(), stride, 0), 0, 3, 0);
}

// The draw group of whole quads of the strip.
inline MeshDrawGroup quadGroup(int32_t key, std::initializer_list<uint64_t> quads) {
    MeshDrawGroup group;
    group.key = key;
    for (const uint64_t quad : quads) {
        group.byteOffsets.push_back(4 * 6 * quad);
        group.indexCounts.push_back(6);
    }
    return group;
}

// The colours of the strip's quads, 0 where nothing was drawn.
using QuadColours = std::array<uint32_t, 4>;
inline constexpr uint32_t kOff = 0;

// A row of a table of draws: what a draw call should leave on the strip's quads.
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    QuadColours expected;
};

// Meshes take their position at location 0; the material's "turn" turns them about y.
inline const char* const kFlatShaderXml = R"(<shader rid="GLShader"><source type="vertex"><![CDATA[
#version 450 core
layout(location = 0) in vec3 position;
uniform float turn;
void main() {
    float c = cos(turn), s = sin(turn);
    gl_Position = vec4(c * position.x + s * position.z, position.y, 0.5 * (c * position.z - s * position.x), 1.0);
}
]]></source><source type="fragment"><![CDATA[
#version 450 core
uniform vec4 colour;
out vec4 fragment;
void main() { fragment = colour; }
]]></source></shader>)";

// A folder holding the flat shader and the materials "red.mat", "green.mat" and "blue.mat" that
// use it, a manager to load them, and a cleared width x height colour target bound for drawing.
class DrawGlTest : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        dir.write("fx/flat.shader", kFlatShaderXml);
        writeMaterial("red.mat", "1, 0, 0, 1");
        writeMaterial("green.mat", "0, 1, 0, 1");
        writeMaterial("blue.mat", "0, 0, 1, 1");
        useTarget(16, 4);
    }

    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
    }

    std::string writeMaterial(const std::string& name, const std::string& colour, const std::string& more = {}) {
        return dir.write("fx/" + name, "<m rid=\"GLMaterial\"><shader rid=\"file://flat.shader\"/><uniforms>vec4 colour = " +
                                           colour + more + "</uniforms></m>");
    }

    GLMaterial* material(const std::string& name) {
        return resourceCast<GLMaterial>(manager.get(dir.file("fx/" + name)));
    }

    void useTarget(uint32_t width, uint32_t height) { ASSERT_TRUE(target.make(width, height)); }

    uint32_t pixel(int x, int y) { return target.pixel(x, y); }

    // The colour at the middle of each quad of the strip.
    QuadColours quadColours() { return {pixel(2, 2), pixel(6, 2), pixel(10, 2), pixel(14, 2)}; }

    // What the draw leaves on a cleared target, with the blue material bound before it.
    QuadColours drawn(const std::function<void()>& draw) {
        target.clear();
        material("blue.mat")->bind(MaterialBind::kAll);
        draw();
        return quadColours();
    }

    void expectDraws(std::span<const DrawCase> cases) {
        for (const DrawCase& c : cases)
            EXPECT_EQ(drawn(c.draw), c.expected) << c.name;
    }

    TempDir dir;
    ResourceManager manager;
    ColourTarget target;
};

} // namespace tq::test
