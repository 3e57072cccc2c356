/*
 * Manages one framebuffer object, which the first attach creates and clear or the destructor
 * deletes. attachColor records its target, lets attach do the GL work and then stores the target's
 * size. That size becomes the GL viewport on a later attach: after a first attachColor with a 512
 * by 512 target, the next call sets 512 by 512.
 */
#include "engine/render/framebuffer.h"

#include "engine/core/resource_type_registry.h"

#include <epoxy/gl.h>

namespace tq {
namespace {

bool isLayered(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: return true;
    default: return false;
    }
}

} // namespace

TQ_REGISTER_RESOURCE(Framebuffer);

Framebuffer::~Framebuffer() { deleteFramebuffer(); }

void Framebuffer::clear() {
    deleteFramebuffer();
    colorAttachments_.clear();
}

void Framebuffer::deleteFramebuffer() {
    if (glName_ != 0)
        glDeleteFramebuffers(1, &glName_);
    // Zero marks the object as absent, so a second delete does nothing and the next attach
    // generates a new one.
    glName_ = 0;
}

uint32_t Framebuffer::attach(const RenderTarget* target, uint32_t point, int32_t layer) {
    if (glName_ == 0)
        glGenFramebuffers(1, &glName_);
    glBindFramebuffer(GL_FRAMEBUFFER, glName_);
    if (viewportWidth_ != 0 && viewportHeight_ != 0)
        glViewport(0, 0, static_cast<GLsizei>(viewportWidth_), static_cast<GLsizei>(viewportHeight_));
    // Texture name 0 detaches whatever the point held.
    if (!target)
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, point, 0, 0);
    else if (layer >= 0 && isLayered(target->glTarget()))
        glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, point, target->glName(), 0, layer);
    else
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, point, target->glName(), 0);
    // Leaves the default framebuffer bound, whichever one was bound before the call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glName_;
}

uint32_t Framebuffer::attachColor(const RenderTarget* target, int32_t layer) {
    colorAttachments_[0] = target;
    attach(target, GL_COLOR_ATTACHMENT0, layer);
    viewportWidth_ = viewportHeight_ = 0;
    for (const auto& [index, attached] : colorAttachments_) {
        if (attached) {
            viewportWidth_ = attached->width();
            viewportHeight_ = attached->height();
            break;
        }
    }
    return glName_;
}

} // namespace tq
