// Offers arbitrary bytes as a unit's look and as an effect's visual on a unit, read in a match of
// their own with an OpenGL context current (the entity reader may make GL objects), then spawned
// on a unit and run a few frames of emission and bursts. A look that loads emits into system 0 or
// 1 only, with ids from its list; a refused one is left alone. Without a display nothing runs.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/platform/offscreen_gl_context.h"
#include "engine/scene/particle_system.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/generic_attachment_fx.h"
#include "game/presentation/generic_elemental_fx.h"
#include "game/rules/elemental.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// What every input shares, for the process's life: the context, a match with the game's
// presentation and a pair of particle systems.
struct FuzzSetUp {
    FuzzSetUp() {
        tq::setLogSink([](std::string_view) {});
        pair.init(manager, pool, tq::ParticleGpu::Skip);
    }

    tq::OffscreenGlContext context;
    tq::ResourceManager manager;
    tq::TaskWorker pool;
    tq::ParticleSystemPair pair;
    tq::GameClock clock;
    tq::MessageBus bus{clock};
    tq::TweenManager tweens{clock};
    GamePresentation presentation{{.particles = &pair}};
    MatchContext match{{.clock = clock, .bus = bus, .tweens = &tweens, .resources = &manager, .presentation = &presentation}};
};

constexpr int kFrames = 4;
constexpr float kStep = 1.0f / 60;

// The particles the systems gained since the counts: each system's live particles past its count.
void checkEmitted(const tq::ParticleSystemPair& pair, int32_t system, const uint64_t (&before)[2]) {
    for (int32_t other = 0; other < 2; ++other)
        if (other != system && pair.systems[static_cast<size_t>(other)].liveCount() > before[other])
            std::abort();
}

template <class Look>
void run(FuzzSetUp& setUp, Look& look, const tinyxml2::XMLElement* root) {
    look.bind(setUp.presentation, setUp.match);
    if (look.readXml(root, &setUp.manager) != tq::ResourceState::Loaded)
        return;
    if (look.emission.system != 0 && look.emission.system != 1)
        std::abort();
    if (look.emission.count < 1)
        std::abort();
    Elemental unit(setUp.match, 1, 1, Variant::Basic);
    const uint64_t before[2] = {setUp.pair.systems[0].liveCount(), setUp.pair.systems[1].liveCount()};
    tq::ParticleSystem& system = setUp.pair.systems[static_cast<size_t>(look.emission.system)];
    if constexpr (std::is_same_v<Look, GenericElementalFX>) {
        look.spawn(unit);
        for (int frame = 0; frame < kFrames; ++frame)
            look.emitter.step(kStep, system);
        const bool emitted = system.liveCount() > before[look.emission.system];
        const std::vector<float>& ids = look.emission.ids;
        if (emitted && !ids.empty() && std::find(ids.begin(), ids.end(), look.lastParticleId) == ids.end())
            std::abort();
        look.burst();
    } else {
        look.enter(&unit, 1, ForceMirror::No);
        for (int frame = 0; frame < kFrames; ++frame)
            look.emitter.step(kStep, system);
        look.emitParticles(24);
        look.exit();
    }
    checkEmitted(setUp.pair, look.emission.system, before);
    for (tq::ParticleSystem& each : setUp.pair.systems)
        each.update(100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSetUp* const setUp = new FuzzSetUp;
    if (!setUp->context.ok())
        return 0;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    {
        GenericElementalFX look;
        run(*setUp, look, doc.RootElement());
    }
    {
        GenericAttachmentFX visual;
        run(*setUp, visual, doc.RootElement());
    }
    setUp->manager.clear();
    return 0;
}
