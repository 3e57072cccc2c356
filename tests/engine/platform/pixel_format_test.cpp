/*
 * Checks the flat list of attribute and value pairs that makePixelFormatAttributes() builds. One
 * test looks values up by attribute under several colour, sample and sRGB settings; the other
 * walks the raw array to pin its order and its end.
 */
#include "engine/platform/pixel_format.h"

#include <gtest/gtest.h>

namespace {

using A = tq::PixelFormatAttribute;

TEST(PixelFormatTest, AttributeListFollowsTheFramebufferSettings) {
    struct Case {
        int color, samples, srgb;
        int alpha, sampleBuffers, srgbValue;
    };
    // An expected -1 means that the attribute is not in the list, which differs from being there
    // with value 0.
    const Case cases[] = {
        {24, 0, 0, 0, 0, -1},  // colour 24: no alpha; srgb 0 leaves the pair out
        {32, 0, 0, 8, 0, -1},  // colour 32: alpha 8
        {32, 4, 0, 8, 1, -1},  // msaa 4: one sample buffer of 4 samples
        {32, 0, 1, 8, 0, 1},   // srgb 1 adds the pair
    };
    for (const Case& c : cases) {
        const tq::PixelFormatAttributeList list = tq::makePixelFormatAttributes(c.color, 24, 8, c.samples, c.srgb);
        SCOPED_TRACE(testing::Message() << c.color << " " << c.samples << " " << c.srgb);
        EXPECT_EQ(tq::pixelFormatValue(list, A::ColorBits), c.color);
        EXPECT_EQ(tq::pixelFormatValue(list, A::AlphaBits), c.alpha);
        EXPECT_EQ(tq::pixelFormatValue(list, A::SampleBuffers), c.sampleBuffers);
        EXPECT_EQ(tq::pixelFormatValue(list, A::Samples), c.samples);
        EXPECT_EQ(tq::pixelFormatValue(list, A::FramebufferSrgbCapable), c.srgbValue);
    }
}

TEST(PixelFormatTest, PairsComeInTheirOrderAndEndWithAZeroPair) {
    const tq::PixelFormatAttributeList list = tq::makePixelFormatAttributes(32, 24, 8, 0, 0);
    const A order[] = {A::SupportOpenGl, A::DrawToWindow,  A::Acceleration, A::ColorBits,
                       A::AlphaBits,     A::DepthBits,     A::StencilBits,  A::DoubleBuffer,
                       A::SampleBuffers, A::Samples,       A::PixelType};
    size_t at = 0;
    for (A attribute : order) {
        EXPECT_EQ(list[at], static_cast<int32_t>(attribute)) << at;
        // Attributes sit at even indexes with their values right after them; eleven pairs leave
        // the index at 22, where the closing zeros are.
        at += 2;
    }
    EXPECT_EQ(list[at], 0);
    EXPECT_EQ(list[at + 1], 0);
    // Acceleration is the third pair, so its value is at 2 * 2 + 1 = 5; PixelType is the eleventh,
    // at 2 * 10 + 1 = 21.
    EXPECT_EQ(list[5], tq::kFullAcceleration);
    EXPECT_EQ(list[21], tq::kPixelTypeRgba);
}

} // namespace
