/*
 * Checks the path from a sampler element to a texture: words in the XML become GL values in a
 * settings struct, and these are then set on real textures and read back from the driver. The
 * first tests need no GL context, as they compare plain numbers. The later ones rely on a fixture
 * that keeps the textures it makes, deletes them after each test and turns the context-wide
 * seamless switch off again.
 */
#include "engine/render/sampler_settings.h"

#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

using tq::SamplerSettings;

// Reads settings from a "sampler" element written as XML text, starting from the defaults.
SamplerSettings readFrom(const char* xml) {
    tinyxml2::XMLDocument doc;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
    SamplerSettings settings;
    tq::readSampler(*doc.RootElement(), settings);
    return settings;
}

using Wrap = std::vector<uint32_t>;

TEST(SamplerSettingsTest, Defaults) {
    const SamplerSettings settings;
    EXPECT_EQ(settings.minFilter, static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(settings.wrap, (Wrap{GL_REPEAT, GL_REPEAT, GL_REPEAT}));
    EXPECT_EQ(settings.anisotropy, 1.0f);
    EXPECT_EQ(settings.internalFormat, 0u);
    EXPECT_EQ(settings.borderColor, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(settings.compareFunc, 0u);
}

TEST(SamplerSettingsTest, MinFilterFromFilterAndMipmapWords) {
    struct Case {
        const char* filter;
        const char* mipmap;
        uint32_t result;
    };
    // The first word picks the filter within a level and the second the one between levels. Words
    // are matched by exact case, so "Linear" is unknown, and an unknown filter gives GL_NEAREST
    // whatever the mipmap word; an unknown mipmap word only drops the mipmaps.
    const Case cases[] = {
        {"nearest", "nearest", GL_NEAREST_MIPMAP_NEAREST}, {"nearest", "linear", GL_NEAREST_MIPMAP_LINEAR},
        {"nearest", "", GL_NEAREST},                      {"nearest", "cubic", GL_NEAREST},
        {"linear", "nearest", GL_LINEAR_MIPMAP_NEAREST},   {"linear", "linear", GL_LINEAR_MIPMAP_LINEAR},
        {"linear", "", GL_LINEAR},                        {"Linear", "linear", GL_NEAREST},
        {"", "linear", GL_NEAREST},                       {"cubic", "", GL_NEAREST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << "/" << c.mipmap);
        EXPECT_EQ(tq::minFilterFor(c.filter, c.mipmap), c.result);
    }
}

TEST(SamplerSettingsTest, ReadSamplerFilter) {
    // A missing filter reads as an empty word, so mipmap alone gives GL_NEAREST. Reading thus
    // replaces the trilinear default even for an element with no children.
    EXPECT_EQ(readFrom("<sampler><mipmap>linear</mipmap></sampler>").minFilter, static_cast<uint32_t>(GL_NEAREST));
    EXPECT_EQ(readFrom("<sampler><filter>linear</filter></sampler>").minFilter, static_cast<uint32_t>(GL_LINEAR));
    EXPECT_EQ(readFrom("<sampler><filter>nearest</filter><mipmap>linear</mipmap></sampler>").minFilter,
              static_cast<uint32_t>(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(readFrom("<sampler/>").minFilter, static_cast<uint32_t>(GL_NEAREST));
}

TEST(SamplerSettingsTest, ReadSamplerClamp) {
    struct Case {
        const char* xml;
        Wrap wrap;
    };
    // The last word fills the axes that remain, so "edge mirror" gives edge, mirror, mirror. A
    // fourth word is ignored, and an unknown one counts as repeat: "bogus" sets the second axis
    // and is carried on to the third.
    const Case cases[] = {
        {"<sampler><clamp>edge</clamp></sampler>", {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
        {"<sampler><clamp>edge mirror</clamp></sampler>",
         {GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT}},
        {"<sampler><clamp/></sampler>", {GL_REPEAT, GL_REPEAT, GL_REPEAT}},
        {"<sampler><clamp>border mirrored edgemirror repeat</clamp></sampler>",
         {GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE}},
        {"<sampler><clamp> edgemirrored\n bogus </clamp></sampler>",
         {GL_MIRROR_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT}},
        {"<sampler><filter>linear</filter></sampler>", {GL_REPEAT, GL_REPEAT, GL_REPEAT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(readFrom(c.xml).wrap, c.wrap);
    }
    // A short wrap list is grown to three entries first.
    tinyxml2::XMLDocument doc;
    doc.Parse("<sampler><clamp>edge</clamp></sampler>");
    SamplerSettings settings;
    // One entry would leave the second and third axes with nothing to write to.
    settings.wrap = {GL_REPEAT};
    tq::readSampler(*doc.RootElement(), settings);
    EXPECT_EQ(settings.wrap, (Wrap{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
}

TEST(SamplerSettingsTest, ReadSamplerValues) {
    EXPECT_EQ(readFrom("<sampler><anisotropy>8</anisotropy></sampler>").anisotropy, 8.0f);
    EXPECT_EQ(readFrom("<sampler><anisotropy>many</anisotropy></sampler>").anisotropy, 1.0f);
    EXPECT_EQ(readFrom("<sampler><compression>dxt1</compression></sampler>").internalFormat,
              static_cast<uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    // A word that is not recognised leaves 0, the value for no chosen format.
    EXPECT_EQ(readFrom("<sampler><compression>DXT3</compression></sampler>").internalFormat, 0u);
    EXPECT_EQ(readFrom("<sampler><border>1 0.5</border></sampler>").borderColor,
              (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.0f}));
    // Reading stops at the first part that is not a number: the 1 after x is lost, and the
    // components not reached are 0.
    EXPECT_EQ(readFrom("<sampler><border>0.25 x 1</border></sampler>").borderColor,
              (std::array<float, 4>{0.25f, 0.0f, 0.0f, 0.0f}));
    const SamplerSettings depth = readFrom("<sampler><mipmap>linear</mipmap><depth>LEQUAL</depth></sampler>");
    EXPECT_EQ(depth.compareFunc, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(readFrom("<sampler><depth>NONE</depth></sampler>").compareFunc, 0u);
}

TEST(SamplerSettingsTest, MipLevelCount) {
    // A full chain halves the larger side down to 1: 300, 150, 75, 37, 18, 9, 4, 2, 1 are 9
    // levels, floor(log2(300)) + 1. A filter without mipmaps needs one level whatever the size.
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_LINEAR_MIPMAP_LINEAR), 9u);
    EXPECT_EQ(tq::mipLevelCount(300, 1, GL_NEAREST_MIPMAP_NEAREST), 9u);
    EXPECT_EQ(tq::mipLevelCount(300, 200, GL_LINEAR_MIPMAP_NEAREST), 9u);
    EXPECT_EQ(tq::mipLevelCount(1, 1, GL_NEAREST_MIPMAP_LINEAR), 1u);
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_LINEAR), 1u);
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_NEAREST), 1u);
}

} // namespace

namespace {

class SamplerSettingsGlTest : public tq::test::GlFixture {
protected:
    // Seamless filtering is state of the context, not of a texture, so left on it could reach a
    // later test that expects it off.
    void TearDown() override {
        glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }

    // glGenTextures only reserves a name; the bind inside applySampler makes it a texture of the
    // target. That has to happen before the helpers below query it by name.
    GLuint applied(GLenum target, const SamplerSettings& settings, bool clampAnisotropy = true) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        textures_.push_back(texture);
        tq::applySampler(target, texture, settings, clampAnisotropy);
        return texture;
    }

    static GLint parameter(GLuint texture, GLenum name) {
        GLint value = 0;
        glGetTextureParameteriv(texture, name, &value);
        return value;
    }

    static float anisotropyOf(GLuint texture) {
        GLfloat value = 0.0f;
        glGetTextureParameterfv(texture, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    }

    std::vector<GLuint> textures_;
};

TEST_F(SamplerSettingsGlTest, SetsParametersAndLeavesTheTextureBound) {
    SamplerSettings settings;
    settings.minFilter = GL_NEAREST_MIPMAP_LINEAR;
    // One entry here sets S alone, and the others become GL_REPEAT. readSampler differs, as it
    // carries the last word on to the remaining axes.
    settings.wrap = {GL_CLAMP_TO_EDGE};
    settings.compareFunc = GL_LEQUAL;
    settings.borderColor = std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.25f};
    const GLuint texture = applied(GL_TEXTURE_2D, settings);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_EQ(parameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // A short wrap list is completed with GL_REPEAT.
    EXPECT_EQ(parameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(parameter(texture, GL_TEXTURE_WRAP_R), GL_REPEAT);
    EXPECT_EQ(parameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    // The magnification filter follows from the minification one: linear for this mipmapped
    // filter, nearest for the plain GL_NEAREST tried below.
    EXPECT_EQ(parameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(texture, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(parameter(texture, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    GLfloat border[4] = {};
    glGetTextureParameterfv(texture, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[1], 0.5f);
    EXPECT_EQ(border[3], 0.25f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    settings.minFilter = GL_NEAREST;
    // Zero turns comparison off, and the mode reads GL_NONE in place of comparing with the
    // reference.
    settings.compareFunc = 0;
    const GLuint nearest = applied(GL_TEXTURE_2D, settings);
    EXPECT_EQ(parameter(nearest, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(nearest, GL_TEXTURE_COMPARE_MODE), GL_NONE);
}

TEST_F(SamplerSettingsGlTest, AnisotropyIsClampedToTheDriversMaximum) {
    GLfloat maximum = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    // The variable starts at 0, so a driver that does not know the query stops the test here.
    ASSERT_GE(maximum, 1.0f);
    SamplerSettings settings;
    settings.anisotropy = maximum * 4;
    EXPECT_EQ(anisotropyOf(applied(GL_TEXTURE_2D, settings)), maximum);
    // GL refuses a value below 1 with an error rather than clamping it.
    settings.anisotropy = 0.5f;
    EXPECT_EQ(anisotropyOf(applied(GL_TEXTURE_2D, settings)), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    settings.anisotropy = 2.0f;
    EXPECT_EQ(anisotropyOf(applied(GL_TEXTURE_2D, settings)), std::min(2.0f, maximum));
}

TEST_F(SamplerSettingsGlTest, CubeMapsTurnOnSeamlessFiltering) {
    applied(GL_TEXTURE_2D, SamplerSettings{});
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    applied(GL_TEXTURE_CUBE_MAP, SamplerSettings{});
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    // Turned off again so that the next check can only pass through the cube map array's own call.
    glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    applied(GL_TEXTURE_CUBE_MAP_ARRAY, SamplerSettings{});
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
}

} // namespace
