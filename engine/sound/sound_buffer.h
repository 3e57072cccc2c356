#pragma once

#include "engine/core/resource.h"
#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

namespace tq {

class VorbisLoader;

// A sequence of Ogg Vorbis streams turned into OpenAL buffers, in one of two modes chosen by its
// buffer count:
//   whole (count 1): every stream decoded at once into one OpenAL buffer; the decoders are then
//     dropped.
//   streamed (count 2 or more): a ring of count buffers of one chunk each, which a sound source
//     keeps queued. takeBuffers hands out the next ring buffers to queue; refill, on the sound
//     streaming thread, decodes the next chunks into them in place.
// The streams play one after another. A stream marked discard plays once, where a pass starts
// on it, and then leaves the sequence; the whole sequence may loop, and a looping sequence never
// ends by itself. A non-looping sequence that ends inside a chunk puts its last partial chunk into
// a tail buffer of exactly that size.
//
// XML ("SoundBuffer"):
//   <sound rid="SoundBuffer" loop="true">
//     <buffers count="4" size="262144"/>               absent: whole; size 0 means 1 MiB
//     <datastream rid="file://intro.ogg" discard="true"/>
//     <datastream rid="file://theme.ogg"/>
//   </sound>
// Every stream has the first stream's sample rate and format (mono or stereo); others are left
// out with a log line.
//
// Threads: takeBuffers runs on the game thread and never waits; refill runs on the streaming
// thread (and on the game thread when a source rewinds). Both, rewind, configure and the
// decoders share the buffer's lock; OpenAL calls need a current context on the calling thread.
// A buffer serves one playing source at a time.
class SoundBuffer : public Resource {
    TQ_RESOURCE_CLASS(SoundBuffer)

public:
    static constexpr int32_t kDefaultChunkSize = int32_t{1} << 20;
    // Beyond these a description is refused.
    static constexpr uint64_t kMaxBufferCount = 64;
    static constexpr uint32_t kMaxChunkSize = uint32_t{16} << 20;
    // A whole sound is decoded in one piece; a longer stream belongs in a streamed buffer.
    static constexpr int64_t kMaxWholeBytes = int64_t{64} << 20;

    SoundBuffer() = default;
    ~SoundBuffer() override;

    // Deletes the OpenAL buffers and forgets what was handed out; the streams, the count, the
    // chunk size and the looping flag stay.
    void clear() override;
    // Loaded; Refused without a resource manager, for a count or size past the bounds, or for a
    // chunk that is not whole sample frames. "buffers" without "count" makes no sound (a log
    // line).
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Deletes the loaders the buffer owns and forgets every stream.
    void releaseTransientDependents() override;

    // Starts over with count buffers of chunkSize bytes (0: 1 MiB): whole mode uploads the
    // streams, streamed mode makes the ring.
    void configure(uint64_t count, int32_t chunkSize);
    // Appends a loaded stream of the first stream's rate and format; false (with a log line) for
    // any other, and for null. The caller keeps owning the loader.
    bool addStream(VorbisLoader* loader);
    void setLooping(bool loop);
    // The sum of the streams' durations; for a whole sound, what its OpenAL buffer holds.
    double lengthSeconds() const;

    // The next ring buffers to queue, at most maximum: a pointer to the hand-out list, whose
    // entries past those handed out are 0 (queue up to the first 0). Entry 0 is 0 when the
    // sequence has ended. Null while the lock is taken or the previous hand-out waits for its
    // refill: try again later.
    const uint32_t* takeBuffers(uint64_t maximum);
    // Decodes the chunks of the last hand-out into its buffers; returns how many were handed out.
    uint64_t refill();
    // The sequence starts again from its beginning.
    void rewind();

    // The configured count: 1 whole, 2 or more streamed, 0 no sound.
    uint64_t bufferCount() const { return handout_.size(); }
    bool isStreamed() const { return handout_.size() >= 2; }
    // The whole sound's buffer, or the streamed mode's tail; 0 for none.
    uint32_t singleBuffer() const;
    // Streamed: a chunk is still to be handed out (the sequence has not ended). Game thread.
    bool hasChunksLeft() const;
    // False while a hand-out waits for its refill or the streaming thread holds the lock.
    bool isRefilled();
    bool looping() const;

    // What tests and tools inspect.
    size_t streamCount() const;
    std::vector<uint32_t> ringBuffers() const;
    uint32_t tailSize() const;
    int32_t chunkSize() const;

private:
    // Reads one "datastream" into the sequence; a stream it cannot use is left out and deleted.
    void readDataStream(const tinyxml2::XMLElement* element, ResourceManager& manager);
    // Streamed chunks must hold whole frames of the first stream, or OpenAL refuses them.
    bool holdsWholeFrames() const;
    void uploadWhole() TQ_REQUIRES(lock_);
    void prepareTail() TQ_REQUIRES(lock_);
    void sizeTail(int64_t bytes) TQ_REQUIRES(lock_);
    void setLoopingLocked(bool loop) TQ_REQUIRES(lock_);
    const uint32_t* handOut(uint64_t maximum) TQ_REQUIRES(lock_);
    const uint32_t* endOfSequence();
    void setHandCursor(uint64_t index) TQ_REQUIRES(lock_);
    // Bytes a non-looping sequence has left from where the last refill stopped.
    int64_t sequenceBytesLeft() const TQ_REQUIRES(lock_);
    // The hand-out holds the sequence's last chunk, of the given bytes.
    void endInLastChunk(uint64_t handed, int64_t bytes) TQ_REQUIRES(lock_);
    // Fills the first pending buffer; false when the sequence has ended.
    bool fillFront(VorbisLoader*& stream) TQ_REQUIRES(lock_);
    // The stream after the given one, passing over those marked discard (a looping sequence
    // wraps, back to the given one at the latest); the stream count when there is none.
    uint64_t nextStream(uint64_t from) const TQ_REQUIRES(lock_);
    void consume(VorbisLoader& stream) TQ_REQUIRES(lock_);
    void silence(uint32_t buffer, int64_t from, int64_t to) TQ_REQUIRES(lock_);
    int64_t bufferBytes(uint32_t buffer) const TQ_REQUIRES(lock_);
    int32_t format() const TQ_REQUIRES(lock_);
    void deleteAlBuffers() TQ_REQUIRES(lock_);

    mutable Mutex lock_;
    std::deque<VorbisLoader*> streams_ TQ_GUARDED_BY(lock_);
    uint32_t singleBuffer_ TQ_GUARDED_BY(lock_) = 0;
    std::vector<uint32_t> ring_ TQ_GUARDED_BY(lock_);
    // Sized to the configured count; written by configure and the hand-out (game thread).
    std::vector<uint32_t> handout_;
    // Handed out and not yet filled, in hand-out order.
    std::deque<uint32_t> pending_ TQ_GUARDED_BY(lock_);
    uint64_t handedCount_ TQ_GUARDED_BY(lock_) = 0;
    uint64_t filledCount_ TQ_GUARDED_BY(lock_) = 0;
    // The stream the last hand-out went on from; the stream count once the sequence has ended,
    // which ended_ also says without the lock.
    uint64_t handCursor_ TQ_GUARDED_BY(lock_) = 0;
    std::atomic<bool> ended_{false};
    // The stream the refills decode, where the last one stopped: the next hand-out starts there.
    uint64_t fillCursor_ TQ_GUARDED_BY(lock_) = 0;
    int32_t chunkSize_ TQ_GUARDED_BY(lock_) = kDefaultChunkSize;
    uint32_t tailSize_ TQ_GUARDED_BY(lock_) = 0;
    bool loop_ TQ_GUARDED_BY(lock_) = false;
};

// The resource as a sound buffer when it is one; null otherwise.
SoundBuffer* castToSoundBuffer(Resource* resource);

} // namespace tq
