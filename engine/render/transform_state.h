#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/render/shader_state_interface.h"

#include <cstddef>
#include <cstdint>

namespace tq {

// The uniform block of the camera and object transforms, as every shader that declares it reads
// it (std140):
//   layout(std140) uniform Transforms {
//       mat4 projection; mat4 view; mat4 model;
//       mat4 projectionView; mat4 projectionViewModel; mat4 viewModel;
//       vec4 cameraPosition; vec4 reserved0; ivec4 viewport; uvec2 reserved1;
//       uint frameCount; float frameTime; float clockTime;
//   };
// The matrices are this engine's row-vector matrices, whose storage is what GLSL reads as the
// same transform in its column-vector convention: projectionView applies view, then projection.
struct TransformBlock {
    Matrix4x4 projection;
    Matrix4x4 view;
    Matrix4x4 model;
    Matrix4x4 projectionView;
    Matrix4x4 projectionViewModel;
    Matrix4x4 viewModel;
    Vector4 cameraPosition;  // x, y, z of the eye in world space, then 1
    float reserved0[4] = {};
    Vector4T<int32_t> viewport;  // x, y, width, height in pixels
    uint32_t reserved1[2] = {};
    uint32_t frameCount = 0;            // low 32 bits of the clock's frame count
    float frameTime = 1.0f / 60.0f;     // the clock's average frame time, in seconds
    float clockTime = 0;                // the time of the clock's channel 0, in seconds
};
static_assert(sizeof(TransformBlock) == 452);
static_assert(offsetof(TransformBlock, cameraPosition) == 384 && offsetof(TransformBlock, viewport) == 416);
static_assert(offsetof(TransformBlock, frameCount) == 440 && offsetof(TransformBlock, clockTime) == 448);

// The transform block and its stream buffer ("*.txstate": <state rid="TransformState" bind="0"/>).
// The setters copy a matrix and, when asked to upload, recompute the products that depend on it
// and send the whole block. A setter told not to upload leaves the products stale and marks the
// state, so that every uploading setter from then on recomputes all of them. The viewport and
// the clock values are written into block() by their owners, who then call upload().
class TransformState : public ShaderStateInterface {
    TQ_RESOURCE_CLASS(TransformState)

    TransformState() : ShaderStateInterface(kUnsetBinding) {}

    // Deletes the buffer; the block keeps its contents.
    void clear() override;
    // Reads the binding point ("bind", else "location", else 0) and creates the buffer without
    // binding it. Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    void setProjection(const Matrix4x4& projection, bool upload);
    // Also stores the eye position of the view (a rotation and a translation), uploaded or not.
    void setView(const Matrix4x4& view, bool upload);
    void setModel(const Matrix4x4& model, bool upload);

    // Recomputes the three products and sends the block.
    void upload() override;
    // Creates the buffer when there is none, then binds it to the index.
    void bindAt(uint32_t index) override;

    TransformBlock& block() { return block_; }
    const TransformBlock& block() const { return block_; }
    bool uploadPending() const { return uploadPending_; }

private:
    // True when the setter is done: it was told not to upload, or a full upload was due.
    bool deferOrUploadAll(bool upload);
    void createBlockBuffer();
    void sendBlock();

    TransformBlock block_;
    bool uploadPending_ = false;
};

} // namespace tq
