#pragma once

#include "engine/render/gl_texture.h"

#include <string>

namespace tq {

// A 3D texture, read from a texture file (a "sampler", and an "image" or a "rawimage" of a
// width, height and optional "depth"), made from an image file (one slice per face: a cube-map
// DDS gives six), or made empty.
class GLTexture3D : public GLTexture {
    TQ_RESOURCE_CLASS(GLTexture3D)

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Builds again from the texture's own path.
    ResourceState reloadImage(ResourceManager* manager) override;

    // Level 0 of each face as a slice; the image stays shared in the manager's cache. Returns
    // the GL name, 0 when no image was read.
    uint32_t createFromImage(const std::string& path, const SamplerSettings& settings, ResourceManager* manager);
    uint32_t create(uint32_t width, uint32_t height, uint32_t depth, const SamplerSettings& settings);

    uint32_t glTarget() const override;
};

} // namespace tq
