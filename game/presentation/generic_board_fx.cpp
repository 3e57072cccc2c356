/*
 * Shows an effect's entities on the board as buff rows, grounds or spells, with one shared course
 * for all three. Reading keeps each entity's transform as the file gave it; enter calls begin,
 * lays the entities out afresh from those placements and shows them. exit starts the leaving paths
 * and notes when the last one ends, and update then removes the entities and waits for the sound
 * before setting finished. The classes differ in how they place their entities and in the hooks
 * around the exit. A ground may also raise its lane's stone path and lower it again on removal.
 */
#include "game/presentation/generic_board_fx.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_manager.h"
#include "engine/sound/sound_source.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/lane_looks_body.h"
#include "game/presentation/look_parts.h"
#include "game/presentation/tiled_strip.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_operations.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <numbers>

TQ_REGISTER_RESOURCE(GenericBuffFX);
TQ_REGISTER_RESOURCE(GenericGroundFX);
TQ_REGISTER_RESOURCE(GenericSpellFX);

namespace {

const tq::NameId kEnterStage = tq::hashString("enterstage");
const tq::NameId kToExitStage = tq::hashString("to_exitstage");
const tq::NameId kToActive = tq::hashString("to_active");
const tq::NameId kToInactive = tq::hashString("to_inactive");
const tq::NameId kHueSatLight = tq::hashString("HueSatLight");
const tq::NameId kAmplitude = tq::hashString("amplitude");
const tq::NameId kFreq = tq::hashString("freq");
const tq::NameId kPhase = tq::hashString("phase");

// Rows of one lane lie this far apart in depth, times a normal draw.
constexpr float kRowDepthSpread = 0.0001f;
// The ground lies this much above its path, and sinks twice that as it exits.
constexpr float kGroundLift = 0.001f;
constexpr float kGroundSink = 0.002f;
// The raised stones lie this much above the grass.
constexpr float kStonesOverGrass = 0.01f;
// Fewer units than this in its lane make a ground look go dark.
constexpr size_t kUnitsToStayActive = 2;

// The first item of that name in the world, as the class asked for; null without one.
template <class T>
T* firstItem(const MatchContext& match, const char* name) {
    if (!match.worldManager)
        return nullptr;
    std::vector<tq::BaseInterface*> found;
    match.worldManager->findItems(tq::hashString(name), found);
    for (tq::BaseInterface* item : found)
        if (T* wanted = dynamic_cast<T*>(item))
            return wanted;
    return nullptr;
}

// A lane from 4 to 8 has its middle at 6; rows and grounds are placed relative to it.
float laneMiddle(const BoardLane& lane) { return (lane.xStart + lane.xEnd) / 2; }

// A half turn about the y axis, after the entity's own turn.
void turnHalfRound(tq::Transform& transform) {
    transform.rotation = transform.rotation * tq::Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, false);
    ++transform.version;
}

// Between the two ends in whichever order a file gives them (clamping to a reversed range is
// undefined).
float drawBetween(tq::Random& random, float from, float to) {
    const auto [low, high] = std::minmax(from, to);
    // With ends 0.4 and 0.2 and a draw of 0.5 this gives 0.4 - 0.1 = 0.3. The clamp keeps rounding
    // from stepping past either end.
    return std::clamp(from + random.unit() * (to - from), low, high);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Common

GenericBoardFX::~GenericBoardFX() {
    sound.stop();
    leaveWorld();
}

void GenericBoardFX::clear() {
    // Must come before the lists are emptied, since leaveWorld finds what to remove by walking
    // entities.
    leaveWorld();
    entities.clear();
    placements_.clear();
}

tq::ResourceState GenericBoardFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    // Flags are read before the early return, so a reader without a manager or presentation still
    // learns them, while entities, sound and tint are left out.
    readFlags(*element);
    if (!manager || !presentation_)
        return tq::ResourceState::Loaded;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("entity"); child;
         child = child->NextSiblingElement("entity")) {
        if (tq::Entity* entity = readLookEntity(child, *manager, *this)) {
            entities.push_back(entity);
            // Kept at the same index as its entity. Entering shifts the live transform, and
            // starting again from this copy keeps the shifts of repeated entries from adding up.
            placements_.push_back(static_cast<tq::Transform&>(entity->transform()));
        }
    }
    sound.read(*element, *manager, *this, nullptr);
    // Remembered as read, because a spell may flip the source's x for side 2.
    if (sound.source)
        soundX_ = sound.source->position.x;
    // Comes after the entities, whose materials the tint is written into.
    if (tinted())
        readTint(element->FirstChildElement("hsl"));
    return tq::ResourceState::Loaded;
}

// Draws hue, saturation and lightness once for the whole visual, so its entities share one colour.
// Without an hsl element nothing is drawn and the tint already held is written. A missing
// attribute reads as 0.
void GenericBoardFX::readTint(const tinyxml2::XMLElement* hsl) {
    if (hsl) {
        tq::Random& random = presentation_->random();
        const float h = drawBetween(random, hsl->FloatAttribute("minh"), hsl->FloatAttribute("maxh"));
        const float s = drawBetween(random, hsl->FloatAttribute("mins"), hsl->FloatAttribute("maxs"));
        const float l = drawBetween(random, hsl->FloatAttribute("minl"), hsl->FloatAttribute("maxl"));
        tint = {h, s, l};
    }
    for (tq::Entity* entity : entities) {
        tq::Renderable* renderable = entity->renderable();
        if (tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr)
            material->updateProperty(kHueSatLight, tint);
    }
}

// Null until begin has taken an effect; now() answers 0 until then.
MatchContext* GenericBoardFX::match() const { return effect ? &effect->context : nullptr; }

double GenericBoardFX::now() const {
    const MatchContext* shown = match();
    return shown ? shown->matchTime() : 0.0;
}

// Resets the exit state so that one instance can be shown again, and answers whether enter may go
// on. The effect and lane are recorded even when the answer is no, for example when a buff row's
// effect has no lane.
bool GenericBoardFX::begin(Effect& shown, bool needsLane) {
    effect = &shown;
    finished = false;
    exiting_ = false;
    exitTime = 0;
    lane_ = shown.lane;
    return match() && presentation_ && (!needsLane || lane_);
}

ShownVisuals& GenericBoardFX::pass() { return presentation_->shownBoard(); }

void GenericBoardFX::showEntity(tq::Entity& entity) {
    if (tq::AnimationStateMachine* machine = entity.stateMachine())
        machine->goToState(kEnterStage, static_cast<float>(now()));
    MatchContext* shown = match();
    // An entity already in the pass is not added twice when the visual enters again while shown.
    // While inWorld_ is false nothing of this visual is in the pass, so the question is skipped.
    if (!inWorld_ || !pass().holds(entity))
        pass().add(entity);
    if (tq::WorldArea* area = shown->world.area()) {
        shown->world.addToEffectsGroup(&entity);
        // The area that took the entity is remembered, so leaveWorld removes from that one rather
        // than asking the world for its area again.
        area_ = area;
    }
    inWorld_ = true;
}

void GenericBoardFX::leaveWorld() {
    if (!inWorld_)
        return;
    for (tq::Entity* entity : entities) {
        if (area_)
            area_->removeItem(entity);
        pass().remove(*entity);
    }
    area_ = nullptr;
    inWorld_ = false;
}

StonePath* GenericBoardFX::lanePath() const {
    // A lane may carry looks of another class, such as the null looks given to a lane without a
    // board. The cast then yields null, and callers must be ready for no path.
    const auto* body = lane_ ? dynamic_cast<LaneLooksBody*>(&lane_->looks()) : nullptr;
    return body ? body->path() : nullptr;
}

void GenericBoardFX::exit() {
    exitTime = now();
    exiting_ = true;
    // The hook runs before the leaving paths start, so a ground has sunk by the time its exit
    // animation begins.
    beforeExitPaths();
    const auto at = static_cast<float>(exitTime);
    for (tq::Entity* entity : entities) {
        tq::AnimationStateMachine* machine = entity->stateMachine();
        if (machine && machine->followPath(kToExitStage, at))
            exitTime = std::max(exitTime, static_cast<double>(machine->timeToStateEnd(at)));
    }
    if (soundsExit() && presentation_)
        sound.play("Exit", *presentation_);
}

// When no entity has a leaving path, exitTime stays at the moment of exit and this holds from the
// next update.
bool GenericBoardFX::exitPathsOver() const { return exiting_ && now() >= exitTime; }

void GenericBoardFX::update() {
    if (!exitPathsOver())
        return;
    // The inWorld_ test makes removal and its hook happen once, although update may come many
    // times while the sound plays on. The entities thus vanish when their paths end, not when the
    // sound does.
    if (inWorld_) {
        leaveWorld();
        afterRemoval();
    }
    finished = !sound.playing();
}

void GenericBoardFX::setMuted(bool muted) {
    if (presentation_)
        sound.setMuted(muted, *presentation_);
    else
        sound.muted = muted;
}

// ---------------------------------------------------------------------------------------------
// Buff rows

void GenericBuffFX::enter(Effect& shown) {
    // A buff row needs a lane to stand in; without one nothing is shown and no sound plays.
    if (!begin(shown, true))
        return;
    MatchContext& world = *match();
    auto* rowProxy = firstItem<tq::EntityInterface>(world, "BuffRowProxy");
    auto* grass = firstItem<TiledStrip>(world, "HorizonGrass");
    for (size_t i = 0; i < entities.size(); ++i) {
        tq::Entity& entity = *entities[i];
        tq::HierarchyTransform& transform = entity.transform();
        static_cast<tq::Transform&>(transform) = placed(i);
        if (rowProxy) {
            tq::Matrix4x4 composed;
            // The file's placement is taken relative to the proxy. The lane's middle is added
            // afterwards, so the proxy's turn or scale does not affect that shift.
            rowProxy->transform().multiply(composed, transform);
            transform.setMatrix(composed);
        }
        transform.position.x += laneMiddle(*lane());
        // Rows in one lane would otherwise share a depth. The absolute value makes the shift go
        // one way: draws of 1.5 and -1.5 both lower z by 0.00015.
        transform.position.z -= std::fabs(presentation()->random().gaussian()) * kRowDepthSpread;
        ++transform.version;
        if (grass) {
            const tq::Transform& strip = grass->transform();
            // The rows take over the grass's wave, allowing for the strip's scale: height is
            // multiplied by y and frequency divided by x, so a frequency of 6 on a strip stretched
            // to 2 becomes 3.
            setLookProperty(entity, kAmplitude, grass->settings().amplitude * strip.scale.y);
            setLookProperty(entity, kFreq, grass->settings().freq / strip.scale.x);
            setLookProperty(entity, kPhase, grass->settings().phase);
        }
        showEntity(entity);
    }
    // The sound follows the first entity; a row without entities leaves the source where it was.
    if (sound.source && !entities.empty())
        sound.source->setParent(&entities.front()->transform());
    sound.play("Entry", *presentation());
}

// ---------------------------------------------------------------------------------------------
// Ground

void GenericGroundFX::readFlags(const tinyxml2::XMLElement& element) {
    // Without the element or its attribute, moveStones keeps the value it had.
    if (const tinyxml2::XMLElement* flags = element.FirstChildElement("flags"))
        flags->QueryBoolAttribute("movestones", &moveStones);
}

void GenericGroundFX::enter(Effect& shown) {
    if (!begin(shown, true))
        return;
    StonePath* path = lanePath();
    // A lane without a stone path lays its ground at height 0 plus the file's own y.
    const float pathY = path ? path->transform().world().position.y : 0.0f;
    const float middle = laneMiddle(*lane());
    const bool side2 = shown.owner && shown.owner->side == 2;
    for (size_t i = 0; i < entities.size(); ++i) {
        tq::Entity& entity = *entities[i];
        tq::HierarchyTransform& transform = entity.transform();
        static_cast<tq::Transform&>(transform) = placed(i);
        transform.position.y += pathY;
        transform.position.z += kGroundLift;
        if (side2)
            turnHalfRound(transform);
        // Side 2 sees the ground mirrored about the lane's middle: with the middle at 6 and an x
        // of 1.5 it lies at 4.5, for others at 7.5. The half turn above matches this.
        transform.position.x = side2 ? middle - transform.position.x : middle + transform.position.x;
        ++transform.version;
        showEntity(entity);
    }
    if (sound.source && path)
        sound.source->setParent(&path->transform());
    sound.play("Entry", *presentation());
    if (!moveStones || !path)
        return;
    // Without the grass there is no height to measure from, and raisedPath_ is left as it was.
    if (auto* grass = firstItem<tq::EntityInterface>(*match(), "StonepathGrass")) {
        // Grass at a z of 0.05 raises the stones to 0.06.
        raisedHeight = grass->transform().position.z + kStonesOverGrass;
        raisedPath_ = path;
        keepStonesRaised();
    }
}

// Called on each update until the exit is over, because another ground leaving the same lane sets
// the path's z back to 0. Comparing first avoids raising the version when nothing moved.
// raisedPath_ must not be null.
void GenericGroundFX::keepStonesRaised() {
    tq::HierarchyTransform& transform = raisedPath_->transform();
    if (transform.position.z != raisedHeight) {
        transform.position.z = raisedHeight;
        ++transform.version;
    }
}

void GenericGroundFX::update() {
    // The raising stops with the update in which the base class may remove the ground, so it does
    // not work against the lowering in afterRemoval.
    if (raisedPath_ && !exitPathsOver())
        keepStonesRaised();
    GenericBoardFX::update();
}

void GenericGroundFX::followPaths(tq::NameId path) {
    const auto at = static_cast<float>(now());
    for (tq::Entity* entity : entities)
        if (tq::AnimationStateMachine* machine = entity->stateMachine())
            machine->followPath(path, at);
}

void GenericGroundFX::activate(Elemental& /*unit*/) { followPaths(kToActive); }

void GenericGroundFX::deactivate(Elemental& /*unit*/) {
    // The lane's units are counted as they stand at the call: with two left the ground stays lit,
    // with one it goes dark.
    if (lane() && lane()->units.size() < kUnitsToStayActive)
        followPaths(kToInactive);
}

void GenericGroundFX::action() {
    if (presentation())
        sound.play("Action", *presentation());
}

void GenericGroundFX::beforeExitPaths() {
    for (tq::Entity* entity : entities) {
        tq::HierarchyTransform& transform = entity->transform();
        // The entry lifted the ground by 0.001, so it ends 0.001 below its placement, out of the
        // way of a ground entering in its place.
        transform.position.z -= kGroundSink;
        ++transform.version;
    }
    if (moveStones)
        loweredPath = lanePath();
}

void GenericGroundFX::afterRemoval() {
    // Dropped first, so later updates no longer raise the path that is set back to 0 below.
    raisedPath_ = nullptr;
    if (!loweredPath)
        return;
    tq::HierarchyTransform& transform = loweredPath->transform();
    transform.position.z = 0;
    ++transform.version;
}

// ---------------------------------------------------------------------------------------------
// Spells

ShownVisuals& GenericSpellFX::pass() { return presentation()->shownVisuals(); }

void GenericSpellFX::enter(Effect& shown) {
    // A spell needs no lane: its entities stand where the file puts them, with no lane offset.
    if (!begin(shown, false))
        return;
    const bool side2 = shown.owner && shown.owner->side == 2;
    for (size_t i = 0; i < entities.size(); ++i) {
        tq::Entity& entity = *entities[i];
        static_cast<tq::Transform&>(entity.transform()) = placed(i);
        if (side2)
            turnHalfRound(entity.transform());
        showEntity(entity);
    }
    if (sound.source) {
        // Worked out from the x as read, not from the current one, so entering twice does not flip
        // it back: 3 gives -3 for side 2 each time.
        sound.source->position.x = side2 ? -soundX_ : soundX_;
        ++sound.source->version;
    }
    sound.play("Entry", *presentation());
}
