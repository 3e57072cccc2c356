#pragma once

#include <cstdint>
#include <string>

namespace tq {

// Writes an uncompressed 32-bit TGA (bottom-left origin). The pixels are width * height * 4
// bytes, bottom row first, in B, G, R, A order, as read back from the GL. Returns 1 when the
// whole file was written, 0 when it could not be (a side above 65535, no file, a short write).
int saveTGA(uint32_t width, uint32_t height, const void* pixels, const std::string& path);

} // namespace tq
