#pragma once

#include "engine/core/resource.h"
#include "engine/render/render_target.h"

#include <cstdint>
#include <unordered_map>

namespace tq {

// One GL framebuffer object with textures attached, for rendering into them. The renderer binds
// it by its GL name (GL_FRAMEBUFFER) and restores the default framebuffer afterwards. Attached
// targets are not owned: their owners keep them alive while attached. Completeness is not
// checked and no draw or read buffers are set. Needs a current GL context.
class Framebuffer : public Resource {
    TQ_RESOURCE_CLASS(Framebuffer)

    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    ~Framebuffer() override;

    // Deletes the framebuffer object and forgets the colour target; the viewport size stays.
    void clear() override;

    // Attaches level 0 of the target at the GL attachment point (none: detaches the point). A
    // layer of 0 or more attaches only that layer of an array, 3D or cube-map-array target;
    // otherwise the whole target is attached (a cube map always whole). Creates the object on
    // first use, and sets the GL viewport to the recorded viewport size when it is known.
    // Returns the GL name.
    uint32_t attach(const RenderTarget* target, uint32_t point, int32_t layer);
    // attach at colour attachment 0, recording the target; the viewport size becomes the
    // target's size (0 by 0 without one) for the next attach.
    uint32_t attachColor(const RenderTarget* target, int32_t layer);

    uint32_t glName() const { return glName_; }
    uint32_t viewportWidth() const { return viewportWidth_; }
    uint32_t viewportHeight() const { return viewportHeight_; }

private:
    void deleteFramebuffer();

    uint32_t glName_ = 0;
    std::unordered_map<int32_t, const RenderTarget*> colorAttachments_;
    uint32_t viewportWidth_ = 0;
    uint32_t viewportHeight_ = 0;
};

} // namespace tq
