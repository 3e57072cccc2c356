/*
 * Reads a shape list line by line, paints each shape into a BGRA image and, for the command-line
 * tool, saves the result. drawShapeList demands one image line before the first shape, then passes
 * each shape line to drawLine. That turns the line into a pixel span and an inside test, which
 * paint samples to get a coverage and layOver blends. Shapes are painted in the order of their
 * lines, so later ones lie on top. The tool turns the rows over before saving.
 */
#include "tools/shape_image.h"

#include "engine/core/regular_file.h"
#include "engine/render/save_tga.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace tq::tools {
namespace {

// Bounds the memory a list can ask for: 4096 x 4096 pixels of 4 bytes are 67,108,864 bytes.
constexpr uint32_t kMaxSide = 4096;
// Samples per side of a pixel, so coverage moves in steps of one sixteenth.
constexpr int kSamples = 4;

// readColour fills the fields by position, so their order and its initialiser must change
// together.
struct Colour {
    uint8_t b = 0, g = 0, r = 0, a = 255;
};

struct Point {
    float x, y;
};

using Inside = std::function<bool(float x, float y)>;

bool readColour(const std::string& word, Colour& out) {
    if ((word.size() != 7 && word.size() != 9) || word[0] != '#')
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str() + 1, &end, 16);
    // Digits must run to the end of the word; a stray letter stops the conversion early and is
    // refused.
    if (*end != '\0')
        return false;
    // Six digits get a full alpha appended, so both forms share one layout: #102030 becomes
    // 0x102030FF, giving r 0x10, g 0x20, b 0x30 and a 0xFF.
    const unsigned long rgba = word.size() == 7 ? (value << 8) | 0xFF : value;
    out = {static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 24),
           static_cast<uint8_t>(rgba)};
    return true;
}

// False for a missing, unreadable or infinite number; the values read before it are already in
// out.
bool readNumbers(std::istringstream& in, float* out, int count) {
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]) || !std::isfinite(out[i]))
            return false;
    return true;
}

bool insideEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Guards the divisions, and makes a ring whose thickness reaches its radius a full ellipse:
    // radius 10 less thickness 10 leaves an inner ellipse with nothing inside.
    if (rx <= 0 || ry <= 0)
        return false;
    const float dx = (x - cx) / rx;
    const float dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

// Even-odd rule over the edges.
bool insidePolygon(const std::vector<Point>& corners, float x, float y) {
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is counted too.
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const Point& a = corners[i];
        const Point& b = corners[j];
        // Only an edge with its ends on different sides of y is divided by its height, so a level
        // edge cannot divide by zero. Taking the ends as above or not above y makes a corner
        // exactly on y count consistently for both its edges.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Straight (not premultiplied) alpha: the colour over the pixel with the given alpha.
void layOver(uint8_t* pixel, const Colour& colour, uint32_t alpha) {
    const uint32_t below = pixel[3];
    // The resulting alpha times 255, kept whole so that the colours divide exactly by it.
    const uint32_t weight = alpha * 255 + below * (255 - alpha);
    // Zero only when both alphas are 0; the pixel stays as it is and the division below is
    // avoided.
    if (weight == 0)
        return;
    const uint8_t source[3] = {colour.b, colour.g, colour.r};
    for (int c = 0; c < 3; ++c) {
        // At most 255 * 65025, or 16,581,375, so 32 bits are enough. Half of weight is added
        // before dividing, to round to the nearest.
        const uint32_t sum = source[c] * alpha * 255 + pixel[c] * below * (255 - alpha);
        pixel[c] = static_cast<uint8_t>((sum + weight / 2) / weight);
    }
    // Alpha 128 over an empty pixel gives weight 32640 and so 128 again; over an opaque one it
    // gives 65025 and so 255.
    pixel[3] = static_cast<uint8_t>((weight + 127) / 255);
}

// The pixels a shape may touch: those its extent [x0, x1) x [y0, y1) overlaps, within the image.
struct PixelSpan {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

PixelSpan spanOf(const ShapeImage& image, float x0, float y0, float x1, float y1) {
    // Clamped while still a float, because converting a negative or too large float to an unsigned
    // integer is undefined.
    const auto clamped = [](float v, uint32_t side) {
        return static_cast<uint32_t>(std::clamp(v, 0.0f, static_cast<float>(side)));
    };
    // Rounded outwards, with the ends exclusive: an extent from 1.2 to 3.5 gives 1 to 4, the
    // pixels 1, 2 and 3.
    return {clamped(std::floor(x0), image.width), clamped(std::floor(y0), image.height),
            clamped(std::ceil(x1), image.width), clamped(std::ceil(y1), image.height)};
}

// Lays the colour over every pixel of the span by the share of its samples inside the shape.
void paint(ShapeImage& image, const Colour& colour, const PixelSpan& span, const Inside& inside) {
    for (uint32_t py = span.y0; py < span.y1; ++py) {
        for (uint32_t px = span.x0; px < span.x1; ++px) {
            int covered = 0;
            // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875 of the
            // pixel each way.
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    covered += inside(px + (sx + 0.5f) / kSamples, py + (sy + 0.5f) / kSamples);
            if (covered == 0)
                continue;
            // The share is rounded down: an opaque colour covering 8 of 16 samples is laid with
            // alpha 255 * 8 / 16 = 127.
            layOver(&image.pixels[(size_t{py} * image.width + px) * 4], colour,
                    colour.a * static_cast<uint32_t>(covered) / (kSamples * kSamples));
        }
    }
}

bool drawLine(const std::string& kind, std::istringstream& in, ShapeImage& image) {
    std::string word;
    Colour colour;
    float v[5];
    if (kind == "rectangle") {
        if (!readNumbers(in, v, 4) || !(in >> word) || !readColour(word, colour))
            return false;
        // The right and bottom edges are left out, so two rectangles that share an edge do not
        // both take a sample lying on it.
        paint(image, colour, spanOf(image, v[0], v[1], v[2], v[3]),
              [&](float x, float y) { return x >= v[0] && x < v[2] && y >= v[1] && y < v[3]; });
    } else if (kind == "ellipse") {
        if (!readNumbers(in, v, 4) || !(in >> word) || !readColour(word, colour))
            return false;
        paint(image, colour, spanOf(image, v[0] - v[2], v[1] - v[3], v[0] + v[2], v[1] + v[3]),
              [&](float x, float y) { return insideEllipse(x, y, v[0], v[1], v[2], v[3]); });
    } else if (kind == "ring") {
        if (!readNumbers(in, v, 5) || !(in >> word) || !readColour(word, colour))
            return false;
        paint(image, colour, spanOf(image, v[0] - v[2], v[1] - v[3], v[0] + v[2], v[1] + v[3]), [&](float x, float y) {
            return insideEllipse(x, y, v[0], v[1], v[2], v[3]) &&
                   !insideEllipse(x, y, v[0], v[1], v[2] - v[4], v[3] - v[4]);
        });
    } else if (kind == "polygon") {
        if (!(in >> word) || !readColour(word, colour))
            return false;
        std::vector<float> numbers;
        for (float n; in >> n;)
            numbers.push_back(n);
        // The reading loop stops at the end of the line or at a word that is no number, and eof
        // tells these apart. Six numbers make the three corners a polygon needs.
        if (!in.eof() || numbers.size() < 6 || numbers.size() % 2 != 0)
            return false;
        std::vector<Point> corners;
        for (size_t i = 0; i < numbers.size(); i += 2)
            corners.push_back({numbers[i], numbers[i + 1]});
        const auto [left, right] = std::minmax_element(corners.begin(), corners.end(),
                                                       [](const Point& a, const Point& b) { return a.x < b.x; });
        const auto [top, bottom] = std::minmax_element(corners.begin(), corners.end(),
                                                       [](const Point& a, const Point& b) { return a.y < b.y; });
        paint(image, colour, spanOf(image, left->x, top->y, right->x, bottom->y),
              [&](float x, float y) { return insidePolygon(corners, x, y); });
    } else {
        return false;
    }
    // A word left over fails the line. The shape is painted by then, so the image is only meant
    // for use when the whole list succeeds.
    std::string rest;
    return !(in >> rest);
}

bool startImage(std::istringstream& in, ShapeImage& image) {
    long w = 0, h = 0;
    std::string rest;
    // Read as signed, so that a negative side is seen as such and refused before the conversion to
    // unsigned. A third word on the line is refused too.
    if (!(in >> w >> h) || (in >> rest) || w < 1 || h < 1 || w > long{kMaxSide} || h > long{kMaxSide})
        return false;
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.pixels.assign(size_t{image.width} * image.height * 4, 0);
    return true;
}

} // namespace

bool drawShapeList(std::string_view text, ShapeImage& out, std::string& error) {
    out = {};
    std::istringstream lines{std::string(text)};
    std::string line;
    // Blank and comment lines are counted as well, so the number in an error matches the line in
    // the list.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string kind;
        if (!(in >> kind) || kind[0] == '#')
            continue;
        // A width of 0 means no image line yet, as startImage accepts no side below 1. A second
        // image line and a shape before the first both fail on this.
        const bool started = out.width != 0;
        const bool ok = kind == "image" ? !started && startImage(in, out) : started && drawLine(kind, in, out);
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (out.width == 0) {
        error = "the list has no \"image\" line";
        return false;
    }
    return true;
}

int runImageTool(int argc, const char* const* argv, std::ostream& errors) {
    if (argc != 3) {
        errors << "usage: tq-imagegen LIST.shapes OUT.tga\n";
        return 2;
    }
    FileContents text;
    if (readRegularFile(argv[1], text) != FileReadStatus::Read) {
        errors << "cannot read " << argv[1] << "\n";
        return 1;
    }
    ShapeImage image;
    std::string error;
    if (!drawShapeList(text.bytes, image, error)) {
        errors << argv[1] << ": " << error << "\n";
        return 1;
    }
    // The file keeps the bottom row first.
    std::vector<uint8_t> flipped(image.pixels.size());
    // In an image of 3 rows, row 0 is copied to row 2 and row 2 to row 0.
    const size_t row = size_t{image.width} * 4;
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[y * row], row, &flipped[(image.height - 1 - y) * row]);
    if (saveTGA(image.width, image.height, flipped.data(), argv[2]) != 1) {
        errors << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

} // namespace tq::tools
