/*
 * Builds the flat attribute list of a pixel-format request and looks values up in it. Both
 * functions rely on one layout: an attribute at each even index, its value right after it, and a
 * zero attribute as the end.
 */
#include "engine/platform/pixel_format.h"

namespace tq {

PixelFormatAttributeList makePixelFormatAttributes(int colorBits, int depthBits, int stencilBits,
                                                   int samples, int srgb) {
    using A = PixelFormatAttribute;
    const std::pair<A, int32_t> pairs[] = {
        {A::SupportOpenGl, 1},
        {A::DrawToWindow, 1},
        {A::Acceleration, kFullAcceleration},
        {A::ColorBits, colorBits},
        {A::AlphaBits, colorBits > 24 ? 8 : 0},
        {A::DepthBits, depthBits},
        {A::StencilBits, stencilBits},
        {A::DoubleBuffer, 1},
        {A::SampleBuffers, samples > 0 ? 1 : 0},
        {A::Samples, samples},
        {A::PixelType, kPixelTypeRgba},
        {A::FramebufferSrgbCapable, srgb},
    };
    // Zero-filled, so the end marker is already there: the 12 pairs fill at most 24 of the 34
    // slots.
    PixelFormatAttributeList list{};
    size_t at = 0;
    for (const auto& [attribute, value] : pairs) {
        // Breaking is enough because this pair is the table's last; a pair added after it would be
        // lost too.
        if (attribute == A::FramebufferSrgbCapable && value == 0)
            break;
        list[at++] = static_cast<int32_t>(attribute);
        list[at++] = value;
    }
    return list;
}

int32_t pixelFormatValue(const PixelFormatAttributeList& list, PixelFormatAttribute attribute) {
    for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2)
        if (list[i] == static_cast<int32_t>(attribute))
            return list[i + 1];
    return -1;
}

} // namespace tq
