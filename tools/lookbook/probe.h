#pragma once

#include "tools/lookbook/picture.h"

#include <cstdint>
#include <string>

namespace tq::lookbook {

struct Colour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// A part of a picture in fractions of its width and height from the top-left corner (y down), so
// that a probe holds at any size: [x0, x1) x [y0, y1).
struct Region {
    float x0 = 0;
    float y0 = 0;
    float x1 = 1;
    float y1 = 1;
};

// What a scene expects of its picture at its moment.
struct Probe {
    enum class Kind : uint8_t {
        // The region's mean colour is within `tolerance` of `colour` in every channel.
        RegionColour,
        // The share of the region's pixels that differ from the background (by more than
        // kLitThreshold in some channel) lies in [minShare, maxShare].
        LitPixels,
        // The region and its mirror image across the picture's vertical middle line agree: at
        // most kMirrorSlack of their pixel pairs differ by more than `tolerance` in a channel.
        MirroredPair,
    };
    static constexpr int kLitThreshold = 12;
    static constexpr float kMirrorSlack = 0.02f;

    std::string name;
    Kind kind = Kind::LitPixels;
    Region region;
    Colour colour;
    int tolerance = 0;
    float minShare = 0;
    float maxShare = 1;
};

Probe regionColour(std::string name, Region region, Colour colour, int tolerance);
Probe litPixels(std::string name, Region region, float minShare, float maxShare);
Probe mirroredPair(std::string name, Region region, int tolerance);

struct ProbeResult {
    std::string name;
    bool passed = false;
    // What was measured, for the report.
    std::string measured;
};

// Checks the probe on the picture; `background` is what the picture was cleared to.
ProbeResult checkProbe(const Probe& probe, const Picture& picture, Colour background);

} // namespace tq::lookbook
