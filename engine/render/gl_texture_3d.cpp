/*
 * Builds volume textures, either from an image file whose faces become the depth slices or empty
 * at a given size. readXml chooses between the two, and a rebuild on reload takes the image route.
 * That route reserves the whole volume first and then copies in one slice at a time. Only level 0
 * comes from the image, so smaller levels exist only when the filter has them generated.
 */
#include "engine/render/gl_texture_3d.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_format.h"
#include "engine/render/texture_image.h"
#include "engine/render/texture_upload.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>

namespace tq {
namespace {

// Storage of every slice without data, then each face as one slice through a buffer.
void uploadSlices(const DDSLoader& image, uint32_t internalFormat) {
    const auto w = static_cast<GLsizei>(image.width), h = static_cast<GLsizei>(image.height);
    const auto slices = static_cast<GLsizei>(image.faceCount);
    const auto sliceBytes = static_cast<GLsizei>(image.levelSize(0));
    const bool compressed = isCompressedImageFormat(image.glPixelFormat());
    // A compressed upload must state its exact byte count: 6 slices of 2048 bytes are declared as
    // 12288.
    if (compressed)
        glCompressedTexImage3D(GL_TEXTURE_3D, 0, internalFormat, w, h, slices, 0, sliceBytes * slices, nullptr);
    else
        glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(internalFormat), w, h, slices, 0, image.glPixelFormat(),
                     GL_UNSIGNED_BYTE, nullptr);
    // Created after the storage calls, whose null pointers mean "no data" only while no unpack
    // buffer is bound.
    PixelUnpackBuffer buffer;
    for (uint32_t face = 0; face < image.faceCount; ++face) {
        // Refilled for each face, so the null pointers below refer to the current slice at offset
        // 0.
        buffer.fill(image, face, 0);
        const auto z = static_cast<GLint>(face);
        if (compressed)
            glCompressedTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, z, w, h, 1, internalFormat, sliceBytes, nullptr);
        else
            glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, z, w, h, 1, image.glPixelFormat(), GL_UNSIGNED_BYTE, nullptr);
    }
}

} // namespace

TQ_REGISTER_RESOURCE(GLTexture3D);

uint32_t GLTexture3D::glTarget() const { return GL_TEXTURE_3D; }

ResourceState GLTexture3D::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const SamplerSettings settings = samplerOf(*element);
    if (const char* rid = imageRidOf(*element))
        return stateFor(createFromImage(imagePathOf(rid), settings, manager));
    const RawImageSize raw = rawImageOf(*element);
    // Only width and height are required; without a depth in the file, create gets whatever value
    // rawImageOf supplies.
    if (raw.hasWidth && raw.hasHeight)
        return stateFor(create(raw.width, raw.height, raw.depth, settings));
    return ResourceState::Refused;
}

uint32_t GLTexture3D::createFromImage(const std::string& path, const SamplerSettings& settings,
                                      ResourceManager* manager) {
    const TextureImage image = TextureImage::obtain(path, manager, ResourceOwnership::Manager);
    if (!image || !beginCreate(GL_TEXTURE_3D, settings))
        return 0;
    const UnpackAlignmentOne alignment;
    const uint32_t internalFormat = chooseInternalFormat(settings.internalFormat, image->glPixelFormat());
    setSize(image->width, image->height, image->faceCount, internalFormat);
    uploadSlices(*image, internalFormat);
    // Not tied to the image's own levels, since uploadSlices fills level 0 alone. Depth halves
    // too: 64x64x6 is followed by 32x32x3.
    if (isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_3D);
    // A texture read from its own file keeps that path; otherwise the image path is stored, which
    // reloadImage needs to find the image again.
    if (getPath().empty())
        setPath(path);
    return glName();
}

uint32_t GLTexture3D::create(uint32_t width, uint32_t height, uint32_t depth, const SamplerSettings& settings) {
    if (!beginCreate(GL_TEXTURE_3D, settings))
        return 0;
    setSize(width, height, depth, settings.internalFormat);
    allocateVolume(GL_TEXTURE_3D, width, height, depth, settings.internalFormat, isMipmapFilter(settings.minFilter));
    return glName();
}

ResourceState GLTexture3D::reloadImage(ResourceManager* manager) {
    return reloadOrRebuild(GL_TEXTURE_3D, SamplerSettings{}, manager, [&](const SamplerSettings& settings) {
        return createFromImage(getPath(), settings, manager);
    });
}

} // namespace tq
