/*
 * Gets an image reader from the manager or loads one directly, and hands it out only if it is a
 * DDSLoader in the Loaded state; otherwise the result is empty.
 */
#include "engine/render/texture_image.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"

namespace tq {

TextureImage TextureImage::obtain(const std::string& path, ResourceManager* manager, ResourceOwnership mode,
                                  Failure failure) {
    TextureImage image;
    Resource* got = nullptr;
    if (manager) {
        got = manager->get(path, {}, false, mode);
    } else {
        got = new DDSLoader();
        got->loadFromFile(path, nullptr);
    }
    // Taken over before the checks, so that the early return below also destroys an unmanaged
    // reader.
    if (got && !got->isManaged())
        image.owned_.reset(got);
    const DDSLoader* reader = resourceCast<DDSLoader>(got);
    if (!reader || reader->state() != ResourceState::Loaded) {
        if (failure == Failure::Logged)
            logLine("Texture: no image read from \"%s\"", path.c_str());
        return TextureImage();
    }
    image.reader_ = reader;
    return image;
}

} // namespace tq
