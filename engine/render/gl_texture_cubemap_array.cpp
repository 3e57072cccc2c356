#include "engine/render/gl_texture_cubemap_array.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_upload.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <limits>

namespace tq {

TQ_REGISTER_RESOURCE(GLTextureCubemapArray);

uint32_t GLTextureCubemapArray::glTarget() const { return GL_TEXTURE_CUBE_MAP_ARRAY; }

ResourceState GLTextureCubemapArray::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    if (element->FirstChildElement("image"))
        return ResourceState{0};
    const SamplerSettings settings = samplerOf(*element);
    const RawImageSize raw = rawImageOf(*element);
    if (raw.hasWidth && raw.hasHeight && raw.hasDepth)
        return stateFor(create(raw.width, raw.height, raw.depth, settings));
    return ResourceState::Refused;
}

uint32_t GLTextureCubemapArray::create(uint32_t width, uint32_t height, uint32_t cubes,
                                       const SamplerSettings& settings) {
    if (!beginCreate(GL_TEXTURE_CUBE_MAP_ARRAY, settings))
        return 0;
    setSize(width, height, cubes, settings.internalFormat);
    if (!hasTextureStorage()) {
        deleteTexture();
        return 0;
    }
    // A cube count whose layer-faces do not fit the GL's integer is passed on as too large to
    // allocate, never wrapped round to a small one.
    const auto layerFaces = static_cast<GLsizei>(
        std::min<uint64_t>(uint64_t{cubes} * 6, std::numeric_limits<GLsizei>::max()));
    glTexStorage3D(GL_TEXTURE_CUBE_MAP_ARRAY, static_cast<GLsizei>(mipLevelCount(width, height, settings.minFilter)),
                   settings.internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), layerFaces);
    return glName();
}

} // namespace tq
