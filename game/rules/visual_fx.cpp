#include "game/rules/visual_fx.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/visual_entity.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>

TQ_REGISTER_RESOURCE(VisualFX);
TQ_REGISTER_RESOURCE(CombatPrompt);

namespace {

// The clock channel the prompts' shakes run on.
constexpr uint32_t kShakeChannel = 1;

} // namespace

VisualFX::~VisualFX() {
    if (!entered && !exiting)
        return;
    for (VisualEntity* entity : entities)
        entity->leaveWorld();
}

void VisualFX::clear() { entities.clear(); }

tq::ResourceState VisualFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (manager)
        readEntities(element, *manager);
    return tq::ResourceState::Loaded;
}

void VisualFX::readEntities(const tinyxml2::XMLElement* element, tq::ResourceManager& manager) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("entity"); child;
         child = child->NextSiblingElement("entity")) {
        auto* entity = dynamic_cast<VisualEntity*>(manager.createInlineInstance(child, getPath(), this, false));
        if (!entity)
            continue;
        entity->attachTo(&transform);
        entities.push_back(entity);
    }
}

void VisualFX::bindMatch(MatchContext& match) {
    context = &match;
    exitTimer.setBus(&match.bus);
    exitTimer.setCallback([this](const tq::Message&) {
        exit();
        return true;
    });
    removeTimer.setBus(&match.bus);
    removeTimer.setCallback([this](const tq::Message&) {
        removeFromWorld();
        return true;
    });
}

void VisualFX::enter(double until) {
    TQ_ASSERT(context);
    const double now = context->matchTime();
    transform.position.x = x;
    ++transform.version;
    removeTimer.stop();
    entered = true;
    exiting = false;
    for (VisualEntity* entity : entities) {
        const double stageEnd = entity->switchStage(VisualStage::Enter, now);
        if (until >= 0)
            until = std::max(until, stageEnd);
    }
    for (VisualEntity* entity : entities)
        entity->enterWorld(*context);
    armExit(until);
}

void VisualFX::setLifetime(double until) {
    TQ_ASSERT(context);
    armExit(until);
}

void VisualFX::armExit(double until) {
    exitTimer.stop();
    if (until < 0) {
        endTime = -1;
        return;
    }
    endTime = until;
    exitTimer.restart(until - context->matchTime(), MatchContext::kMatchChannel);
}

void VisualFX::exit() {
    TQ_ASSERT(context);
    const double now = context->matchTime();
    exitTimer.stop();
    endTime = -1;
    entered = false;
    exiting = true;
    double removal = now;
    for (VisualEntity* entity : entities)
        removal = std::max(removal, entity->switchStage(VisualStage::Exit, now));
    removeTimer.restart(removal - now, MatchContext::kMatchChannel);
}

// An instance is handed over once: the hand-over takes it from its manager.
void VisualFX::removeFromWorld() {
    entered = exiting = false;
    for (VisualEntity* entity : entities)
        entity->leaveWorld();
    if (!isManaged())
        return;
    manager()->release(this);
    context->world.addTransientFX(std::unique_ptr<VisualFX>(this));
}

void VisualFX::setTextureIndex(uint32_t index) {
    if (!entities.empty())
        entities.front()->setTextureIndex(index);
}

void VisualFX::setTexId(int32_t id) {
    texId = id;
    if (!entities.empty())
        entities.front()->setTexId(id);
}

void VisualFX::mirror() {
    for (VisualEntity* entity : entities)
        entity->mirror();
}

void CombatPrompt::clear() {
    shaker.stop();
    shaker.target = nullptr;
    VisualFX::clear();
}

tq::ResourceState CombatPrompt::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = VisualFX::readXml(element, manager);
    if (!entities.empty()) {
        shaker.stop();
        shaker.target = &entities.front()->shakeTarget();
    }
    return read;
}

void CombatPrompt::restartShake() {
    if (!shaker.target)
        return;
    TQ_ASSERT(context);
    shaker.endTime = context->clock.channelTime(kShakeChannel) + shaker.duration;
    shaker.stop();
    shaker.update();
}

VisualFX* createVisualFX(MatchContext& match, const std::string& path) {
    tq::ResourceManager* resources = match.resources;
    tq::Resource* made = resources ? resources->createInstance(path, false, tq::ResourceOwnership::Manager) : nullptr;
    auto* fx = tq::resourceCast<VisualFX>(made);
    if (!fx) {
        tq::logLine("No visual read from %s", path.c_str());
        if (made) {
            resources->release(made);
            delete made;
        }
        return nullptr;
    }
    fx->bindMatch(match);
    return fx;
}
