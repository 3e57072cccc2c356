#pragma once

#include "engine/scene/entity.h"

#include <cstdint>

namespace tq {
class ParticleSystem;
}

// Draws one of the game's two particle systems where the scene pass reaches it in a world area:
//   <prototype rid="ParticlesProxy"><system num="1"/></prototype>
// The system index ("num", 0 or 1; 0 when there is no "system" element) picks a system of the
// pair registered in the resource manager that read the proxy. Any other number is refused with
// a log line, and the proxy then draws nothing. Otherwise the proxy loads as an ordinary entity
// and reports itself loaded, with or without a renderable.
class ParticlesProxy : public tq::Entity {
    TQ_RESOURCE_CLASS(ParticlesProxy)

public:
    static constexpr int32_t kNoSystem = -1;

    ParticlesProxy() = default;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Draws the system's particles (the effect key is ignored); nothing when the pair or the
    // system is missing.
    void draw(tq::RenderEffectKey key) override;

    int32_t systemIndex() const { return systemIndex_; }
    // The system drawn, or null.
    tq::ParticleSystem* system() const;

private:
    int32_t systemIndex_ = 0;
    tq::ResourceManager* manager_ = nullptr;
};
