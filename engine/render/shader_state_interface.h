#pragma once

#include "engine/core/resource.h"

#include <cstddef>
#include <cstdint>

namespace tq {

// A resource that owns one OpenGL uniform buffer and binds it to a uniform-buffer binding point:
// the transform state, the skinning palette and the shader states read from XML. Materials bind
// their blocks with bind(); entities bind their transform state and palette before each draw.
// Needs a current GL context for every operation.
class ShaderStateInterface : public Resource {
public:
    // The binding index of a transform state or shader state that was given none.
    static constexpr uint32_t kUnsetBinding = 9999;

    // Sends the CPU-side contents to the buffer.
    virtual void upload() = 0;
    // Remembers the binding point and binds the buffer to it (creating the buffer first where
    // the class can).
    virtual void bindAt(uint32_t index) = 0;
    // Binds the buffer to the remembered binding point.
    virtual void bind();

    uint32_t buffer() const { return buffer_; }
    uint32_t bindingIndex() const { return bindingIndex_; }

protected:
    // unsetBinding: what the binding index reads before one is given.
    explicit ShaderStateInterface(uint32_t unsetBinding) : bindingIndex_(unsetBinding) {}
    ShaderStateInterface(const ShaderStateInterface&) = delete;
    ~ShaderStateInterface() override;

    // 0, replaced by a "location" attribute, then by a "bind" attribute.
    static uint32_t readBindingIndex(const tinyxml2::XMLElement& element);
    // A new buffer, left bound to GL_UNIFORM_BUFFER, with size bytes of storage (from data when
    // given) of the GL usage.
    void createBuffer(size_t size, const void* data, uint32_t usage);
    void deleteBuffer();
    void bindBufferAt(uint32_t index);

    uint32_t buffer_ = 0;
    uint32_t bindingIndex_;
};

} // namespace tq
