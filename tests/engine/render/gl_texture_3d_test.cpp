/*
 * Creates volume textures from image files and raw descriptions, then checks their slices through
 * GL. A cube map image turns into a volume with its faces stacked as slices, while a plain image
 * gives a single slice. Raw descriptions load with or without a depth, unlike those of the array
 * textures, which are refused without one.
 */
#include "engine/render/gl_texture_3d.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/render/test_images.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

namespace {

using namespace tq::test;
using tq::GLTexture3D;
using tq::ResourceState;
using tq::SamplerSettings;

class GLTexture3DGlTest : public GlFixture {
protected:
    TempDir dir_;
};

TEST_F(GLTexture3DGlTest, CubeMapImageGivesOneSlicePerFace) {
    const uint32_t colours[6] = {kRed, kGreen, kBlue, kWhite, 0xFF808080, 0xFF102030};
    std::string pixels;
    // Four pixels fill one 2x2 face. Faces are appended in order, so slice i must show colours[i].
    for (uint32_t colour : colours)
        pixels += bgraPixels(colour, 4);
    tq::ResourceManager manager;
    GLTexture3D texture;
    ASSERT_NE(texture.createFromImage(dir_.write("cube.dds", bgraDds(2, 2, pixels, 0, 0xFE00)), SamplerSettings{},
                                      &manager),
              0u);
    EXPECT_EQ(texture.depth(), 6u);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_3D));
    // Only level 0 has a slice for each face, since smaller levels of a 3D texture halve the depth
    // too and blend neighbouring slices.
    for (int slice = 0; slice < 6; ++slice)
        EXPECT_EQ(texelAt(texture.glName(), 0, slice), colours[slice]) << slice;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The image stays shared in the manager's cache.
    EXPECT_NE(manager.find(dir_.file("cube.dds")), nullptr);
}

TEST_F(GLTexture3DGlTest, PlainImageGivesOneSlice) {
    GLTexture3D texture;
    ASSERT_NE(texture.createFromImage(dir_.write("a.tga", tgaFile(2, 2, 2, 32, 0, bgraPixels(kGreen, 4))),
                                      SamplerSettings{}, nullptr),
              0u);
    EXPECT_EQ(texture.depth(), 1u);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0, 1, 1), kGreen);
    EXPECT_EQ(texture.getPath(), dir_.file("a.tga"));
    // A missing file gives 0 even on an object that already held a texture.
    EXPECT_EQ(texture.createFromImage(dir_.file("none.tga"), SamplerSettings{}, nullptr), 0u);
}

TEST_F(GLTexture3DGlTest, RawImageDepthIsOptional) {
    GLTexture3D texture;
    const std::string path =
        dir_.write("v.tex", rawTextureXml("GLTexture3D", "width=\"8\" height=\"4\" depth=\"2\""));
    ASSERT_EQ(texture.loadFromFile(path, nullptr), ResourceState::Loaded);
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_DEPTH), 2);
    dir_.write("v.tex", rawTextureXml("GLTexture3D", "width=\"8\" height=\"4\""));
    EXPECT_EQ(texture.loadFromFile(path, nullptr), ResourceState::Loaded);
    // The left-out depth is reported as 0. The 2 from the earlier load must not linger.
    EXPECT_EQ(texture.depth(), 0u);
}

} // namespace
