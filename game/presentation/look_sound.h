#pragma once

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class Random;
class Resource;
class ResourceManager;
class SoundBuffer;
class SoundMap;
class SoundSource;
class Transform;
} // namespace tq

// The sound of a look of a unit or of an effect on one: a source and a table of named lists, each
// list holding variants. Both are owned by the look (the table may be a shared file's).
struct LookSound {
    tq::SoundSource* source = nullptr;
    tq::SoundMap* table = nullptr;
    bool muted = false;

    // "soundsource" and "soundtable" of the look's element; either may stay null.
    void read(const tinyxml2::XMLElement& element, tq::ResourceManager& manager, tq::Resource& look);
    // A variant of the list drawn from the generator; null without a table or a variant.
    tq::SoundBuffer* pick(const char* list, tq::Random& random) const;
    // Plays the buffer from its start at the gain (none while muted); nothing without a source
    // or a buffer. A looping source keeps looping.
    void play(tq::SoundBuffer* buffer, float gain, bool loops = false);
    // The source sounds from where the parent is; nothing without one.
    void follow(tq::Transform* parent);
    // Mutes or unmutes the source; nothing without one.
    void setMuted(bool value);
    // Playing, or about to play again once its stream is filled.
    bool playing() const;
    // Stops the source and takes it from the sound manager.
    void stop();
};
