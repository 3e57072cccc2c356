/*
 * Turns the driver's sample limits and the kSampleCounts list into counts a render target can use.
 * Stepping clamps the current count first, so both functions give the same answer for a count the
 * driver cannot take.
 */
#include "engine/render/sample_count.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace tq {
namespace {

uint32_t queried(GLenum limit) {
    GLint value = 0;
    glGetIntegerv(limit, &value);
    // A negative value would turn into a huge unsigned limit, so it becomes 0.
    return static_cast<uint32_t>(std::max(value, 0));
}

// How many counts of the list a target of the largest count can take; at least "none".
size_t offeredCounts(uint32_t largest) {
    size_t n = 1;
    // The list ascends, so the offered counts are a prefix: a largest of 4 gives n = 3 (0, 2, 4).
    while (n < kSampleCounts.size() && kSampleCounts[n] <= largest)
        ++n;
    return n;
}

} // namespace

uint32_t largestSampleCount() {
    return std::min({queried(GL_MAX_SAMPLES), queried(GL_MAX_COLOR_TEXTURE_SAMPLES),
                     queried(GL_MAX_DEPTH_TEXTURE_SAMPLES)});
}

uint32_t clampSampleCount(uint32_t requested, uint32_t largest) {
    const uint32_t limit = std::min(requested, largest);
    uint32_t chosen = kSampleCounts.front();
    for (uint32_t count : kSampleCounts)
        if (count <= limit)
            chosen = count;
    return chosen;
}

uint32_t stepSampleCount(uint32_t current, SampleStep step, uint32_t largest) {
    const size_t offered = offeredCounts(largest);
    const uint32_t clamped = clampSampleCount(current, largest);
    const auto at = static_cast<size_t>(std::find(kSampleCounts.begin(), kSampleCounts.end(), clamped) -
                                        kSampleCounts.begin());
    // Adding offered before subtracting keeps the unsigned index from underflowing: with 3
    // offered, Down from index 0 gives (0 + 3 - 1) % 3 = 2, and Up from 2 gives 0.
    const size_t next = step == SampleStep::Up ? (at + 1) % offered : (at + offered - 1) % offered;
    return kSampleCounts[next];
}

} // namespace tq
