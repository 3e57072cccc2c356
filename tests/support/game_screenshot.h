#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace tq::test {

// A Print Screen of the game (the screen's 1280x720, covered by its window): a TGA, rows from the
// bottom, each pixel blue, green, red and alpha.
struct GameScreenshot {
    static constexpr size_t kWidth = 1280, kHeight = 720;
    std::string tga;

    bool complete() const { return tga.size() == 18 + kWidth * kHeight * 4; }
    // The pixel at (x, y) from the top left.
    const uint8_t* at(size_t x, size_t y) const {
        return reinterpret_cast<const uint8_t*>(tga.data()) + 18 + ((kHeight - 1 - y) * kWidth + x) * 4;
    }
    // The colours of every fourth pixel of every fourth row.
    size_t colours() const {
        std::set<uint32_t> seen;
        for (size_t y = 0; y < kHeight; y += 4)
            for (size_t x = 0; x < kWidth; x += 4) {
                const uint8_t* p = at(x, y);
                seen.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        return seen.size();
    }
    // The share of the box's pixels (every second one) that pass the test, 0 to 1.
    double share(size_t left, size_t top, size_t right, size_t bottom,
                 const std::function<bool(const uint8_t*)>& test) const {
        size_t n = 0, all = 0;
        for (size_t y = top; y < bottom; y += 2)
            for (size_t x = left; x < right; x += 2, ++all)
                n += test(at(x, y)) ? 1 : 0;
        return all ? static_cast<double>(n) / static_cast<double>(all) : 0.0;
    }
    // How many pixels of the box (from the top left, ends excluded) pass the test.
    size_t count(size_t left, size_t top, size_t right, size_t bottom,
                 const std::function<bool(const uint8_t*)>& test) const {
        size_t n = 0;
        for (size_t y = top; y < bottom; ++y)
            for (size_t x = left; x < right; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    // The share of pixels (every seventh) that differ from the other shot's.
    double differenceFrom(const GameScreenshot& other) const {
        size_t n = 0, all = 0;
        for (size_t i = 18; i + 3 <= tga.size() && i + 3 <= other.tga.size(); i += 4 * 7, ++all)
            n += tga.compare(i, 3, other.tga, i, 3) != 0 ? 1 : 0;
        return all ? static_cast<double>(n) / static_cast<double>(all) : 1.0;
    }
};

} // namespace tq::test
