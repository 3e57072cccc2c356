/*
 * Builds cube maps by one of three routes, which readXml tries in order: a single image holding
 * the faces, an empty raw size, then one image per face. Both image routes send each face with all
 * its levels through uploadFace and one unpack buffer, and generate mipmaps afterwards where
 * levels are lacking. One face index runs through the side names, the path array and the GL
 * targets, so their orders must agree.
 */
#include "engine/render/gl_texture_cubemap.h"
#include "engine/core/log.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/texture_format.h"
#include "engine/render/texture_image.h"
#include "engine/render/texture_upload.h"
#include "engine/render/texture_xml.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <string_view>

namespace tq {
namespace {

// The colon is part of the compared value: "X+:" matches index 0, while "X+" matches nothing.
constexpr std::string_view kSides[6] = {"X+:", "X-:", "Y+:", "Y-:", "Z+:", "Z-:"};

// The paths of the "face" children, visited in document order up to the first that lacks its
// side or rid. An unknown side is ignored; a side given twice keeps the later path.
GLTextureCubemap::FacePaths facePathsOf(const tinyxml2::XMLElement& element) {
    GLTextureCubemap::FacePaths paths;
    for (const tinyxml2::XMLElement* face = element.FirstChildElement("face"); face;
         face = face->NextSiblingElement("face")) {
        const char* side = face->Attribute("side");
        const char* rid = face->Attribute("rid");
        if (!side || !*side || !rid || !*rid)
            break;
        for (size_t index = 0; index < 6; ++index)
            if (kSides[index] == side)
                paths[index] = rid;
    }
    return paths;
}

// Every level of one face of the image to the cube face's target.
void uploadFace(uint32_t cubeFace, const DDSLoader& image, uint32_t imageFace, uint32_t internalFormat,
                PixelUnpackBuffer& buffer) {
    // The six face targets are consecutive GL constants from +X on, so cubeFace 3 addresses -Y.
    for (uint32_t level = 0; level <= image.extraLevels; ++level)
        uploadImageLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace, image, imageFace, level, internalFormat, buffer);
}

} // namespace

TQ_REGISTER_RESOURCE(GLTextureCubemap);

uint32_t GLTextureCubemap::glTarget() const { return GL_TEXTURE_CUBE_MAP; }

ResourceState GLTextureCubemap::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const SamplerSettings settings = samplerOf(*element);
    if (const char* rid = imageRidOf(*element))
        return stateFor(createFromImage(imagePathOf(rid), settings, manager));
    const RawImageSize raw = rawImageOf(*element);
    if (raw.hasWidth && raw.hasHeight)
        return stateFor(create(raw.width, raw.height, settings));
    // An element that names no source at all also lands here, and gets the state that the face
    // build yields instead of an explicit Refused.
    return stateFor(createFromFaces(facePathsOf(*element), settings, manager));
}

uint32_t GLTextureCubemap::createFromImage(const std::string& path, const SamplerSettings& settings,
                                           ResourceManager* manager) {
    const TextureImage image = TextureImage::obtain(path, manager, ResourceOwnership::Manager);
    if (!image || !beginCreate(GL_TEXTURE_CUBE_MAP, settings))
        return 0;
    const UnpackAlignmentOne alignment;
    const uint32_t internalFormat = chooseInternalFormat(settings.internalFormat, image->glPixelFormat());
    setSize(image->width, image->height, 6, internalFormat);
    {
        PixelUnpackBuffer buffer;
        // Runs to 6 and not to the image's face count, because a cube map is complete only when
        // every face has storage.
        for (uint32_t face = 0; face < 6; ++face)
            uploadFace(face, *image, face, internalFormat, buffer);
    }
    if (image->extraLevels == 0 && isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    return glName();
}

uint32_t GLTextureCubemap::createFromFaces(const FacePaths& paths, const SamplerSettings& settings,
                                           ResourceManager* manager) {
    // The old texture is deleted before any face is read, so a failure below leaves none, unlike
    // in createFromImage. The false turns off clampAnisotropy for this route.
    if (!beginCreate(GL_TEXTURE_CUBE_MAP, settings, false))
        return 0;
    const UnpackAlignmentOne alignment;
    uint32_t facesWithLevels = 0;
    {
        PixelUnpackBuffer buffer;
        for (uint32_t face = 0; face < 6; ++face) {
            const TextureImage image = TextureImage::obtain(paths[face], manager, ResourceOwnership::Manager);
            if (!image) {
                // The precision limits the print to the three characters of the view, since a
                // string_view does not promise a terminator.
                logLine("GLTextureCubemap: face %.3s has no image", kSides[face].data());
                deleteTexture();
                return 0;
            }
            const uint32_t internalFormat = chooseInternalFormat(settings.internalFormat, image->glPixelFormat());
            // Called for each face, so the size and format that remain are those of the last, -Z.
            // GL needs all six faces square and equal in size and format for a complete cube map.
            setSize(image->width, image->height, 6, internalFormat);
            uploadFace(face, *image, 0, internalFormat, buffer);
            facesWithLevels += image->extraLevels > 0 ? 1 : 0;
        }
    }
    // If five faces bring levels and one does not, the count is 5 and the chain is generated for
    // all six, replacing the uploaded smaller levels.
    if (facesWithLevels < 6 && isMipmapFilter(settings.minFilter))
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    return glName();
}

uint32_t GLTextureCubemap::create(uint32_t width, uint32_t height, const SamplerSettings& settings) {
    // Layers 0 selects 2D storage, which on a cube-map target reserves all six faces at once.
    return createImmutable(GL_TEXTURE_CUBE_MAP, width, height, 6, 0, settings);
}

} // namespace tq
