#pragma once

#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class Resource;
class ResourceManager;
class SoundBuffer;
class SoundMap;
class SoundSource;
class Transform;
} // namespace tq

class VisualLooks;

// A look's sound: its source and table as its file gives them ("soundsource", "soundtable"), and
// whether the match has silenced it. A random buffer of a list plays at the looks' gain (effects
// volume x master volume), or silent while muted. Without a source or a table nothing plays.
// Game thread only.
class BoardSound {
public:
    // The two elements under the element, resolved for the owner (the source follows the
    // transform); what does not resolve stays null.
    void read(const tinyxml2::XMLElement& element, tq::ResourceManager& manager, tq::Resource& owner,
              tq::Transform* follow);
    // A buffer of the list, picked with the looks' generator, set on the source, rewound and
    // played; false when nothing played (no source, no table, an empty list).
    bool play(const std::string& list, VisualLooks& looks);
    // Silences the source (or gives it back its gain) at once.
    void setMuted(bool muted, VisualLooks& looks);
    bool playing() const;
    void stop();
    // A buffer of the list set on the source without playing it: its length in seconds over the
    // source's pitch; 0 when none was set.
    float prepare(const std::string& list, VisualLooks& looks);

    tq::SoundSource* source = nullptr;
    tq::SoundMap* table = nullptr;
    bool muted = false;

private:
    tq::SoundBuffer* pick(const std::string& list, VisualLooks& looks);
};
