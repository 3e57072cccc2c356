/*
 * Maps texture format names to GL constants and settles the internal and transfer formats a
 * texture is created with. The 0 that formatByName gives for "NONE" and unknown names is what
 * chooseInternalFormat takes as a request to follow the image. An internal format can then be
 * passed to transferFormatFor when storage is allocated without pixels. Nothing here calls the GL,
 * and the only state is the name table.
 */
#include "engine/render/texture_format.h"

#include <epoxy/gl.h>

#include <cctype>
#include <string>
#include <unordered_map>

namespace tq {
namespace {

using NameTable = std::unordered_map<std::string, uint32_t>;

// Uses the constant's name without its prefix as the key: TQ_GL_NAME(R8) gives {"R8", GL_R8}.
#define TQ_GL_NAME(name) {#name, GL_##name}

// Keys must be in upper case, since formatByName raises the name before it looks it up. "AUTO" is
// an ordinary DXT5 request, so chooseInternalFormat keeps the compression of an S3TC image and
// otherwise returns DXT5.
NameTable makeNameTable() {
    return {
        {"AUTO", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"RGBA", GL_RGBA8},
        {"RGB", GL_RGB8},
        {"RED", GL_R8},
        {"BC1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"BC2", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"SRGBA", GL_SRGB8_ALPHA8},
        {"SRGB", GL_SRGB8},
        {"SBC1", GL_COMPRESSED_SRGB_S3TC_DXT1_EXT},
        {"SBC2", GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
        {"SDXT1", GL_COMPRESSED_SRGB_S3TC_DXT1_EXT},
        {"SDXT5", GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
        {"DEPTH", GL_DEPTH_COMPONENT},
        {"DEPTH16", GL_DEPTH_COMPONENT16},
        {"DEPTH24", GL_DEPTH_COMPONENT24},
        {"DEPTH32", GL_DEPTH_COMPONENT32},
        {"DEPTH32F", GL_DEPTH_COMPONENT32F},
        {"NONE", 0},
        TQ_GL_NAME(DEPTH_COMPONENT), TQ_GL_NAME(DEPTH_COMPONENT16), TQ_GL_NAME(DEPTH_COMPONENT24),
        TQ_GL_NAME(DEPTH_COMPONENT32), TQ_GL_NAME(DEPTH_COMPONENT32F), TQ_GL_NAME(DEPTH_STENCIL),
        TQ_GL_NAME(RG), TQ_GL_NAME(R8), TQ_GL_NAME(R8_SNORM), TQ_GL_NAME(R16), TQ_GL_NAME(R16_SNORM),
        TQ_GL_NAME(RG8), TQ_GL_NAME(RG16), TQ_GL_NAME(RG16_SNORM), TQ_GL_NAME(R3_G3_B2), TQ_GL_NAME(RGB4),
        TQ_GL_NAME(RGB5), TQ_GL_NAME(RGB8), TQ_GL_NAME(RGB8_SNORM), TQ_GL_NAME(RGB10), TQ_GL_NAME(RGB12),
        TQ_GL_NAME(RGB16_SNORM), TQ_GL_NAME(RGBA2), TQ_GL_NAME(RGBA4), TQ_GL_NAME(RGB5_A1), TQ_GL_NAME(RGBA8),
        TQ_GL_NAME(RGBA8_SNORM), TQ_GL_NAME(RGB10_A2), TQ_GL_NAME(RGB10_A2UI), TQ_GL_NAME(RGBA12),
        TQ_GL_NAME(RGBA16), TQ_GL_NAME(SRGB8), TQ_GL_NAME(SRGB8_ALPHA8), TQ_GL_NAME(R16F), TQ_GL_NAME(RG16F),
        TQ_GL_NAME(RGB16F), TQ_GL_NAME(RGBA16F), TQ_GL_NAME(R32F), TQ_GL_NAME(RG32F), TQ_GL_NAME(RGB32F),
        TQ_GL_NAME(RGBA32F), TQ_GL_NAME(R11F_G11F_B10F), TQ_GL_NAME(RGB9_E5), TQ_GL_NAME(R8I), TQ_GL_NAME(R8UI),
        TQ_GL_NAME(R16I), TQ_GL_NAME(R16UI), TQ_GL_NAME(R32I), TQ_GL_NAME(R32UI), TQ_GL_NAME(RG8I),
        TQ_GL_NAME(RG8UI), TQ_GL_NAME(RG16I), TQ_GL_NAME(RG16UI), TQ_GL_NAME(RG32I), TQ_GL_NAME(RG32UI),
        TQ_GL_NAME(RGB8I), TQ_GL_NAME(RGB8UI), TQ_GL_NAME(RGB16I), TQ_GL_NAME(RGB16UI), TQ_GL_NAME(RGB32I),
        TQ_GL_NAME(RGB32UI), TQ_GL_NAME(RGBA8I), TQ_GL_NAME(RGBA8UI), TQ_GL_NAME(RGBA16I),
        TQ_GL_NAME(RGBA16UI), TQ_GL_NAME(RGBA32I), TQ_GL_NAME(RGBA32UI),
        TQ_GL_NAME(LEQUAL), TQ_GL_NAME(GEQUAL), TQ_GL_NAME(LESS), TQ_GL_NAME(GREATER), TQ_GL_NAME(EQUAL),
        TQ_GL_NAME(NOTEQUAL), TQ_GL_NAME(ALWAYS), TQ_GL_NAME(NEVER),
    };
}

#undef TQ_GL_NAME

// Relies on the four S3TC constants having consecutive values, 0x83F0 to 0x83F3, in the order RGB
// DXT1, RGBA DXT1, DXT3, DXT5.
bool isS3tc(uint32_t format) {
    return format >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT && format <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// The sRGB forms run from 0x8C4C to 0x8C4F in the same order as the plain ones, which the
// conversion in chooseInternalFormat depends on.
bool isSrgbS3tc(uint32_t format) {
    return format >= GL_COMPRESSED_SRGB_S3TC_DXT1_EXT && format <= GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
}

// Turns the unsized pixel formats into sized 8-bit ones. The BGR orders describe only how pixels
// are stored in memory and are no internal formats, so they share the RGB results. Other values,
// compressed formats among them, pass through.
uint32_t fromImageFormat(uint32_t imageFormat) {
    switch (imageFormat) {
    case GL_RGBA:
    case GL_BGRA: return GL_RGBA8;
    case GL_RGB:
    case GL_BGR: return GL_RGB8;
    case GL_RED: return GL_R8;
    case GL_RG: return GL_RG8;
    default: return imageFormat;
    }
}

bool isDepthFormat(uint32_t format) {
    switch (format) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH32F_STENCIL8:
    case GL_DEPTH24_STENCIL8: return true;
    default: return false;
    }
}

bool isIntegerFormat(uint32_t format) {
    switch (format) {
    case GL_RGBA32UI: case GL_RGB32UI: case GL_RGBA16UI: case GL_RGB16UI: case GL_RGBA8UI: case GL_RGB8UI:
    case GL_RGBA32I: case GL_RGB32I: case GL_RGBA16I: case GL_RGB16I: case GL_RGBA8I: case GL_RGB8I:
    case GL_RGB10_A2UI: return true;
    // The one- and two-channel integer formats have consecutive values from GL_R8I to GL_RG32UI;
    // those with three or four channels do not join that range and are listed above.
    default: return format >= GL_R8I && format <= GL_RG32UI;
    }
}

} // namespace

uint32_t formatByName(std::string_view name) {
    // Built on the first call and kept for the rest of the program.
    static const NameTable table = makeNameTable();
    std::string upper(name);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The cast to unsigned char above matters because toupper is undefined for negative values,
    // which a plain char can hold.
    const auto found = table.find(upper);
    return found == table.end() ? 0 : found->second;
}

uint32_t chooseInternalFormat(uint32_t requested, uint32_t imageFormat) {
    if (requested == imageFormat)
        return requested;
    if (requested == 0)
        return fromImageFormat(imageFormat);
    // Only the sRGB part of the request counts, the block type comes from the image. A DXT5 image
    // gives 0x83F3 - 0x83F0 + 0x8C4C = 0x8C4F, sRGB DXT5, even when sRGB DXT1 was requested.
    if (isSrgbS3tc(requested) && isS3tc(imageFormat))
        return imageFormat - GL_COMPRESSED_RGB_S3TC_DXT1_EXT + GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
    // Compressed blocks cannot be relabelled as another type, so the image's own format wins over
    // the requested one. A request for RGBA DXT1 is not replaced and falls through to the return
    // below.
    if (isS3tc(requested) && requested != GL_COMPRESSED_RGBA_S3TC_DXT1_EXT && isS3tc(imageFormat))
        return imageFormat;
    return requested;
}

// The GL checks this format against the internal one even when no pixels are given, and rejects
// GL_RGBA for depth and integer textures. The channel count need not match, so GL_RGBA_INTEGER
// also serves one-channel formats such as GL_R8I.
uint32_t transferFormatFor(uint32_t internalFormat) {
    if (isDepthFormat(internalFormat))
        return GL_DEPTH_COMPONENT;
    if (isIntegerFormat(internalFormat))
        return GL_RGBA_INTEGER;
    return GL_RGBA;
}

// Narrower than isS3tc: RGBA DXT1 is not accepted.
bool isCompressedImageFormat(uint32_t glPixelFormat) {
    return glPixelFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || glPixelFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
           glPixelFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

} // namespace tq
