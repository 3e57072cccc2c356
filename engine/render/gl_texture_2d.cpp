/*
 * Creates 2D textures from an image file, at a bare size, or with several samples per pixel. An
 * XML element leads to one of the first two builders, and a rebuild on reload goes back to the
 * image. Each builder replaces the GL texture, reserves or fills its storage, and gives 0 when it
 * ends up without one. The depth it passes on later tells glTarget which kind was built. One flag
 * shared by all textures decides whether image paths are first tried as DDS twins.
 */
#include "engine/render/gl_texture_2d.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_format.h"
#include "engine/render/texture_image.h"
#include "engine/render/texture_upload.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>

#include <atomic>

namespace tq {
namespace {

std::atomic<bool> preferDdsTwins{false};

// a/b.tga -> a/b.dds; a path of fewer than three characters just gets "dds" appended.
std::string ddsTwinOf(const std::string& path) {
    // Cuts by count and not at the dot: "a/b.tga" keeps "a/b.", dot included, and a path of
    // exactly three characters becomes just "dds".
    return (path.size() < 3 ? path : path.substr(0, path.size() - 3)) + "dds";
}

TextureImage obtainImage(const std::string& path, ResourceManager* manager) {
    if (!manager)
        return TextureImage::obtain(path, nullptr, ResourceOwnership::Transient);
    // Most images have no twin: only the image the data names may log a failure.
    if (preferDdsTwins) {
        // A twin that does not read tests false, and the lookup goes on to the path as given.
        if (TextureImage twin = TextureImage::obtain(ddsTwinOf(path), manager, ResourceOwnership::Transient,
                                                     TextureImage::Failure::Quiet))
            return twin;
    }
    return TextureImage::obtain(path, manager, ResourceOwnership::Transient);
}

} // namespace

TQ_REGISTER_RESOURCE(GLTexture2D, "L2DT");

void GLTexture2D::setPreferDdsTwins(bool prefer) { preferDdsTwins = prefer; }

bool GLTexture2D::prefersDdsTwins() { return preferDdsTwins; }

// createFromImage and create pass depth 1, while createMultisample stores its sample count there,
// so 4 samples select the multisample target.
uint32_t GLTexture2D::glTarget() const { return depth() == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_MULTISAMPLE; }

ResourceState GLTexture2D::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const SamplerSettings settings = samplerOf(*element);
    if (const char* rid = imageRidOf(*element))
        return stateFor(createFromImage(imagePathOf(rid), settings, manager));
    const RawImageSize raw = rawImageOf(*element);
    if (raw.hasWidth && raw.hasHeight)
        return stateFor(create(raw.width, raw.height, settings));
    return ResourceState::Refused;
}

uint32_t GLTexture2D::createFromImage(const std::string& path, const SamplerSettings& settings,
                                      ResourceManager* manager) {
    // Read before beginCreate, which deletes the old texture: an unreadable image leaves the
    // current one in place.
    const TextureImage image = obtainImage(path, manager);
    if (!image || !beginCreate(GL_TEXTURE_2D, settings))
        return 0;
    // Alignment 1 makes GL take rows as packed without padding. Under its default of 4, a 5-pixel
    // RGB row of 15 bytes would be read as 16 and later rows would shift.
    const UnpackAlignmentOne alignment;
    const uint32_t internalFormat = chooseInternalFormat(settings.internalFormat, image->glPixelFormat());
    setSize(image->width, image->height, 1, internalFormat);
    {
        PixelUnpackBuffer buffer;
        for (uint32_t level = 0; level <= image->extraLevels; ++level)
            uploadImageLevel(GL_TEXTURE_2D, *image, 0, level, internalFormat, buffer);
    }
    // Generation computes every smaller level from level 0 and would overwrite those the image
    // brought.
    if (image->extraLevels == 0 && isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_2D);
    if (getPath().empty())
        setPath(path);
    return glName();
}

uint32_t GLTexture2D::create(uint32_t width, uint32_t height, const SamplerSettings& settings) {
    if (hasTextureStorage())
        return createImmutable(GL_TEXTURE_2D, width, height, 1, 0, settings);
    if (!beginCreate(GL_TEXTURE_2D, settings))
        return 0;
    setSize(width, height, 1, settings.internalFormat);
    const UnpackAlignmentOne alignment;
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(settings.internalFormat), w, h, 0,
                 transferFormatFor(settings.internalFormat), GL_UNSIGNED_BYTE, nullptr);
    // Even without pixels this reserves the smaller levels; lacking them, the texture would be
    // incomplete under a mipmap filter.
    if (isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_2D);
    return glName();
}

uint32_t GLTexture2D::createMultisample(uint32_t width, uint32_t height, uint32_t samples, uint32_t internalFormat) {
    // Uses generateName and binds by hand because multisample targets accept no sampler
    // parameters, which beginCreate would apply.
    if (!generateName())
        return 0;
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, glName());
    setSize(width, height, samples, internalFormat);
    const auto s = static_cast<GLsizei>(samples), w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    if (hasTextureStorage())
        glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, s, internalFormat, w, h, GL_FALSE);
    else
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, s, internalFormat, w, h, GL_FALSE);
    return glName();
}

ResourceState GLTexture2D::reloadImage(ResourceManager* manager) {
    SamplerSettings defaults;
    defaults.wrap = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    defaults.anisotropy = 16.0f;
    return reloadOrRebuild(GL_TEXTURE_2D, defaults, manager, [&](const SamplerSettings& settings) {
        return createFromImage(getPath(), settings, manager);
    });
}

} // namespace tq
