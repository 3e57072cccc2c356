/*
 * Checks that cube map arrays are built from raw descriptions only, as the type makes nothing from
 * images. A successful load allocates storage for the layers with a full chain of levels and turns
 * on seamless filtering for the whole GL context. That switch outlives the texture, so the fixture
 * turns it off again.
 */
#include "engine/render/gl_texture_cubemap_array.h"

#include "tests/engine/render/texture_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

namespace {

using namespace tq::test;
using tq::GLTextureCubemapArray;
using tq::ResourceState;

class GLTextureCubemapArrayGlTest : public GlFixture {
protected:
    // If the switch stayed on, a later check that loading enables it would pass without the load
    // doing anything.
    void TearDown() override { glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS); }

    TempDir dir_;
};

TEST_F(GLTextureCubemapArrayGlTest, RawImageAllocatesLayerFacesAndLevels) {
    GLTextureCubemapArray texture;
    const std::string path =
        dir_.write("a.tex", rawTextureXml("GLTextureCubemapArray", "width=\"128\" height=\"128\" depth=\"2\""));
    ASSERT_EQ(texture.loadFromFile(path, nullptr), ResourceState::Loaded);
    EXPECT_EQ(texture.depth(), 2u);
    EXPECT_EQ(texture.glTarget(), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP_ARRAY));
    // Halving 128 down to 1 gives eight levels, numbered 0 to 7.
    EXPECT_EQ(textureParameter(texture.glName(), GL_TEXTURE_IMMUTABLE_LEVELS), 8);
    // GL counts layer-faces here: 2 layers of 6 faces make 12, while depth() gives the 2 layers.
    EXPECT_EQ(levelParameter(texture.glName(), 0, GL_TEXTURE_DEPTH), 12);
    EXPECT_EQ(levelParameter(texture.glName(), 7, GL_TEXTURE_WIDTH), 1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureCubemapArrayGlTest, ImageChildMakesNothing) {
    GLTextureCubemapArray texture;
    // The image child wins over the complete raw image beside it, so nothing is made. The state is
    // NothingRead, which keeps this case apart from a Refused description.
    EXPECT_EQ(texture.loadFromFile(dir_.write("a.tex", "<texture rid=\"GLTextureCubemapArray\"><image rid=\"x\"/>"
                                                       "<rawimage width=\"8\" height=\"8\" depth=\"1\"/></texture>"),
                                   nullptr),
              ResourceState::NothingRead);
    EXPECT_EQ(texture.glName(), 0u);
    // There is no image to read again, so a reload ends in the same state.
    EXPECT_EQ(texture.reloadImage(nullptr), ResourceState::NothingRead);
    // A raw image without a depth is refused, since the number of layers can't be known.
    const std::string noDepth =
        dir_.write("a.tex", rawTextureXml("GLTextureCubemapArray", "width=\"8\" height=\"8\""));
    EXPECT_EQ(texture.loadFromFile(noDepth, nullptr), ResourceState::Refused);
}

} // namespace
