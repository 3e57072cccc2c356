#pragma once

// Builders of small image files for the image reader's and the textures' tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace tq::test {

inline void putLe(std::string& out, size_t offset, uint64_t value, int bytes) {
    if (out.size() < offset + bytes)
        out.resize(offset + bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The fields of a DDS header that the reader interprets; the rest stays zero.
struct DdsHeader {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;
    uint32_t pixelFlags = 0x4; // four-character code
    std::string_view fourCC = "DXT1";
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // R, G, B, A
    uint32_t caps2 = 0;
    uint32_t headerFlags = 0x1007;
};

inline std::string ddsFile(const DdsHeader& h, std::string_view pixels) {
    std::string out = "DDS ";
    out.resize(128, '\0');
    putLe(out, 4, 124, 4);
    putLe(out, 8, h.headerFlags, 4);
    putLe(out, 12, h.height, 4);
    putLe(out, 16, h.width, 4);
    putLe(out, 28, h.mipCount, 4);
    putLe(out, 76, 32, 4);
    putLe(out, 80, h.pixelFlags, 4);
    for (size_t i = 0; i < 4 && i < h.fourCC.size(); ++i)
        out[84 + i] = h.fourCC[i];
    putLe(out, 88, h.bitCount, 4);
    for (int i = 0; i < 4; ++i)
        putLe(out, 92 + 4 * i, h.masks[i], 4);
    putLe(out, 112, h.caps2, 4);
    putLe(out, 124, 0, 4);
    if ((h.headerFlags & 0x1000) && h.fourCC == "DX10")
        out.append(20, '\0');
    return out + std::string(pixels);
}

// An uncompressed DDS with four bytes per pixel in B, G, R, A order.
inline std::string bgraDds(uint32_t width, uint32_t height, std::string_view pixels, uint32_t mipCount = 0,
                           uint32_t caps2 = 0) {
    DdsHeader h;
    h.width = width;
    h.height = height;
    h.mipCount = mipCount;
    h.pixelFlags = 0x41;
    h.fourCC = "";
    h.bitCount = 32;
    h.masks[0] = 0xFF0000;
    h.masks[1] = 0xFF00;
    h.masks[2] = 0xFF;
    h.masks[3] = 0xFF000000;
    h.caps2 = caps2;
    return ddsFile(h, pixels);
}

// A TGA header of 18 bytes (and the image ID field) followed by the given pixel bytes or packets.
inline std::string tgaFile(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                           std::string_view body, std::string_view imageId = "") {
    std::string out(18, '\0');
    out[0] = static_cast<char>(imageId.size());
    out[2] = static_cast<char>(type);
    putLe(out, 12, width, 2);
    putLe(out, 14, height, 2);
    out[16] = static_cast<char>(depth);
    out[17] = static_cast<char>(descriptor);
    return out + std::string(imageId) + std::string(body);
}

// The engine's own bitmap: a 54-byte header starting with 66 77, then the pixels.
inline std::string bitmapFile(int32_t width, int32_t height, uint16_t bits, std::string_view pixels) {
    std::string out(54, '\0');
    putLe(out, 0, 0x7766, 2);
    putLe(out, 14, 40, 4);
    putLe(out, 18, static_cast<uint32_t>(width), 4);
    putLe(out, 22, static_cast<uint32_t>(height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, bits, 2);
    return out + std::string(pixels);
}

// Bytes 0, 1, 2, ... of the given count: pixels that differ from each other.
inline std::string rampBytes(size_t count, uint8_t start = 0) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(static_cast<uint8_t>(start + i));
    return out;
}

// One DXT1 block whose sixteen pixels all take the 5:6:5 colour.
inline std::string dxt1Block(uint16_t rgb565) {
    std::string block(8, '\0');
    putLe(block, 0, rgb565, 2);
    putLe(block, 2, rgb565, 2);
    return block;
}

// A BGRA pixel repeated count times.
inline std::string bgraPixels(uint32_t bgra, size_t count) {
    std::string pixel(4, '\0');
    putLe(pixel, 0, bgra, 4);
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += pixel;
    return out;
}

} // namespace tq::test
