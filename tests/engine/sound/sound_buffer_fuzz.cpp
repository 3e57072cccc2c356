// Reads arbitrary XML as a sound buffer whose data streams may name a few generated sounds, then
// plays it by hand for a while: hand-outs, refills, looping switched, rewound.
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "tests/engine/sound/fuzz_sounds.h"

#include <tinyxml2.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::FuzzSounds sounds;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = tq::test::readFuzzInput(doc, data, size);
    if (!root)
        return 0;
    tq::ResourceManager manager;
    const auto directory = sounds.enter();
    tq::SoundBuffer buffer;
    buffer.readXml(root, &manager);
    buffer.lengthSeconds();
    buffer.rewind();
    for (int i = 0; i < 40; ++i) {
        if (i % 13 == 12)
            buffer.setLooping(!buffer.looping());
        if (i % 17 == 16)
            buffer.rewind();
        buffer.takeBuffers(static_cast<uint64_t>(i % 5));
        buffer.refill();
    }
    return 0;
}
