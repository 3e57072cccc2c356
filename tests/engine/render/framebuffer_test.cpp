/*
 * Checks tq::Framebuffer against a live GL context, reading most results back through GL queries
 * instead of trusting the object's own view. The tests create textures, attach them, and then
 * inspect the attachment points, the GL viewport and the size the object reports. The viewport is
 * the subtle part: an attach applies the size recorded by the attach before it, so the two differ
 * by one step. The last test draws with SplitColourProgram, whose colour and depth are known for
 * each texel, and reads both textures back.
 */
#include "engine/render/framebuffer.h"

#include "engine/render/gl_texture_2d.h"
#include "engine/render/gl_texture_2d_array.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>

#include <array>

namespace {

using namespace tq::test;
using tq::Framebuffer;
using tq::GLTexture2D;
using tq::SamplerSettings;

// Serves colour and depth targets alike, since only the internal format differs. GL_LINEAR reads
// no mip levels, so a target with a single level can still be sampled.
SamplerSettings renderTargetSampler(uint32_t internalFormat) {
    SamplerSettings settings;
    settings.minFilter = GL_LINEAR;
    settings.internalFormat = internalFormat;
    return settings;
}

std::array<GLint, 4> glViewportNow() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// Asks GL by framebuffer name, so it works while the default framebuffer is bound. A query that GL
// rejects leaves the result at 0.
GLint attachmentParameter(uint32_t framebuffer, GLenum point, GLenum name) {
    GLint value = 0;
    glGetNamedFramebufferAttachmentParameteriv(framebuffer, point, name, &value);
    return value;
}

// A program that fills a full-screen triangle, red left of x = 2 and blue elsewhere, at depth 0.
class SplitColourProgram {
public:
    // The corners come from gl_VertexID alone: 0, 1 and 2 give p = (0,0), (2,0) and (0,2), hence
    // clip positions (-1,-1), (3,-1) and (-1,3). That triangle covers the whole viewport without a
    // vertex buffer.
    SplitColourProgram() {
        const char* vertex = "#version 450 core\n"
                             "void main() {\n"
                             "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                             "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                             "}\n";
        // gl_FragCoord.x lies at pixel centres, so columns 0 and 1 (0.5 and 1.5) turn red and
        // column 2 (2.5) is the first blue one.
        const char* fragment = "#version 450 core\n"
                               "out vec4 colour;\n"
                               "void main() { colour = gl_FragCoord.x < 2.0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1); }\n";
        program_ = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            // Deleting an attached shader only marks it; GL frees it when the program goes, so the
            // destructor has no shaders to track.
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        // The core profile refuses to draw without a vertex array bound, even when the shader
        // reads no attributes.
        glCreateVertexArrays(1, &vertexArray_);
    }
    ~SplitColourProgram() {
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
    }

    // Draws into whatever framebuffer, viewport and depth state the caller has set, and leaves no
    // program or vertex array bound.
    void draw() const {
        glUseProgram(program_);
        glBindVertexArray(vertexArray_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
    }

    // Also covers compile errors, which the constructor does not check: a program with a shader
    // that failed to compile does not link.
    bool linked() const {
        GLint status = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &status);
        return status == GL_TRUE;
    }

private:
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
};

class FramebufferGlTest : public GlFixture {};

TEST_F(FramebufferGlTest, ViewportFollowsTheColourTargetOfThePreviousAttach) {
    GLTexture2D large, small;
    ASSERT_NE(large.create(1024, 768, renderTargetSampler(GL_RGBA8)), 0u);
    ASSERT_NE(small.create(512, 512, renderTargetSampler(GL_RGBA8)), 0u);
    Framebuffer framebuffer;
    // An unlikely viewport, so that one left alone can be told from one that was set.
    glViewport(1, 2, 3, 4);
    const uint32_t name = framebuffer.attachColor(&large, -1);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(glViewportNow(), (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_EQ(framebuffer.viewportWidth(), 1024u);
    EXPECT_EQ(framebuffer.viewportHeight(), 768u);

    EXPECT_EQ(framebuffer.attachColor(&small, -1), name);
    // The small texture is attached now, yet GL gets the 1024 by 768 recorded for the large one;
    // 512 by 512 waits for the next attach.
    EXPECT_EQ(glViewportNow(), (std::array<GLint, 4>{0, 0, 1024, 768}));
    EXPECT_EQ(framebuffer.viewportWidth(), 512u);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(small.glName()));

    // Attaching null detaches the texture and records a size of zero, while the framebuffer object
    // itself lives on.
    framebuffer.attachColor(nullptr, -1);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(framebuffer.viewportWidth(), 0u);
    EXPECT_EQ(framebuffer.viewportHeight(), 0u);

    // Each attach leaves the default framebuffer bound.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(FramebufferGlTest, ClearDropsTheObjectButKeepsTheViewportSize) {
    GLTexture2D target;
    ASSERT_NE(target.create(64, 32, renderTargetSampler(GL_RGBA8)), 0u);
    Framebuffer framebuffer;
    const uint32_t first = framebuffer.attachColor(&target, -1);
    framebuffer.clear();
    EXPECT_EQ(framebuffer.glName(), 0u);
    EXPECT_FALSE(glIsFramebuffer(first));
    EXPECT_EQ(framebuffer.viewportWidth(), 64u);
    // Overwrites the viewport so that the 64 by 32 expected below can only come from the next
    // attach, which uses the size kept through clear().
    glViewport(1, 2, 3, 4);
    EXPECT_NE(framebuffer.attachColor(&target, -1), 0u);
    EXPECT_TRUE(glIsFramebuffer(framebuffer.glName()));
    EXPECT_EQ(glViewportNow(), (std::array<GLint, 4>{0, 0, 64, 32}));
}

TEST_F(FramebufferGlTest, ArrayLayerOrWholeArrayIsAttached) {
    tq::GLTexture2DArray array;
    ASSERT_NE(array.create(8, 8, 4, renderTargetSampler(GL_RGBA8)), 0u);
    Framebuffer framebuffer;
    const uint32_t name = framebuffer.attachColor(&array, 2);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), 2);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_LAYERED), GL_FALSE);
    // Layer -1 attaches all four layers at once, which GL reports as a layered attachment.
    framebuffer.attachColor(&array, -1);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_LAYERED), GL_TRUE);

    // A layer of a target that has no layers attaches the whole texture.
    GLTexture2D flat;
    ASSERT_NE(flat.create(8, 8, renderTargetSampler(GL_RGBA8)), 0u);
    framebuffer.attachColor(&flat, 3);
    EXPECT_EQ(attachmentParameter(name, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(flat.glName()));
    // GL raises an error when a layer of a plain 2D texture is attached, so this shows that layer
    // 3 was not passed on.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FramebufferGlTest, DrawsIntoItsTextures) {
    GLTexture2D colour, depth;
    ASSERT_NE(colour.create(4, 2, renderTargetSampler(GL_RGBA8)), 0u);
    ASSERT_NE(depth.create(4, 2, renderTargetSampler(GL_DEPTH_COMPONENT24)), 0u);
    Framebuffer framebuffer;
    framebuffer.attachColor(&colour, -1);
    const uint32_t name = framebuffer.attach(&depth, GL_DEPTH_ATTACHMENT, -1);
    ASSERT_EQ(glCheckNamedFramebufferStatus(name, GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const SplitColourProgram program;
    ASSERT_TRUE(program.linked());

    // Each attach ends with the default framebuffer bound, so the target has to be bound by hand
    // before drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    // Green is neither of the drawn colours, so a texel the triangle missed would fail the
    // comparison.
    glClearColor(0, 1, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth is written only while the depth test is enabled. The fragments at 0.5 pass against the
    // cleared 1.0 under the default GL_LESS.
    glEnable(GL_DEPTH_TEST);
    program.draw();
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(texelAt(colour.glName(), 0, 0, x, y), x < 2 ? kRed : kBlue) << x << "," << y;
    }
    // Starts at the cleared depth, so neither a failed read nor an unwritten texel can pass for
    // 0.5.
    float depthValue = 1.0f;
    glGetTextureSubImage(depth.glName(), 0, 0, 0, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof depthValue,
                         &depthValue);
    // Clip depth 0 maps to (0 + 1) / 2 = 0.5 in the default depth range; the tolerance absorbs the
    // rounding of the 24-bit format.
    EXPECT_NEAR(depthValue, 0.5f, 1e-3f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
