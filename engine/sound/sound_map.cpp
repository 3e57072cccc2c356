/*
 * Fills a sound map from XML and picks sounds from it by name. Reading resolves each child element
 * to a buffer and appends it under its name. randomVariant goes through lookup, so a random query
 * also adds a name the map does not hold.
 */
#include "engine/sound/sound_map.h"

#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/sound/sound_buffer.h"

namespace tq {

TQ_REGISTER_RESOURCE(SoundMap);

SoundMap* getSoundMapResource(ResourceManager& manager, const tinyxml2::XMLElement* element,
                              const std::string& basePath, Resource* owner) {
    return manager.resolveReferenceAs<SoundMap>(element, basePath, owner);
}

ResourceState SoundMap::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    for (const tinyxml2::XMLElement* sound = element->FirstChildElement("sound"); sound;
         sound = sound->NextSiblingElement("sound")) {
        SoundBuffer* buffer = manager->resolveReferenceAs<SoundBuffer>(sound, getPath(), nullptr);
        const char* name = sound->Attribute("name");
        if (buffer && name && *name)
            sounds[name].push_back(buffer);
    }
    return ResourceState::Loaded;
}

const std::vector<SoundBuffer*>& SoundMap::lookup(const std::string& name) { return sounds[name]; }

SoundBuffer* SoundMap::randomVariant(const std::string& name) {
    const std::vector<SoundBuffer*>& variants = lookup(name);
    // The empty test has to come first, since a remainder by zero is undefined. With three
    // variants, a random value of 7 picks index 1.
    return variants.empty() ? nullptr : variants[RandomU32() % variants.size()];
}

} // namespace tq
