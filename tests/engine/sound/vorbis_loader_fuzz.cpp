// Feeds arbitrary bytes, as a file, to the Ogg Vorbis loader and decodes what it accepts to the
// end, then a few blocks looping.
#include "engine/sound/vorbis_loader.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>

namespace {

bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static const std::string path = dir.file("input.ogg");
    if (!writeInput(path, data, size))
        return 0;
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
