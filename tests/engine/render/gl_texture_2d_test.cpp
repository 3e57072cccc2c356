/*
 * Drives the 2D texture type from its registration through creation, file loading and reloading,
 * checking the outcome by querying GL. Textures come from four sources: empty storage, multisample
 * storage, image files, and texture files that name an image or describe a raw one. The
 * minification filter steers much of what is expected, since a mipmap filter asks for a full chain
 * of levels and a plain one for a single level. The preference for DDS twins is static state
 * shared by the whole class, so the fixture resets it after a test.
 */
#include "engine/render/gl_texture_2d.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/dds_loader.h"
#include "tests/engine/render/test_images.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

namespace {

using namespace tq::test;
using tq::GLTexture2D;
using tq::ResourceState;
using tq::SamplerSettings;

// GL_LINEAR reads only level 0, so textures made with this sampler get one level. Default settings
// ask for mipmaps instead.
SamplerSettings linearSampler() {
    SamplerSettings settings;
    settings.minFilter = GL_LINEAR;
    return settings;
}

// A 4x4 DXT1 image with its three levels in red, green and blue.
std::string dxt1WithLevels() {
    DdsHeader h;
    // The levels measure 4x4, 2x2 and 1x1. DXT1 rounds a level up to a whole 4x4 block, so one
    // block for each level is enough.
    h.mipCount = 3;
    return ddsFile(h, dxt1Block(kRed565) + dxt1Block(kGreen565) + dxt1Block(kBlue565));
}

class GLTexture2DGlTest : public GlFixture {
protected:
    // TearDown runs even when an assertion ends a test early. Without the reset, later tests could
    // pick up DDS files in place of the images they name.
    void TearDown() override { GLTexture2D::setPreferDdsTwins(false); }

    TempDir dir_;
};

TEST_F(GLTexture2DGlTest, RegistersUnderItsNameAndAlias) {
    auto& registry = tq::ResourceTypeRegistry::instance();
    EXPECT_EQ(registry.typeIdOf("GLTexture2D"), GLTexture2D::kTypeId);
    EXPECT_EQ(registry.typeIdOf("L2DT"), GLTexture2D::kTypeId);
    GLTexture2D texture;
    // The kind check answers to the shared tag and not to the type's own id, so the two cannot be
    // swapped. Code that wants exactly this type can't find it by passing kTypeId to isKindOf.
    EXPECT_TRUE(texture.isKindOf(tq::makeTag("LxxT")));
    EXPECT_FALSE(texture.isKindOf(GLTexture2D::kTypeId));
    EXPECT_EQ(texture.state(), ResourceState::NotLoaded);
    EXPECT_EQ(texture.glName(), 0u);
}

TEST_F(GLTexture2DGlTest, EmptyTextureGetsAFullChainUnderAMipmapFilter) {
    GLTexture2D texture;
    SamplerSettings mipmapped;
    mipmapped.internalFormat = GL_RGBA8;
    ASSERT_NE(texture.create(300, 200, mipmapped), 0u);
    // The larger side decides: 300, 150, 75, 37, 18, 9, 4, 2, 1 makes nine levels.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_IMMUTABLE_LEVELS), 9);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(texture.depth(), 1u);

    // Same size, but the filter no longer uses mipmaps, so the level count must drop to one.
    SamplerSettings settings = linearSampler();
    settings.internalFormat = GL_DEPTH_COMPONENT24;
    // GL may hand a deleted name out again, so finding that the old number is still a texture
    // proves nothing by itself. The check further down fails only if the old name is alive and
    // differs from the new one, which would be a leak.
    const uint32_t first = texture.glName();
    ASSERT_NE(texture.create(300, 200, settings), 0u);
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_IMMUTABLE_LEVELS), 1);
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
    // Each creation replaces the texture it had.
    EXPECT_FALSE(glIsTexture(first) && first != texture.glName());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture2DGlTest, MultisampleTextureReportsItsSamples) {
    GLTexture2D texture;
    ASSERT_NE(texture.createMultisample(64, 32, 4, GL_RGBA8), 0u);
    // For a multisample texture depth() gives the sample count, where an ordinary 2D texture gives
    // 1.
    EXPECT_EQ(texture.depth(), 4u);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_2D_MULTISAMPLE));
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_SAMPLES), 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture2DGlTest, TgaImageUploadsWithGeneratedMipmaps) {
    // 2x2, stored top row first: blue, white over red, green.
    const std::string path = dir_.write("t.tga", tgaFile(2, 2, 2, 32, 0x20,
        bgraPixels(kBlue, 1) + bgraPixels(kWhite, 1) + bgraPixels(kRed, 1) + bgraPixels(kGreen, 1)));
    GLTexture2D texture;
    ASSERT_NE(texture.createFromImage(path, SamplerSettings{}, nullptr), 0u);
    EXPECT_EQ(texture.width(), 2u);
    EXPECT_EQ(texture.internalFormat(), static_cast<uint32_t>(GL_RGBA8));
    // Row 0 in GL is the bottom row of the picture. Red, from the second stored row, is therefore
    // at (0, 0), and blue, which was stored first, is at (0, 1).
    EXPECT_EQ(texelAt(texture.glName(), 0, 0, 0, 0), kRed);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0, 1, 0), kGreen);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0, 0, 1), kBlue);
    // The default filter uses mipmaps, so the 2x2 image gets a 1x1 level below it.
    EXPECT_EQ(levelParameter(texture.glName(), 1, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(texture.getPath(), path);

    GLTexture2D plain;
    ASSERT_NE(plain.createFromImage(path, linearSampler(), nullptr), 0u);
    // GL reports width 0 for a level that doesn't exist, which shows that no mipmaps were made for
    // the plain filter.
    EXPECT_EQ(levelParameter(plain.glName(), 1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture2DGlTest, DdsLevelsUploadOneByOneWithoutGeneratedMipmaps) {
    const std::string path = dir_.write("m.dds", dxt1WithLevels());
    GLTexture2D texture;
    ASSERT_NE(texture.createFromImage(path, SamplerSettings{}, nullptr), 0u);
    EXPECT_EQ(texture.internalFormat(), static_cast<uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    // The levels differ in colour, so generated mipmaps would be noticed: levels 1 and 2 would
    // then be red like level 0.
    EXPECT_EQ(texelAt(texture.glName(), 0, 0), kRed);
    EXPECT_EQ(texelAt(texture.glName(), 1, 0), kGreen);
    EXPECT_EQ(texelAt(texture.glName(), 2, 0), kBlue);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture2DGlTest, DdsTwinIsPreferredOnlyWhenAskedAndWhenItReads) {
    const std::string tga = dir_.write("t.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kWhite, 1)));
    tq::ResourceManager manager;
    // Gives the first texel of a fresh texture, or 0 when none was made. The manager is shared by
    // the calls, so an image it kept could influence a later one.
    auto uploaded = [&](const std::string& path) {
        GLTexture2D texture;
        return texture.createFromImage(path, linearSampler(), &manager) ? texelAt(texture.glName(), 0, 0) : 0u;
    };
    GLTexture2D::setPreferDdsTwins(true);
    {
        // A missing twin is no failure worth a line.
        tq::test::LogCapture log;
        EXPECT_EQ(uploaded(tga), kWhite);
        EXPECT_EQ(log.text(), "");
        // With neither twin nor image, one line is logged, and it names the path that was asked
        // for, not the twin.
        EXPECT_EQ(uploaded(dir_.file("none.tga")), 0u);
        EXPECT_EQ(log.text(), "\nTexture: no image read from \"" + dir_.file("none.tga") + "\"");
    }
    // The twin appears only after a lookup that missed it, so the earlier miss must not be
    // remembered. Red is the colour of its first level, against white in the TGA.
    dir_.write("t.dds", dxt1WithLevels());
    EXPECT_EQ(uploaded(tga), kRed);
    GLTexture2D::setPreferDdsTwins(false);
    EXPECT_EQ(uploaded(tga), kWhite);
    // A twin that does not read gives way to the image itself.
    GLTexture2D::setPreferDdsTwins(true);
    // The magic and header of a DDS file take 128 bytes, so 100 bytes end inside the header. White
    // also requires that the good twin read before is not served again from the manager.
    dir_.write("t.dds", dxt1WithLevels().substr(0, 100));
    EXPECT_EQ(uploaded(tga), kWhite);
}

TEST_F(GLTexture2DGlTest, ImageSharedInTheManagerOutlivesTheUpload) {
    tq::ResourceManager manager;
    const std::string path = dir_.write("s.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kGreen, 1)));
    // Fetching the image first puts it in the manager's cache, where other code may hold it. An
    // upload has to leave such an image in place with its data readable.
    auto* shared = tq::resourceCast<tq::DDSLoader>(manager.get(path));
    ASSERT_NE(shared, nullptr);
    GLTexture2D texture;
    ASSERT_NE(texture.createFromImage(path, linearSampler(), &manager), 0u);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0), kGreen);
    // Comparing pointers shows that the cache still holds the very same object, so the pointer
    // taken before the upload stays valid.
    EXPECT_EQ(manager.find(path), shared);
    EXPECT_EQ(shared->width, 1u);
}

TEST_F(GLTexture2DGlTest, ImageThatDoesNotReadGivesNoTexture) {
    // 4x4 pixels at 32 bits need 64 bytes, but only five follow the header.
    const std::string broken = dir_.write("b.tga", tgaFile(2, 4, 4, 32, 0, "short"));
    tq::ResourceManager manager;
    // The cast gives both list elements one type; a bare nullptr beside &manager would keep the
    // list type from being deduced. Both ways of reading an image must fail alike.
    for (tq::ResourceManager* with : {static_cast<tq::ResourceManager*>(nullptr), &manager}) {
        SCOPED_TRACE(with ? "with a manager" : "without a manager");
        GLTexture2D texture;
        EXPECT_EQ(texture.createFromImage(broken, SamplerSettings{}, with), 0u);
        EXPECT_EQ(texture.createFromImage(dir_.file("missing.tga"), SamplerSettings{}, with), 0u);
        EXPECT_EQ(texture.glName(), 0u);
    }
}

TEST_F(GLTexture2DGlTest, ReadsTextureFiles) {
    const std::string image = dir_.write("img/a.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kGreen, 1)));
    struct Case {
        const char* what;
        std::string xml;
        ResourceState state;
    };
    const Case cases[] = {
        {"image by file reference", "<texture rid=\"GLTexture2D\"><image rid=\"file://" + image + "\"/></texture>",
         ResourceState::Loaded},
        {"image path without the prefix keeps every character",
         "<texture rid=\"L2DT\"><image rid=\"" + image + "\"/></texture>", ResourceState::Loaded},
        {"raw image", "<texture rid=\"L2DT\"><sampler><compression>RGBA8</compression></sampler>"
                      "<rawimage width=\"8\" height=\"4\"/></texture>", ResourceState::Loaded},
        {"raw image without height", "<texture rid=\"L2DT\"><rawimage width=\"8\"/></texture>",
         ResourceState::Refused},
        {"image without rid text", "<texture rid=\"L2DT\"><image rid=\"\"/></texture>", ResourceState::Refused},
        {"missing image", "<texture rid=\"L2DT\"><image rid=\"file://" + dir_.file("none.tga") + "\"/></texture>",
         ResourceState::Refused},
        {"nothing to make", "<texture rid=\"L2DT\"/>", ResourceState::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLTexture2D texture;
        // The cases share one file name, so the file is rewritten before a load, and a new texture
        // keeps one case from affecting the next.
        EXPECT_EQ(texture.loadFromFile(dir_.write("t.tex", c.xml), nullptr), c.state);
        // A GL name must exist exactly when the state is Loaded, so a refused file leaves nothing
        // behind.
        EXPECT_EQ(texture.glName() != 0, c.state == ResourceState::Loaded);
    }
}

TEST_F(GLTexture2DGlTest, TextureFileSamplerApplies) {
    const std::string image = dir_.write("a.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kGreen, 1)));
    GLTexture2D texture;
    ASSERT_EQ(texture.loadFromFile(dir_.write("t.tex",
        "<texture rid=\"L2DT\"><sampler><filter>nearest</filter><mipmap>linear</mipmap><clamp>edge</clamp>"
        "</sampler><image rid=\"file://" + image + "\"/></texture>"), nullptr), ResourceState::Loaded);
    // The filter and mipmap elements combine into a single GL minification filter.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    // The filter element doesn't reach magnification, which stays linear even though "nearest" was
    // asked for.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // The resource keeps the path of its texture file, not of the image.
    EXPECT_EQ(texture.getPath(), dir_.file("t.tex"));
}

TEST_F(GLTexture2DGlTest, ReloadImageKeepsTheSamplerItHad) {
    const std::string path = dir_.write("r.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kGreen, 1)));
    SamplerSettings settings;
    settings.minFilter = GL_NEAREST;
    // The axes get different modes, so swapping S and T during the reload would show.
    settings.wrap = {GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE};
    // Drivers with anisotropic filtering support a maximum of at least 2, so this value is not
    // clamped.
    settings.anisotropy = 2.0f;
    settings.compareFunc = GL_GEQUAL;
    settings.borderColor = std::array<float, 4>{0.0f, 0.5f, 1.0f, 1.0f};
    GLTexture2D texture;
    ASSERT_NE(texture.createFromImage(path, settings, nullptr), 0u);
    // Only the file changes here. Blue after the reload proves a new read, while the settings
    // below must come from the texture itself.
    dir_.write("r.tga", tgaFile(2, 1, 1, 32, 0, bgraPixels(kBlue, 1)));

    EXPECT_EQ(texture.reloadImage(nullptr), ResourceState::Loaded);
    const uint32_t name = texture.glName();
    EXPECT_EQ(texelAt(name, 0, 0), kBlue);
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(textureParameter(name, GL_TEXTURE_COMPARE_FUNC), GL_GEQUAL);
    // Starting from zero makes a query that writes nothing fail the comparisons.
    GLfloat anisotropy = 0, border[4] = {};
    glGetTextureParameterfv(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glGetTextureParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(anisotropy, 2.0f);
    // GL's default border is all zeros, so 0.5 in the second component can only come from the
    // settings.
    EXPECT_EQ(border[1], 0.5f);
}

} // namespace
