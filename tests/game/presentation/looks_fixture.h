#pragma once

#include "engine/scene/entity.h"
#include "game/match/game_module.h"
#include "game/rules/visual_fx.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/looks_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

namespace tq::test {

// A pixel as red, green, blue and alpha bytes.
struct Rgba {
    uint8_t r, g, b, a;

    // Each colour channel within the tolerance of the colour's.
    bool near(int red, int green, int blue, int tolerance) const {
        return std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance;
    }
};

// A begun match of the test duel (board b3: lanes [-9, -3], [-3, 3], [3, 9]) in the harness's
// looks mode, in the game's data folder, with a small picture to draw into: the board seen from
// x -10 to 10 and y -2.5 to 8.75.
class LooksFixture : public SharedGlFixture {
protected:
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 180;
    static constexpr float kCentreX = 0;
    static constexpr float kCentreY = 3.125f;
    static constexpr float kHigh = 11.25f;

    void SetUp() override {
        SharedGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The visuals' tests draw no particles.
        looks = std::make_unique<LooksHarness>(ParticleGpu::Skip);
        ASSERT_TRUE(looks->audio.ready());
        ASSERT_TRUE(looks->harness.load(profilePath(), 17));
        ASSERT_TRUE(looks->harness.begin());
        ASSERT_TRUE(target.make(kWidth, kHeight));
    }
    void TearDown() override { looks.reset(); }
    // The match the fixture plays.
    virtual std::string profilePath() const { return "data/bralls/test/duel.xml"; }

    MatchHarness& harness() { return looks->harness; }
    GameModule& match() { return looks->harness.match(); }
    MatchContext& context() { return looks->harness.context(); }

    void frames(int count) {
        for (int f = 0; f < count; ++f)
            harness().frame();
    }

    // The shown visuals drawn over a cleared picture.
    void draw() {
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawVisuals();
    }

    // The pixel of a board point, x right and y up.
    static int pixelX(float x) { return static_cast<int>(std::lround((x - kCentreX) / wide() * kWidth + kWidth / 2.0)); }
    static int pixelY(float y) { return static_cast<int>(std::lround((y - kCentreY) / kHigh * kHeight + kHeight / 2.0)); }
    static float wide() { return kHigh * kWidth / kHeight; }

    Rgba pixelAt(float x, float y) {
        const uint32_t bgra = target.pixel(pixelX(x), pixelY(y));
        return {static_cast<uint8_t>(bgra >> 16), static_cast<uint8_t>(bgra >> 8), static_cast<uint8_t>(bgra),
                static_cast<uint8_t>(bgra >> 24)};
    }
    // The pixels in the square of `half` units around a board point that pass the test.
    template <class Test>
    int countAround(float x, float y, float half, Test&& passes) {
        int count = 0;
        for (int py = std::max(pixelY(y - half), 0); py <= std::min(pixelY(y + half), static_cast<int>(kHeight) - 1); ++py)
            for (int px = std::max(pixelX(x - half), 0); px <= std::min(pixelX(x + half), static_cast<int>(kWidth) - 1); ++px) {
                const uint32_t bgra = target.pixel(px, py);
                count += passes(Rgba{static_cast<uint8_t>(bgra >> 16), static_cast<uint8_t>(bgra >> 8),
                                     static_cast<uint8_t>(bgra), static_cast<uint8_t>(bgra >> 24)})
                             ? 1
                             : 0;
            }
        return count;
    }
    // Lit pixels (alpha above a quarter) in the square of `half` units around a board point.
    int litAround(float x, float y, float half) {
        return countAround(x, y, half, [](Rgba pixel) { return pixel.a > 64; });
    }

    // The mean colour of the picture's rows [y0, y1) (pixel rows from the bottom).
    Rgba meanOfRows(int y0, int y1) {
        uint64_t sum[3] = {};
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                const uint32_t bgra = target.pixel(x, y);
                sum[0] += (bgra >> 16) & 0xFF;
                sum[1] += (bgra >> 8) & 0xFF;
                sum[2] += bgra & 0xFF;
            }
        const uint64_t n = static_cast<uint64_t>(y1 - y0) * kWidth;
        return {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n), 255};
    }

    WorkingDirectory cwd{sourceDir()};
    std::unique_ptr<LooksHarness> looks;
    ColourTarget target;
};

} // namespace tq::test
