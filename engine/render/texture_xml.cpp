/*
 * Reads the sampler, image reference and raw image size from a texture's XML element. A missing
 * child element is no error: the settings or size stay as constructed, and the reference is null.
 */
#include "engine/render/texture_xml.h"

#include "engine/core/resource_path.h"

#include <tinyxml2.h>

#include <string_view>

namespace tq {

SamplerSettings samplerOf(const tinyxml2::XMLElement& texture) {
    SamplerSettings settings;
    if (const tinyxml2::XMLElement* sampler = texture.FirstChildElement("sampler"))
        readSampler(*sampler, settings);
    return settings;
}

// The text returned belongs to the XML document and must not outlive it. An empty attribute counts
// as none.
const char* imageRidOf(const tinyxml2::XMLElement& texture) {
    const tinyxml2::XMLElement* image = texture.FirstChildElement("image");
    const char* rid = image ? image->Attribute("rid") : nullptr;
    return rid && *rid ? rid : nullptr;
}

std::string imagePathOf(const char* rid) {
    const std::string_view text = rid ? rid : "";
    // A reference that yields no file path is itself used as the path.
    return std::string(filePathOfReference(text).value_or(text));
}

RawImageSize rawImageOf(const tinyxml2::XMLElement& texture) {
    RawImageSize size;
    const tinyxml2::XMLElement* raw = texture.FirstChildElement("rawimage");
    if (!raw)
        return size;
    // A missing or unreadable attribute leaves its flag false, which tells it apart from a written
    // 0.
    size.hasWidth = raw->QueryUnsignedAttribute("width", &size.width) == tinyxml2::XML_SUCCESS;
    size.hasHeight = raw->QueryUnsignedAttribute("height", &size.height) == tinyxml2::XML_SUCCESS;
    size.hasDepth = raw->QueryUnsignedAttribute("depth", &size.depth) == tinyxml2::XML_SUCCESS;
    return size;
}

ResourceState stateFor(uint32_t glName) { return glName != 0 ? ResourceState::Loaded : ResourceState::Refused; }

} // namespace tq
