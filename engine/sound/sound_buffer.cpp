/*
 * Decodes a sequence of Vorbis streams into OpenAL buffers, either all at once into one buffer or
 * chunk by chunk through a ring. A streamed sequence runs as a cycle: takeBuffers puts the next
 * ids into handout_ for the source and into pending_ for the decoder, then refill decodes into the
 * pending ids. In between, handedCount_ runs ahead of filledCount_, and no new hand-out is made
 * until they are equal again. fillCursor_ carries the position from one refill to the next
 * hand-out.
 */
#include "engine/sound/sound_buffer.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/sound/vorbis_loader.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <string>

namespace tq {

TQ_REGISTER_RESOURCE(SoundBuffer);

namespace {

// Decoding always gives 16-bit samples; streams of more than two channels have no format here.
ALenum formatOf(const VorbisLoader& stream) {
    if (stream.bitsPerSample != 16)
        return 0;
    if (stream.channels == 1)
        return AL_FORMAT_MONO16;
    return stream.channels == 2 ? AL_FORMAT_STEREO16 : 0;
}

ALsizei alSize(int64_t bytes) { return static_cast<ALsizei>(bytes); }

struct BufferLayout {
    unsigned count = 1;
    unsigned size = 0;
};

BufferLayout readLayout(const tinyxml2::XMLElement* element) {
    const tinyxml2::XMLElement* buffers = element->FirstChildElement("buffers");
    if (!buffers)
        return {};
    // A failed query leaves its variable untouched, so starting from zeros makes a missing or
    // malformed count read as 0, no sound, and not as the default of 1.
    BufferLayout layout{0, 0};
    buffers->QueryUnsignedAttribute("count", &layout.count);
    buffers->QueryUnsignedAttribute("size", &layout.size);
    return layout;
}

} // namespace

SoundBuffer* castToSoundBuffer(Resource* resource) { return resourceCast<SoundBuffer>(resource); }

SoundBuffer::~SoundBuffer() {
    LockGuard guard(lock_);
    deleteAlBuffers();
}

void SoundBuffer::deleteAlBuffers() {
    if (!ring_.empty())
        alDeleteBuffers(static_cast<ALsizei>(ring_.size()), ring_.data());
    if (singleBuffer_ != 0)
        alDeleteBuffers(1, &singleBuffer_);
}

// tailSize_ keeps its value here, so it says nothing about a tail unless singleBuffer_ is also
// nonzero; prepareTail tests both.
void SoundBuffer::clear() {
    LockGuard guard(lock_);
    deleteAlBuffers();
    ring_.clear();
    pending_.clear();
    handedCount_ = 0;
    filledCount_ = 0;
    singleBuffer_ = 0;
}

void SoundBuffer::releaseTransientDependents() {
    {
        LockGuard guard(lock_);
        // The list goes first: with no streams left, setHandCursor(0) also sets ended_, and no
        // pointer in streams_ outlives the loaders that the base call deletes.
        streams_.clear();
        setHandCursor(0);
        fillCursor_ = 0;
    }
    Resource::releaseTransientDependents();
}

ResourceState SoundBuffer::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    const std::string path = getPath();
    const BufferLayout layout = readLayout(element);
    if (layout.count > kMaxBufferCount || layout.size > kMaxChunkSize) {
        logLine("SoundBuffer: %s asks for %u buffers of %u bytes; at most %u of %u bytes", path.c_str(), layout.count,
                layout.size, static_cast<unsigned>(kMaxBufferCount), kMaxChunkSize);
        return ResourceState::Refused;
    }
    configure(layout.count, static_cast<int32_t>(layout.size));
    if (layout.count == 0) {
        logLine("SoundBuffer: %s has \"buffers\" without \"count\": it makes no sound", path.c_str());
        return ResourceState::Loaded;
    }
    for (const tinyxml2::XMLElement* stream = element->FirstChildElement("datastream"); stream;
         stream = stream->NextSiblingElement("datastream"))
        readDataStream(stream, *manager);
    // The frame size is known only once a stream has been read. A chunk of 262142 bytes holds
    // whole 2-byte mono frames, but 4-byte stereo frames leave 2 bytes over.
    if (!holdsWholeFrames()) {
        logLine("SoundBuffer: %s: chunks of %d bytes do not hold whole sample frames", path.c_str(), chunkSize());
        clear();
        releaseTransientDependents();
        return ResourceState::Refused;
    }
    if (layout.count == 1)
        releaseTransientDependents();
    setLooping(element->BoolAttribute("loop", false));
    return ResourceState::Loaded;
}

bool SoundBuffer::holdsWholeFrames() const {
    LockGuard guard(lock_);
    return handout_.size() < 2 || streams_.empty() || chunkSize_ % streams_.front()->frameBytes() == 0;
}

void SoundBuffer::readDataStream(const tinyxml2::XMLElement* element, ResourceManager& manager) {
    Resource* made = manager.createInlineInstance(element, getPath(), this, false);
    auto* loader = resourceCast<VorbisLoader>(made);
    if (!loader || loader->state() != ResourceState::Loaded) {
        const char* rid = element->Attribute("rid");
        logLine("SoundBuffer: %s: datastream \"%s\" is missing or not an Ogg Vorbis stream; left out",
                getPath().c_str(), rid ? rid : "");
        removeDependent(made, true);
        return;
    }
    loader->discard = element->BoolAttribute("discard", false);
    if (!addStream(loader))
        removeDependent(loader, true);
}

void SoundBuffer::configure(uint64_t count, int32_t chunkSize) {
    // clear takes lock_ itself, so it has to run before the guard below.
    clear();
    handout_.assign(count, 0);
    LockGuard guard(lock_);
    chunkSize_ = chunkSize > 0 ? chunkSize : kDefaultChunkSize;
    if (streams_.empty() || count == 0)
        return;
    if (count == 1) {
        uploadWhole();
        return;
    }
    ring_.assign(count, 0);
    alGenBuffers(static_cast<ALsizei>(count), ring_.data());
    for (VorbisLoader* stream : streams_) {
        // A stream shorter than a chunk keeps its own block; fillFront asks for at most capacity()
        // bytes and fills the rest from the next stream.
        if (chunkSize_ <= stream->totalBytes && stream->capacity() != chunkSize_)
            stream->resizeBlock(chunkSize_);
        stream->seekToStart();
    }
    // Every ring buffer holds a whole chunk, whatever the lengths of the streams.
    for (uint32_t buffer : ring_)
        alBufferData(buffer, format(), nullptr, chunkSize_, static_cast<ALsizei>(streams_.front()->sampleRate));
}

// Decodes everything first and copies afterwards, because the buffer is allocated with the bytes
// really decoded. Streams giving 300000 and 100000 bytes make a buffer of 400000, the second
// copied in at offset 300000.
void SoundBuffer::uploadWhole() {
    if (singleBuffer_ == 0)
        alGenBuffers(1, &singleBuffer_);
    int64_t sum = 0;
    for (VorbisLoader* stream : streams_) {
        stream->filled = 0;
        // The test is on the running sum, so a later, shorter stream may still fit: of 40, 30 and
        // 20 MiB the first and third are kept.
        if (sum + stream->totalBytes > kMaxWholeBytes) {
            logLine("SoundBuffer: %s is too long for a whole sound; left out", stream->getPath().c_str());
            continue;
        }
        if (stream->capacity() != stream->totalBytes)
            stream->resizeBlock(stream->totalBytes);
        stream->seekToStart();
        sum += stream->decode(stream->capacity());
    }
    alBufferData(singleBuffer_, format(), nullptr, alSize(sum), static_cast<ALsizei>(streams_.front()->sampleRate));
    int64_t offset = 0;
    for (VorbisLoader* stream : streams_) {
        if (stream->filled > 0)
            alBufferSubDataSOFT(singleBuffer_, format(), stream->pcm(), alSize(offset), alSize(stream->filled));
        offset += stream->filled;
    }
    tailSize_ = static_cast<uint32_t>(sum);
}

void SoundBuffer::prepareTail() {
    if (handout_.size() < 2 || streams_.empty())
        return;
    int64_t rest = 0;
    // Taking the remainder at each step equals dividing the whole sum: with chunks of 1000,
    // streams of 2500 and 1700 bytes give 500, then 200, as 4200 does.
    for (const VorbisLoader* stream : streams_)
        rest = (rest + stream->totalBytes % chunkSize_) % chunkSize_;
    if (rest == tailSize_ && (singleBuffer_ != 0 || rest == 0))
        return;
    sizeTail(rest);
}

void SoundBuffer::sizeTail(int64_t bytes) {
    if (singleBuffer_ == 0)
        alGenBuffers(1, &singleBuffer_);
    tailSize_ = static_cast<uint32_t>(bytes);
    alBufferData(singleBuffer_, format(), nullptr, alSize(bytes), static_cast<ALsizei>(streams_.front()->sampleRate));
}

void SoundBuffer::setLooping(bool loop) {
    LockGuard guard(lock_);
    setLoopingLocked(loop);
}

// With a discarded intro and a looping theme, two streams are live at first and neither decoder
// loops. Once the intro is consumed, the theme is the only live one and its loop flag goes on.
void SoundBuffer::setLoopingLocked(bool loop) {
    loop_ = loop;
    const VorbisLoader* only = nullptr;
    size_t live = 0;
    for (const VorbisLoader* stream : streams_)
        if (!stream->consumed) {
            ++live;
            only = stream;
        }
    // A stream left alone wraps in its decoder; several wrap from one to the next.
    for (VorbisLoader* stream : streams_)
        stream->loop = live == 1 && stream == only && loop;
    if (!loop)
        prepareTail();
}

bool SoundBuffer::addStream(VorbisLoader* loader) {
    if (!loader)
        return false;
    const std::string path = loader->getPath();
    if (loader->state() != ResourceState::Loaded || formatOf(*loader) == 0) {
        logLine("SoundBuffer: stream %s is not a loaded mono or stereo stream; left out", path.c_str());
        return false;
    }
    bool configureAgain = false;
    int32_t chunk = 0;
    {
        LockGuard guard(lock_);
        if (!streams_.empty() &&
            (loader->sampleRate != streams_.front()->sampleRate || formatOf(*loader) != format())) {
            logLine("SoundBuffer: stream %s differs from the first stream's rate or format; left out", path.c_str());
            return false;
        }
        streams_.push_back(loader);
        // The index stays, but ended_ is worked out again: after two streams the cursor stood at
        // 2, the end; with a third appended, 2 is a stream to play.
        setHandCursor(handCursor_);
        // Whole mode uploads everything again for each added stream, since its one buffer holds
        // the sum. Streamed mode needs this for the first stream only, which gives the ring its
        // rate and format.
        configureAgain = handout_.size() == 1 || (!handout_.empty() && streams_.size() == 1);
        chunk = chunkSize_;
    }
    if (configureAgain)
        configure(handout_.size(), chunk);
    LockGuard guard(lock_);
    prepareTail();
    setLoopingLocked(loop_);
    return true;
}

double SoundBuffer::lengthSeconds() const {
    LockGuard guard(lock_);
    if (!streams_.empty()) {
        double seconds = 0;
        for (const VorbisLoader* stream : streams_)
            seconds += static_cast<double>(stream->frameCount) / stream->sampleRate;
        return seconds;
    }
    // A whole sound drops its decoders after loading, so the length comes from the OpenAL buffer:
    // 176400 bytes of 16-bit stereo at 44100 Hz, at 2 * 2 * 44100 bytes per second, last 1 second.
    if (handout_.size() != 1 || singleBuffer_ == 0)
        return 0;
    ALint size = 0, channels = 0, bits = 0, frequency = 0;
    alGetBufferi(singleBuffer_, AL_SIZE, &size);
    alGetBufferi(singleBuffer_, AL_CHANNELS, &channels);
    alGetBufferi(singleBuffer_, AL_BITS, &bits);
    alGetBufferi(singleBuffer_, AL_FREQUENCY, &frequency);
    const double bytesPerSecond = static_cast<double>(channels) * (bits / 8) * frequency;
    return bytesPerSecond > 0 ? size / bytesPerSecond : 0;
}

// Entry 0 set to 0 is the end mark. With a count of 0 there is no entry to hold it, and the result
// is null.
const uint32_t* SoundBuffer::endOfSequence() {
    if (handout_.empty())
        return nullptr;
    handout_[0] = 0;
    return handout_.data();
}

const uint32_t* SoundBuffer::takeBuffers(uint64_t maximum) {
    if (handout_.size() < 2 || ended_.load())
        return endOfSequence();
    if (!lock_.try_lock())
        return nullptr;
    const uint32_t* ids = nullptr;
    if (handCursor_ >= streams_.size())
        ids = endOfSequence();
    else if (handedCount_ == filledCount_)
        ids = handOut(maximum);
    lock_.unlock();
    // The pointer stays good after the unlock because refill does not touch handout_; the next
    // hand-out overwrites the entries.
    return ids;
}

// The one place that writes handCursor_, so that ended_ cannot drift from it. It has to be called
// after streams_ changes size too.
void SoundBuffer::setHandCursor(uint64_t index) {
    handCursor_ = index;
    ended_.store(index >= streams_.size());
}

// Needs fillCursor_ on a stream and loop_ off: in a looping sequence nextStream wraps, and the sum
// would not come to an end.
int64_t SoundBuffer::sequenceBytesLeft() const {
    int64_t left = streams_[fillCursor_]->remainingBytes();
    for (uint64_t index = nextStream(fillCursor_); index < streams_.size(); index = nextStream(index))
        left += streams_[index]->totalBytes;
    return left;
}

const uint32_t* SoundBuffer::handOut(uint64_t maximum) {
    // The previous hand-out has been filled: this one goes on where that refill stopped.
    setHandCursor(fillCursor_);
    if (ended_.load())
        return endOfSequence();
    const int64_t chunk = chunkSize_;
    uint64_t n = std::min<uint64_t>(maximum, ring_.size());
    // A looping sequence never ends; another ends with this hand-out when it has no more chunks.
    int64_t lastChunk = 0;
    if (!loop_) {
        const int64_t left = sequenceBytesLeft();
        // Rounded up: 2300 bytes in chunks of 1000 are 3 chunks, the last of 2300 - 2000 = 300
        // bytes. With nothing left, n becomes 0 and the function returns before lastChunk is used.
        const auto chunks = static_cast<uint64_t>((left + chunk - 1) / chunk);
        if (chunks <= n) {
            n = chunks;
            lastChunk = left - static_cast<int64_t>(chunks - 1) * chunk;
        }
    }
    std::fill(handout_.begin(), handout_.end(), 0);
    if (n == 0) {
        setHandCursor(streams_.size());
        return endOfSequence();
    }
    handedCount_ += n;
    for (uint64_t k = 0; k < n; ++k) {
        // filledCount_ still has the total before this hand-out, so the ids go on round the ring:
        // with 4 buffers, hand-outs of 2 give slots 1 and 2, then 3 and 0.
        const uint32_t id = ring_[(filledCount_ + 1 + k) % ring_.size()];
        pending_.push_back(id);
        handout_[k] = id;
    }
    if (lastChunk > 0)
        endInLastChunk(n, lastChunk);
    return handout_.data();
}

// A last chunk shorter than a whole one goes into the tail buffer, sized to it: what remains of
// a sequence whose looping was switched off midway is not (sum of the streams) mod chunk.
void SoundBuffer::endInLastChunk(uint64_t handed, int64_t bytes) {
    // Ends the sequence for the game thread before the last chunk is decoded; fillCursor_ is left
    // alone, so refill still finds its place.
    setHandCursor(streams_.size());
    if (bytes >= chunkSize_)
        return;
    if (bytes != tailSize_ || singleBuffer_ == 0)
        sizeTail(bytes);
    // Both lists need the tail's id: pending_ tells refill where to decode, handout_ tells the
    // source what to queue.
    pending_.back() = singleBuffer_;
    handout_[handed - 1] = singleBuffer_;
}

// With three looping streams of which 0 is marked discard, going on from 2 passes over 0 and gives
// 1. When every stream is marked, the result is the count, in a loop too.
uint64_t SoundBuffer::nextStream(uint64_t from) const {
    const uint64_t count = streams_.size();
    if (loop_) {
        for (uint64_t step = 1; step <= count; ++step)
            if (!streams_[(from + step) % count]->discard)
                return (from + step) % count;
        return count;
    }
    for (uint64_t index = from + 1; index < count; ++index)
        if (!streams_[index]->discard)
            return index;
    return count;
}

void SoundBuffer::consume(VorbisLoader& stream) {
    stream.consumed = true;
    setLoopingLocked(loop_);
}

int64_t SoundBuffer::bufferBytes(uint32_t buffer) const {
    return buffer == singleBuffer_ ? static_cast<int64_t>(tailSize_) : chunkSize_;
}

// Zero bytes are silence in 16-bit samples; without them a reused ring buffer would replay what it
// held before.
void SoundBuffer::silence(uint32_t buffer, int64_t from, int64_t to) {
    if (to <= from)
        return;
    const std::vector<uint8_t> zeros(static_cast<size_t>(to - from));
    alBufferSubDataSOFT(buffer, format(), zeros.data(), alSize(from), alSize(to - from));
}

uint64_t SoundBuffer::refill() {
    LockGuard guard(lock_);
    if (ring_.size() < 2 || streams_.empty() || handedCount_ == filledCount_)
        return 0;
    TQ_ASSERT(fillCursor_ < streams_.size());
    // Where the last refill stopped; a stream that ended exactly there is left at once.
    VorbisLoader* stream = streams_[fillCursor_];
    while (!pending_.empty()) {
        const bool more = fillFront(stream);
        pending_.pop_front();
        if (!more) {
            // The sequence ended early (a stream shorter than it said): the rest plays silence.
            for (uint32_t buffer : pending_)
                silence(buffer, 0, bufferBytes(buffer));
            pending_.clear();
        }
    }
    const uint64_t n = handedCount_ - filledCount_;
    // Counted as filled even when the sequence ended early; otherwise takeBuffers would go on
    // returning null and not report the end.
    filledCount_ = handedCount_;
    return n;
}

bool SoundBuffer::fillFront(VorbisLoader*& stream) {
    const uint32_t target = pending_.front();
    const int64_t room = bufferBytes(target);
    int64_t offset = 0;
    uint64_t idleMoves = 0;
    while (offset < room) {
        const int64_t asked = std::min(room - offset, stream->capacity());
        const int64_t got = stream->decode(asked);
        if (got > 0) {
            alBufferSubDataSOFT(target, format(), stream->pcm(), alSize(offset), alSize(got));
            offset += got;
            idleMoves = 0;
        }
        // Fewer bytes than asked for mean the stream is over. With room for 1000 and 300 left in
        // the stream, 300 are copied and the next stream has 700 to fill.
        if (got == asked)
            continue;
        // The stream ended inside this buffer: the same buffer goes on with the next stream.
        if (stream->discard)
            consume(*stream);
        const uint64_t next = nextStream(fillCursor_);
        // A looping sequence wraps round, so streams that give no data would spin here; more moves
        // in a row without a byte than there are streams end it.
        if (next >= streams_.size() || ++idleMoves > streams_.size()) {
            fillCursor_ = streams_.size();
            silence(target, offset, room);
            return false;
        }
        fillCursor_ = next;
        stream = streams_[next];
        // A stream not decoded from yet is at its start already; one that played in an earlier
        // round is not.
        if (stream->decodedBytes() != 0)
            stream->seekToStart();
    }
    return true;
}

void SoundBuffer::rewind() {
    LockGuard guard(lock_);
    for (VorbisLoader* stream : streams_)
        stream->consumed = false;
    if (!streams_.empty() && handout_.size() >= 2) {
        handedCount_ = 0;
        filledCount_ = 0;
        pending_.clear();
        setHandCursor(0);
        // Only the first stream is moved back here; fillFront moves a later one when it gets to
        // it.
        streams_.front()->seekToStart();
        fillCursor_ = 0;
    }
    setLoopingLocked(loop_);
}

uint32_t SoundBuffer::singleBuffer() const {
    LockGuard guard(lock_);
    return singleBuffer_;
}

bool SoundBuffer::hasChunksLeft() const { return handout_.size() >= 2 && !ended_.load(); }

// Also true before the first hand-out, when both counts are 0.
bool SoundBuffer::isRefilled() {
    if (!lock_.try_lock())
        return false;
    const bool refilled = handedCount_ == filledCount_;
    lock_.unlock();
    return refilled;
}

bool SoundBuffer::looping() const {
    LockGuard guard(lock_);
    return loop_;
}

size_t SoundBuffer::streamCount() const {
    LockGuard guard(lock_);
    return streams_.size();
}

std::vector<uint32_t> SoundBuffer::ringBuffers() const {
    LockGuard guard(lock_);
    return ring_;
}

uint32_t SoundBuffer::tailSize() const {
    LockGuard guard(lock_);
    return tailSize_;
}

int32_t SoundBuffer::chunkSize() const {
    LockGuard guard(lock_);
    return chunkSize_;
}

// Goes by the first stream, as addStream lets in none that differ. It is 0 once a whole sound has
// dropped its decoders.
int32_t SoundBuffer::format() const { return streams_.empty() ? 0 : formatOf(*streams_.front()); }

} // namespace tq
