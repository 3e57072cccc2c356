/*
 * Turns icon figures into the text of a shape list, one line per ellipse, ring, polygon or
 * rectangle. The figures are corner lists drawn around the origin, reaching about 1 to each side
 * with y growing downward, and an IconFrame places and scales them as ShapeListWriter writes them.
 * Silhouettes, glyphs and group emblems share the same corner helpers, so a change to one helper
 * can alter several icons. The writer only appends, so the order of calls is the order of the
 * lines, and figures with cut-outs need it: the cut is a later shape in the colour behind.
 */
#include "tools/icon_shapes.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace tq::tools {
namespace {

using Corners = std::vector<IconPoint>;

// Two decimals, without trailing zeros: short lines that always read back the same.
std::string number(float value) {
    // Room for coordinates of ordinary size; snprintf cuts off whatever does not fit.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string out(text);
    // The two decimals guarantee a point in ordinary numbers, which stops this loop before it eats
    // whole digits: "10.00" becomes "10." and then "10", while "0.50" becomes "0.5".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A tiny negative value such as -0.001 prints as "-0.00" and is stripped to "-0"; it is
    // written as plain zero so that equal positions give equal text.
    return out == "-0" ? "0" : out;
}

// Two hex digits per channel with alpha last: nine characters and the terminator, which fit the
// buffer.
std::string colourText(IconColour c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return text;
}

// Scales about the origin, so a figure centred there stays centred.
Corners scaled(const Corners& corners, float factor) {
    Corners out;
    for (const IconPoint& p : corners)
        out.push_back({p.x * factor, p.y * factor});
    return out;
}

// The quadratic curve from a over control c to b, without a (count points).
void appendCurve(Corners& out, IconPoint a, IconPoint c, IconPoint b, int count) {
    // Starting at 1 leaves out a, which the caller already has in its list. At i = count, t is 1
    // and u is 0, so the last point is b itself and the next curve can start from it without a
    // gap.
    for (int i = 1; i <= count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        const float u = 1 - t;
        out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
}

Corners shieldCorners() {
    Corners out{{-0.88f, -0.9f}, {0.88f, -0.9f}, {0.88f, -0.1f}};
    // The right side bends down to the tip at (0, 1.02), and the next curve climbs from there. The
    // tip enters the list once, because appendCurve skips its start point.
    appendCurve(out, {0.88f, -0.1f}, {0.82f, 0.62f}, {0, 1.02f}, 6);
    appendCurve(out, {0, 1.02f}, {-0.82f, 0.62f}, {-0.88f, -0.1f}, 6);
    out.pop_back();
    return out;
}

// A square of half-side h whose corners are rounded with radius r.
Corners roundedSquare(float h, float r) {
    Corners out;
    // Centres of the corner arcs, clockwise from the top right. The order must match the angles
    // below, and r must not exceed h or the centres would change sides.
    const IconPoint centres[] = {{h - r, -h + r}, {h - r, h - r}, {-h + r, h - r}, {-h + r, -h + r}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= 3; ++step) {
            // Each corner takes a quarter turn in four points 30 degrees apart, the first from -90
            // to 0 degrees. For h = 0.86 and r = 0.2 it runs from (0.66, -0.86) to (0.86, -0.66);
            // the straight sides come from joining one arc's end to the next arc's start.
            const float angle = static_cast<float>(std::numbers::pi) * (-0.5f + 0.5f * static_cast<float>(corner) +
                                                                        static_cast<float>(step) / 6.0f);
            out.push_back({centres[corner].x + r * std::cos(angle), centres[corner].y + r * std::sin(angle)});
        }
    }
    return out;
}

// Points up: the head spans y from -1.02 to 0.04, and the shaft below it is 0.84 wide.
// glyphFrameOf puts the glyph in that shaft, so the two must change together.
Corners arrowCorners() {
    return {{0, -1.02f},      {0.96f, 0.04f},  {0.42f, 0.04f}, {0.42f, 0.96f},
            {-0.42f, 0.96f}, {-0.42f, 0.04f}, {-0.96f, 0.04f}};
}

// A domino mask, wider than high, with a notch for the nose.
Corners maskCorners() {
    return {{-1.04f, -0.42f}, {-0.78f, -0.7f}, {-0.3f, -0.72f}, {0, -0.58f}, {0.3f, -0.72f}, {0.78f, -0.7f},
            {1.04f, -0.42f},  {1.0f, 0.2f},    {0.72f, 0.66f},  {0.3f, 0.74f}, {0, 0.52f},   {-0.3f, 0.74f},
            {-0.72f, 0.66f},  {-1.0f, 0.2f}};
}

// Turns about the origin. As y grows downward, positive degrees turn clockwise on the image.
Corners rotated(const Corners& corners, float degrees) {
    const float a = degrees * static_cast<float>(std::numbers::pi) / 180.0f;
    Corners out;
    for (const IconPoint& p : corners)
        out.push_back({p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)});
    return out;
}

// Gives the outline at full size. Circle has no corners and yields an empty list, so
// drawSilhouette has to handle it before coming here.
Corners silhouetteCorners(Silhouette shape) {
    switch (shape) {
    case Silhouette::Star: return regularCorners(4, 1.08f, 0.46f);
    // regularCorners puts its first corner at the top; the 30 degree turn gives the hexagon a flat
    // top and bottom instead.
    case Silhouette::Hexagon: return rotated(regularCorners(6, 1.14f), 30);
    case Silhouette::Shield: return shieldCorners();
    case Silhouette::Square: return roundedSquare(0.86f, 0.2f);
    case Silhouette::Arrow: return arrowCorners();
    case Silhouette::Mask: return maskCorners();
    case Silhouette::Circle: break;
    }
    return {};
}

// Corners rather than a rectangle line, so that a bar can be rotated and goes through the frame
// like the other figures.
Corners bar(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }


// A thick chevron pointing up.
Corners chevron() { return {{-0.9f, 0.3f}, {0, -0.62f}, {0.9f, 0.3f}, {0.9f, 0.78f}, {0, -0.12f}, {-0.9f, 0.78f}}; }

Corners hourglass() {
    return {{-0.78f, -0.86f}, {0.78f, -0.86f}, {0.1f, 0}, {0.78f, 0.86f}, {-0.78f, 0.86f}, {-0.1f, 0}};
}

void dots(ShapeListWriter& list, const IconFrame& f, const Corners& centres, float r, IconColour colour) {
    for (const IconPoint& c : centres)
        list.ellipse(f, c, r, r, colour);
}

} // namespace

// The comment must be a single line, since only its first line gets the "#" mark.
ShapeListWriter::ShapeListWriter(uint32_t side, const std::string& comment) {
    text_ = "# " + comment + "\nimage " + std::to_string(side) + " " + std::to_string(side) + "\n";
}

// The centre is mapped through the frame, while the radii are lengths and take only its scale.
void ShapeListWriter::ellipse(const IconFrame& frame, IconPoint centre, float rx, float ry, IconColour colour) {
    const IconPoint c = frame.at(centre);
    text_ += "ellipse " + number(c.x) + " " + number(c.y) + " " + number(rx * frame.scale) + " " +
             number(ry * frame.scale) + " " + colourText(colour) + "\n";
}

// The radius is written twice, once for each axis, so the ring is always round.
void ShapeListWriter::ring(const IconFrame& frame, IconPoint centre, float r, float thickness, IconColour colour) {
    const IconPoint c = frame.at(centre);
    const std::string radius = number(r * frame.scale);
    text_ += "ring " + number(c.x) + " " + number(c.y) + " " + radius + " " + radius + " " +
             number(thickness * frame.scale) + " " + colourText(colour) + "\n";
}

// The colour comes before the corners here, unlike in the other shapes, so the corner pairs can
// run on to the end of the line. An empty list would still write a line, with a colour and no
// corners.
void ShapeListWriter::polygon(const IconFrame& frame, const std::vector<IconPoint>& corners, IconColour colour) {
    text_ += "polygon " + colourText(colour);
    for (const IconPoint& corner : corners) {
        const IconPoint p = frame.at(corner);
        text_ += " " + number(p.x) + " " + number(p.y);
    }
    text_ += "\n";
}

// Takes no frame: the coordinates are written as given, in the units of the image.
void ShapeListWriter::rectangle(float x0, float y0, float x1, float y1, IconColour colour) {
    text_ += "rectangle " + number(x0) + " " + number(y0) + " " + number(x1) + " " + number(y1) + " " +
             colourText(colour) + "\n";
}

// Corners run clockwise from the top. With inner above 0 the radius alternates between r and
// inner, giving a star with twice as many corners: 5 points make 10 corners, 36 degrees apart.
// With inner at 0 or below it is a plain polygon, so 4 points and r = 0.95 give a diamond from (0,
// -0.95) to (0.95, 0) and on round.
std::vector<IconPoint> regularCorners(int points, float r, float inner) {
    std::vector<IconPoint> out;
    const int steps = inner > 0 ? points * 2 : points;
    for (int i = 0; i < steps; ++i) {
        const float radius = inner > 0 && i % 2 == 1 ? inner : r;
        const float angle =
            static_cast<float>(std::numbers::pi) * (-0.5f + 2.0f * static_cast<float>(i) / static_cast<float>(steps));
        out.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return out;
}

// For the circle, inset is taken off the radius; the other outlines shrink by that share of their
// size. An inset of 0.1 gives a circle of radius 0.88 and a square of half-side 0.774. It must
// stay below 0.98 to leave something to draw.
void drawSilhouette(ShapeListWriter& list, const IconFrame& frame, Silhouette shape, float inset, IconColour colour) {
    if (shape == Silhouette::Circle) {
        list.ellipse(frame, {}, 0.98f - inset, 0.98f - inset, colour);
        return;
    }
    list.polygon(frame, scaled(silhouetteCorners(shape), 1 - inset), colour);
}

// The eyes are placed for the mask at inset 0 and must be drawn after it to show on top. They end
// at y = -0.07, just above the area glyphFrameOf gives the glyph.
void drawMaskEyes(ShapeListWriter& list, const IconFrame& frame, IconColour colour) {
    list.ellipse(frame, {-0.44f, -0.22f}, 0.24f, 0.15f, colour);
    list.ellipse(frame, {0.44f, -0.22f}, 0.24f, 0.15f, colour);
}

// Returns a smaller frame nested in the given one, sized so that a glyph reaching about 1 to each
// side stays inside the silhouette. With a scale of 50, a star gives a glyph scale of 17.
IconFrame glyphFrameOf(const IconFrame& frame, Silhouette shape) {
    struct Place {
        IconPoint centre;
        float size;
    };
    // Circle and hexagon keep this place; the other shapes replace it below.
    Place place{{0, 0.02f}, 0.42f};
    switch (shape) {
    case Silhouette::Star: place = {{0, 0}, 0.34f}; break;
    // Raised a little, because the shield narrows toward its tip.
    case Silhouette::Shield: place = {{0, -0.1f}, 0.42f}; break;
    case Silhouette::Square: place = {{0, 0}, 0.44f}; break;
    // Covers y from 0.04 to 0.64 and x up to 0.3 each way, inside the shaft and below the head.
    case Silhouette::Arrow: place = {{0, 0.34f}, 0.3f}; break;
    // Covers y from 0.02 to 0.5, between the eyes and the nose notch at 0.52.
    case Silhouette::Mask: place = {{0, 0.26f}, 0.24f}; break;
    case Silhouette::Circle:
    case Silhouette::Hexagon: break;
    }
    return {frame.at(place.centre), frame.scale * place.size};
}

// The index wraps at kGlyphCount, so glyphs repeat beyond it. Glyphs stay within about 1 of the
// centre, which the sizes in glyphFrameOf rely on.
void drawGlyph(ShapeListWriter& list, const IconFrame& f, int index, IconColour colour, IconColour behind) {
    switch (index % kGlyphCount) {
    case 0: list.ellipse(f, {}, 0.62f, 0.62f, colour); break;
    case 1: list.ring(f, {}, 0.9f, 0.34f, colour); break;
    case 2:
        list.polygon(f, bar(-0.92f, -0.2f, 0.92f, 0.2f), colour);
        list.polygon(f, bar(-0.2f, -0.92f, 0.2f, 0.92f), colour);
        break;
    case 3:
        list.polygon(f, rotated(bar(-0.95f, -0.2f, 0.95f, 0.2f), 45), colour);
        list.polygon(f, rotated(bar(-0.95f, -0.2f, 0.95f, 0.2f), -45), colour);
        break;
    case 4: list.polygon(f, {{0, -0.92f}, {0.9f, 0.7f}, {-0.9f, 0.7f}}, colour); break;
    case 5: list.polygon(f, {{-0.9f, -0.7f}, {0.9f, -0.7f}, {0, 0.92f}}, colour); break;
    case 6: list.polygon(f, regularCorners(4, 0.95f), colour); break;
    case 7: list.polygon(f, bar(-0.68f, -0.68f, 0.68f, 0.68f), colour); break;
    case 8: dots(list, f, {{-0.5f, 0}, {0.5f, 0}}, 0.38f, colour); break;
    case 9: dots(list, f, {{0, -0.5f}, {0.5f, 0.38f}, {-0.5f, 0.38f}}, 0.34f, colour); break;
    case 10: dots(list, f, {{-0.45f, -0.45f}, {0.45f, -0.45f}, {0.45f, 0.45f}, {-0.45f, 0.45f}}, 0.3f, colour); break;
    case 11: list.polygon(f, chevron(), colour); break;
    // A crescent: the second disc covers the upper right of the first. It reaches about 1.1 from
    // the centre, past the first disc's 0.85, so behind must match the surface under the glyph or
    // the overhang shows.
    case 12:
        list.ellipse(f, {}, 0.85f, 0.85f, colour);
        list.ellipse(f, {0.38f, -0.22f}, 0.66f, 0.66f, behind);
        break;
    case 13: list.ring(f, {}, 0.92f, 0.24f, colour); list.ellipse(f, {}, 0.3f, 0.3f, colour); break;
    case 14: list.polygon(f, regularCorners(5, 1.0f, 0.42f), colour); break;
    case 15: list.polygon(f, hourglass(), colour); break;
    case 16:
        list.polygon(f, bar(-0.85f, -0.55f, 0.85f, -0.15f), colour);
        list.polygon(f, bar(-0.85f, 0.15f, 0.85f, 0.55f), colour);
        break;
    // The level bars of case 16 turned upright, for the remaining index.
    default:
        list.polygon(f, bar(-0.55f, -0.85f, -0.15f, 0.85f), colour);
        list.polygon(f, bar(0.15f, -0.85f, 0.55f, 0.85f), colour);
        break;
    }
}

// Unlike drawGlyph, the group does not wrap: a number without a case of its own gets the mask at
// the end.
void drawGroupEmblem(ShapeListWriter& list, const IconFrame& f, int group, IconColour colour, IconColour behind) {
    switch (group) {
    case 0: list.ellipse(f, {}, 0.55f, 0.55f, colour); break;                                     // Elemental
    case 1: dots(list, f, {{-0.48f, 0}, {0.48f, 0}}, 0.4f, colour); break;                        // DoubleElemental
    case 2: list.polygon(f, regularCorners(5, 1.0f, 0.42f), colour); break;                       // SpecialElemental
    case 3:                                                                                       // Potion
        list.ellipse(f, {0, 0.32f}, 0.62f, 0.62f, colour);
        // The neck runs down to y = 0, into the body whose top is at -0.3, so no gap opens between
        // them.
        list.polygon(f, bar(-0.22f, -0.92f, 0.22f, 0), colour);
        break;
    case 4:                                                                                       // Energy
        list.polygon(f, {{0.22f, -1}, {-0.55f, 0.12f}, {-0.05f, 0.12f}, {-0.25f, 1}, {0.55f, -0.15f}, {0.05f, -0.15f}},
                     colour);
        break;
    case 5:                                                                                       // Ghost
        // The dome is widest at y = -0.12, with the same 0.7 half-width as the body that starts
        // there, so the sides join without a step.
        list.ellipse(f, {0, -0.12f}, 0.7f, 0.72f, colour);
        list.polygon(f, {{-0.7f, -0.12f}, {0.7f, -0.12f}, {0.7f, 0.92f}, {0.35f, 0.62f}, {0, 0.92f}, {-0.35f, 0.62f},
                         {-0.7f, 0.92f}},
                     colour);
        list.ellipse(f, {-0.26f, -0.14f}, 0.14f, 0.18f, behind);
        list.ellipse(f, {0.26f, -0.14f}, 0.14f, 0.18f, behind);
        break;
    case 6:                                                                                       // PushSpell
        list.polygon(f, {{-0.92f, -0.28f}, {0.1f, -0.28f}, {0.1f, -0.75f}, {0.95f, 0}, {0.1f, 0.75f}, {0.1f, 0.28f},
                         {-0.92f, 0.28f}},
                     colour);
        break;
    case 7: list.polygon(f, hourglass(), colour); break;                                          // DistortionSpell
    case 8:                                                                                       // LandscapeSpell
        list.polygon(f, {{-1, 0.75f}, {-0.35f, -0.5f}, {0.05f, 0.12f}, {0.42f, -0.82f}, {1, 0.75f}}, colour);
        break;
    case 9:                                                                                       // PhysicsSpell
        list.polygon(f, {{-0.82f, 0.85f}, {0.82f, 0.85f}, {0.52f, -0.35f}, {-0.52f, -0.35f}}, colour);
        // The ring reaches down to y = -0.3 and overlaps the body's top edge at -0.35, which joins
        // the two.
        list.ring(f, {0, -0.62f}, 0.32f, 0.14f, colour);
        break;
    case 10: list.polygon(f, shieldCorners(), colour); break;                                     // ProtectionSpell
    case 11:                                                                                      // ElementalSpell
        // These four discs have fixed colours and ignore the colour passed in.
        list.ellipse(f, {0, -0.55f}, 0.34f, 0.34f, {0xd8, 0xf4, 0xff});
        list.ellipse(f, {0.55f, 0}, 0.34f, 0.34f, {0x3a, 0x7c, 0xf0});
        list.ellipse(f, {0, 0.55f}, 0.34f, 0.34f, {0xf4, 0x5a, 0x22});
        list.ellipse(f, {-0.55f, 0}, 0.34f, 0.34f, {0x8a, 0x7a, 0x30});
        break;
    case 12:                                                                                      // TowerSpell
        list.polygon(f, bar(-0.45f, -0.42f, 0.45f, 0.92f), colour);
        // The three battlements reach down to y = -0.3, past the wall's top at -0.42, so they join
        // it; the outer two stand out beyond its sides.
        list.polygon(f, bar(-0.7f, -0.9f, -0.32f, -0.3f), colour);
        list.polygon(f, bar(-0.17f, -0.9f, 0.17f, -0.3f), colour);
        list.polygon(f, bar(0.32f, -0.9f, 0.7f, -0.3f), colour);
        break;
    case 13: list.ring(f, {}, 0.9f, 0.24f, colour); list.ellipse(f, {}, 0.3f, 0.3f, colour); break; // ControlSpell
    case 14: list.polygon(f, regularCorners(8, 1.0f, 0.45f), colour); break;                      // DestructionSpell
    case 15:                                                                                      // Enchant
        list.polygon(f, regularCorners(6, 0.95f), colour);
        // Painting the smaller hexagon in the colour behind leaves only a hexagonal rim.
        list.polygon(f, regularCorners(6, 0.55f), behind);
        break;
    case 16:                                                                                      // Forest
        list.polygon(f, {{0, -1}, {0.78f, 0.42f}, {-0.78f, 0.42f}}, colour);
        list.polygon(f, bar(-0.16f, 0.4f, 0.16f, 0.96f), colour);
        break;
    case 17: list.polygon(f, chevron(), colour); break;                                           // Buff
    case 18: list.polygon(f, bar(-0.62f, -0.62f, 0.62f, 0.62f), colour); break;                   // Passive
    default:                                                                                      // Skin
        // The mask is drawn at 0.9 of its size, so the eyes below are those of drawMaskEyes shrunk
        // to match: 0.44 becomes about 0.4 and 0.24 about 0.22.
        list.polygon(f, scaled(maskCorners(), 0.9f), colour);
        list.ellipse(f, {-0.4f, -0.2f}, 0.22f, 0.14f, behind);
        list.ellipse(f, {0.4f, -0.2f}, 0.22f, 0.14f, behind);
        break;
    }
}

} // namespace tq::tools
