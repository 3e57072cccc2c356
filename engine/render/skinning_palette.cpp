/*
 * Keeps joint matrices in a stream uniform buffer whose capacity is counted in matrices. The
 * buffer comes from readXml() or from the first bindAt(), and upload() fills it, enlarging the
 * storage when needed; an upload before either is ignored.
 */
#include "engine/render/skinning_palette.h"

#include "engine/core/resource_type_registry.h"

#include <epoxy/gl.h>

namespace tq {

TQ_REGISTER_RESOURCE(SkinningPalette, "Skin", "SKIN");

namespace {

constexpr GLsizeiptr kMatrixBytes = sizeof(Matrix4x4);

} // namespace

void SkinningPalette::clear() { deleteBuffer(); }

ResourceState SkinningPalette::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    bindingIndex_ = readBindingIndex(*element);
    uint32_t joints = 0;
    element->QueryUnsignedAttribute("joints", &joints);
    capacity_ = joints;
    createPaletteBuffer();
    return ResourceState::Loaded;
}

void SkinningPalette::createPaletteBuffer() {
    createBuffer(static_cast<size_t>(capacity_) * kMatrixBytes, nullptr, GL_STREAM_DRAW);
}

void SkinningPalette::upload(std::span<const Matrix4x4> matrices) {
    // Without a buffer there is nothing to send to.
    if (buffer_ == 0)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    // An equal count also gets fresh storage: with a capacity of 40, 39 matrices overwrite the old
    // storage in place, while 40 or 41 re-specify it first.
    if (matrices.size() >= capacity_) {
        capacity_ = matrices.size();
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(capacity_) * kMatrixBytes, nullptr, GL_STREAM_DRAW);
    }
    for (size_t i = 0; i < matrices.size(); ++i)
        glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(i) * kMatrixBytes, kMatrixBytes, matrices[i].m);
}

void SkinningPalette::bindAt(uint32_t index) {
    if (buffer_ == 0) {
        // With a capacity of 0, the next upload allocates storage whatever its count.
        capacity_ = 0;
        createPaletteBuffer();
    }
    bindBufferAt(index);
}

} // namespace tq
