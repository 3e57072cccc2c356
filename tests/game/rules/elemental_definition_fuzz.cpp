// Offers arbitrary bytes as a unit's definition, read by the plain unit and by the special kinds
// with keys of their own. Each either is refused, or reads with a body of its own that follows it,
// finite numbers where the file gave any (a number that is not finite keeps its default), every
// state's hold a finite time of at least 0, and at least two attachment transforms.
#include "engine/core/resource_manager.h"
#include "engine/physics/physics_body.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_variants.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/all_finite.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

// The numbers each kind reads of its own.
bool ownNumbersFinite(const Elemental& unit) {
    if (const auto* snowball = dynamic_cast<const ElementalSnowball*>(&unit))
        return tq::test::allFinite({snowball->freezeDuration, snowball->acceleration});
    if (const auto* layered = dynamic_cast<const UnitLayers*>(&unit))
        return tq::test::allFinite({layered->speedAdd, layered->speedMult});
    if (const auto* tempest = dynamic_cast<const ElementalTempest*>(&unit))
        return tq::test::allFinite({tempest->lightningCooldown});
    if (const auto* tornado = dynamic_cast<const ElementalTornado*>(&unit))
        return tq::test::allFinite({tornado->timeToLive});
    return true;
}

void check(Elemental& unit, tq::ResourceState read) {
    if (read != tq::ResourceState::Loaded)
        return;
    if (!unit.body || unit.body->transform() != &unit.transform || unit.attachmentTransforms.size() < 2)
        std::abort();
    if (!tq::test::allFinite({unit.movement.value, unit.captureStrength.value, unit.captureTime.value, unit.staggerTime.value}) ||
        !ownNumbersFinite(unit))
        std::abort();
    for (double hold : unit.holds)
        if (!std::isfinite(hold) || hold < 0)
            std::abort();
}

} // namespace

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
    Elemental plain(own.context, 9, 1, Variant::Basic);
    ElementalSnowball snowball(own.context, 9, 1, Variant::Basic);
    ElementalAsh ash(own.context, 9, 1, Variant::Basic);
    ElementalTempest tempest(own.context, 9, 1, Variant::Basic);
    ElementalTornado tornado(own.context, 9, 1, Variant::Basic);
    for (Elemental* unit : std::initializer_list<Elemental*>{&plain, &snowball, &ash, &tempest, &tornado}) {
        const tq::ResourceState read = unit->loadDefinition();
        check(*unit, read);
    }
    std::filesystem::current_path(previous);
    return 0;
}
