// Feeds arbitrary bytes, as a file, to the Ogg Vorbis loader and decodes what it accepts to the
// end, then a few blocks looping.
#include "engine/sound/vorbis_loader.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    const std::string path = dir.write("input.ogg", {reinterpret_cast<const char*>(data), data ? size : 0});
    tq::VorbisLoader loader;
    if (loader.loadFromFile(path, nullptr) != tq::ResourceState::Loaded)
        return 0;
    loader.remainingChunks();
    while (loader.decode(loader.capacity()) == loader.capacity())
        loader.remainingChunks();
    loader.loop = true;
    for (int i = 0; i < 3; ++i)
        loader.decode(loader.capacity());
    loader.seekToStart();
    return 0;
}
