#pragma once

#include <cstddef>
#include <cstdint>

namespace tq {

class DDSLoader;

// Sets GL_UNPACK_ALIGNMENT to 1 while it lives and restores the saved value afterwards.
class UnpackAlignmentOne {
public:
    UnpackAlignmentOne();
    ~UnpackAlignmentOne();
    UnpackAlignmentOne(const UnpackAlignmentOne&) = delete;
    UnpackAlignmentOne& operator=(const UnpackAlignmentOne&) = delete;

private:
    int saved_ = 4;
};

// A GL pixel unpack buffer, bound while it lives, through which image levels are given: the GL
// then reads pixels only from bytes the buffer holds.
class PixelUnpackBuffer {
public:
    PixelUnpackBuffer();
    ~PixelUnpackBuffer();
    PixelUnpackBuffer(const PixelUnpackBuffer&) = delete;
    PixelUnpackBuffer& operator=(const PixelUnpackBuffer&) = delete;

    // New storage of the size (usage GL_STREAM_DRAW) with undefined contents.
    void allocate(size_t size);
    void write(size_t offset, const void* bytes, size_t size);
    // New storage holding a face's level of the image: levelSize bytes, of which the first
    // levelBytes come from the image (all of them, but for a face the image lacks).
    void fill(const DDSLoader& image, uint32_t face, uint32_t level);

private:
    uint32_t name_ = 0;
};

// True when the GL offers immutable texture storage (glTexStorage*).
bool hasTextureStorage();

// A side at a mipmap level: the level-0 side itself, then halved per level, at least 1.
uint32_t levelExtent(uint32_t size, uint32_t level);

// Immutable storage of the texture bound to the target: 2D storage without layers, else 3D
// storage of that many layers (a count the GL cannot take is passed on as too large to
// allocate, never wrapped round to a small one).
void allocateImmutable(uint32_t target, uint32_t levels, uint32_t internalFormat, uint32_t width, uint32_t height,
                       uint64_t layers);

// Storage of a 3D or 2D-array texture bound to the target, without data, as the transfer format
// of the internal format; then the mipmap levels when asked for.
void allocateVolume(uint32_t target, uint32_t width, uint32_t height, uint32_t depth, uint32_t internalFormat,
                    bool mipmaps);

// Specifies one level of a 2D image target (GL_TEXTURE_2D or a cube face) from a face of the
// image through the bound buffer: compressed blocks for DXT images, else pixels in the image's
// GL pixel format.
void uploadImageLevel(uint32_t target, const DDSLoader& image, uint32_t face, uint32_t level,
                      uint32_t internalFormat, PixelUnpackBuffer& buffer);

} // namespace tq
