/*
 * Drives one OpenAL source through its life: creation from the parameter fields, binding a buffer,
 * playing, streaming and stopping. A whole buffer is bound once and left to OpenAL, while a
 * streamed one goes through a queue that rewind primes and updateStream tops up. A new streamed
 * buffer therefore needs setBuffer, rewind and play in that order. The restartPending_ flag links
 * the streaming steps: it is set when a dry source has received new buffers, and cleared once
 * playback resumes or the sound is stopped, rewound or rebound.
 */
#include "engine/sound/sound_source.h"

#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/sound/sound_buffer.h"

#include <AL/al.h>

#include <algorithm>
#include <array>
#include <numbers>

namespace tq {

TQ_REGISTER_RESOURCE(SoundSource);

namespace {

constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
// Played buffers are unqueued this many at a time.
constexpr int32_t kUnqueueBatch = 64;

// An attribute that is absent or does not parse leaves its field untouched, so the defaults in the
// class stand. Attribute names are case-sensitive, and the inner cone is read only under the
// spelling "innerCOne".
void readParameters(const tinyxml2::XMLElement* parameters, SoundSource& s) {
    if (!parameters)
        return;
    parameters->QueryBoolAttribute("loop", &s.loop);
    parameters->QueryBoolAttribute("relative", &s.relative);
    parameters->QueryFloatAttribute("pitch", &s.pitch);
    parameters->QueryFloatAttribute("gain", &s.gain);
    parameters->QueryFloatAttribute("minGain", &s.minGain);
    parameters->QueryFloatAttribute("maxGain", &s.maxGain);
    parameters->QueryFloatAttribute("refDistance", &s.referenceDistance);
    parameters->QueryFloatAttribute("rolloffFactor", &s.rolloffFactor);
    parameters->QueryFloatAttribute("innerCOne", &s.innerCone);
    parameters->QueryFloatAttribute("outerCone", &s.outerCone);
    parameters->QueryFloatAttribute("outerGain", &s.outerGain);
}

} // namespace

SoundSource* getSoundSourceResource(ResourceManager& manager, const tinyxml2::XMLElement* element,
                                    const std::string& basePath, Resource* owner) {
    return manager.resolveReferenceAs<SoundSource>(element, basePath, owner);
}

SoundSource::~SoundSource() {
    // One load serves both the test and the call, so the field being cleared by another thread in
    // between cannot turn this into a call through null. Detaching precedes the deletion of the
    // OpenAL source.
    if (SoundManager* attachedTo = soundManager.load())
        attachedTo->detach(this, Detach::Immediate);
    if (source != 0)
        alDeleteSources(1, &source);
}

ResourceState SoundSource::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    // Assigns only the Transform part, so whatever HierarchyTransform adds to it is kept.
    static_cast<Transform&>(*this) = readTransform(element->FirstChildElement("transform"));
    readParameters(element->FirstChildElement("parameters"), *this);
    // Comes after the parameters because setBuffer creates the OpenAL source, which copies the
    // fields as they are at that moment. Fields changed later are not copied by createSource,
    // which returns early once a source exists.
    if (const tinyxml2::XMLElement* reference = element->FirstChildElement("soundbuffer"))
        setBuffer(manager->resolveReferenceAs<SoundBuffer>(reference, getPath(), this));
    return ResourceState::Loaded;
}

bool SoundSource::streamed() const { return buffer && buffer->isStreamed(); }

void SoundSource::createSource() {
    if (source != 0)
        return;
    alGenSources(1, &source);
    // A failed creation leaves the id 0, so the next call tries again.
    if (source == 0)
        return;
    alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_PITCH, pitch);
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_MAX_GAIN, maxGain);
    alSourcef(source, AL_MIN_GAIN, minGain);
    alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, rolloffFactor);
    const Vector3 position = world().position;
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    applyCone();
}

void SoundSource::applyCone() {
    // OpenAL wants degrees: an inner cone of 1.5707964 radians is passed as 90. The direction is
    // the third row of the world rotation.
    if (innerCone < kFullTurn) {
        Transform& placed = world();
        placed.currentMatrix();
        const Vector3 axis = placed.rotationMatrix.row(2);
        alSource3f(source, AL_DIRECTION, axis.x, axis.y, axis.z);
        alSourcef(source, AL_CONE_INNER_ANGLE, innerCone * kDegreesPerRadian);
        alSourcef(source, AL_CONE_OUTER_ANGLE, outerCone * kDegreesPerRadian);
        alSourcef(source, AL_CONE_OUTER_GAIN, outerGain);
        return;
    }
    // A zero direction vector is how OpenAL marks a source as non-directional.
    alSource3f(source, AL_DIRECTION, 0, 0, 0);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_GAIN, 0.0f);
}

void SoundSource::setBuffer(SoundBuffer* newBuffer) {
    createSource();
    // OpenAL refuses to change the buffer of a playing source, so the stop comes before the
    // unbinding below.
    alSourceStop(source);
    if (SoundManager* attachedTo = soundManager.load())
        attachedTo->detach(this, Detach::Immediate);
    alSourcei(source, AL_BUFFER, 0);
    restartPending_ = false;
    buffer = newBuffer;
    if (!buffer)
        return;
    if (!buffer->isStreamed()) {
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer->singleBuffer()));
        return;
    }
    // OpenAL's own looping would repeat the queued chunks and never report one as processed, so
    // the stream could not advance. The buffer's sequence loops instead.
    alSourcei(source, AL_LOOPING, AL_FALSE);
    buffer->setLooping(loop);
}

void SoundSource::rewind() {
    if (streamed()) {
        // OpenAL takes a new queue only from a source that is not playing.
        alSourceStop(source);
        if (SoundManager* attachedTo = soundManager.load())
            attachedTo->detach(this, Detach::Immediate);
        // Binding buffer 0 empties the queue, so chunks from the old position are not heard after
        // the rewind. The source stays detached here until play attaches it again.
        alSourcei(source, AL_BUFFER, 0);
        restartPending_ = false;
        buffer->rewind();
        queue(buffer->takeBuffers(2), 2);
        buffer->refill();
    } else {
        alSourceRewind(source);
    }
    playing = false;
}

void SoundSource::play() {
    // A buffer is usable when it has exactly one OpenAL buffer or at least one stream.
    if (!buffer || (buffer->bufferCount() != 1 && buffer->streamCount() == 0))
        return;
    // The transform may have moved since the source was created or last played, so the position is
    // sent again before the sound starts.
    const Vector3 position = world().position;
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    alSourcePlay(source);
    playing = true;
    // Without a current manager the sound still starts, but nothing is attached to follow or feed
    // it.
    if (SoundManager* manager = SoundManager::current.load())
        manager->attach(this);
}

void SoundSource::playBuffer(SoundBuffer* newBuffer) {
    if (!newBuffer)
        return;
    // For a streamed buffer setBuffer leaves the queue empty; rewind puts in the first chunks that
    // play then starts.
    setBuffer(newBuffer);
    rewind();
    play();
}

void SoundSource::setVolume(float volume) {
    if (source == 0)
        return;
    // Scaling starts from the fields each time, so repeated calls do not compound: with a gain of
    // 0.8, a volume of 0.5 gives 0.4 however often it is set.
    alSourcef(source, AL_GAIN, volume * gain);
    alSourcef(source, AL_MIN_GAIN, volume * minGain);
    alSourcef(source, AL_MAX_GAIN, volume * maxGain);
}

void SoundSource::setMuted(bool muted) {
    createSource();
    alSourcef(source, AL_GAIN, muted ? 0.0f : gain);
    // OpenAL clamps the final gain to at least the minimum gain, so a minimum above 0 would stay
    // audible if only the gain were zeroed.
    alSourcef(source, AL_MIN_GAIN, muted ? 0.0f : minGain);
}

bool SoundSource::isPlaying() {
    // Stays 0, which is no OpenAL state, when there is no source, so the answer is then false.
    ALint state = 0;
    if (source != 0)
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    playing = state == AL_PLAYING;
    return playing;
}

bool SoundSource::sounding() {
    ALint state = 0;
    if (source != 0)
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A stopped source still counts as sounding while it waits for refilled chunks, or while its
    // sequence has chunks left and a manager is attached. Unlike isPlaying, this leaves the
    // playing field alone.
    return state == AL_PLAYING || restartPending_ || (buffer && buffer->hasChunksLeft() && soundManager.load());
}

int32_t SoundSource::queue(const uint32_t* ids, uint64_t count) {
    int32_t n = 0;
    // The count is tested before the entry is read. Null ids act as an empty list, and the ids 5,
    // 6, 0, 8 with a count of 4 queue only 5 and 6.
    while (ids && static_cast<uint64_t>(n) < count && ids[n] != 0)
        ++n;
    if (n > 0)
        alSourceQueueBuffers(source, n, ids);
    return n;
}

void SoundSource::updateStream() {
    if (!streamed())
        return;
    ALint processed = 0, queued = 0, state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A stopped source counts every queued buffer as played, the new ones too: wait for their data.
    if (state == AL_STOPPED && restartPending_) {
        restartWhenFilled();
        return;
    }
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (processed < 1)
        return;
    // Free places are the buffers not waiting in the queue: with 4 buffers, 4 queued and 1
    // processed, there is room for 1. The signed arithmetic and the floor of 0 keep a negative
    // result from becoming a huge unsigned count.
    const uint64_t room = static_cast<uint64_t>(std::max<int64_t>(
        static_cast<int64_t>(buffer->bufferCount()) + processed - queued, 0));
    const uint32_t* ids = buffer->takeBuffers(room);
    // With nothing new to queue, the played buffers stay queued and are looked at again on the
    // next call.
    if (!ids)
        return;
    // The played buffers leave first: a source that ran dry would otherwise start again from
    // them, and count nothing as played after.
    std::array<ALuint, kUnqueueBatch> played{};
    // Unqueues in pieces that fit the array: 150 processed buffers leave as 64, 64 and 22.
    for (int32_t left = processed; left > 0; left -= kUnqueueBatch)
        alSourceUnqueueBuffers(source, std::min(left, kUnqueueBatch), played.data());
    // Only a source that had stopped needs a restart; a playing one runs on into the new buffers.
    if (queue(ids, room) > 0 && state == AL_STOPPED) {
        restartPending_ = true;
        restartWhenFilled();
    }
}

void SoundSource::restartWhenFilled() {
    // Called only for a streamed source, so the buffer is not null. If the data is not there yet,
    // restartPending_ stays set and the next updateStream tries again.
    if (!buffer->isRefilled())
        return;
    alSourcePlay(source);
    restartPending_ = false;
}

void SoundSource::stop(Detach mode) {
    alSourceStop(source);
    playing = false;
    // Left set, this flag would let a later updateStream start the stopped sound again.
    restartPending_ = false;
    if (SoundManager* attachedTo = soundManager.load())
        attachedTo->detach(this, mode);
}

void SoundSource::setLooping(bool newLoop) {
    loop = newLoop;
    if (streamed()) {
        buffer->setLooping(loop);
        alSourcei(source, AL_LOOPING, AL_FALSE);
        return;
    }
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

} // namespace tq
