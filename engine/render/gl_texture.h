#pragma once

#include "engine/core/resource.h"
#include "engine/render/render_target.h"
#include "engine/render/sampler_settings.h"

#include <cstdint>
#include <functional>

namespace tq {

// Base of every GL texture resource. Holds at most one GL texture: each creation deletes the
// previous one first, and clear, unload and destruction delete it. Every operation issues GL
// calls and needs a current context on the calling thread.
class GLTexture : public Resource, public RenderTarget {
public:
    // The family id that every texture kind answers in isKindOf.
    static constexpr TypeId kTypeId = makeTag("LxxT");

    GLTexture() = default;
    GLTexture(const GLTexture&) = delete;
    ~GLTexture() override;

    TypeId typeId() const override { return kTypeId; }
    void clear() override;
    bool isKindOf(TypeId id) const override { return id == kTypeId; }

    // Builds the texture again from its sources with the sampler settings it has; 0 for kinds
    // that cannot.
    virtual ResourceState reloadImage(ResourceManager* manager);

    uint32_t glName() const override { return glName_; }
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    uint32_t depth() const override { return depth_; }
    uint32_t internalFormat() const { return internalFormat_; }

protected:
    // Deletes the old GL texture and makes a new name; false when the GL gives none.
    bool generateName();
    // generateName, then applies the sampler to the new texture (leaving it bound to the target).
    bool beginCreate(uint32_t target, const SamplerSettings& settings, bool clampAnisotropy = true);
    void deleteTexture();
    // The sampler settings of the current GL texture read back from the GL, or the defaults
    // when there is none; the internal format is the texture's own.
    SamplerSettings currentSampler(uint32_t target, const SamplerSettings& defaults) const;
    void setSize(uint32_t width, uint32_t height, uint32_t depth, uint32_t internalFormat);
    // beginCreate, then immutable storage of the settings' internal format with mipLevelCount
    // levels: 2D storage without layers, else 3D storage of that many layers. Returns the GL
    // name; 0 (and no texture) on a GL without immutable storage.
    uint32_t createImmutable(uint32_t target, uint32_t width, uint32_t height, uint32_t depth, uint64_t layers,
                             const SamplerSettings& settings);
    // Reloads the resource from its own file; when that does not give a texture, builds it again
    // with rebuild, passing the sampler settings that the current GL texture had (read before the
    // reload deletes it) or the defaults. Stores and returns the outcome.
    ResourceState reloadOrRebuild(uint32_t target, const SamplerSettings& defaults, ResourceManager* manager,
                                  const std::function<uint32_t(const SamplerSettings&)>& rebuild);

private:
    uint32_t glName_ = 0;
    uint32_t internalFormat_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 0;
};

} // namespace tq
