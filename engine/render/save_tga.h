#pragma once

#include <cstdint>
#include <string>

namespace tq {

// Writes an uncompressed 32-bit TGA (bottom-left origin). The pixels are width * height * 4
// bytes, bottom row first, in B, G, R, A order, as read back from the GL. The file is written
// beside the target and renamed over it once whole (file_replace.h), so a full disk or a crash
// never leaves a torn image. Returns 1 when the whole file was written, 0 (with a log line)
// when it could not be (a side above 65535, no file, a short write).
int saveTGA(uint32_t width, uint32_t height, const void* pixels, const std::string& path);

} // namespace tq
