/*
 * Owns one OpenGL texture name together with the size and format recorded for it. Creation goes
 * through generateName, which releases the old texture first, so an object never holds two names.
 * currentSampler reads the sampling settings back from GL, which lets reloadOrRebuild carry them
 * over to a replacement texture.
 */
#include "engine/render/gl_texture.h"

#include "engine/platform/gl_current.h"
#include "engine/render/texture_upload.h"

#include <epoxy/gl.h>


namespace tq {

GLTexture::~GLTexture() { deleteTexture(); }

void GLTexture::clear() { deleteTexture(); }

ResourceState GLTexture::reloadImage(ResourceManager*) { return ResourceState::NothingRead; }

bool GLTexture::generateName() {
    deleteTexture();
    glGenTextures(1, &glName_);
    return glName_ != 0;
}

bool GLTexture::beginCreate(uint32_t target, const SamplerSettings& settings, bool clampAnisotropy) {
    if (!generateName())
        return false;
    applySampler(target, glName_, settings, clampAnisotropy);
    return true;
}

void GLTexture::deleteTexture() {
    if (glName_ != 0 && canDeleteGlObjects())
        glDeleteTextures(1, &glName_);
    // Cleared even when GL could not be asked to delete, so a second call, such as the
    // destructor's after clear, does nothing.
    glName_ = 0;
}

SamplerSettings GLTexture::currentSampler(uint32_t target, const SamplerSettings& defaults) const {
    SamplerSettings settings = defaults;
    // The format comes from the member, so it is filled in even when there is no GL texture to
    // ask; the other settings then stay at the defaults.
    settings.internalFormat = internalFormat_;
    if (glName_ == 0)
        return settings;
    glBindTexture(target, glName_);
    GLint value = 0;
    const GLenum wrapNames[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    settings.wrap.resize(3);
    for (size_t axis = 0; axis < 3; ++axis) {
        glGetTexParameteriv(target, wrapNames[axis], &value);
        settings.wrap[axis] = static_cast<uint32_t>(value);
    }
    glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &value);
    settings.minFilter = static_cast<uint32_t>(value);
    glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &settings.anisotropy);
    glGetTexParameteriv(target, GL_TEXTURE_COMPARE_MODE, &value);
    GLint func = 0;
    glGetTexParameteriv(target, GL_TEXTURE_COMPARE_FUNC, &func);
    // GL reports a comparison function even when comparison is off. A mode of 0 is GL_NONE, and
    // the setting then becomes 0 to keep it off.
    settings.compareFunc = value != 0 ? static_cast<uint32_t>(func) : 0;
    std::array<float, 4> border{};
    glGetTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border.data());
    settings.borderColor = border;
    // The queries needed the texture bound; the target is left with none on the active unit,
    // whatever was bound there before.
    glBindTexture(target, 0);
    return settings;
}

void GLTexture::setSize(uint32_t width, uint32_t height, uint32_t depth, uint32_t internalFormat) {
    width_ = width;
    height_ = height;
    depth_ = depth;
    internalFormat_ = internalFormat;
}

uint32_t GLTexture::createImmutable(uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                                    uint64_t layers, const SamplerSettings& settings) {
    if (!beginCreate(target, settings))
        return 0;
    setSize(width, height, depth, settings.internalFormat);
    // Without texture storage the new name cannot be given its immutable levels, so it is released
    // and the caller gets 0, as when no name could be made.
    if (!hasTextureStorage()) {
        deleteTexture();
        return 0;
    }
    // Immutable storage cannot gain levels later, so the count is settled now from the size and
    // the minification filter.
    allocateImmutable(target, mipLevelCount(width, height, settings.minFilter), settings.internalFormat, width,
                      height, layers);
    return glName_;
}

ResourceState GLTexture::reloadOrRebuild(uint32_t target, const SamplerSettings& defaults, ResourceManager* manager,
                                         const std::function<uint32_t(const SamplerSettings&)>& rebuild) {
    // Read before reload and unload, since either may destroy the texture that holds these
    // settings; rebuild needs them if the reload fails.
    const SamplerSettings settings = currentSampler(target, defaults);
    if (reload(ResourceState::LoadRequested, manager) == ResourceState::Loaded)
        return ResourceState::Loaded;
    unload();
    setState(rebuild(settings) != 0 ? ResourceState::Loaded : ResourceState::Refused);
    return state();
}

} // namespace tq
