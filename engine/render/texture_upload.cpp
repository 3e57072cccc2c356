/*
 * Allocates storage and specifies levels for the texture bound to a given target. uploadImageLevel
 * copies a level into the caller's pixel unpack buffer, then makes the GL call with a null
 * pointer, which the GL takes as offset 0 in that buffer. The helper classes change GL state while
 * they live, so the context must be current from their construction to their destruction.
 */
#include "engine/render/texture_upload.h"

#include "engine/render/dds_loader.h"
#include "engine/render/texture_format.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <limits>

namespace tq {

UnpackAlignmentOne::UnpackAlignmentOne() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

UnpackAlignmentOne::~UnpackAlignmentOne() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved_); }

PixelUnpackBuffer::PixelUnpackBuffer() {
    glGenBuffers(1, &name_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
}

PixelUnpackBuffer::~PixelUnpackBuffer() {
    // Leaves no unpack buffer bound, whichever was bound before construction, so later uploads
    // read their pointers as client memory again.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &name_);
}

void PixelUnpackBuffer::allocate(size_t size) {
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
}

void PixelUnpackBuffer::write(size_t offset, const void* bytes, size_t size) {
    if (size > 0)
        glBufferSubData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), bytes);
}

void PixelUnpackBuffer::fill(const DDSLoader& image, uint32_t face, uint32_t level) {
    // Sized by levelSize even when fewer bytes are written, because a compressed upload reads that
    // many and must stay inside the buffer.
    allocate(image.levelSize(level));
    write(0, image.levelData(face, level), image.levelBytes(face, level));
}

// Immutable storage is core from GL 4.2, which epoxy reports as 42.
bool hasTextureStorage() { return epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage"); }

uint32_t levelExtent(uint32_t size, uint32_t level) {
    if (level == 0)
        return size;
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. A side of 300 at level 3
    // gives 37; a side of 5 gives 0, raised to 1.
    return level < 32 ? std::max(1u, size >> level) : 1;
}

void allocateImmutable(uint32_t target, uint32_t levels, uint32_t internalFormat, uint32_t width, uint32_t height,
                       uint64_t layers) {
    const auto count = static_cast<GLsizei>(levels), w = static_cast<GLsizei>(width),
               h = static_cast<GLsizei>(height);
    if (layers == 0) {
        glTexStorage2D(target, count, internalFormat, w, h);
        return;
    }
    // A plain cast could turn 4294967297 layers into 1; clamped, the count is 2147483647 and the
    // GL refuses it.
    const auto depth = static_cast<GLsizei>(std::min<uint64_t>(layers, std::numeric_limits<GLsizei>::max()));
    glTexStorage3D(target, count, internalFormat, w, h, depth);
}

// Call with no pixel unpack buffer bound: with one bound, the null pointer would mean its first
// byte and the GL would read pixels from it.
void allocateVolume(uint32_t target, uint32_t width, uint32_t height, uint32_t depth, uint32_t internalFormat,
                    bool mipmaps) {
    const UnpackAlignmentOne alignment;
    glTexImage3D(target, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), static_cast<GLsizei>(depth), 0, transferFormatFor(internalFormat),
                 GL_UNSIGNED_BYTE, nullptr);
    if (mipmaps)
        glGenerateMipmap(target);
}

void uploadImageLevel(uint32_t target, const DDSLoader& image, uint32_t face, uint32_t level,
                      uint32_t internalFormat, PixelUnpackBuffer& buffer) {
    buffer.fill(image, face, level);
    const auto w = static_cast<GLsizei>(levelExtent(image.width, level));
    const auto h = static_cast<GLsizei>(levelExtent(image.height, level));
    const auto lod = static_cast<GLint>(level);
    // The uncompressed branch reads rows with the current GL_UNPACK_ALIGNMENT, which is not set
    // here. A row of 5 RGB pixels takes 15 bytes at alignment 1 but 16 at alignment 4.
    if (isCompressedImageFormat(image.glPixelFormat()))
        glCompressedTexImage2D(target, lod, internalFormat, w, h, 0, static_cast<GLsizei>(image.levelSize(level)),
                               nullptr);
    else
        glTexImage2D(target, lod, static_cast<GLint>(internalFormat), w, h, 0, image.glPixelFormat(),
                     GL_UNSIGNED_BYTE, nullptr);
}

} // namespace tq
