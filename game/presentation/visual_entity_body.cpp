/*
 * Drives one scene entity on behalf of a visual, passing stage changes to its state machine and
 * picture choices to its default material. Entering the world registers the entity with the shown
 * visuals and, when the match has a world, with its effects group; leaving undoes whichever of the
 * two took place. A missing state machine, material or texture makes the call concerned do
 * nothing.
 */
#include "game/presentation/visual_entity_body.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/name_id.h"
#include "engine/core/random.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_manager.h"
#include "game/presentation/shown_visuals.h"
#include "game/rules/match_context.h"
#include "game/rules/match_operations.h"

#include <algorithm>

namespace {

const tq::NameId kEnterStage = tq::hashString("enterstage");
const tq::NameId kExitStage = tq::hashString("exitstage");
const tq::NameId kTextureIndex = tq::hashString("textureIndex");
const tq::NameId kTexId = tq::hashString("texID");

} // namespace

VisualEntityBody::VisualEntityBody(tq::Entity& entity, tq::Random& random, ShownVisuals& shown)
    : entity_(entity), random_(random), shown_(shown) {}

// The entity and the shown visuals must still be alive here, since leaving the world uses both.
VisualEntityBody::~VisualEntityBody() { leaveWorld(); }

void VisualEntityBody::attachTo(tq::Transform* parent) { entity_.transform().setParent(parent); }

// Returns what the machine gives as the state's end, with any negative answer turned into -1.
double VisualEntityBody::switchStage(VisualStage stage, double now) {
    tq::AnimationStateMachine* machine = entity_.stateMachine();
    const auto at = static_cast<float>(now);
    if (!machine || !machine->goToState(stage == VisualStage::Enter ? kEnterStage : kExitStage, at))
        return -1;
    // Drawn only once the enter state has been taken; an exit keeps the picture shown so far.
    if (stage == VisualStage::Enter)
        pickLayer();
    const float end = machine->timeToStateEnd(at);
    return end < 0 ? -1 : end;
}

// The two registrations are tracked apart, so a repeated call adds nothing twice, yet can still
// join the area if the first call found no world manager.
void VisualEntityBody::enterWorld(MatchContext& match) {
    if (!inWorld_) {
        shown_.add(entity_);
        inWorld_ = true;
    }
    if (match.worldManager && !area_) {
        match.world.addToEffectsGroup(&entity_);
        area_ = &match.worldManager->area;
    }
}

void VisualEntityBody::leaveWorld() {
    if (area_)
        area_->removeItem(&entity_);
    area_ = nullptr;
    if (inWorld_)
        shown_.remove(entity_);
    inWorld_ = false;
}

tq::GLMaterial* VisualEntityBody::material() const {
    tq::Renderable* renderable = entity_.renderable();
    return renderable ? renderable->defaultMaterial() : nullptr;
}

tq::GLTexture* VisualEntityBody::pictures(const tq::GLMaterial& material) {
    const auto& bindings = material.textures();
    const auto first = std::find_if(bindings.begin(), bindings.end(),
                                    [](const tq::GLMaterial::TextureEntry& entry) { return entry.unit == 0; });
    return first != bindings.end() ? first->texture : nullptr;
}

void VisualEntityBody::pickLayer() {
    tq::GLMaterial* drawn = material();
    tq::GLTexture* texture = drawn ? pictures(*drawn) : nullptr;
    if (!texture)
        return;
    // A depth of 0 counts as one layer, which keeps the modulo valid. With 6 layers a draw of 20
    // gives layer 2.
    const uint32_t layers = std::max(texture->depth(), 1u);
    drawn->updateProperty(kTextureIndex, static_cast<float>(random_.u32() % layers));
}

void VisualEntityBody::setTextureIndex(uint32_t index) {
    tq::GLMaterial* drawn = material();
    if (drawn && pictures(*drawn))
        drawn->updateProperty(kTextureIndex, static_cast<float>(index));
}

void VisualEntityBody::setTexId(int32_t id) {
    if (tq::GLMaterial* drawn = material())
        drawn->updateProperty(kTexId, static_cast<float>(id));
}

void VisualEntityBody::mirror() {
    tq::HierarchyTransform& placed = entity_.transform();
    placed.position.x = -placed.position.x;
    // The position is written directly, so the version is raised by hand to mark the change.
    ++placed.version;
}

tq::Transform& VisualEntityBody::shakeTarget() { return entity_.transform(); }
