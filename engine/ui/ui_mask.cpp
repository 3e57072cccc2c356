#include "engine/ui/ui_mask.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/dds_loader.h"

#include <algorithm>
#include <memory>

namespace tq {

TQ_REGISTER_RESOURCE(UIMask);

namespace {

// Whether a mask can read images of the reader's format code: the uncompressed layouts, not
// the block-compressed ones or packed formats of other sizes.
bool maskReadable(uint32_t format) {
    switch (format) {
    case image_format::kBGR8:
    case image_format::kBGRA8:
    case image_format::kRG16:
    case image_format::kRG8:
    case image_format::kR8:
        return true;
    default:
        return false;
    }
}

// The image as an object of the caller's own: the file as named, else beside the resource
// being read.
std::unique_ptr<Resource> readImage(ResourceManager& manager, const std::string& path) {
    std::unique_ptr<Resource> image(manager.createFromFile(path, false));
    if (!image)
        image.reset(manager.createFromFile(ResourceManager::currentDirectory() + path, false));
    return image;
}

} // namespace

void UIMask::clear() {
    width = 0;
    height = 0;
    reportedWidth = 0.0f;
    reportedHeight = 0.0f;
    bits.clear();
}

ResourceState UIMask::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const char* path = element->Attribute("image");
    if (!path || !manager)
        return ResourceState::Loaded;
    const std::unique_ptr<Resource> resource = readImage(*manager, path);
    const DDSLoader* image = resourceCast<DDSLoader>(resource.get());
    if (!image || image->state() != ResourceState::Loaded) {
        logLine("UIMask: no image from \"%s\"; the mask stays empty", path);
        return ResourceState::Loaded;
    }
    build(*image, element->UnsignedAttribute("channel", 0), element->BoolAttribute("invert", false));
    return ResourceState::Loaded;
}

void UIMask::build(const DDSLoader& image, uint32_t channel, bool invert) {
    clear();
    const uint32_t w = std::max(image.width, 1u);
    const uint32_t h = std::max(image.height, 1u);
    // The reader's own pixel size: a layout it holds as code 0 may still have four bytes a pixel.
    const uint32_t step = image.bytesPerPixel;
    if (!maskReadable(image.format) || step == 0) {
        logLine("UIMask: images of format %u cannot be masks", image.format);
        return;
    }
    const uint8_t* pixels = image.faceCount > 0 ? image.levelData(0, 0) : nullptr;
    const uint64_t needed = uint64_t{w} * h * step;
    if (!pixels || image.levelBytes(0, 0) < needed) {
        logLine("UIMask: the image holds %zu bytes of the %llu its %ux%u pixels need; the mask stays empty",
                pixels ? image.levelBytes(0, 0) : size_t{0}, static_cast<unsigned long long>(needed), w, h);
        return;
    }
    width = w;
    height = h;
    const size_t count = size_t{w} * h;
    bits.assign((count + 31) / 32, 0);
    const uint8_t* byte = pixels + std::min(channel, step - 1);
    for (size_t i = 0; i < count; ++i, byte += step)
        if ((*byte != 0) != invert)
            bits[i / 32] |= 1u << (i % 32);
    reportedWidth = static_cast<float>(w);
    reportedHeight = static_cast<float>(h);
}

bool UIMask::test(uint32_t column, uint32_t row) const {
    if (column >= width || row >= height)
        return false;
    const size_t i = size_t{row} * width + column;
    return (bits[i / 32] >> (i % 32)) & 1u;
}

} // namespace tq
