#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/resource.h"
#include "engine/sound/sound_manager.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tq {

class ResourceManager;
class SoundBuffer;

// A positioned emitter: one OpenAL source with its parameters, placed by its transform (which may
// hang from an entity's), playing one sound buffer. While it plays it is attached to the sound
// manager, which follows its position every frame and keeps a streamed buffer fed.
//
// XML ("SoundSource", game objects' "soundsource" elements):
//   <soundsource rid="SoundSource">
//     <transform type="euler">0 1 0  0 0 0</transform>
//     <parameters loop="false" relative="false" pitch="1" gain="0.8" minGain="0" maxGain="1"
//                 refDistance="1" rolloffFactor="1" innerCOne="6.2831855" outerCone="6.2831855"
//                 outerGain="0"/>
//     <soundbuffer rid="file://hit.xml"/>
//   </soundsource>
// Cone angles are radians; an inner cone below a full turn makes the source directional.
//
// The OpenAL source is made lazily (by setBuffer, setMuted or the XML reader) in the calling
// thread's context. Game thread only, but for the XML reader (any loading thread) and the
// manager field, which the streaming thread clears when it applies a deferred removal.
class SoundSource : public HierarchyTransform, public Resource {
    TQ_RESOURCE_CLASS(SoundSource)

public:
    static constexpr float kFullTurn = 6.2831855f;

    SoundSource() = default;
    // Leaves its manager at once, then deletes the OpenAL source.
    ~SoundSource() override;

    // A source keeps what it was given.
    void clear() override {}
    // Refused without a resource manager; otherwise Loaded. A "soundbuffer" that is not a sound
    // buffer leaves the source without one.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Makes the OpenAL source, when there is none, with every parameter.
    void createSource();
    // Stops, leaves the manager and binds the buffer (null unbinds). A streamed buffer loops by
    // its sequence, with the source's looping flag; a whole one by OpenAL.
    void setBuffer(SoundBuffer* buffer);
    // Back to the buffer's start; a streamed buffer is rewound and its first two chunks queued
    // and filled on the calling thread.
    void rewind();
    // Plays at the source's position and attaches to the current manager. Nothing without a
    // usable buffer.
    void play();
    // setBuffer, rewind and play; nothing for null.
    void playBuffer(SoundBuffer* buffer);
    // The gains scaled by the volume, without changing the fields; nothing before the OpenAL
    // source exists.
    void setVolume(float volume);
    // Muted: gain and minimum gain 0; otherwise the unscaled fields.
    void setMuted(bool muted);
    // Reads the OpenAL state into `playing`.
    bool isPlaying();
    // Whether the sound is still to be heard: OpenAL plays it, or a streamed one that its manager
    // feeds has more of its sequence to come (one that ran dry plays again once refilled). What
    // keeps the source attached to its manager.
    bool sounding();
    // Keeps a streamed buffer queued (the manager calls it every frame): the played buffers make
    // room for new ones, and a source that ran dry plays again once they are filled.
    void updateStream();
    void stop(Detach mode);
    void setLooping(bool loop);

    uint32_t source = 0;
    float pitch = 1.0f;
    float gain = 1.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float referenceDistance = 1.0f;
    float rolloffFactor = 1.0f;
    float innerCone = kFullTurn;
    float outerCone = kFullTurn;
    float outerGain = 0.0f;
    // Positions relative to the listener.
    bool relative = false;
    bool loop = false;
    // What the source last knew of its OpenAL state.
    bool playing = false;
    // Not owned: the resource system keeps buffers.
    SoundBuffer* buffer = nullptr;
    // The manager it is attached to; null when detached.
    std::atomic<SoundManager*> soundManager{nullptr};

private:
    bool streamed() const;
    void restartWhenFilled();
    void applyCone();
    // Queues the entries up to the first 0, at most count; returns how many.
    int32_t queue(const uint32_t* ids, uint64_t count);

    bool restartPending_ = false;
};

// The resource an element describes or references when it is a sound source (owned by the
// owner when defined inline); null otherwise.
SoundSource* getSoundSourceResource(ResourceManager& manager, const tinyxml2::XMLElement* element,
                                    const std::string& basePath, Resource* owner);

} // namespace tq
