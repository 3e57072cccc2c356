#pragma once

#include "engine/core/resource.h"

#include <cstdint>
#include <vector>

namespace tq {

class DDSLoader;

// One channel of an image turned into a bit mask, which refines a component's hit test to the
// painted part of its picture. Built once when read; never changes afterwards.
//
// XML: "image" names the image file (DDS, TGA or bitmap), "channel" the byte within a pixel in
// the reader's order (BGRA for 32-bit images; limited to the pixel's last byte) and "invert"
// whether a zero byte sets the bit. A missing, unreadable, block-compressed or short image leaves
// the mask empty, which no point hits. The image is read as an object of the mask's own and
// deleted after the build, never one the resource manager shares.
class UIMask : public Resource {
    TQ_RESOURCE_CLASS(UIMask)

    UIMask() = default;

    // Size in pixels; 0 when empty.
    uint32_t width = 0;
    uint32_t height = 0;
    // The same as floats once the bits are built; the hit test scales by them and a component
    // takes them as its default size.
    float reportedWidth = 0.0f;
    float reportedHeight = 0.0f;
    // Pixel (x, y) at bit y * width + x, in the image's row order: word n / 32, bit n % 32.
    std::vector<uint32_t> bits;

    void clear() override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Builds from level 0 of the image's first face. Empty (with a log line naming the reason)
    // for a rejected format or fewer bytes than the pixels need.
    void build(const DDSLoader& image, uint32_t channel, bool invert);
    // Whether the bit of the pixel is set; false outside the mask.
    bool test(uint32_t column, uint32_t row) const;
};

} // namespace tq
