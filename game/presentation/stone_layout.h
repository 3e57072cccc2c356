#pragma once

#include "engine/core/transform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// The stones of a lane's path as plain numbers, apart from drawing and timing: how a path is laid
// out along its lane, what each of its vertices holds, and which stones turn, in which order, when
// the capture shown changes. StonePath draws and times them; the fuzz target and the tests read
// them without a GL context.

// The "stones" element of a stone path file.
struct StoneSettings {
    // "length": a stone's size along the lane.
    float stoneLength = 0;
    // "aspectratio": a stone's height is its length times this.
    float aspectRatio = 0;
    // "rotation" (read in degrees), "scalex", "scaley", "posy": deviations of the stones' turn,
    // shrinking and height.
    float rotationSpread = 0;
    float scaleXSpread = 0;
    float scaleYSpread = 0;
    float posYSpread = 0;
    // "interspace": the gap between stones, at least -0.5.
    float interspace = 0;
    // "neutralfade": how much of its colour a stone of a lane nobody holds shows.
    float neutralFade = 0.5f;
    // "textures": the stone variants, the atlas's columns.
    uint32_t textureColumns = 0;
};

// Reads "stones" over the defaults; a missing attribute keeps its value. False, with one log line
// naming the file, when "length" is not above 0, "textures" is 0, a step (length + interspace) is
// not above 0, or a value is not a number: such a path lays out nothing.
bool readStoneSettings(const tinyxml2::XMLElement* stones, const std::string& path, StoneSettings& out);

// The three rows of the atlas: what a stone shows.
enum class StoneRow : uint8_t { Neutral, Side1, Side2 };

// One stone as laid out: its placement on the path (x along the lane, y across, turned about z,
// shrunk in x and y; zero scale when hidden) and its atlas column.
struct StonePose {
    tq::Transform pose;
    uint32_t column = 0;
};

// The vertex format: six vertices (two triangles) a stone, each x, y, then u, the v of the "from"
// row, the v of the "to" row and the blend between them.
inline constexpr size_t kStoneVertexFloats = 6;
inline constexpr size_t kStoneVertices = 6;
inline constexpr size_t kStoneFloats = kStoneVertexFloats * kStoneVertices;
// A path of more stones is laid out with none (a length or a step too small for its lane).
inline constexpr size_t kMaxStones = 4096;

// The stones of a lane of that length: floor(length / step) of them, the first at half a stone's
// length, the rest of the length shared out among them; hidden > 0 hides the first `hidden`
// stones, hidden < 0 the last -hidden, which keep their place. The draws come from a Mersenne
// Twister of the seed: for each stone, in order, its y scale, x scale, turn, height and column.
// None for a lane shorter than a step, or one that would need more than kMaxStones.
std::vector<StonePose> layOutStones(const StoneSettings& settings, float length, int32_t hidden, uint32_t seed);
// What the stones share of the length beyond whole steps, each: 0 without stones.
float stoneExtra(const StoneSettings& settings, float length);

// Writes the x, y of stone i's six vertices (of n stones) as the placement (a row-vector matrix)
// puts its corners; the first stone is cut on its left, the last on its right.
void writeStoneCorners(const StoneSettings& settings, size_t i, size_t n, const tq::Matrix4x4& placement,
                       std::span<float, kStoneFloats> out);
// Writes the u, the two rows' v and the blend of a stone's six vertices.
void writeStoneRows(const StoneSettings& settings, uint32_t column, StoneRow from, StoneRow to, float blend,
                    std::span<float, kStoneFloats> out);
// The blend floats of the six vertices.
void writeStoneBlend(float blend, std::span<float, kStoneFloats> out);

// A capture as a path shows it: -1 (side 1 holds all) to 1 (side 2 holds all), and whether
// nobody holds the lane.
struct ShownCapture {
    float fraction = 0;
    bool neutral = true;
};

// The stone count the fraction gives a side: floor(|fraction| x n), at most n.
size_t stonesHeld(float fraction, size_t n);
// What stone i of n shows at the fraction: side 1's stones from the start, side 2's from the end.
StoneRow rowAt(size_t i, size_t n, float fraction);
// Whether going from `last` to `next` changes the stones at all: not for the same count on the
// same side (or either fraction 0 with the same count).
bool changesStones(size_t n, ShownCapture last, ShownCapture next);
// The rows stone i shows from and to: the old one turns neutral when the lane now has no owner
// and the stone a side's colour, or when the lane had none and now has.
StoneRow fromRowAt(size_t i, size_t n, ShownCapture last, ShownCapture next);

// One stone turning: its blend runs from `from` to `to`.
struct StoneFlip {
    size_t stone = 0;
    float from = 0;
    float to = 1;

    bool operator==(const StoneFlip&) const = default;
};
// The stones that turn, in the order they turn: a side taking stones turns them from its end
// inwards, a side giving them up from the inside out, and a side taking the lane over first hands
// the other side's stones back.
std::vector<StoneFlip> planStoneFlips(size_t n, ShownCapture last, ShownCapture next, float neutralFade);
