#pragma once

#include "engine/core/resource.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tq {

class ResourceManager;
class SoundBuffer;

// Names groups of sounds: each name maps to the sound buffers that are its variants. Game objects
// reference a map (a "soundtable" element), look a sound up by name when something happens and
// play one of its variants.
//
// XML ("SoundMap"): "sound" elements, each a reference to a sound buffer with a "name"; several
// of one name form its list in document order.
//   <table rid="SoundMap">
//     <sound name="Hit" rid="file://hit1.xml"/>
//     <sound name="Hit" rid="file://hit2.xml"/>
//   </table>
// The buffers belong to the resource manager. Game thread only: a lookup of a name the map does
// not hold adds that name.
class SoundMap : public Resource {
    TQ_RESOURCE_CLASS(SoundMap)

public:
    // Clearing keeps the map: reading it again appends.
    void clear() override {}
    // Refused without a resource manager; a "sound" without a name or a sound buffer adds
    // nothing.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // The variants of the name, in document order; empty for a name the map does not hold, which
    // is then added.
    const std::vector<SoundBuffer*>& lookup(const std::string& name);
    // One variant chosen uniformly by the shared random generator; null when there is none.
    SoundBuffer* randomVariant(const std::string& name);

    std::unordered_map<std::string, std::vector<SoundBuffer*>> sounds;
};

// The resource an element describes or references when it is a sound map (owned by the owner
// when defined inline); null otherwise.
SoundMap* getSoundMapResource(ResourceManager& manager, const tinyxml2::XMLElement* element,
                              const std::string& basePath, Resource* owner);

} // namespace tq
