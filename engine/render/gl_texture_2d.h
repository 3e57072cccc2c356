#pragma once

#include "engine/render/gl_texture.h"

#include <string>

namespace tq {

// An ordinary or multisampled 2D texture, read from a texture file (".tex": a "sampler", and an
// "image" or a "rawimage" of a width and height), made from an image file, or made empty at a
// size for render targets.
class GLTexture2D : public GLTexture {
    TQ_RESOURCE_CLASS(GLTexture2D)

    // With DDS twins preferred (the low texture-quality video setting, which the system provider
    // passes on), an image a/b.tga loads from a/b.dds when that file reads as an image.
    static void setPreferDdsTwins(bool prefer);
    static bool prefersDdsTwins();

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    ResourceState reloadImage(ResourceManager* manager) override;

    // Uploads every level of the image (face 0), generating mipmaps when the image brings none
    // and the filter asks for them. Returns the GL name, 0 when no image was read. The texture's
    // path becomes the image path when it had none.
    uint32_t createFromImage(const std::string& path, const SamplerSettings& settings, ResourceManager* manager);
    // Empty storage of the settings' internal format, with a full mip chain under a mipmap filter.
    uint32_t create(uint32_t width, uint32_t height, const SamplerSettings& settings);
    uint32_t createMultisample(uint32_t width, uint32_t height, uint32_t samples, uint32_t internalFormat);

    // GL_TEXTURE_2D, or GL_TEXTURE_2D_MULTISAMPLE unless the depth (sample count) is 1.
    uint32_t glTarget() const override;
};

} // namespace tq
