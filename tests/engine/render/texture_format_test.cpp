/*
 * Checks three lookups that turn names and image formats into GL constants. The first maps a name
 * from a texture file to a constant, the second settles the storage format from the requested
 * format and that of the image, and the third gives the transfer format for storage made without
 * data. In the first two, 0 stands for no format; the third answers GL_RGBA for it.
 */
#include "engine/render/texture_format.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace {

// Case does not matter, and several names may share one constant, as RGBA and RGBA8 do. Depth
// comparison functions are found through the same lookup as formats. An unknown name gives 0, the
// same as NONE, so a caller cannot tell the two apart by the result.
TEST(TextureFormatTest, FormatByName) {
    struct Case {
        const char* name;
        uint32_t value;
    };
    const Case cases[] = {
        {"rgba8", GL_RGBA8},
        {"Rgba8", GL_RGBA8},
        {"RGBA8", GL_RGBA8},
        {"RGBA", GL_RGBA8},
        {"RGB", GL_RGB8},
        {"red", GL_R8},
        {"R16", GL_R16},
        {"R16_SNORM", GL_R16_SNORM},
        {"AUTO", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"BC1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"BC2", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"dxt5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"SBC2", GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
        {"SDXT1", GL_COMPRESSED_SRGB_S3TC_DXT1_EXT},
        {"SRGBA", GL_SRGB8_ALPHA8},
        {"DEPTH", GL_DEPTH_COMPONENT},
        {"depth24", GL_DEPTH_COMPONENT24},
        {"DEPTH_COMPONENT32F", GL_DEPTH_COMPONENT32F},
        {"DEPTH_STENCIL", GL_DEPTH_STENCIL},
        {"R11F_G11F_B10F", GL_R11F_G11F_B10F},
        {"RGB10_A2UI", GL_RGB10_A2UI},
        {"RGBA32UI", GL_RGBA32UI},
        {"LEQUAL", GL_LEQUAL},
        {"notequal", GL_NOTEQUAL},
        {"NEVER", GL_NEVER},
        {"NONE", 0},
        {"DXT3", 0},
        {"RGBA9", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::formatByName(c.name), c.value);
    }
    // An unknown name leaves the table as it was.
    EXPECT_EQ(tq::formatByName("RGBA8"), static_cast<uint32_t>(GL_RGBA8));
}

// With no request the image decides, and an unsized layout such as GL_BGR becomes a sized format,
// GL_RGB8. When both sides are compressed the image's block format wins, since its blocks are
// already encoded, but the request still decides between sRGB and linear: an sRGB DXT5 request for
// a DXT1 image gives sRGB DXT1. A DXT1 request with alpha is kept for a DXT1 image without it, as
// the blocks have the same layout. If just one side is compressed, the request stands.
TEST(TextureFormatTest, ChooseInternalFormat) {
    struct Case {
        uint32_t requested;
        uint32_t image;
        uint32_t chosen;
    };
    const Case cases[] = {
        {0, GL_BGR, GL_RGB8},
        {0, GL_RGB, GL_RGB8},
        {0, GL_BGRA, GL_RGBA8},
        {0, GL_RGBA, GL_RGBA8},
        {0, GL_RED, GL_R8},
        {0, GL_RG, GL_RG8},
        {0, GL_RG16, GL_RG16},
        {0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {0, 0, 0},
        {GL_RGBA8, GL_RGBA8, GL_RGBA8},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT},
        {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
         GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
        {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
         GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT},
        {GL_RGBA8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA8},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_BGRA, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {GL_SRGB8_ALPHA8, GL_BGRA, GL_SRGB8_ALPHA8},
    };
    for (const Case& c : cases) {
        // The hex setting stays on the stream, so it applies to both numbers.
        SCOPED_TRACE(testing::Message() << std::hex << c.requested << " for " << c.image);
        EXPECT_EQ(tq::chooseInternalFormat(c.requested, c.image), c.chosen);
    }
}

// The GL checks the transfer format against the internal format even when no data is passed: depth
// formats need a depth layout and integer formats an integer one. The number of channels need not
// match, so GL_RGBA_INTEGER serves a one-channel format such as GL_R8I too.
TEST(TextureFormatTest, TransferFormatForStorageWithoutData) {
    for (uint32_t depth : {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32,
                           GL_DEPTH_COMPONENT32F, GL_DEPTH32F_STENCIL8, GL_DEPTH24_STENCIL8})
        EXPECT_EQ(tq::transferFormatFor(depth), static_cast<uint32_t>(GL_DEPTH_COMPONENT)) << std::hex << depth;
    for (uint32_t integer : {GL_R8I, GL_RG32UI, GL_R16UI, GL_RGBA32UI, GL_RGB32UI, GL_RGBA16UI, GL_RGB16UI,
                             GL_RGBA8UI, GL_RGB8UI, GL_RGBA32I, GL_RGB32I, GL_RGBA16I, GL_RGB16I, GL_RGBA8I,
                             GL_RGB8I, GL_RGB10_A2UI})
        EXPECT_EQ(tq::transferFormatFor(integer), static_cast<uint32_t>(GL_RGBA_INTEGER)) << std::hex << integer;
    // Everything else, compressed formats and 0 included, falls back to GL_RGBA.
    for (uint32_t other : {GL_RGBA8, GL_R8, GL_RGBA16F, GL_SRGB8_ALPHA8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0})
        EXPECT_EQ(tq::transferFormatFor(other), static_cast<uint32_t>(GL_RGBA)) << std::hex << other;
}

} // namespace
