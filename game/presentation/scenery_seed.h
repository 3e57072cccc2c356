#pragma once

#include <cstdint>
#include <optional>

// Where the board's scenery (stone paths, tiled strips) draws its layouts from: a fresh value of
// the system's random device for every layout, so every match looks a little different, or one
// fixed seed for tests and the look book, whose pictures must repeat. Any thread.
void fixScenerySeed(std::optional<uint32_t> seed);
// The fixed seed, else a value of the random device.
uint32_t scenerySeed();
