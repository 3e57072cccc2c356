#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The drawing vocabulary of the skill, effect and badge icons: silhouettes by category, glyphs
// that tell the skills of one element and tier apart, and a writer of tq-imagegen's shape lists
// (tools/shape_image.h). Shapes are given in units around a centre and placed by a frame.
namespace tq::tools {

struct IconPoint {
    float x = 0;
    float y = 0;
};

// "#RRGGBBAA".
struct IconColour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    IconColour withAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
};

// Maps unit coordinates to pixels: centre + unit × scale.
struct IconFrame {
    IconPoint centre;
    float scale = 1;
    IconPoint at(IconPoint unit) const { return {centre.x + unit.x * scale, centre.y + unit.y * scale}; }
};

// A shape list under construction: "image" first, then one line a shape, in pixels.
class ShapeListWriter {
public:
    ShapeListWriter(uint32_t side, const std::string& comment);

    void ellipse(const IconFrame& frame, IconPoint centre, float rx, float ry, IconColour colour);
    void ring(const IconFrame& frame, IconPoint centre, float r, float thickness, IconColour colour);
    void polygon(const IconFrame& frame, const std::vector<IconPoint>& corners, IconColour colour);
    // A rectangle in pixels.
    void rectangle(float x0, float y0, float x1, float y1, IconColour colour);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

enum class Silhouette : uint8_t { Circle, Star, Hexagon, Shield, Square, Arrow, Mask };

// A silhouette about the frame's centre, reaching about one unit out; inset shrinks it by that
// many units all round (rims and fills are the same silhouette inset).
void drawSilhouette(ShapeListWriter& list, const IconFrame& frame, Silhouette shape, float inset, IconColour colour);

// The eye holes of the mask silhouette.
void drawMaskEyes(ShapeListWriter& list, const IconFrame& frame, IconColour colour);

// Where a silhouette leaves room for its glyph, in units, and how large the glyph may be.
IconFrame glyphFrameOf(const IconFrame& frame, Silhouette shape);

inline constexpr int kGlyphCount = 18;

// Glyph number index % kGlyphCount in colour, one unit across; behind is the colour it lies on
// (the crescent cuts its bite with it).
void drawGlyph(ShapeListWriter& list, const IconFrame& frame, int index, IconColour colour, IconColour behind);

inline constexpr int kCooldownGroupCount = 20;

// The emblem of cooldown group 0 to 19, one unit across.
void drawGroupEmblem(ShapeListWriter& list, const IconFrame& frame, int group, IconColour colour, IconColour behind);

// Corners of a regular polygon (or a star when inner is not 0) of radius r, first corner
// straight up.
std::vector<IconPoint> regularCorners(int points, float r, float inner = 0);

} // namespace tq::tools
