/*
 * Manages the single uniform buffer and the binding index on which the derived states build.
 * createBuffer() replaces any earlier buffer, and the bind calls attach the current one to its
 * indexed binding point.
 */
#include "engine/render/shader_state_interface.h"
#include "engine/platform/gl_current.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

namespace tq {

ShaderStateInterface::~ShaderStateInterface() { deleteBuffer(); }

void ShaderStateInterface::bind() { glBindBufferBase(GL_UNIFORM_BUFFER, bindingIndex_, buffer_); }

uint32_t ShaderStateInterface::readBindingIndex(const tinyxml2::XMLElement& element) {
    uint32_t index = 0;
    element.QueryUnsignedAttribute("location", &index);
    // A query leaves index untouched when its attribute is missing or unreadable, so the later
    // "bind" wins over "location" and 0 remains without either.
    element.QueryUnsignedAttribute("bind", &index);
    return index;
}

void ShaderStateInterface::createBuffer(size_t size, const void* data, uint32_t usage) {
    deleteBuffer();
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), data, usage);
}

void ShaderStateInterface::deleteBuffer() {
    if (buffer_ != 0 && canDeleteGlObjects())
        glDeleteBuffers(1, &buffer_);
    // The name is forgotten even when no GL delete was made, so a second call does nothing.
    buffer_ = 0;
}

void ShaderStateInterface::bindBufferAt(uint32_t index) {
    bindingIndex_ = index;
    glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer_);
}

} // namespace tq
