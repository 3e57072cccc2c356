/*
 * Puts an 18-byte TGA header before the caller's pixels and hands both to replaceFile as one file.
 */
#include "engine/render/save_tga.h"

#include "engine/core/file_replace.h"
#include "engine/core/log.h"

#include <string_view>

namespace tq {

int saveTGA(uint32_t width, uint32_t height, const void* pixels, const std::string& path) {
    if (width > 0xFFFF || height > 0xFFFF) {
        logLine("saveTGA: cannot write \"%s\": image side above 65535", path.c_str());
        return 0;
    }
    // The sides are stored low byte first: 800 (0x320) becomes 0x20, 0x03.
    const char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             static_cast<char>(width), static_cast<char>(width >> 8),
                             static_cast<char>(height), static_cast<char>(height >> 8), 32, 0};
    // Widened first, because the largest image exceeds 32 bits.
    const size_t size = size_t{width} * height * 4;
    // An empty image does not touch pixels, which may then be null.
    const std::string_view body(size > 0 ? static_cast<const char*>(pixels) : "", size);
    return replaceFile(path, {std::string_view(header, sizeof header), body}) ? 1 : 0;
}

} // namespace tq
