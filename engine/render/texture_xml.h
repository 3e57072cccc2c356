#pragma once

#include "engine/core/resource.h"
#include "engine/render/sampler_settings.h"

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {

// Pieces of the texture element that every texture kind reads.

// The default settings, updated from the element's "sampler" child when it has one.
SamplerSettings samplerOf(const tinyxml2::XMLElement& texture);

// The "rid" text of the first "image" child; null when there is none or it is empty.
const char* imageRidOf(const tinyxml2::XMLElement& texture);

// The path that an image "rid" names: the text without a leading "file://".
std::string imagePathOf(const char* rid);

// The unsigned "width", "height" and "depth" attributes of the "rawimage" child, each with
// whether it was given.
struct RawImageSize {
    bool hasWidth = false;
    bool hasHeight = false;
    bool hasDepth = false;
    unsigned width = 0;
    unsigned height = 0;
    unsigned depth = 0;
};
RawImageSize rawImageOf(const tinyxml2::XMLElement& texture);

// Loaded when a creation gave a GL name, else refused.
ResourceState stateFor(uint32_t glName);

} // namespace tq
