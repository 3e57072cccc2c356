/*
 * Gives a flag or goal its model and sounds, read once from the object's file and then driven by
 * the rules through states, paths and sound lists. Each state or path first brings the model in
 * line with its object, then moves the model's state machine. An object without a model keeps
 * look_ null, and the steps that concern the model are skipped.
 */
#include "game/presentation/neutral_looks_body.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/name_id.h"
#include "engine/render/render_flags.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_area.h"
#include "engine/sound/sound_source.h"
#include "game/presentation/look_parts.h"
#include "game/presentation/shown_visuals.h"
#include "game/rules/match_world.h"

#include <tinyxml2.h>

#include <string>

NeutralLooksBody::NeutralLooksBody(tq::Entity& object, const LookServices& services, ShownVisuals& shown)
    : object_(object), services_(services), shown_(shown) {
    const tinyxml2::XMLElement* element = fileElementOf(object);
    tq::ResourceManager* manager = object.manager();
    if (!element || !manager)
        return;
    look_ = readLookEntity(element->FirstChildElement("look"), *manager, object);
    if (look_) {
        look_->transform().setParent(&object.transform());
        // Kept before undoObjectTurn first overwrites them: each later placement starts from these
        // values, so repeated calls do not add up.
        offset_ = look_->transform().position;
        turn_ = look_->transform().rotation;
    }
    sound_.read(*element, *manager, object, &object.transform());
}

NeutralLooksBody::~NeutralLooksBody() {
    sound_.stop();
    if (sound_.source)
        sound_.source->setParent(nullptr);
    // inPass_ and area_ are set only after followObject has found a model, so look_ is not null in
    // either branch.
    if (inPass_)
        shown_.remove(*look_);
    if (area_)
        area_->removeItem(look_);
}

void NeutralLooksBody::followObject() {
    if (!look_)
        return;
    const bool visible = (object_.renderFlags & tq::RenderFlag::kVisible) != 0;
    if (visible)
        look_->renderFlags |= tq::RenderFlag::kVisible;
    else
        look_->renderFlags &= ~tq::RenderFlag::kVisible;
    undoObjectTurn();
    if (!inPass_) {
        shown_.add(*look_);
        inPass_ = true;
    }
    if (services_.world) {
        // Repeated at every call, unlike the board pass above, because a match's reset empties the
        // group.
        services_.world->addToEffectsGroup(look_);
        area_ = services_.world->area();
    }
}

// A goal takes its tower's turn, a half turn at side 2, which would carry the model's offset
// towards the viewer behind the tower: the model undoes its object's turn and keeps its own.
void NeutralLooksBody::undoObjectTurn() {
    const tq::Quaternion& turn = object_.transform().rotation;
    // The conjugate is the inverse of a unit quaternion. Under a half turn about y an offset of
    // (0, 0, 1) is stored as (0, 0, -1), which the object's turn carries back to (0, 0, 1).
    const tq::Quaternion back{turn.w, -turn.x, -turn.y, -turn.z};
    tq::HierarchyTransform& own = look_->transform();
    own.position = back.rotate(offset_);
    own.rotation = back * turn_;
    ++own.version;
}

void NeutralLooksBody::enterState(std::string_view state) {
    followObject();
    if (look_ && look_->stateMachine())
        look_->stateMachine()->goToState(tq::hashString(state), lookTime(services_));
}

void NeutralLooksBody::followPath(std::string_view path) {
    followObject();
    if (look_ && look_->stateMachine())
        look_->stateMachine()->followPath(tq::hashString(path), lookTime(services_));
}

void NeutralLooksBody::playSound(std::string_view list) {
    if (services_.looks)
        sound_.play(std::string(list), *services_.looks);
}
