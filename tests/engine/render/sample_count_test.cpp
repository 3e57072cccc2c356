#include "engine/render/sample_count.h"

#include "tests/support/gl_test_context.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace {

using tq::SampleStep;

TEST(SampleCountTest, ClampTakesTheLargestListedCountWithinBoth) {
    const struct {
        uint32_t requested, largest, expected;
    } cases[] = {
        {0, 8, 0}, {2, 8, 2}, {6, 8, 4}, {8, 8, 8}, {16, 32, 8}, {8, 4, 4}, {8, 3, 2}, {4, 1, 0}, {8, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tq::clampSampleCount(c.requested, c.largest), c.expected) << c.requested << " within " << c.largest;
}

// The arrows of a choice of samples: each step from where the last left, round the offered counts.
std::vector<uint32_t> steps(uint32_t from, SampleStep step, uint32_t largest, int count) {
    std::vector<uint32_t> seen;
    for (int i = 0; i < count; ++i)
        seen.push_back(from = tq::stepSampleCount(from, step, largest));
    return seen;
}

TEST(SampleCountTest, StepsGoRoundTheCountsTheDriverTakes) {
    EXPECT_EQ(steps(2, SampleStep::Up, 8, 4), (std::vector<uint32_t>{4, 8, 0, 2}));
    EXPECT_EQ(steps(0, SampleStep::Down, 8, 4), (std::vector<uint32_t>{8, 4, 2, 0}));
    EXPECT_EQ(steps(2, SampleStep::Up, 4, 3), (std::vector<uint32_t>{4, 0, 2}));
    EXPECT_EQ(steps(0, SampleStep::Down, 4, 1), (std::vector<uint32_t>{4}));
    // A count above the driver's steps from where it is clamped to; 6 is between listed counts.
    EXPECT_EQ(steps(8, SampleStep::Up, 4, 1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(steps(6, SampleStep::Down, 8, 1), (std::vector<uint32_t>{2}));
    // A driver without multisampling offers none alone.
    EXPECT_EQ(steps(0, SampleStep::Up, 1, 2), (std::vector<uint32_t>{0, 0}));
}

class SampleCountGlTest : public tq::test::GlFixture {};

// The driver's limit is one a multisampled texture is made with (llvmpipe's is 4).
TEST_F(SampleCountGlTest, TheLargestCountMakesAMultisampledTarget) {
    const uint32_t largest = tq::largestSampleCount();
    ASSERT_GE(largest, 1u);
    const uint32_t samples = tq::clampSampleCount(8, largest);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &texture);
    glTextureStorage2DMultisample(texture, static_cast<GLsizei>(std::max(samples, 1u)), GL_RGBA8, 4, 4, GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

} // namespace
