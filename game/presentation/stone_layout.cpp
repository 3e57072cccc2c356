/*
 * Computes the geometry and the flips of a stone path as plain numbers, keeping no state between
 * calls. Settings that passed readStoneSettings go with a lane length and a seed into
 * layOutStones, and the write functions turn its poses and columns into vertex floats. Corners
 * fill floats 0 and 1 of a vertex, rows and blend 2 to 5, so either part can be rewritten alone.
 * The row choice and the flip plan both count stones through stonesHeld, which keeps colours and
 * turns in step.
 */
#include "game/presentation/stone_layout.h"

#include "engine/core/log.h"
#include "engine/core/quaternion.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr float kMinInterspace = -0.5f;

// The six corners of a stone, in vertex order: x and y factors (of the stone's length and
// height), and which column edge (k) and v inside the row (t) each takes.
struct Corner {
    float x;
    float y;
    float k;
    float t;
};
constexpr float kRowHeight = 1.0f / 3.0f;
constexpr Corner kCorners[kStoneVertices] = {
    {-0.5f, 0.5f, 0, kRowHeight}, {-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 1, kRowHeight},
    {-0.5f, -0.5f, 0, 0},         {0.5f, -0.5f, 1, 0},  {0.5f, 0.5f, 1, kRowHeight},
};
// The first stone's left corners and the last stone's right corners are cut in to these.
constexpr float kFirstLeft = -0.25f;
constexpr float kLastRight = 0.25f;

// Depends on the order of StoneRow: Side2 has the value 2, so its row starts at v = 2/3.
float rowBase(StoneRow row) { return static_cast<float>(row) * kRowHeight; }

bool readFloat(const tinyxml2::XMLElement& stones, const char* name, float& value) {
    // A missing or unreadable attribute leaves the value as it was, so the result is false only
    // for NaN or infinity.
    stones.QueryFloatAttribute(name, &value);
    return std::isfinite(value);
}

} // namespace

bool readStoneSettings(const tinyxml2::XMLElement* stones, const std::string& path, StoneSettings& out) {
    // Filled as a copy, so a refused element leaves the caller's settings untouched.
    StoneSettings read = out;
    bool numbers = true;
    if (stones) {
        // The stored spread is in radians. Turning it into degrees first lets a missing "rotation"
        // come back as the same angle.
        float degrees = read.rotationSpread * 180 / std::numbers::pi_v<float>;
        numbers = readFloat(*stones, "rotation", degrees) && readFloat(*stones, "scalex", read.scaleXSpread) &&
                  readFloat(*stones, "scaley", read.scaleYSpread) && readFloat(*stones, "posy", read.posYSpread) &&
                  readFloat(*stones, "interspace", read.interspace) &&
                  readFloat(*stones, "aspectratio", read.aspectRatio) && readFloat(*stones, "length", read.stoneLength) &&
                  readFloat(*stones, "neutralfade", read.neutralFade);
        read.rotationSpread = degrees * std::numbers::pi_v<float> / 180;
        stones->QueryUnsignedAttribute("textures", &read.textureColumns);
    }
    read.interspace = std::max(read.interspace, kMinInterspace);
    const float step = read.stoneLength + read.interspace;
    // The negated comparisons also refuse NaN. A length of 0.5 with an interspace of -0.5 has a
    // step of 0 and is refused, since lengths are divided by the step. Zero columns would wrap the
    // range of the column draw and divide by zero in the u coordinate.
    if (!numbers || !(read.stoneLength > 0) || read.textureColumns == 0 || !(step > 0) || !std::isfinite(step)) {
        tq::logLine("Stone path %s refused: \"stones\" needs a \"length\" and a step above 0, \"textures\" above 0 "
                    "and numbers",
                    tq::escapeForLog(path).c_str());
        return false;
    }
    out = read;
    return true;
}

float stoneExtra(const StoneSettings& settings, float length) {
    const float step = settings.stoneLength + settings.interspace;
    const float d = length / step;
    const float n = std::floor(d);
    if (!(n >= 1) || n > static_cast<float>(kMaxStones))
        return 0;
    // With a lane of 10 and a step of 3, three stones fit and 1 is left over, so each stone gets
    // 1/3.
    return (d - n) * step / n;
}

std::vector<StonePose> layOutStones(const StoneSettings& settings, float length, int32_t hidden, uint32_t seed) {
    const float step = settings.stoneLength + settings.interspace;
    const float d = length / step;
    // Bounds d before the cast to size_t and refuses NaN. A d of 4096.5 still gives 4096 stones,
    // one of 4097 gives none.
    if (!(step > 0) || !(d >= 1) || d >= static_cast<float>(kMaxStones + 1))
        return {};
    const auto n = static_cast<size_t>(std::floor(d));
    const float extra = stoneExtra(settings, length);
    std::mt19937 draws(seed);
    std::normal_distribution<float> normal(0, 1);
    std::uniform_int_distribution<uint32_t> columns(0, settings.textureColumns - 1);
    std::vector<StonePose> stones(n);
    float x = settings.stoneLength * 0.5f;
    for (size_t i = 0; i < n; ++i) {
        tq::Transform& pose = stones[i].pose;
        // Every stone takes its draws in this order, hidden or not, so hiding stones does not
        // change how the others look. Moving or adding a draw changes every layout that a fixed
        // seed repeats.
        const float scaleY = 1 - std::fabs(normal(draws) * settings.scaleYSpread);
        const float scaleX = 1 - std::fabs(normal(draws) * settings.scaleXSpread);
        const float turn = normal(draws) * settings.rotationSpread;
        const float y = normal(draws) * settings.posYSpread;
        stones[i].column = columns(draws);
        // With 5 stones, hidden = -2 hides stones 3 and 4. The signed 64-bit sum lets hidden = -10
        // give -5, which hides them all, where an unsigned one would wrap.
        const bool hide = (hidden > 0 && i < static_cast<size_t>(hidden)) ||
                          (hidden < 0 && static_cast<int64_t>(i) >= static_cast<int64_t>(n) + hidden);
        pose.scale = hide ? tq::Vector3{0, 0, 1} : tq::Vector3{scaleX, scaleY, 1};
        pose.rotation = tq::Quaternion::fromAxisAngle(turn, {0, 0, 1}, false);
        pose.position = {x, y, 0};
        ++pose.version;
        // Advances by the shrunken width, so a narrower stone pulls the next ones closer. A hidden
        // stone advances x as well, which keeps the gap where it would lie.
        x += scaleX * settings.stoneLength + extra + settings.interspace;
    }
    return stones;
}

void writeStoneCorners(const StoneSettings& settings, size_t i, size_t n, const tq::Matrix4x4& placement,
                       std::span<float, kStoneFloats> out) {
    const float length = settings.stoneLength;
    const float height = length * settings.aspectRatio;
    for (size_t v = 0; v < kStoneVertices; ++v) {
        float x = kCorners[v].x;
        // The first stone runs from -0.25 to 0.5 of its length. A path of one stone is cut on both
        // sides, to -0.25 and 0.25.
        if (i == 0 && x < 0)
            x = kFirstLeft;
        if (i + 1 == n && x > 0)
            x = kLastRight;
        tq::Vector4 at{x * length, kCorners[v].y * height, 0, 1};
        placement.transformInPlace(at);
        out[v * kStoneVertexFloats] = at.x;
        out[v * kStoneVertexFloats + 1] = at.y;
    }
}

void writeStoneRows(const StoneSettings& settings, uint32_t column, StoneRow from, StoneRow to, float blend,
                    std::span<float, kStoneFloats> out) {
    const auto columns = static_cast<float>(settings.textureColumns);
    for (size_t v = 0; v < kStoneVertices; ++v) {
        float* vertex = &out[v * kStoneVertexFloats];
        // Column 2 of 4 spans u from 0.5 to 0.75. The column must be below the column count to
        // stay inside the atlas.
        vertex[2] = (static_cast<float>(column) + kCorners[v].k) / columns;
        vertex[3] = rowBase(from) + kCorners[v].t;
        vertex[4] = rowBase(to) + kCorners[v].t;
        vertex[5] = blend;
    }
}

void writeStoneBlend(float blend, std::span<float, kStoneFloats> out) {
    for (size_t v = 0; v < kStoneVertices; ++v)
        out[v * kStoneVertexFloats + 5] = blend;
}

size_t stonesHeld(float fraction, size_t n) {
    // Half of 5 stones is 2.5, which gives 2, for -0.5 as for 0.5. NaN gives 0, and a fraction
    // beyond 1 is held to n, so callers can subtract the result from n without wrapping.
    const float held = std::floor(std::fabs(fraction) * static_cast<float>(n));
    if (!(held > 0))
        return 0;
    return held >= static_cast<float>(n) ? n : static_cast<size_t>(held);
}

// With 5 stones, -0.5 gives stones 0 and 1 to side 1, and 0.5 gives stones 3 and 4 to side 2.
StoneRow rowAt(size_t i, size_t n, float fraction) {
    const size_t k = stonesHeld(fraction, n);
    if (fraction < 0 && i < k)
        return StoneRow::Side1;
    if (fraction > 0 && i >= n - k)
        return StoneRow::Side2;
    return StoneRow::Neutral;
}

bool changesStones(size_t n, ShownCapture last, ShownCapture next) {
    // The product catches a change of side with equal counts: going from -0.5 to 0.5 holds two of
    // five stones both times, but different ones.
    return stonesHeld(next.fraction, n) != stonesHeld(last.fraction, n) || next.fraction * last.fraction < 0;
}

StoneRow fromRowAt(size_t i, size_t n, ShownCapture last, ShownCapture next) {
    const StoneRow to = rowAt(i, n, next.fraction);
    const StoneRow from = rowAt(i, n, last.fraction);
    // In a neutral lane a side's stone stops at a partial blend, so its other row has to be the
    // neutral one for the colour to look faded.
    const bool dimmed = next.neutral && to != StoneRow::Neutral;
    const bool lit = last.neutral && !next.neutral;
    return dimmed || lit ? StoneRow::Neutral : from;
}

namespace {

// The flips of one plan, with the blends of a stone taken and of a stone given up.
class FlipPlan {
public:
    // A stone given up in a neutral lane starts at the look it had: with a neutralFade of 0.3 it
    // showed 0.3 of its colour, so the blend towards neutral begins at 0.7.
    FlipPlan(size_t n, ShownCapture last, ShownCapture next, float neutralFade)
        : n_(n), take_{0, next.neutral ? neutralFade : 1}, giveUp_{last.neutral ? 1 - neutralFade : 0, 1} {}

    // Stones first down to last (first >= last), or up (first <= last), both included.
    void takeDown(size_t first, size_t last) { down(first, last, take_); }
    void takeUp(size_t first, size_t last) { up(first, last, take_); }
    void giveUpDown(size_t first, size_t last) { down(first, last, giveUp_); }
    void giveUpUp(size_t first, size_t last) { up(first, last, giveUp_); }
    void add(size_t stone, float from, float to) { flips.push_back({stone, from, to}); }

    std::vector<StoneFlip> flips;

private:
    struct Blends {
        float from;
        float to;
    };
    void down(size_t first, size_t last, Blends blends) {
        // Tests before it decrements, so a run down to stone 0 ends without the unsigned index
        // wrapping.
        for (size_t i = first + 1; i-- > last;)
            add(i, blends.from, blends.to);
    }
    void up(size_t first, size_t last, Blends blends) {
        for (size_t i = first; i <= last && i < n_; ++i)
            add(i, blends.from, blends.to);
    }

    size_t n_;
    Blends take_;
    Blends giveUp_;
};

} // namespace

std::vector<StoneFlip> planStoneFlips(size_t n, ShownCapture last, ShownCapture next, float neutralFade) {
    FlipPlan plan(n, last, next, neutralFade);
    if (n == 0)
        return {};
    const float f = next.fraction;
    const float lf = last.fraction;
    const size_t k0 = stonesHeld(lf, n);
    const size_t k = stonesHeld(f, n);
    if (last.neutral && std::fabs(f) >= 1) {
        // The whole lane turns at once, from the side's own end.
        for (size_t step = 0; step < n; ++step) {
            // With 5 stones going from 0.4 to 1, stones 4 and 3 start at neutralFade because they
            // already showed their colour, then 2, 1 and 0 start at 0.
            const size_t i = f >= 1 ? n - 1 - step : step;
            const bool held = f >= 1 ? i >= n - k0 : i < k0;
            plan.add(i, held ? neutralFade : 0, 1);
        }
    } else if (f * lf >= 0) {
        if (k0 < k) {
            if (f >= 0)
                plan.takeDown(n - k0 - 1, n - k);
            else
                plan.takeUp(k0, k - 1);
        } else if (k0 > k) {
            if (lf <= 0)
                plan.giveUpDown(k0 - 1, k);
            else
                plan.giveUpUp(n - k0, n - k - 1);
        }
    } else if (f >= 0) {
        // The sides differ here. With 5 stones, -0.4 to 0.4 gives up stones 1 and 0, then takes 4
        // and 3. The tests for 0 keep k0 - 1 and k - 1 from wrapping.
        if (k0 > 0)
            plan.giveUpDown(k0 - 1, 0);
        if (k > 0)
            plan.takeDown(n - 1, n - k);
    } else {
        if (k0 > 0)
            plan.giveUpUp(n - k0, n - 1);
        if (k > 0)
            plan.takeUp(0, k - 1);
    }
    return plan.flips;
}
