#pragma once

#include <cstdint>

namespace tq {

// What framebuffers and materials see of any texture: its GL object, its size and its target.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual uint32_t glName() const = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    // The third extent: samples of a 2D texture (1 when single-sampled), layers of an array,
    // slices of a 3D texture, 6 for a cube map, cubes of a cube-map array.
    virtual uint32_t depth() const = 0;
    virtual uint32_t glTarget() const = 0;
};

} // namespace tq
