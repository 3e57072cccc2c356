#pragma once

#include "engine/render/gl_texture.h"

#include <string>
#include <vector>

namespace tq {

// A stack of equal 2D images, read from a texture file (a "sampler", and one "image" per layer
// or a "rawimage" of a width, height and layer count "depth"), made from image files, or made
// empty.
class GLTexture2DArray : public GLTexture {
    TQ_RESOURCE_CLASS(GLTexture2DArray)

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Builds again from the image paths of the last build from images.
    ResourceState reloadImage(ResourceManager* manager) override;

    // One layer per path. The first image must read; a later one that does not leaves its layer
    // undefined. Images that differ in size, face count or level count fail the build. Every
    // level the images bring is uploaded; under a mipmap filter the levels are then generated.
    // Returns the GL name, 0 on failure.
    uint32_t createFromImages(const std::vector<std::string>& paths, const SamplerSettings& settings,
                              ResourceManager* manager);
    uint32_t create(uint32_t width, uint32_t height, uint32_t layers, const SamplerSettings& settings);

    uint32_t glTarget() const override;
    const std::vector<std::string>& imagePaths() const { return imagePaths_; }

private:
    std::vector<std::string> imagePaths_;
};

} // namespace tq
