/*
 * Reads a flag's pole and cloth as entities under one transform, then turns a side number into the
 * cloth's colour, animation path and sound. Services and phase must be bound before reading,
 * because readXml tests the services and hands the phase to both materials. After that showSide
 * drives everything, and a missing cloth ends it before the animation and the sound.
 */
#include "game/presentation/capture_flag.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/name_id.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "game/presentation/look_parts.h"

#include <tinyxml2.h>

TQ_REGISTER_RESOURCE(CaptureFlag);

namespace {

const tq::NameId kPhase = tq::hashString("phase");
const tq::NameId kTexSelector = tq::hashString("texSelector");
const tq::NameId kToIdle = tq::hashString("to_idle");
const tq::NameId kToNeutral = tq::hashString("to_neutral");

} // namespace

CaptureFlag::~CaptureFlag() { sound.stop(); }

void CaptureFlag::clear() { side = 0; }

tq::ResourceState CaptureFlag::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    if (!services_.looks)
        return tq::ResourceState::Loaded;
    pole = readPart(element->FirstChildElement("pole"), *manager);
    banner = readPart(element->FirstChildElement("flag"), *manager);
    sound.read(*element, *manager, *this, &transform);
    return tq::ResourceState::Loaded;
}

tq::Entity* CaptureFlag::readPart(const tinyxml2::XMLElement* element, tq::ResourceManager& manager) {
    tq::Entity* part = readLookEntity(element, manager, *this);
    if (!part)
        return nullptr;
    part->transform().setParent(&transform);
    // The phase is written here, once per part read, so a later bind does not reach materials
    // already read.
    setLookProperty(*part, kPhase, phase_);
    return part;
}

void CaptureFlag::showSide(int shown) {
    side = shown;
    if (!banner)
        return;
    tq::AnimationStateMachine* machine = banner->stateMachine();
    const float now = lookTime(services_);
    if (shown != 0) {
        // The selector counts from 0 while sides count from 1: side 2 writes 1.0. Side 0 skips
        // this write, so the cloth furls in its last colour.
        setLookProperty(*banner, kTexSelector, static_cast<float>(shown - 1));
        if (machine)
            machine->followPath(kToIdle, now);
    } else if (machine) {
        machine->followPath(kToNeutral, now);
    }
    if (services_.looks)
        sound.play(shown != 0 ? "Open" : "Close", *services_.looks);
}

void CaptureFlag::setMuted(bool muted) {
    if (services_.looks)
        sound.setMuted(muted, *services_.looks);
}
