// Reads arbitrary XML as a sound map, whose "sound" elements may name a few generated buffers,
// then looks names up and picks variants.
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_map.h"
#include "tests/engine/sound/fuzz_sounds.h"

#include <tinyxml2.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::FuzzSounds sounds;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = tq::test::readFuzzInput(doc, data, size);
    if (!root)
        return 0;
    tq::ResourceManager resources;
    const auto directory = sounds.enter();
    tq::SoundMap map;
    map.readXml(root, &resources);
    map.readXml(root, &resources);
    for (const tinyxml2::XMLElement* sound = root->FirstChildElement(); sound;
         sound = sound->NextSiblingElement()) {
        const char* name = sound->Attribute("name");
        map.randomVariant(name ? name : "");
    }
    map.lookup("Hit");
    return 0;
}
