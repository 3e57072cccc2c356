#pragma once

#include <cstdint>
#include <string_view>

namespace tq {

// The GL value of a format or depth-compare name as texture files write it ("RGBA8", "DXT5",
// "LEQUAL"; any case). Unknown names and "NONE" give 0.
uint32_t formatByName(std::string_view name);

// The internal format to create for a requested one (0: take it from the image) and the
// image's GL pixel format. A compressed image keeps its own compression unless an uncompressed
// format is asked for; an sRGB compression request turns it into its sRGB form.
uint32_t chooseInternalFormat(uint32_t requested, uint32_t imageFormat);

// The pixel transfer format that allocates storage of the internal format without data (the
// transfer type is always GL_UNSIGNED_BYTE).
uint32_t transferFormatFor(uint32_t internalFormat);

// True for the S3TC formats that the image reader yields and that upload as compressed blocks.
bool isCompressedImageFormat(uint32_t glPixelFormat);

} // namespace tq
