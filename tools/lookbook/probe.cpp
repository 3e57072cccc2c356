/*
 * Judges a rendered picture by probes: the mean colour of a region, the share of its pixels that
 * differ from the background, or its likeness to the mirrored side. The builder functions fill in
 * just the fields that their kind of check reads. checkProbe rejects an empty picture, turns the
 * region's fractions into pixel bounds and picks the check by kind. Each check returns the probe's
 * name, the verdict and the measured values as text.
 */
#include "tools/lookbook/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tq::lookbook {
namespace {

// The pixel bounds of a region: at least one pixel, within the picture.
struct Bounds {
    // x1 and y1 are exclusive.
    uint32_t x0, y0, x1, y1;
    // Widened before multiplying, since 65536 * 65536 does not fit in 32 bits.
    uint64_t area() const { return uint64_t{x1 - x0} * (y1 - y0); }
};

// Rounds to the nearest pixel edge: 0.03 of 1280 is 38.4 and gives 38. The last min matters for
// huge sides, where float can round up: 16777219 becomes 16777220.
uint32_t toPixel(float fraction, uint32_t side) {
    const float scaled = std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(side);
    return std::min(static_cast<uint32_t>(std::lround(scaled)), side);
}

Bounds boundsOf(const Region& region, const Picture& picture) {
    Bounds b{toPixel(region.x0, picture.width), toPixel(region.y0, picture.height), toPixel(region.x1, picture.width),
             toPixel(region.y1, picture.height)};
    // An empty or reversed region grows to one pixel from its start: 50 to 50 becomes 50 to 51.
    b.x1 = std::max(b.x1, std::min(b.x0 + 1, picture.width));
    b.y1 = std::max(b.y1, std::min(b.y0 + 1, picture.height));
    // At the far edge the start steps back instead: 100 to 100 in a width of 100 becomes 99 to
    // 100. This needs a side of at least 1, or the unsigned subtraction would wrap.
    b.x0 = std::min(b.x0, b.x1 - 1);
    b.y0 = std::min(b.y0, b.y1 - 1);
    return b;
}

// The largest difference of two pixels in any channel.
int difference(const uint8_t* a, const uint8_t* b) {
    int most = 0;
    for (int c = 0; c < 4; ++c)
        most = std::max(most, std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])));
    return most;
}

// Text beyond 159 characters is cut off; arguments the pattern does not use are ignored.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// Only the mean counts, so a region half at 60 and half at 80 matches 70 exactly.
ProbeResult checkColour(const Probe& probe, const Picture& picture, const Bounds& b) {
    double sum[4] = {};
    for (uint32_t y = b.y0; y < b.y1; ++y)
        for (uint32_t x = b.x0; x < b.x1; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += picture.at(x, y)[c];
    const uint8_t expected[4] = {probe.colour.r, probe.colour.g, probe.colour.b, probe.colour.a};
    bool near = true;
    // Runs through all four channels even after a miss, because the message reports every mean.
    for (int c = 0; c < 4; ++c) {
        sum[c] /= static_cast<double>(b.area());
        near = near && std::fabs(sum[c] - expected[c]) <= probe.tolerance;
    }
    return {probe.name, near, format("mean colour %.0f, %.0f, %.0f, %.0f", sum[0], sum[1], sum[2], sum[3])};
}

// A pixel is lit when any channel, alpha included, differs from the background by more than the
// threshold; a difference equal to it does not count. Both share limits are inclusive.
ProbeResult checkLit(const Probe& probe, const Picture& picture, const Bounds& b, Colour background) {
    const uint8_t clear[4] = {background.r, background.g, background.b, background.a};
    uint64_t lit = 0;
    for (uint32_t y = b.y0; y < b.y1; ++y)
        for (uint32_t x = b.x0; x < b.x1; ++x)
            lit += difference(picture.at(x, y), clear) > Probe::kLitThreshold;
    const double share = static_cast<double>(lit) / static_cast<double>(b.area());
    const bool within = share >= probe.minShare && share <= probe.maxShare;
    return {probe.name, within,
            format("%.3f of the pixels lit, expected %.3f to %.3f", share, probe.minShare, probe.maxShare)};
}

// Mirrors about the middle of the whole picture, not of the region: in a width of 100, column 10
// is compared with column 89.
ProbeResult checkMirror(const Probe& probe, const Picture& picture, const Bounds& b) {
    uint64_t differing = 0;
    for (uint32_t y = b.y0; y < b.y1; ++y)
        for (uint32_t x = b.x0; x < b.x1; ++x)
            differing += difference(picture.at(x, y), picture.at(picture.width - 1 - x, y)) > probe.tolerance;
    const double share = static_cast<double>(differing) / static_cast<double>(b.area());
    return {probe.name, share <= Probe::kMirrorSlack,
            format("%.3f of the pixel pairs differ, at most %.3f may", share, Probe::kMirrorSlack)};
}

} // namespace

Probe regionColour(std::string name, Region region, Colour colour, int tolerance) {
    Probe probe{std::move(name), Probe::Kind::RegionColour, region};
    probe.colour = colour;
    probe.tolerance = tolerance;
    return probe;
}

Probe litPixels(std::string name, Region region, float minShare, float maxShare) {
    Probe probe{std::move(name), Probe::Kind::LitPixels, region};
    probe.minShare = minShare;
    probe.maxShare = maxShare;
    return probe;
}

Probe mirroredPair(std::string name, Region region, int tolerance) {
    Probe probe{std::move(name), Probe::Kind::MirroredPair, region};
    probe.tolerance = tolerance;
    return probe;
}

ProbeResult checkProbe(const Probe& probe, const Picture& picture, Colour background) {
    // Without this the bounds would wrap and the shares would divide by a meaningless area.
    if (picture.width == 0 || picture.height == 0)
        return {probe.name, false, "an empty picture"};
    const Bounds bounds = boundsOf(probe.region, picture);
    switch (probe.kind) {
    case Probe::Kind::RegionColour: return checkColour(probe, picture, bounds);
    case Probe::Kind::LitPixels: return checkLit(probe, picture, bounds, background);
    case Probe::Kind::MirroredPair: return checkMirror(probe, picture, bounds);
    }
    return {probe.name, false, "an unknown kind of probe"};
}

} // namespace tq::lookbook
