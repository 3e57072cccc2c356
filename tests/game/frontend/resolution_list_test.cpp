/*
 * Feeds hand-written mode lists to buildResolutions and compares both results: the list of
 * resolutions and the position in it. The first test keeps the current mode at 1920x1080 and
 * varies the modes offered; the second uses a current size that none of its lists has, so the
 * position passed in matters. That position is read as well as written, so it is set before each
 * call.
 */
#include "game/frontend/resolution_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The depth defaults to 32 bits, so a case names it only where it is the reason a mode is dropped.
tq::DisplayMode mode(uint32_t width, uint32_t height, uint32_t refresh, uint32_t bits = 32) {
    return {width, height, refresh, bits};
}

TEST(ResolutionListTest, ModesOfOneSizeKeepTheHighestRateSinceTheLastLowerOne) {
    const tq::DisplayMode current = mode(1920, 1080, 60);
    const struct {
        const char* what;
        std::vector<tq::DisplayMode> modes;
        std::vector<Resolution> expected;
        // Where two entries share the current size, the later one is expected: 144 Hz then 60 Hz
        // gives 1.
        uint64_t index;
    } cases[] = {
        {"rising rates make one entry at the highest",
         {mode(1920, 1080, 60), mode(1920, 1080, 120), mode(1920, 1080, 144)},
         {{1920, 1080, 144}},
         0},
        {"a lower rate after a higher one is an entry of its own",
         {mode(1920, 1080, 144), mode(1920, 1080, 60)},
         {{1920, 1080, 144}, {1920, 1080, 60}},
         1},
        {"a rate between raises the last entry",
         {mode(1920, 1080, 144), mode(1920, 1080, 60), mode(1920, 1080, 120)},
         {{1920, 1080, 144}, {1920, 1080, 120}},
         1},
        {"the same rate twice is one entry; the current size is found among others",
         {mode(1280, 720, 60), mode(1280, 720, 60), mode(1920, 1080, 60), mode(2560, 1440, 60)},
         {{1280, 720, 60}, {1920, 1080, 60}, {2560, 1440, 60}},
         1},
        {"below 60 Hz or not of 32 bits is not offered; no rate is an unknown one",
         {mode(1024, 768, 50), mode(1024, 768, 75, 16), mode(1280, 720, 0)},
         {{1280, 720, 0}},
         0},
    };
    for (const auto& c : cases) {
        // Starts with a stale entry, so a build that appended instead of replacing would fail the
        // comparison.
        std::vector<Resolution> list{{1, 1, 1}};
        uint64_t index = 0;
        buildResolutions(c.modes, current, list, index);
        EXPECT_EQ(list, c.expected) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

// The chosen position outlives a rebuild, but never beyond the list.
TEST(ResolutionListTest, TheIndexStaysWithinTheList) {
    const tq::DisplayMode elsewhere = mode(800, 600, 60);
    std::vector<Resolution> list;
    uint64_t index = 5;
    buildResolutions(std::vector<tq::DisplayMode>{mode(1280, 720, 60), mode(1920, 1080, 60)}, elsewhere, list, index);
    EXPECT_EQ(index, 1u) << "the last entry";
    index = 0;
    buildResolutions(std::vector<tq::DisplayMode>{mode(1280, 720, 60), mode(1920, 1080, 60)}, elsewhere, list, index);
    EXPECT_EQ(index, 0u) << "kept where it was";
    // With the only mode at 30 Hz nothing is offered, and 3 has no last entry to fall back to.
    index = 3;
    buildResolutions(std::vector<tq::DisplayMode>{mode(640, 480, 30)}, elsewhere, list, index);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(index, 0u);
}

} // namespace
