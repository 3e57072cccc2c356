/*
 * Keeps a CPU copy of the transform block and mirrors it into a GL uniform buffer. A setter stores
 * its matrix and then takes one of three paths: it marks the products stale, runs a full upload
 * while that mark stands, or recomputes just the products its matrix enters. The uploading paths
 * end in sendBlock(), which needs a buffer made earlier by readXml() or bindAt().
 */
#include "engine/render/transform_state.h"

#include "engine/core/resource_type_registry.h"

#include <epoxy/gl.h>

namespace tq {

TQ_REGISTER_RESOURCE(TransformState);

void TransformState::clear() { deleteBuffer(); }

ResourceState TransformState::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    bindingIndex_ = readBindingIndex(*element);
    createBlockBuffer();
    return ResourceState::Loaded;
}

void TransformState::createBlockBuffer() {
    // The block's present contents go in with the creation, so values set before there was a
    // buffer are not lost.
    createBuffer(sizeof block_, &block_, GL_STREAM_DRAW);
    uploadPending_ = false;
}

bool TransformState::deferOrUploadAll(bool upload) {
    if (!upload) {
        uploadPending_ = true;
        return true;
    }
    // The full upload does not lower the mark; only createBlockBuffer() does.
    if (!uploadPending_)
        return false;
    this->upload();
    return true;
}

void TransformState::setProjection(const Matrix4x4& projection, bool upload) {
    block_.projection = projection;
    if (deferOrUploadAll(upload))
        return;
    // The order matters: projectionViewModel is built from the new projectionView. viewModel has
    // no projection in it and stays as it is.
    block_.projectionView = block_.view * block_.projection;
    block_.projectionViewModel = block_.model * block_.projectionView;
    sendBlock();
}

void TransformState::setView(const Matrix4x4& view, bool upload) {
    const float* m = view.m;
    // Inverts the rigid view: the eye is the negated translation m[12..14] taken back through the
    // rotation. With no rotation and a translation of (0, 0, -5), z is -(1 * -5) = 5.
    block_.cameraPosition = {-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]),
                             -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                             -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]), 1.0f};
    block_.view = view;
    // Every product depends on the view: the full upload is the uploading path.
    if (!deferOrUploadAll(upload))
        this->upload();
}

void TransformState::setModel(const Matrix4x4& model, bool upload) {
    block_.model = model;
    if (deferOrUploadAll(upload))
        return;
    // The model does not enter projectionView, so the stored one is reused.
    block_.projectionViewModel = block_.model * block_.projectionView;
    block_.viewModel = block_.model * block_.view;
    sendBlock();
}

void TransformState::upload() {
    block_.projectionView = block_.view * block_.projection;
    block_.projectionViewModel = block_.model * block_.projectionView;
    block_.viewModel = block_.model * block_.view;
    sendBlock();
}

void TransformState::sendBlock() {
    // Without a buffer there is nothing to send to; the block keeps the values for later.
    if (buffer_ == 0)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block_, &block_);
}

void TransformState::bindAt(uint32_t index) {
    if (buffer_ == 0)
        createBlockBuffer();
    bindBufferAt(index);
}

} // namespace tq
