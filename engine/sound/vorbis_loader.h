#pragma once

#include "engine/core/resource.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tq {

// One opened Ogg Vorbis file: the decoder keeps the file's bytes, read whole, knows the stream's format and
// length, and decodes it on demand into the loader's own PCM block (interleaved signed 16-bit
// little-endian samples), at most capacity bytes at a time. The resource manager picks this
// class for files that begin with the Ogg capture pattern "OggS".
//
// A loader belongs to one sound buffer, which uses it only under its own lock; the loader has
// no lock.
class VorbisLoader : public Resource {
    TQ_RESOURCE_CLASS_TAG(VorbisLoader, "OggS")

public:
    static constexpr int64_t kDefaultCapacity = int64_t{1} << 20;
    static constexpr uint32_t kBitsPerSample = 16;

    VorbisLoader();
    ~VorbisLoader() override;

    // Reads and measures the file: Loaded; FileMissing when it is missing or no regular file (a
    // folder, FIFO, socket or device, which is logged and never waited for); Refused (with a log
    // line) when it is not an Ogg Vorbis stream, holds no samples or cannot be measured.
    ResourceState loadFromFile(const std::string& path, ResourceManager* manager) override;
    // Closes the decoder and frees the block; back to the construction defaults.
    void clear() override;

    // Fills the block from its start with up to min(maximum, capacity) bytes and returns how many
    // were decoded. At the end of the stream a looping loader wraps to the start; any other stops
    // there and zeroes the rest of the requested bytes, so a short count marks the end. A decoding
    // error, a wrap that fails, or a wrap that gains nothing also stops early.
    int64_t decode(int64_t maximum);
    // Capacity-sized chunks left to decode, rounded up; a looping stream always has all of them.
    uint64_t remainingChunks() const;
    // Bytes of the stream not decoded yet (all of them for a looping stream).
    int64_t remainingBytes() const;
    // Bytes decoded since the start of the stream (its position).
    int64_t decodedBytes() const;
    // Moves the decoder to the start of the stream; false when it cannot.
    bool seekToStart();
    // Replaces the block by one of the given size, which becomes the capacity.
    void resizeBlock(int64_t bytes);

    const uint8_t* pcm() const { return pcm_.get(); }
    int64_t capacity() const { return capacity_; }
    // Bytes of one frame: channels × 2.
    uint32_t frameBytes() const { return channels * (bitsPerSample / 8); }

    // Valid bytes in the block after the last decode.
    int64_t filled = 0;
    double durationSeconds = 0;
    int64_t frameCount = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = kBitsPerSample;
    // frameCount × channels × bitsPerSample / 8.
    int64_t totalBytes = 0;
    int64_t compressedBytes = 0;
    // Set by the owning buffer: decoding wraps to the start instead of ending.
    bool loop = false;
    // Set from the buffer's XML: the stream plays once, then leaves its buffer's sequence.
    bool discard = false;
    // Set and cleared by the owning buffer: the stream has played and left the sequence.
    bool consumed = false;

    // The file's bytes and the decoder's read position in them.
    struct ByteSource {
        std::string bytes;
        size_t at = 0;
    };

private:
    ResourceState open(const std::string& path);
    ResourceState measure();
    void closeDecoder();
    // Zeroes the block from `from` up to `to` bytes.
    void silence(int64_t from, int64_t to);

    ByteSource source_;
    OggVorbis_File vorbisFile_{};
    bool decoderOpen_ = false;
    std::unique_ptr<uint8_t[]> pcm_;
    int64_t capacity_ = kDefaultCapacity;
};

} // namespace tq
