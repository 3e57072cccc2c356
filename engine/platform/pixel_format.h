#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tq {

// Attributes of a pixel-format request, in the game's terms; each is followed by its value in an
// attribute list. End (0) terminates the list.
enum class PixelFormatAttribute : int32_t {
    End = 0,
    SupportOpenGl,
    DrawToWindow,
    Acceleration,
    ColorBits,
    AlphaBits,
    DepthBits,
    StencilBits,
    DoubleBuffer,
    SampleBuffers,
    Samples,
    PixelType,
    FramebufferSrgbCapable,
};

inline constexpr int32_t kFullAcceleration = 1;
inline constexpr int32_t kPixelTypeRgba = 1;

// Up to 16 attribute and value pairs, then a terminating zero pair.
using PixelFormatAttributeList = std::array<int32_t, 34>;

// The request for a colour buffer of the given bits (alpha 8 above 24 bits, else none), depth,
// stencil, a sample count (0 for no multisampling) and sRGB writes; the sRGB pair is left out
// when srgb is 0.
PixelFormatAttributeList makePixelFormatAttributes(int colorBits, int depthBits, int stencilBits,
                                                   int samples, int srgb);

// The value of an attribute in the list; missing gives -1.
int32_t pixelFormatValue(const PixelFormatAttributeList& list, PixelFormatAttribute attribute);

// What a chosen pixel format actually provides.
struct PixelFormatDescription {
    int colorBits = 0;  // red, green, blue and alpha together
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int sampleBuffers = 0;
    int samples = 0;
    bool srgbCapable = false;
    bool doubleBuffer = false;
};

} // namespace tq
