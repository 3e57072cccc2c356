/*
 * Loads layered 2D textures and reads texels, level sizes and parameters back from GL to check
 * them. The images and texture files are written into a temporary directory, then loaded through
 * loadFromFile or handed as paths to createFromImages. One solid colour per image lets a texel
 * tell which image filled its layer. Both success and failure are covered, where failure means a
 * Refused state or a GL name of 0.
 */
#include "engine/render/gl_texture_2d_array.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/render/test_images.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

namespace {

using namespace tq::test;
using tq::GLTexture2DArray;
using tq::ResourceState;
using tq::SamplerSettings;

class GLTexture2DArrayGlTest : public GlFixture {
protected:
    // A square TGA of one colour.
    std::string image(const char* name, uint16_t side, uint32_t bgra) {
        // Widening one side to size_t first keeps the product out of int, where 65535 * 65535
        // would overflow.
        return dir_.write(name, tgaFile(2, side, side, 32, 0, bgraPixels(bgra, size_t{side} * side)));
    }

    std::string textureFile(const std::vector<std::string>& images) {
        std::string xml = "<texture rid=\"GLTexture2DArray\">";
        // The children keep the order of the list, and that order decides which layer an image
        // fills.
        for (const std::string& path : images)
            xml += "<image rid=\"file://" + path + "\"/>";
        return dir_.write("array.tex", xml + "</texture>");
    }

    TempDir dir_;
};

TEST_F(GLTexture2DArrayGlTest, LayersFromEqualImagesWithGeneratedLevels) {
    GLTexture2DArray texture;
    const std::vector<std::string> paths = {image("a.tga", 64, kRed), image("b.tga", 64, kGreen),
                                            image("c.tga", 64, kBlue)};
    ASSERT_EQ(texture.loadFromFile(textureFile(paths), nullptr), ResourceState::Loaded);
    EXPECT_EQ(texture.depth(), 3u);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(texture.imagePaths(), paths);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0), kRed);
    EXPECT_EQ(texelAt(texture.glName(), 0, 2), kBlue);
    // 64 halves six times to reach 1, so level 6 is the last of the chain.
    EXPECT_EQ(levelParameter(texture.glName(), 6, GL_TEXTURE_WIDTH), 1);
    // The image is one solid colour, so averaging it down must leave exactly that colour. A mix
    // with the red or blue neighbour layer would show here.
    EXPECT_EQ(texelAt(texture.glName(), 6, 1), kGreen);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture2DArrayGlTest, ImagesOfDifferentSizesAreRefused) {
    GLTexture2DArray texture;
    EXPECT_EQ(texture.loadFromFile(textureFile({image("a.tga", 64, kRed), image("b.tga", 32, kGreen)}), nullptr),
              ResourceState::Refused);
    EXPECT_EQ(texture.glName(), 0u);
}

TEST_F(GLTexture2DArrayGlTest, MissingLaterImageLeavesItsLayerUndefined) {
    tq::ResourceManager manager;
    const std::string first = image("a.tga", 4, kRed), third = image("c.tga", 4, kBlue);
    GLTexture2DArray texture;
    SamplerSettings settings;
    // GL_NEAREST samples only level 0, so the texture is usable without smaller levels.
    settings.minFilter = GL_NEAREST;
    // The missing image sits in the middle on purpose: the third path must still land in layer 2
    // and not move up. Layer 1 is left unread because its contents are undefined.
    ASSERT_NE(texture.createFromImages({first, dir_.file("none.tga"), third}, settings, &manager), 0u);
    EXPECT_EQ(texture.depth(), 3u);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0), kRed);
    EXPECT_EQ(texelAt(texture.glName(), 0, 2), kBlue);
    // Without its first image there is nothing to take the size from.
    EXPECT_EQ(texture.createFromImages({dir_.file("none.tga"), third}, settings, &manager), 0u);
    // An empty list fails in the same way, with 0 for a name.
    EXPECT_EQ(texture.createFromImages({}, settings, &manager), 0u);
}

TEST_F(GLTexture2DArrayGlTest, RawImageAllocatesLayers) {
    GLTexture2DArray texture;
    const std::string path =
        dir_.write("raw.tex", rawTextureXml("GLTexture2DArray", "width=\"16\" height=\"8\" depth=\"5\""));
    ASSERT_EQ(texture.loadFromFile(path, nullptr), ResourceState::Loaded);
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_DEPTH), 5);
    // Levels halve the width, 16 >> 3 = 2, while an array texture keeps its layer count from level
    // to level.
    EXPECT_EQ(levelParameter(texture.glName(), 3, GL_TEXTURE_WIDTH), 2);
    GLTexture2DArray noDepth;
    // The same file is written again without a depth, so path now names the incomplete
    // description. An array has to be told its layer count and is refused without it.
    dir_.write("raw.tex", rawTextureXml("GLTexture2DArray", "width=\"16\" height=\"8\""));
    EXPECT_EQ(noDepth.loadFromFile(path, nullptr), ResourceState::Refused);
}

TEST_F(GLTexture2DArrayGlTest, ReloadImageRebuildsFromItsImages) {
    const std::vector<std::string> paths = {image("a.tga", 2, kRed), image("b.tga", 2, kGreen)};
    SamplerSettings settings;
    settings.minFilter = GL_LINEAR;
    settings.wrap = {GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT};
    GLTexture2DArray texture;
    ASSERT_NE(texture.createFromImages(paths, settings, nullptr), 0u);
    // The file behind layer 1 changes while the texture is alive, so white can only appear if the
    // reload reads the file again.
    image("b.tga", 2, kWhite);
    EXPECT_EQ(texture.reloadImage(nullptr), ResourceState::Loaded);
    EXPECT_EQ(texelAt(texture.glName(), 0, 1), kWhite);
    // reloadImage takes no sampler settings, so wrap and filter have to be carried over from the
    // earlier creation.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

} // namespace
