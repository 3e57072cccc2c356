// Offers arbitrary bytes as a tiled strip's "strip" element. Refused settings build nothing;
// accepted ones build, in both qualities, a mesh of (tesselation + 1) x tiles x 2 vertices whose
// texture layers lie in the atlas.
#include "game/presentation/strip_mesh.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    StripSettings read;
    if (!readStripSettings(doc.RootElement(), "fuzz", read))
        return 0;
    for (bool lowQuality : {false, true}) {
        StripSettings settings = read;
        const StripMesh mesh = buildStripMesh(settings, lowQuality, 3);
        check(mesh.vertexCount() == (uint64_t{settings.tesselation} + 1) * settings.tiles * 2);
        check(mesh.uvs.size() == mesh.vertexCount() * 4);
        for (size_t v = 0; v < mesh.vertexCount(); ++v)
            check(mesh.uvs[v * 4 + 3] >= 0 && mesh.uvs[v * 4 + 3] < static_cast<float>(settings.textures));
    }
    return 0;
}
