/*
 * Decodes an Ogg Vorbis file held in memory into a PCM block. Loading reads the whole file into
 * source_, opens the decoder on it through byte callbacks, then measures the stream and sizes the
 * block. After that, decode fills the block on request, and the remaining counts follow from the
 * decoder's position. The decoder works on source_ by address, so the bytes must stay in place
 * until closeDecoder has run. A load that fails leaves the decoder closed.
 */
#include "engine/sound/vorbis_loader.h"

#include "engine/core/log.h"
#include "engine/core/regular_file.h"
#include "engine/core/resource_type_registry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <limits>

namespace tq {

TQ_REGISTER_RESOURCE(VorbisLoader);

namespace {

// The decoder reads the file's bytes, held whole in memory, through these.
size_t readBytes(void* data, size_t size, size_t count, void* source) {
    auto& stream = *static_cast<VorbisLoader::ByteSource*>(source);
    // Guards the division below.
    if (size == 0)
        return 0;
    // Hands out whole items only: with 10 bytes left, an item size of 4 and a count of 5 give 2
    // items, or 8 bytes. The position never exceeds the size, since seekBytes refuses such
    // targets, so the subtraction cannot wrap.
    const size_t items = std::min(count, (stream.bytes.size() - stream.at) / size);
    std::memcpy(data, stream.bytes.data() + stream.at, items * size);
    stream.at += items * size;
    return items;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
    auto& stream = *static_cast<VorbisLoader::ByteSource*>(source);
    const auto size = static_cast<ogg_int64_t>(stream.bytes.size());
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream.at) : size;
    // Checked before adding, so a huge offset cannot overflow. In 100 bytes at position 40, a
    // relative seek may go from -40 to 60; landing exactly on the end is allowed.
    if (offset < -base || offset > size - base)
        return -1;
    stream.at = static_cast<size_t>(base + offset);
    return 0;
}

long tellBytes(void* source) { return static_cast<long>(static_cast<VorbisLoader::ByteSource*>(source)->at); }

// There is no close callback because the loader, not the decoder, owns the bytes.
constexpr ov_callbacks kByteCallbacks{readBytes, seekBytes, nullptr, tellBytes};

} // namespace

VorbisLoader::VorbisLoader() = default;

VorbisLoader::~VorbisLoader() { closeDecoder(); }

ResourceState VorbisLoader::loadFromFile(const std::string& path, ResourceManager*) {
    unload();
    // The path is set before opening because measure takes the name for its log lines from
    // getPath.
    setPath(path);
    const ResourceState state = open(path);
    setState(state);
    return state;
}

ResourceState VorbisLoader::open(const std::string& path) {
    FileContents contents;
    if (readRegularFile(path, contents) != FileReadStatus::Read)
        return ResourceState::FileMissing;
    source_ = {std::move(contents.bytes), 0};
    // On failure decoderOpen_ is still false, so closeDecoder will not call ov_clear on a decoder
    // that never opened.
    if (ov_open_callbacks(&source_, &vorbisFile_, nullptr, 0, kByteCallbacks) < 0) {
        source_ = {};
        logLine("VorbisLoader: %s is not an Ogg Vorbis stream", path.c_str());
        return ResourceState::Refused;
    }
    decoderOpen_ = true;
    const ResourceState state = measure();
    if (state != ResourceState::Loaded)
        clear();
    return state;
}

ResourceState VorbisLoader::measure() {
    const vorbis_info* info = ov_info(&vorbisFile_, -1);
    // Negative values become 0 before the unsigned conversion and are then refused below as a
    // stream without samples.
    channels = info ? static_cast<uint32_t>(std::max(info->channels, 0)) : 0;
    sampleRate = info ? static_cast<uint32_t>(std::max(info->rate, 0L)) : 0;
    durationSeconds = ov_time_total(&vorbisFile_, -1);
    frameCount = ov_pcm_total(&vorbisFile_, -1);
    compressedBytes = ov_raw_total(&vorbisFile_, -1);
    const std::string name = getPath();
    const char* path = name.c_str();
    if (frameCount < 0) {
        logLine("VorbisLoader: %s cannot be measured (it cannot seek)", path);
        return ResourceState::Refused;
    }
    if (frameCount == 0 || channels == 0 || sampleRate == 0) {
        logLine("VorbisLoader: %s holds no samples", path);
        return ResourceState::Refused;
    }
    // The zero checks above keep the divisor from being 0. For stereo a frame is 4 bytes, so the
    // limit is a quarter of the largest 64-bit count, and the product below cannot overflow.
    if (frameCount > std::numeric_limits<int64_t>::max() / frameBytes()) {
        logLine("VorbisLoader: %s claims more samples than can be counted", path);
        return ResourceState::Refused;
    }
    totalBytes = frameCount * frameBytes();
    // A short stream gets a block of just its size: 1000 stereo frames need 4000 bytes, not the
    // default capacity.
    resizeBlock(std::min(capacity_, totalBytes));
    return ResourceState::Loaded;
}

void VorbisLoader::closeDecoder() {
    // ov_clear runs while the bytes still exist; only then are they dropped. Repeated calls are
    // harmless because the flag is reset.
    if (decoderOpen_)
        ov_clear(&vorbisFile_);
    decoderOpen_ = false;
    vorbisFile_ = {};
    source_ = {};
}

// The flags loop, discard and consumed keep their values.
void VorbisLoader::clear() {
    pcm_.reset();
    capacity_ = kDefaultCapacity;
    filled = 0;
    durationSeconds = 0;
    frameCount = 0;
    channels = 0;
    sampleRate = 0;
    bitsPerSample = kBitsPerSample;
    totalBytes = 0;
    compressedBytes = 0;
    closeDecoder();
}

void VorbisLoader::resizeBlock(int64_t bytes) {
    // The old samples are lost and pointers obtained earlier from pcm become invalid. A negative
    // size counts as 0.
    pcm_ = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
    capacity_ = std::max<int64_t>(bytes, 0);
}

void VorbisLoader::silence(int64_t from, int64_t to) {
    if (to > from)
        std::memset(pcm_.get() + from, 0, static_cast<size_t>(to - from));
}

int64_t VorbisLoader::decode(int64_t maximum) {
    filled = 0;
    if (!decoderOpen_ || !pcm_)
        return 0;
    const int64_t wanted = std::clamp<int64_t>(maximum, 0, capacity_);
    bool wrapped = false;
    int64_t filledAtWrap = 0;
    while (filled < wanted) {
        int section = 0;
        const int ask = static_cast<int>(std::min<int64_t>(wanted - filled, INT_MAX));
        // ov_read may return far fewer bytes than asked for, so the loop continues until the
        // request is met.
        const long got = ov_read(&vorbisFile_, reinterpret_cast<char*>(pcm_.get() + filled), ask,
                                 /*bigendianp=*/0, /*word=*/2, /*sgned=*/1, &section);
        if (got > 0) {
            filled += got;
            continue;
        }
        // An error keeps what was decoded so far and leaves the rest of the block unzeroed.
        if (got < 0)
            break;
        // The end of the stream. A wrap that brought nothing since the last one would spin.
        const bool gained = !wrapped || filled > filledAtWrap;
        // The first wrap is allowed even with nothing filled, as the decoder may already stand at
        // the end. A looping stream of 400 bytes asked for 1000 wraps at 400 and at 800. Silence
        // is not counted in the result.
        if (!loop || !gained || !seekToStart()) {
            silence(filled, wanted);
            break;
        }
        wrapped = true;
        filledAtWrap = filled;
    }
    return filled;
}

int64_t VorbisLoader::decodedBytes() const {
    if (!decoderOpen_)
        return 0;
    const ogg_int64_t frames = ov_pcm_tell(const_cast<OggVorbis_File*>(&vorbisFile_));
    // A negative position is the decoder's error value and counts as 0.
    return frames > 0 ? frames * frameBytes() : 0;
}

int64_t VorbisLoader::remainingBytes() const {
    return loop ? totalBytes : std::max<int64_t>(totalBytes - decodedBytes(), 0);
}

uint64_t VorbisLoader::remainingChunks() const {
    if (capacity_ <= 0)
        return 0;
    const int64_t remaining = remainingBytes();
    // Rounds up without adding first, which could overflow: 2500 bytes at a capacity of 1000 make
    // 3 chunks.
    return static_cast<uint64_t>(remaining / capacity_ + (remaining % capacity_ != 0 ? 1 : 0));
}

bool VorbisLoader::seekToStart() { return decoderOpen_ && ov_time_seek(&vorbisFile_, 0.0) == 0; }

} // namespace tq
