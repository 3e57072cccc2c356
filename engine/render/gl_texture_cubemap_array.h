#pragma once

#include "engine/render/gl_texture.h"

namespace tq {

// An array of cube maps (depth: the cube count; 6 layer-faces per cube), made empty from a
// texture file's "rawimage" (width, height, depth) or by create. It is never built from images:
// a texture file with an "image" gives state 0 and no texture.
class GLTextureCubemapArray : public GLTexture {
    TQ_RESOURCE_CLASS(GLTextureCubemapArray)

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Immutable storage of 6 * cubes layer-faces; 0 on a GL without it.
    uint32_t create(uint32_t width, uint32_t height, uint32_t cubes, const SamplerSettings& settings);

    uint32_t glTarget() const override;
};

} // namespace tq
