#pragma once

#include "engine/render/gl_texture.h"

#include <array>
#include <string>

namespace tq {

// A cube map, read from a texture file (a "sampler", and an "image" holding the six faces, a
// "rawimage" of a width and height, or six "face" children with a "side" of "X+:", "X-:", "Y+:",
// "Y-:", "Z+:" or "Z-:" and a "rid" path), made from images, or made empty. Faces are numbered
// 0 to 5 in the order +X, -X, +Y, -Y, +Z, -Z. Cube maps turn on seamless filtering.
class GLTextureCubemap : public GLTexture {
    TQ_RESOURCE_CLASS(GLTextureCubemap)

    using FacePaths = std::array<std::string, 6>;

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // The faces of one image (a cube-map DDS); faces the image lacks get storage without data.
    // The image stays shared in the manager's cache. Returns the GL name, 0 when none was read.
    uint32_t createFromImage(const std::string& path, const SamplerSettings& settings, ResourceManager* manager);
    // One image per face. A face whose image does not read fails the build (no texture is left).
    // Mipmaps are generated under a mipmap filter unless every face brings its own levels.
    uint32_t createFromFaces(const FacePaths& paths, const SamplerSettings& settings, ResourceManager* manager);
    // Immutable storage; 0 on a GL without it.
    uint32_t create(uint32_t width, uint32_t height, const SamplerSettings& settings);

    uint32_t glTarget() const override;
};

} // namespace tq
