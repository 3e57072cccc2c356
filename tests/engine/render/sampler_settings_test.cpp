#include "engine/render/sampler_settings.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

using tq::SamplerSettings;

// Reads settings from a "sampler" element written as XML text, starting from the defaults.
SamplerSettings readFrom(const char* xml) {
    tinyxml2::XMLDocument doc;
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
    settings.wrap = {GL_REPEAT};
    tq::readSampler(*doc.RootElement(), settings);
    EXPECT_EQ(settings.wrap, (Wrap{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
}

TEST(SamplerSettingsTest, ReadSamplerValues) {
    EXPECT_EQ(readFrom("<sampler><anisotropy>8</anisotropy></sampler>").anisotropy, 8.0f);
    EXPECT_EQ(readFrom("<sampler><anisotropy>many</anisotropy></sampler>").anisotropy, 1.0f);
    EXPECT_EQ(readFrom("<sampler><compression>dxt1</compression></sampler>").internalFormat,
              static_cast<uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(readFrom("<sampler><compression>DXT3</compression></sampler>").internalFormat, 0u);
    EXPECT_EQ(readFrom("<sampler><border>1 0.5</border></sampler>").borderColor,
              (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(readFrom("<sampler><border>0.25 x 1</border></sampler>").borderColor,
              (std::array<float, 4>{0.25f, 0.0f, 0.0f, 0.0f}));
    const SamplerSettings depth = readFrom("<sampler><mipmap>linear</mipmap><depth>LEQUAL</depth></sampler>");
    EXPECT_EQ(depth.compareFunc, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(readFrom("<sampler><depth>NONE</depth></sampler>").compareFunc, 0u);
}

TEST(SamplerSettingsTest, MipLevelCount) {
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_LINEAR_MIPMAP_LINEAR), 9u);
    EXPECT_EQ(tq::mipLevelCount(300, 1, GL_NEAREST_MIPMAP_NEAREST), 9u);
    EXPECT_EQ(tq::mipLevelCount(300, 200, GL_LINEAR_MIPMAP_NEAREST), 9u);
    EXPECT_EQ(tq::mipLevelCount(1, 1, GL_NEAREST_MIPMAP_LINEAR), 1u);
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_LINEAR), 1u);
    EXPECT_EQ(tq::mipLevelCount(256, 64, GL_NEAREST), 1u);
}

} // namespace
