#pragma once

#include <array>
#include <cstdint>

namespace tq {

// The sample counts a multisampled render target of the game is made with, in order; 0 is none.
inline constexpr std::array<uint32_t, 4> kSampleCounts = {0, 2, 4, 8};

// The driver's largest sample count for colour and depth render targets (the least of its
// renderbuffer, colour-texture and depth-texture limits). Needs a current context.
uint32_t largestSampleCount();

// The largest count of kSampleCounts that is at most the requested count and the largest: what a
// render target asked for `requested` samples is made with.
uint32_t clampSampleCount(uint32_t requested, uint32_t largest);

enum class SampleStep : int8_t { Down = -1, Up = 1 };

// The next count of kSampleCounts up to the largest, after the current one clamped, wrapping
// from the highest to 0 and from 0 to the highest.
uint32_t stepSampleCount(uint32_t current, SampleStep step, uint32_t largest);

} // namespace tq
