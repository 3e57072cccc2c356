/*
 * Checks the GL context that the fixture supplies before anything of the engine is involved. One
 * test reads the version and profile and passes bytes through a buffer by name; the other clears a
 * small texture through a framebuffer and reads its pixels back. Both use direct state access, so
 * neither binds an object.
 */
#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>

#include <cstring>

namespace {

class OpenGlGlTest : public tq::test::GlFixture {};

TEST_F(OpenGlGlTest, CoreContextIsVersion45WithDirectStateAccess) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Major and minor are joined into one number, 4 and 5 giving 45, the same form
    // epoxy_gl_version() returns.
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_GE(epoxy_gl_version(), 45);

    // Direct state access: a buffer made and filled without binding reads back its bytes.
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    ASSERT_NE(buffer, 0u);
    const char data[] = "quorvic";
    // The size is 8 bytes: seven letters and the terminator, which lets the bytes read back be
    // compared as a string.
    glNamedBufferStorage(buffer, sizeof data, data, 0);
    char back[sizeof data] = {};
    glGetNamedBufferSubData(buffer, 0, sizeof back, back);
    EXPECT_STREQ(back, data);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGlGlTest, ClearedFramebufferReadsBackItsColour) {
    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    ASSERT_EQ(glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const float red[] = {1.0f, 0.0f, 0.0f, 1.0f};
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, red);
    // Four by four texels of four bytes each, tightly packed, so texel i starts at i * 4.
    unsigned char pixels[4 * 4 * 4] = {};
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixels, pixels);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pixels[i * 4 + 0], 255);
        EXPECT_EQ(pixels[i * 4 + 1], 0);
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

} // namespace
