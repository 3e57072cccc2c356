// Offers arbitrary bytes as a visual effect and as a prompt, with the recorded entities of the
// tests at hand, read as a match without looks reads them. Each is refused by its root's class,
// or reads with every entity it kept a recorded one placed under its transform and no sound made,
// and a prompt shakes its first entity.
#include "engine/core/resource_manager.h"
#include "game/rules/visual_fx.h"
#include "tests/game/rules/recorded_visual_entity.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>

namespace {

void checkRead(VisualFX& fx) {
    for (VisualEntity* entity : fx.entities) {
        auto* recorded = dynamic_cast<tq::test::RecordedVisualEntity*>(entity);
        if (!recorded || recorded->parent != &fx.transform)
            std::abort();
    }
    if (fx.soundSource || fx.soundTable)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tq::ResourceManager manager;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    VisualFX fx;
    if (fx.loadFromXml(doc.RootElement(), &manager) == tq::ResourceState::Loaded)
        checkRead(fx);
    CombatPrompt prompt;
    if (prompt.loadFromXml(doc.RootElement(), &manager) == tq::ResourceState::Loaded) {
        checkRead(prompt);
        tq::Transform* first = prompt.entities.empty() ? nullptr : &prompt.entities.front()->shakeTarget();
        if (prompt.shaker.target != first)
            std::abort();
    }
    return 0;
}
