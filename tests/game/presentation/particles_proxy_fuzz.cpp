// Offers arbitrary bytes as a particles proxy, read by a manager that shares a pair of particle
// systems, with an OpenGL context current as on the game's loader threads (the entity reader may
// make GL objects). A proxy that loads draws system 0 or 1 of the pair; a refused one draws
// nothing. Without a display nothing runs.
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/platform/offscreen_gl_context.h"
#include "engine/scene/particle_system.h"
#include "game/presentation/particles_proxy.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// What every input shares, for the process's life: the context, and the pair in its manager.
struct FuzzSetUp {
    FuzzSetUp() {
        tq::setLogSink([](std::string_view) {});
        manager.registerResource(&pair, tq::ParticleSystemPair::kResourceId, tq::ResourceOwnership::Caller);
    }

    tq::OffscreenGlContext context;
    tq::ResourceManager manager;
    tq::ParticleSystemPair pair;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSetUp* const setUp = new FuzzSetUp;
    if (!setUp->context.ok())
        return 0;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    ParticlesProxy proxy;
    const bool loaded = proxy.loadFromXml(doc.RootElement(), &setUp->manager) == tq::ResourceState::Loaded;
    tq::ParticleSystem* drawn = proxy.system();
    if (loaded && drawn != &setUp->pair.systems.at(static_cast<size_t>(proxy.systemIndex())))
        std::abort();
    if (!loaded && drawn)
        std::abort();
    return 0;
}
