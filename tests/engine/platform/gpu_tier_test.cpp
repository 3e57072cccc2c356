#include "engine/platform/gpu_tier.h"

#include "tests/support/gl_test_context.h"

#include <gtest/gtest.h>

namespace {

TEST(GpuTierTest, RendererStringsGiveTheirTier) {
    struct Case {
        const char* renderer;
        int tier;
    };
    const Case cases[] = {
        {"Intel(R) UHD Graphics 620", 0},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", 2},
        {"NVIDIA GeForce RTX 3070/PCIe/SSE2", 0},  // geforce without gtx is not tier 2
        {"GEFORCE gtx 970", 2},                    // compared lower-cased
        {"Intel GeForce GTX", 0},                  // intel is looked for first
        {"AMD Radeon RX 580", 1},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {"", 1},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tq::detectGpuTier(c.renderer), c.tier) << (c.renderer ? c.renderer : "null");
}

class GpuTierGlTest : public tq::test::GlFixture {};

TEST_F(GpuTierGlTest, CurrentRendererIsReadAndNoContextGivesZero) {
    // Mesa's software renderer is neither intel nor geforce.
    EXPECT_EQ(tq::detectGpuTier(), 1);
    gl_.releaseCurrent();
    EXPECT_EQ(tq::detectGpuTier(), 0);
    gl_.makeCurrent();
}

} // namespace
