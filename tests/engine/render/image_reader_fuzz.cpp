// Feeds arbitrary bytes to the image reader (DDS, 0x7766 bitmap and TGA) and walks every level
// of every face that it accepts, so that a size it trusts without the bytes behind it shows up
// under the address sanitizer.
#include "engine/render/dds_loader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tq::DDSLoader reader;
    if (reader.parse(in) != tq::ResourceState::Loaded)
        return 0;
    volatile uint8_t sink = 0;
    for (uint32_t face = 0; face < reader.faceCount; ++face) {
        for (uint32_t level = 0; level <= reader.extraLevels; ++level) {
            const uint8_t* bytes = reader.levelData(face, level);
            const size_t count = reader.levelBytes(face, level);
            if (count > 0)
                sink = sink ^ bytes[0] ^ bytes[count - 1];
        }
    }
    return 0;
}
