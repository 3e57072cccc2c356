/*
 * Builds cube maps from six face images, from a single image and from a raw description, and reads
 * the faces back by index. A texture file ties an image to its face through the side attribute,
 * while createFromFaces takes the paths in face order. A face that can't be found or read fails
 * the whole build and leaves no GL name. Loading also switches on seamless filtering for the
 * context, which the fixture undoes.
 */
#include "engine/render/gl_texture_cubemap.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/render/test_images.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

namespace {

using namespace tq::test;
using tq::GLTextureCubemap;
using tq::ResourceState;
using tq::SamplerSettings;

// Indexed by face in the same order as kSides. The colours all differ, so a texel identifies the
// face it came from.
constexpr uint32_t kFaceColours[6] = {kRed, kGreen, kBlue, kWhite, 0xFF808080, 0xFF102030};
// The colon belongs to the name: a side written without it matches no face.
constexpr const char* kSides[6] = {"X+:", "X-:", "Y+:", "Y-:", "Z+:", "Z-:"};

class GLTextureCubemapGlTest : public GlFixture {
protected:
    // Seamless filtering is context state and not part of the texture, so it would otherwise carry
    // over into the next test.
    void TearDown() override { glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS); }

    // A 2x2 TGA per face in its face colour, with a second level in black when asked.
    std::string faceImage(int face, bool withLevels) {
        const std::string name = "face" + std::to_string(face) + (withLevels ? ".dds" : ".tga");
        if (!withLevels)
            return dir_.write(name, tgaFile(2, 2, 2, 32, 0, bgraPixels(kFaceColours[face], 4)));
        // Four pixels in the face colour are followed by one black pixel for the 1x1 level.
        // Averaging a solid face can't give black, so black in level 1 means the stored level was
        // used.
        return dir_.write(name, bgraDds(2, 2, bgraPixels(kFaceColours[face], 4) + bgraPixels(0xFF000000, 1), 2));
    }

    // A texture file whose face children come in the given order of faces.
    std::string facesFile(std::initializer_list<int> order, const char* sideSuffix = "") {
        std::string xml = "<texture rid=\"GLTextureCubemap\">";
        // The order sets only where a child stands in the file; its side attribute still names the
        // right face.
        for (int face : order)
            xml += std::string("<face side=\"") + kSides[face] + sideSuffix + "\" rid=\"" + faceImage(face, false) +
                   "\"/>";
        return dir_.write("cube.tex", xml + "</texture>");
    }

    TempDir dir_;
};

TEST_F(GLTextureCubemapGlTest, FacesInAnyOrderReachTheirSides) {
    GLTextureCubemap texture;
    // If position decided instead of the side, face 0 would read white, the colour of face 3,
    // which comes first here.
    ASSERT_EQ(texture.loadFromFile(facesFile({3, 0, 5, 1, 4, 2}), nullptr), ResourceState::Loaded);
    EXPECT_EQ(texture.depth(), 6u);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(texelAt(texture.glName(), 0, face), kFaceColours[face]) << kSides[face];
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureCubemapGlTest, MissingFaceFailsTheBuild) {
    {
        // One side never given.
        GLTextureCubemap texture;
        EXPECT_EQ(texture.loadFromFile(facesFile({0, 1, 2, 3, 4}), nullptr), ResourceState::Refused);
        EXPECT_EQ(texture.glName(), 0u);
    }
    {
        // Sides written without their colon name no face.
        GLTextureCubemap texture;
        std::string xml = "<texture rid=\"GLTextureCubemap\">";
        // Taking two characters turns "X+:" into "X+". The six images exist, so the side names
        // alone cause the refusal.
        for (int face = 0; face < 6; ++face)
            xml += std::string("<face side=\"") + std::string(kSides[face], 2) + "\" rid=\"" +
                   faceImage(face, false) + "\"/>";
        EXPECT_EQ(texture.loadFromFile(dir_.write("cube.tex", xml + "</texture>"), nullptr), ResourceState::Refused);
    }
    {
        // A face whose image does not exist.
        GLTextureCubemap::FacePaths paths;
        for (int face = 0; face < 6; ++face)
            paths[face] = faceImage(face, false);
        // Five faces are readable and only the fifth path is broken, yet no partial cube map may
        // remain.
        paths[4] = dir_.file("none.tga");
        tq::ResourceManager manager;
        GLTextureCubemap texture;
        EXPECT_EQ(texture.createFromFaces(paths, SamplerSettings{}, &manager), 0u);
        EXPECT_EQ(texture.glName(), 0u);
    }
}

TEST_F(GLTextureCubemapGlTest, MipmapsAreGeneratedUnlessEveryFaceBringsLevels) {
    GLTextureCubemap::FacePaths paths;
    for (int face = 0; face < 6; ++face)
        paths[face] = faceImage(face, true);
    GLTextureCubemap texture;
    ASSERT_NE(texture.createFromFaces(paths, SamplerSettings{}, nullptr), 0u);
    // With a stored level in each face file, level 1 keeps the black from the files.
    EXPECT_EQ(texelAt(texture.glName(), 1, 0), 0xFF000000u);

    // The TGA brings a single level, and one such face is enough to have mipmaps generated for the
    // whole cube. Face 0 loses its stored black level and shows its own colour there, as averaging
    // a solid face changes nothing.
    paths[5] = faceImage(5, false);
    ASSERT_NE(texture.createFromFaces(paths, SamplerSettings{}, nullptr), 0u);
    EXPECT_EQ(texelAt(texture.glName(), 1, 0), kFaceColours[0]);
    EXPECT_EQ(texelAt(texture.glName(), 1, 5), kFaceColours[5]);
}

TEST_F(GLTextureCubemapGlTest, ImageWithoutCubeFlagsFillsTheFirstFace) {
    tq::ResourceManager manager;
    GLTextureCubemap texture;
    // Left without cube flags, the file holds one 2x2 picture, and just the first face is checked
    // for it.
    const std::string path = dir_.write("plain.dds", bgraDds(2, 2, bgraPixels(kGreen, 4)));
    ASSERT_NE(texture.createFromImage(path, SamplerSettings{}, &manager), 0u);
    EXPECT_EQ(texelAt(texture.glName(), 0, 0), kGreen);
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::string pixels;
    for (uint32_t colour : kFaceColours)
        pixels += bgraPixels(colour, 4);
    // The same texture object is filled again, now from a file with six faces stored one after
    // another in face order.
    ASSERT_NE(texture.createFromImage(dir_.write("cube.dds", bgraDds(2, 2, pixels, 0, 0xFE00)), SamplerSettings{},
                                      &manager),
              0u);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(texelAt(texture.glName(), 0, face), kFaceColours[face]) << kSides[face];
}

TEST_F(GLTextureCubemapGlTest, RawImageAllocatesImmutableStorage) {
    GLTextureCubemap texture;
    const std::string path = dir_.write("raw.tex", rawTextureXml("GLTextureCubemap", "width=\"32\" height=\"32\""));
    ASSERT_EQ(texture.loadFromFile(path, nullptr), ResourceState::Loaded);
    // Halving 32 down to 1 gives six levels. This count happens to equal the six faces that
    // depth() reports, but the two are unrelated.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_IMMUTABLE_LEVELS), 6);
    EXPECT_EQ(texture.depth(), 6u);
}

} // namespace
