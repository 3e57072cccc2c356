// Offers arbitrary bytes as a unit's definition. The unit either is refused, or reads with a body
// of its own that follows it, finite numbers where the file gave any, and at least two attachment
// transforms.
#include "engine/core/resource_manager.h"
#include "engine/physics/physics_body.h"
#include "game/rules/elemental.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    manager.clearXmlDocuments();
    dir.write("data/skills/09_01/effect.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    dir.write("data/skills/body.pbdy", "<physics rid=\"PhysicsBody\"><collider rid=\"alignedbox\"/></physics>");
    // Units read their folder below the working directory; the fuzzer reads its corpus relative
    // to its own, so the change lasts for the load alone.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    tq::test::OwnMatchContext own(&manager);
    Elemental unit(9, 1, Variant::Basic);
    unit.context = &own.context;
    const tq::ResourceState read = unit.loadDefinition();
    std::filesystem::current_path(previous);
    if (read != tq::ResourceState::Loaded)
        return 0;
    if (!unit.body || unit.body->transform() != &unit.transform || unit.attachmentTransforms.size() < 2)
        std::abort();
    for (float value : {unit.movement.value, unit.captureStrength.value, unit.captureTime.value, unit.staggerTime.value})
        if (!std::isfinite(value))
            std::abort();
    return 0;
}
