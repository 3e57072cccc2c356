/*
 * Reads which of the game's particle systems a proxy stands for and forwards its draw calls to
 * that system. A successful read stores both the index and the manager; system() then goes through
 * that manager to find the pair, so the proxy owns no particle system itself. Until a read has
 * succeeded there is no manager, and draw does nothing.
 */
#include "game/presentation/particles_proxy.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/particle_system.h"

TQ_REGISTER_RESOURCE(ParticlesProxy);

namespace {

// The "system" element's index, or kNoSystem (with a log line) when "num" names no system.
int32_t readSystemIndex(const tinyxml2::XMLElement& system, int32_t current) {
    const char* text = system.Attribute("num");
    if (!text)
        return current;
    int value = 0;
    // Text that is not a number fails the query, and the range test keeps the later array index in
    // bounds: "-1" and "2" both end as kNoSystem.
    if (system.QueryIntAttribute("num", &value) == tinyxml2::XML_SUCCESS && value >= 0 &&
        value < static_cast<int>(tq::ParticleSystemPair::kSystemCount))
        return value;
    tq::logLine("ParticlesProxy: refused system \"%s\": there are systems 0 and 1", tq::escapeForLog(text).c_str());
    return ParticlesProxy::kNoSystem;
}

} // namespace

tq::ResourceState ParticlesProxy::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (const tinyxml2::XMLElement* system = element->FirstChildElement("system")) {
        systemIndex_ = readSystemIndex(*system, systemIndex_);
        if (systemIndex_ == kNoSystem)
            return tq::ResourceState::Refused;
    }
    if (Entity::readXml(element, manager) == tq::ResourceState::Refused)
        return tq::ResourceState::Refused;
    manager_ = manager;
    return tq::ResourceState::Loaded;
}

tq::ParticleSystem* ParticlesProxy::system() const {
    if (!manager_ || systemIndex_ == kNoSystem)
        return nullptr;
    // Looked up on each call, not kept, so a pair that is missing now can still be found by a
    // later draw.
    tq::ParticleSystemPair* pair = tq::ParticleSystemPair::find(*manager_);
    return pair ? &pair->systems[static_cast<size_t>(systemIndex_)] : nullptr;
}

void ParticlesProxy::draw(tq::RenderEffectKey) {
    if (tq::ParticleSystem* drawn = system())
        drawn->draw();
}
