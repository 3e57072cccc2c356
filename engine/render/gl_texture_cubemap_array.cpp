/*
 * Makes empty cube-map arrays: readXml decides whether the element gives a usable size, and create
 * turns the cube count into layers for immutable storage.
 */
#include "engine/render/gl_texture_cubemap_array.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

namespace tq {

TQ_REGISTER_RESOURCE(GLTextureCubemapArray);

uint32_t GLTextureCubemapArray::glTarget() const { return GL_TEXTURE_CUBE_MAP_ARRAY; }

ResourceState GLTextureCubemapArray::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    // Tested first, so an image child wins even when a complete rawimage stands beside it.
    if (element->FirstChildElement("image"))
        return ResourceState::NothingRead;
    const SamplerSettings settings = samplerOf(*element);
    const RawImageSize raw = rawImageOf(*element);
    if (raw.hasWidth && raw.hasHeight && raw.hasDepth)
        return stateFor(create(raw.width, raw.height, raw.depth, settings));
    return ResourceState::Refused;
}

uint32_t GLTextureCubemapArray::create(uint32_t width, uint32_t height, uint32_t cubes,
                                       const SamplerSettings& settings) {
    // Widened before multiplying so that the product cannot wrap: 800000000 cubes make 4800000000
    // layer-faces, more than 32 bits hold.
    return createImmutable(GL_TEXTURE_CUBE_MAP_ARRAY, width, height, cubes, uint64_t{cubes} * 6, settings);
}

} // namespace tq
