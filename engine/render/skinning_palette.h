#pragma once

#include "engine/core/matrix.h"
#include "engine/render/shader_state_interface.h"

#include <cstdint>
#include <span>

namespace tq {

// The joint matrices of a skinned mesh in a stream uniform buffer: 64-byte matrices in joint
// order, no header (<palette rid="SkinningPalette" joints="40" bind="1"/>). The storage grows to
// the joint count of an upload that reaches it.
class SkinningPalette : public ShaderStateInterface {
    TQ_RESOURCE_CLASS(SkinningPalette)

    // The binding index of a palette that was given none.
    static constexpr uint32_t kUnsetPaletteBinding = 0xFFFFFFFF;

    SkinningPalette() : ShaderStateInterface(kUnsetPaletteBinding) {}

    // Deletes the buffer.
    void clear() override;
    // Reads the binding point and the capacity ("joints"), and creates the buffer with that
    // capacity, unbound. Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Nothing: a palette is sent with its matrices.
    void upload() override {}
    // Sends the matrices in order from the start of the buffer. A count that reaches the
    // capacity first re-specifies the storage for exactly that many.
    void upload(std::span<const Matrix4x4> matrices);
    // Creates an empty buffer when there is none, then binds it to the index.
    void bindAt(uint32_t index) override;

    uint64_t capacity() const { return capacity_; }

private:
    void createPaletteBuffer();

    uint64_t capacity_ = 0;
};

} // namespace tq
