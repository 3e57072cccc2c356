/*
 * Builds array textures whose layers come from matching images or start out empty. readXml gathers
 * the image paths of the element and falls back to a raw size when there are none.
 * createFromImages reads all images and compares them with the first before it touches the GL
 * texture, then uploads level by level, because one GL call defines a level across all layers. The
 * paths of a successful build are kept for a later rebuild.
 */
#include "engine/render/gl_texture_2d_array.h"
#include "engine/core/log.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_format.h"
#include "engine/render/texture_image.h"
#include "engine/render/texture_upload.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <algorithm>

namespace tq {
namespace {

bool sameShape(const DDSLoader& a, const DDSLoader& b) {
    // Extents are compared as at least 1, so a height of 0 matches a height of 1. The byte size of
    // level 0 also separates images of one size that use different bytes per pixel.
    return a.faceCount == b.faceCount && a.extraLevels == b.extraLevels &&
           std::max(1u, a.width) == std::max(1u, b.width) && std::max(1u, a.height) == std::max(1u, b.height) &&
           a.levelSize(0) == b.levelSize(0);
}

bool allSameShape(const std::vector<TextureImage>& images) {
    // An image that did not read passes the test. The first one is dereferenced, so callers must
    // have checked that it exists.
    return std::all_of(images.begin(), images.end(),
                       [&](const TextureImage& image) { return !image || sameShape(*image, *images.front()); });
}

// One level of every layer through one buffer; layers without an image keep undefined bytes.
void uploadLayers(const std::vector<TextureImage>& images, uint32_t level, uint32_t internalFormat) {
    const DDSLoader& first = *images.front();
    const size_t layerBytes = first.levelSize(level);
    const auto layers = static_cast<GLsizei>(images.size());
    PixelUnpackBuffer buffer;
    // The layers lie at equal strides, which holds because allSameShape has passed: with 1024
    // bytes per layer, image 2 starts at byte 2048.
    buffer.allocate(layerBytes * images.size());
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i])
            buffer.write(i * layerBytes, images[i]->levelData(0, level), images[i]->levelBytes(0, level));
    const auto w = static_cast<GLsizei>(levelExtent(first.width, level));
    const auto h = static_cast<GLsizei>(levelExtent(first.height, level));
    const auto lod = static_cast<GLint>(level);
    // With an unpack buffer bound, the null pointer in these calls means offset 0 in that buffer,
    // where layer 0 starts.
    if (isCompressedImageFormat(first.glPixelFormat()))
        glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, lod, internalFormat, w, h, layers, 0,
                               static_cast<GLsizei>(layerBytes * images.size()), nullptr);
    else
        glTexImage3D(GL_TEXTURE_2D_ARRAY, lod, static_cast<GLint>(internalFormat), w, h, layers, 0,
                     first.glPixelFormat(), GL_UNSIGNED_BYTE, nullptr);
}

} // namespace

TQ_REGISTER_RESOURCE(GLTexture2DArray);

uint32_t GLTexture2DArray::glTarget() const { return GL_TEXTURE_2D_ARRAY; }

ResourceState GLTexture2DArray::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const SamplerSettings settings = samplerOf(*element);
    std::vector<std::string> paths;
    for (const tinyxml2::XMLElement* image = element->FirstChildElement("image"); image;
         image = image->NextSiblingElement("image")) {
        const char* rid = image->Attribute("rid");
        // A child without a rid takes up no layer, so the images after it move down by one.
        if (rid && *rid)
            paths.push_back(imagePathOf(rid));
    }
    if (!paths.empty())
        return stateFor(createFromImages(paths, settings, manager));
    const RawImageSize raw = rawImageOf(*element);
    if (raw.hasWidth && raw.hasHeight && raw.hasDepth)
        return stateFor(create(raw.width, raw.height, raw.depth, settings));
    return ResourceState::Refused;
}

uint32_t GLTexture2DArray::createFromImages(const std::vector<std::string>& paths, const SamplerSettings& settings,
                                            ResourceManager* manager) {
    std::vector<TextureImage> images;
    for (const std::string& path : paths)
        images.push_back(TextureImage::obtain(path, manager, ResourceOwnership::Transient));
    // The empty test must come first, since front() on an empty vector is undefined.
    if (images.empty() || !images.front())
        return 0;
    if (!allSameShape(images)) {
        logLine("GLTexture2DArray: the images from \"%s\" on differ in size or levels", paths.front().c_str());
        return 0;
    }
    // The old texture is gone from here on, so the checks that can reject the images all stand
    // above.
    if (!beginCreate(GL_TEXTURE_2D_ARRAY, settings))
        return 0;
    const DDSLoader& first = *images.front();
    const UnpackAlignmentOne alignment;
    const uint32_t internalFormat = chooseInternalFormat(settings.internalFormat, first.glPixelFormat());
    setSize(first.width, first.height, static_cast<uint32_t>(paths.size()), internalFormat);
    for (uint32_t level = 0; level <= first.extraLevels; ++level)
        uploadLayers(images, level, internalFormat);
    if (isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // Set only after success: a failed build leaves the earlier list for reloadImage.
    imagePaths_ = paths;
    return glName();
}

uint32_t GLTexture2DArray::create(uint32_t width, uint32_t height, uint32_t layers, const SamplerSettings& settings) {
    if (!beginCreate(GL_TEXTURE_2D_ARRAY, settings))
        return 0;
    setSize(width, height, layers, settings.internalFormat);
    allocateVolume(GL_TEXTURE_2D_ARRAY, width, height, layers, settings.internalFormat,
                   isMipmapFilter(settings.minFilter));
    return glName();
}

ResourceState GLTexture2DArray::reloadImage(ResourceManager* manager) {
    SamplerSettings defaults;
    defaults.wrap = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    // Copied before the reload, because reading the texture file may run createFromImages and
    // replace imagePaths_; the rebuild should use the list as it was.
    const std::vector<std::string> paths = imagePaths_;
    return reloadOrRebuild(GL_TEXTURE_2D_ARRAY, defaults, manager, [&](const SamplerSettings& settings) {
        return createFromImages(paths, settings, manager);
    });
}

} // namespace tq
