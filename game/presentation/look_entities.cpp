/*
 * Reads the entities a look's XML element defines, wraps each in a VisualEntityBody, and answers
 * small questions about placement, timing and facing. The pointers go from readLookEntities into
 * makeLookBodies, which keeps their order, so body i belongs to entity i. The functions keep no
 * state of their own between calls.
 */
#include "game/presentation/look_entities.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/log.h"
#include "engine/core/matrix.h"
#include "engine/core/resource_manager.h"
#include "engine/scene/entity.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

std::vector<tq::Entity*> readLookEntities(const tinyxml2::XMLElement& element, tq::ResourceManager& manager,
                                          tq::Resource& look) {
    std::vector<tq::Entity*> entities;
    for (const tinyxml2::XMLElement* child = element.FirstChildElement("entity"); child;
         child = child->NextSiblingElement("entity")) {
        auto* entity = tq::resourceCast<tq::Entity>(manager.createInlineInstance(child, look.getPath(), &look, false));
        if (!entity) {
            tq::logLine("Look %s: an \"entity\" without an entity skipped", look.getPath().c_str());
            continue;
        }
        entities.push_back(entity);
    }
    return entities;
}

std::vector<std::unique_ptr<VisualEntityBody>> makeLookBodies(const std::vector<tq::Entity*>& entities,
                                                              GamePresentation& presentation) {
    std::vector<std::unique_ptr<VisualEntityBody>> bodies;
    // Each pointer is dereferenced, so the list must hold no null; readLookEntities already drops
    // those.
    for (tq::Entity* entity : entities)
        bodies.push_back(std::make_unique<VisualEntityBody>(*entity, presentation.random(), presentation.shownUnits()));
    return bodies;
}

void composeLocal(tq::HierarchyTransform& local, tq::Transform& applied) {
    tq::Matrix4x4 composed;
    applied.multiply(composed, local);
    local.setMatrix(composed);
}

double stageEnd(tq::AnimationStateMachine& machine, double now) {
    double end = now;
    const auto& active = machine.activeStates();
    if (!active.empty()) {
        // Only the first active state counts. With now at 10, a start of 9 and a length of 3 give
        // 12; a start of 5 gives 8, so now stands.
        const float length = active.front().state->duration;
        if (length != tq::AnimationState::kNeverEnds && length >= 0 && std::isfinite(length))
            end = std::max(end, static_cast<double>(active.front().startTime) + length);
    }
    // A negative answer is ignored, so the end never falls before now.
    const float free = machine.timeToStateEnd(static_cast<float>(now));
    if (free >= 0)
        end = std::max(end, static_cast<double>(free));
    return end;
}

bool facesLeft(const Elemental& unit) {
    // A unit without an owner gets side 0, which matches neither case, so it does not face left.
    const int side = unit.owner ? unit.owner->side : 0;
    return (side == 2 && !unit.reversed) || (side == 1 && unit.reversed);
}
