/*
 * Shows a tower's damage, hits and end of match on its model, and plays its hit sounds. The
 * constructor reads the model and sounds, sets the material's starting values and ties two weights
 * to the layers of the idle state; from then on tweens or plain assignments to those weights move
 * the layers. New damage takes two calls: showDamage records the levels, then fadeInDamage or
 * cutDamageFade brings the layer to them. Without a model the calls that concern it have no
 * visible effect, while the hit sounds can still play.
 */
#include "game/presentation/tower_display_body.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/animation/clip_sampler.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_area.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "game/presentation/look_parts.h"
#include "game/presentation/shown_visuals.h"
#include "game/rules/match_world.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <cmath>

namespace {

const tq::NameId kDamage = tq::hashString("damage");
const tq::NameId kPreviousDamage = tq::hashString("prevdamage");
const tq::NameId kDamageFade = tq::hashString("damageFade");
const tq::NameId kLightTop = tq::hashString("lightTopFade");
const tq::NameId kLightBottom = tq::hashString("lightBtmFade");
const tq::NameId kIdle = tq::hashString("idle");
const tq::NameId kDamageLayer = tq::hashString("damageAdd");
const tq::NameId kHitLayer = tq::hashString("hitAdd");
const tq::NameId kHitClip = tq::hashString("hitAddClip");
const tq::NameId kToVictory = tq::hashString("to_victory");
const tq::NameId kToFailure = tq::hashString("to_failure");

constexpr float kLevels = 10;

} // namespace

TowerDisplayBody::TowerDisplayBody(Tower& tower, const LookServices& services, ShownVisuals& shown)
    : services_(services), shown_(shown) {
    readLook(tower);
    // The hit sources are already set up by now, so a tower without a model keeps its sounds.
    if (!look_)
        return;
    for (const auto& [property, value] : {std::pair{kDamage, 0.0f}, std::pair{kPreviousDamage, 0.0f},
                                          std::pair{kDamageFade, 1.0f}, std::pair{kLightTop, 0.0f},
                                          std::pair{kLightBottom, 0.0f}})
        setProperty(property, value);
    bindLayers();
    shown_.add(*look_);
}

TowerDisplayBody::~TowerDisplayBody() {
    // The sources hang from the tower's transform, so each is stopped and then detached from it
    // before this object goes.
    for (BoardSound& source : hitSources_) {
        source.stop();
        if (source.source)
            source.source->setParent(nullptr);
    }
    if (look_)
        shown_.remove(*look_);
    if (area_)
        area_->removeItem(look_);
}

void TowerDisplayBody::enterWorld() {
    if (!look_ || !services_.world)
        return;
    services_.world->addToEffectsGroup(look_);
    // Kept so that the destructor takes the model out of the same area. It stays null if the model
    // never entered a world.
    area_ = services_.world->area();
}

void TowerDisplayBody::readLook(Tower& tower) {
    const tinyxml2::XMLElement* element = fileElementOf(tower);
    tq::ResourceManager* manager = tower.manager();
    if (!element || !manager)
        return;
    look_ = readLookEntity(element->FirstChildElement("look"), *manager, tower);
    if (look_)
        look_->transform().setParent(&tower.transform());
    // Each source is a separate instance: the manager forgets the one made before.
    tq::SoundMap* table =
        tq::getSoundMapResource(*manager, element->FirstChildElement("soundtable"), tower.getPath(), &tower);
    for (BoardSound& source : hitSources_) {
        source.source = tq::getSoundSourceResource(*manager, element->FirstChildElement("soundsource"), tower.getPath(),
                                                   &tower);
        if (source.source) {
            manager->release(source.source);
            source.source->setParent(&tower.transform());
        }
        // The five sources share one table, which is looked up once before the loop.
        source.table = table;
    }
}

// Needs a model. A model without a state machine ends in the same log line as one without the
// nodes, and hitClip_ stays null, which is how playHit knows that there is no hit layer.
void TowerDisplayBody::bindLayers() {
    tq::AnimationStateMachine* machine = look_->stateMachine();
    tq::AnimationBlenderNode* damage = machine ? machine->findBlenderNode(kIdle, kDamageLayer) : nullptr;
    tq::AnimationBlenderNode* hit = machine ? machine->findBlenderNode(kIdle, kHitLayer) : nullptr;
    tq::AnimationBlenderNode* clip = machine ? machine->findBlenderNode(kIdle, kHitClip) : nullptr;
    hitClip_ = clip ? clip->asClipSampler() : nullptr;
    if (!damage || !hit || !hitClip_) {
        tq::logLine("Tower look %s: no \"idle\" state with \"damageAdd\", \"hitAdd\" and \"hitAddClip\"; no layers",
                    tq::escapeForLog(look_->getPath()).c_str());
        hitClip_ = nullptr;
        return;
    }
    // The nodes take the addresses of the members, so writing damageWeight_ or hitWeight_ is all
    // it takes to change a layer.
    damage->bindParameter(0, &damageWeight_);
    hit->bindParameter(0, &hitWeight_);
    // A clip that never ends (rate 0) would hold the hit layer for ever: it plays none.
    const float length = hitClip_->duration() / std::fabs(hitClip_->currentRate());
    // The absolute rate makes a clip that runs backwards count too: 1 s at rate -2 lasts 0.5 s. A
    // duration of 0 at rate 0 gives NaN, which also ends as 0.
    hitClipLength_ = std::isfinite(length) && length > 0 ? length : 0;
}

void TowerDisplayBody::setProperty(tq::NameId property, float value) {
    if (look_)
        setLookProperty(*look_, property, value);
}

// Gives the material the new levels but leaves the layer's weight alone. Going from level 3 to 5
// stores 0.3 and 0.5 as the ends of the fade.
void TowerDisplayBody::showDamage(float damage, float previous) {
    setProperty(kDamage, damage);
    setProperty(kPreviousDamage, previous);
    fadeFrom_ = previous / kLevels;
    fadeTo_ = damage / kLevels;
}

void TowerDisplayBody::fadeInDamage(float seconds) {
    // Set at once, so that the new level does not show in full before the tween's first update.
    setProperty(kDamageFade, 0);
    // The tween works on copies, so a showDamage during the fade does not bend it. From 0.3 to
    // 0.5, the weight is 0.4 at half time.
    const float from = fadeFrom_;
    const float to = fadeTo_;
    tq::launchTween<float>(services_.tweens, damageTween_,
                           {.onUpdate =
                                [this, from, to](const float& p, float) {
                                    setProperty(kDamageFade, p);
                                    damageWeight_ = from + (to - from) * p;
                                },
                            .from = 0,
                            .to = 1,
                            .duration = seconds,
                            .channel = services_.channel});
}

void TowerDisplayBody::cutDamageFade() {
    setProperty(kDamageFade, 1);
    // A fade still running has to go, or its next update would overwrite the end values set here.
    if (tq::TweenManager* manager = damageTween_.getManager())
        manager->remove(&damageTween_);
    damageWeight_ = fadeTo_;
}

void TowerDisplayBody::playHit() {
    if (!hitClip_ || hitClipLength_ <= 0)
        return;
    hitClip_->restart(lookTime(services_));
    // The weight rises for half of the clip and falls for the other half: with a clip of 1 s it
    // peaks at 0.5 s and is back at 0 when the clip ends.
    tq::launchTween<float>(services_.tweens, hitTween_,
                           {.target = &hitWeight_,
                            .from = 0,
                            .to = 1,
                            .duration = hitClipLength_ / 2,
                            .loopLimit = 2,
                            .loopMode = tq::LoopMode::PingPong,
                            .easing = tq::getEasingCurve("cubicInOut"),
                            .channel = services_.channel});
}

// Each light has its own tween, so both can flash at the same time. The seconds are for one
// direction: 0.2 means 0.2 s up and 0.2 s down, unlike in playHit, which halves its length.
void TowerDisplayBody::flashLight(TowerLight light, float seconds) {
    const tq::NameId property = light == TowerLight::Top ? kLightTop : kLightBottom;
    tq::TweenTask<float>& tween = light == TowerLight::Top ? topLightTween_ : bottomLightTween_;
    tq::launchTween<float>(services_.tweens, tween,
                           {.onUpdate = [this, property](const float& value, float) { setProperty(property, value); },
                            .from = 0,
                            .to = 1,
                            .duration = seconds,
                            .loopLimit = 2,
                            .loopMode = tq::LoopMode::PingPong,
                            .channel = kFlashChannel});
}

// Brings the model back to its idle pose without damage or hit layer. The material's damage levels
// and a running light flash are left as they are; the levels change with the next showDamage.
void TowerDisplayBody::rest() {
    if (look_ && look_->stateMachine())
        look_->stateMachine()->goToState(kIdle, lookTime(services_));
    // A hit's tweens still running (the last match paused and restarted) would write its
    // damage over the new match's whole tower once the restarted clock reached their start.
    for (tq::TweenTask<float>* tween : {&damageTween_, &hitTween_})
        if (tq::TweenManager* manager = tween->getManager())
            manager->remove(tween);
    // Cleared after the tweens are gone, so that neither can write its weight again.
    damageWeight_ = 0;
    hitWeight_ = 0;
}

// The layer weights keep their values through the victory and defeat paths; rest is what clears
// them for the next match.
void TowerDisplayBody::playVictory() {
    if (look_ && look_->stateMachine())
        look_->stateMachine()->followPath(kToVictory, lookTime(services_));
}

void TowerDisplayBody::playDefeat() {
    if (look_ && look_->stateMachine())
        look_->stateMachine()->followPath(kToFailure, lookTime(services_));
}

void TowerDisplayBody::playHitSound(std::string_view list, uint32_t source) {
    // A source index of 5 or more is ignored, as is a call without looks in the services.
    if (source < hitSources_.size() && services_.looks)
        hitSources_[source].play(std::string(list), *services_.looks);
}

void TowerDisplayBody::tint(const tq::Vector3& hueSatLight) {
    if (look_)
        tintLook(*look_, hueSatLight);
}
