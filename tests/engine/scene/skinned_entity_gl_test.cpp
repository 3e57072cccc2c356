/*
 * Follows a skeletal animation from a saved clip to the pixels it moves. The test writes a clip to
 * a temporary folder, loads an entity whose XML points to it, and draws a two-quad mesh offscreen
 * with a plain shader and with one that skins by the entity's palette. The two images must match
 * at the bind pose, then one tick must shift the upper quad and leave the lower one in place. The
 * shader's palette block and the entity's skin state must agree on binding 5.
 */
#include "engine/animation/animation_clip.h"
#include "engine/animation/skeletal_animation_system.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_shader.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/scene/entity.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Pixel n has its centre at clip coordinate (n + 0.5) / 16 - 1, so of the pixels sampled below 9
// is at -0.41, 16 at 0.03, 22 at 0.41 and 24 at 0.53. Another size needs other sample points.
constexpr int kSize = 32;

// A kSize x kSize colour target, bound for drawing while it lives.
class Target {
public:
    Target() {
        glCreateRenderbuffers(1, &colour_);
        glNamedRenderbufferStorage(colour_, GL_RGBA8, kSize, kSize);
        glCreateFramebuffers(1, &framebuffer_);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        // GL_FRAMEBUFFER binds for both drawing and reading, so pixels() reads back what was drawn
        // here.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kSize, kSize);
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
    }
    void clear() const {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // RGBA pixels, bottom row first.
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> read(kSize * kSize);
        // Four-byte pixels need no row padding at the default pack alignment of 4, so pixel (x, y)
        // lands at y * kSize + x.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        return read;
    }

private:
    GLuint colour_ = 0;
    GLuint framebuffer_ = 0;
};

// The mask drops alpha, the high byte on a little-endian machine. clear() sets alpha to 1, so
// without the mask the black background would count as lit.
bool lit(const std::vector<uint32_t>& pixels, int x, int y) { return (pixels[y * kSize + x] & 0xFFFFFFu) != 0; }

// Both stages white; the vertex stage skins by two joints of the palette at binding 5, or not
// at all.
std::string shaderXml(bool skinned) {
    const std::string position =
        skinned ? "mat4 skin = weights.x * palette[joints.x] + weights.y * palette[joints.y];\n"
                  "gl_Position = skin * vec4(position, 1.0);\n"
                : "gl_Position = vec4(position, 1.0);\n";
    return R"(<shader rid="GLShader"><source type="vertex"><![CDATA[
#version 450 core
layout(location = 0) in vec3 position;
layout(location = 6) in vec4 weights;
layout(location = 7) in ivec4 joints;
layout(std140) uniform Palette { mat4 palette[2]; };
void main() {
)" + position + R"(}
]]></source><source type="fragment"><![CDATA[
#version 450 core
out vec4 fragment;
void main() { fragment = vec4(1.0); }
]]></source><block location="5">Palette</block></shader>)";
}

// Two quads stacked in clip space, x from -0.25 to 0.25: the lower (y -0.75 to 0) on joint 0
// ("lower"), the upper (y 0 to 0.75) on joint 1 ("upper").
void fillTwoBoneMesh(tq::GLVertexArray& mesh) {
    std::vector<float> positions, weights;
    std::vector<int32_t> joints;
    for (int bone = 0; bone < 2; ++bone) {
        const float y0 = bone == 0 ? -0.75f : 0.0f;
        const float y1 = y0 + 0.75f;
        const float corners[6][2] = {{-0.25f, y0}, {0.25f, y0}, {-0.25f, y1}, {-0.25f, y1}, {0.25f, y0}, {0.25f, y1}};
        for (const auto& [x, y] : corners) {
            positions.insert(positions.end(), {x, y, 0});
            // Full weight on the first influence makes the shader's sum equal palette[bone]; the
            // second influence names joint 0 but has weight 0.
            weights.insert(weights.end(), {1, 0, 0, 0});
            joints.insert(joints.end(), {bone, 0, 0, 0});
        }
    }
    mesh.addAttribute(mesh.addFloatBuffer(positions.data(), positions.size(), 3, 0), 0, 3, 0);
    mesh.addAttribute(mesh.addFloatBuffer(weights.data(), weights.size(), 4, 0), 6, 4, 0);
    // The shader reads joints as ivec4, hence an integer buffer here. Locations 0, 6 and 7 match
    // its layout qualifiers.
    mesh.addAttribute(mesh.addIntBuffer(joints.data(), joints.size(), 4), 7, 4, 0);
}

class SkinnedEntityGlTest : public tq::test::GlFixture {};

// An entity animated by the skeletal animation system draws its mesh through the palette its
// states bind: at the bind pose as if unskinned, after a tick with its upper bone moved.
TEST_F(SkinnedEntityGlTest, ATickMovesTheUpperBone) {
    tq::test::TempDir dir;
    tq::AnimationClip raise;
    raise.frameRate = 10;
    raise.trackNames = {"upper"};
    raise.trackIds = {tq::hashString("upper")};
    // Both frames hold the same offset, so a blend between them still gives x = 0.5 and the
    // outcome does not hang on the exact time reached.
    for (int k = 0; k < 2; ++k) {
        tq::AnimationFrame frame;
        frame.transforms.resize(1);
        frame.transforms[0].position = {0.5f, 0, 0};
        raise.frames.push_back(frame);
    }
    ASSERT_EQ(raise.saveToFile(dir.file("raise.anim"), false, nullptr), 1);
    tq::ResourceManager manager;
    tq::Entity entity;
    tq::test::loadXml(entity, (R"(<e rid="Entity">
        <skeleton rid="Skeleton"><joint name="lower"><joint name="upper"/></joint></skeleton>
        <skin rid="SkinningPalette" joints="2" bind="5"/>
        <asmp rid="ASMP"><state name="idle"><blender type="clip" rate="1" source=")" + dir.file("raise.anim") +
                               R"("/></state></asmp></e>)").c_str(), &manager);
    ASSERT_NE(entity.stateMachine(), nullptr);
    tq::GLVertexArray mesh;
    fillTwoBoneMesh(mesh);
    tq::GLShader skinned, plain;
    ASSERT_EQ(tq::test::loadXml(skinned, shaderXml(true).c_str()), tq::ResourceState::Loaded);
    ASSERT_EQ(tq::test::loadXml(plain, shaderXml(false).c_str()), tq::ResourceState::Loaded);
    Target target;
    auto draw = [&](tq::GLShader& shader) {
        target.clear();
        entity.bindStates();
        shader.use();
        mesh.drawAll(0, GL_TRIANGLES);
        return target.pixels();
    };

    // No tick has run yet, so the pose is brought up to date by hand, world matrices before the
    // skinning matrices that depend on them.
    entity.pose()->updateWorldMatrices();
    entity.pose()->updateSkinningMatrices();
    const std::vector<uint32_t> unskinned = draw(plain);
    const std::vector<uint32_t> atBind = draw(skinned);
    EXPECT_EQ(atBind, unskinned);
    EXPECT_TRUE(lit(atBind, 16, 9));    // lower bone
    EXPECT_TRUE(lit(atBind, 16, 22));   // upper bone
    EXPECT_FALSE(lit(atBind, 24, 22));  // right of the upper bone

    tq::SkeletalAnimationSystem system;
    system.frameList.push_back(&entity);
    // At 10 frames a second, 0.05 s is half a frame, between the two equal keys. The upper quad
    // goes from x -0.25..0.25 to 0.25..0.75, so pixel 24 (0.53) lights up and pixel 16 (0.03) goes
    // dark.
    system.tick(0.05f, 0.05f);
    const std::vector<uint32_t> moved = draw(skinned);
    EXPECT_TRUE(lit(moved, 16, 9));
    EXPECT_FALSE(lit(moved, 16, 22));
    EXPECT_TRUE(lit(moved, 24, 22));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
