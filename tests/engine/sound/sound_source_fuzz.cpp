// Reads arbitrary XML as a sound source, whose "soundbuffer" may name a few generated buffers,
// then drives it as game code and the sound manager would.
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_source.h"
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
    tq::SoundManager manager;
    tq::SoundManager::current = &manager;
    const auto directory = sounds.enter();
    {
        tq::SoundSource source;
        source.readXml(root, &resources);
        source.setVolume(0.5f);
        source.setMuted(true);
        source.setMuted(false);
        source.rewind();
        source.play();
        for (int frame = 0; frame < 8; ++frame) {
            manager.update();
            manager.streamingPass();
        }
        source.setLooping(!source.loop);
        source.isPlaying();
        source.stop(tq::Detach::Deferred);
        source.playBuffer(source.buffer);
        source.stop(tq::Detach::Immediate);
    }
    manager.stop();
    return 0;
}
