#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::lookbook {

// An RGBA picture, 8 bits a channel, top row first.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t{y} * width + x) * 4]; }
};

// Writes the picture as an 8-bit RGBA PNG; false with the reason in `error`.
bool writePng(const Picture& picture, const std::string& path, std::string& error);
// Reads an 8-bit RGBA PNG (other kinds are converted to it); false with the reason in `error`.
bool readPng(const std::string& path, Picture& picture, std::string& error);

} // namespace tq::lookbook
