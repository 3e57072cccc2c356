#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/block_pool.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/resource.h"
#include "engine/physics/collisionable_interface.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/effect.h"
#include "game/rules/elemental_state.h"
#include "game/rules/running_id_set.h"
#include "game/rules/skill_key.h"
#include "game/rules/stat_block.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tq {
class Collider;
class PhysicsBody;
} // namespace tq

class BoardCheckpoint;
class ElementalFX;
class GamePlayer;
class MatchContext;
class Tower;

// What a unit answers when asked its type and subtype: every unit class the same.
enum class UnitTypeCode : int32_t { Elemental = 9 };
enum class UnitSubtypeCode : int32_t { None = 0 };

// One of a unit's numbers: value = (base + add) x mult, kept between min and max.
using ElementalStat = StatBlock<float>;

// Damage outside combat: one hit point or all of them; a higher-tier unit that dies of it may split;
// whether its death counts as a kill; who dealt it (or null).
struct DamageDesc {
    bool split = false;
    bool oneOnly = false;
    bool noKillCredit = false;
    Elemental* killer = nullptr;
};
// How a clone relates to its original.
enum class CloneKind : bool { Copy, Replace };
enum class CloneMark : bool { Unmarked, Marked };

// A marching unit of a side, made by key through the elemental registry for one match. It walks
// along x at its speed (its own physics body moves it; holding the body stops it), is held
// through timed states for as long as its definition says (its look plays to those times),
// captures each checkpoint it crosses
// once, carries effects and can be frozen, pushed, brought down, turned round and cloned. It is an
// object of the match's world (its side's collision group holds it) and a resource read from its
// kind's definition ("data/skills/CC_II/effect.xml", "effect+.xml" when upgraded). Live units are
// owned by their player, dead ones by the match until their death has played. Game thread only.
class Elemental : public tq::CollisionableInterface, public tq::Resource, public tq::PooledObject {
public:
    // What every frame reads of every unit (its body for the integrator's walks and the contact
    // passes; the clock, holds, look and attached visuals for its tick) is declared first, so that
    // it sits together just past the bases: a pass reaches a line or two of the unit's 1.7 kB.
    // The unit's own body; null before a definition gave one.
    tq::PhysicsBody* body = nullptr;
    // The match the unit belongs to.
    MatchContext& context;
    // Match time at which the current timed state ends; 0: none.
    double stateTimer = 0;
    double captureEnd = 0;

private:
    // The end of the final state entered last (striking a tower, dying), and whether it passed.
    double exitTime_ = 0;
    std::unique_ptr<ElementalFX> look_;

public:
    ElementalState state = ElementalState::Created;
    int32_t hitPoints = 1;

private:
    bool exiting_ = false;
    bool finished_ = false;

public:
    std::vector<std::pair<Effect*, std::unique_ptr<AttachmentFX>>> attachedFX;

    // Its definitions' root "rid". Units are made for a match, never by the resource manager.
    static constexpr tq::TypeId kTypeId = tq::makeTag("ELEM");
    tq::TypeId typeId() const override { return kTypeId; }

    // Made for its match only (the unit registry's creators, through the match's world).
    Elemental(MatchContext& context, int32_t category, int32_t index, Variant variant);
    // Detaches the unit from every effect still listed, last first.
    ~Elemental() override;

    // Every number back to its constructor value; effects and visuals stay.
    void clear() override;
    // The definition: numbers, flags, body, culling box, look and attachment transforms. Refused
    // (3) without a manager.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    Elemental* asElemental() override { return this; }
    tq::PhysicsActor* physicsActor() final;
    tq::Collider* collider() override;
    void updateColliders() final;
    // The one way to move a unit outside the integrator: its colliders follow at once, so that
    // the next contact pass finds it where it now stands.
    void moveTo(const tq::Vector3& at);

    SkillKey key() const { return makeSkillKey(category, index); }
    // "data/skills/CC_II/effect.xml", or "effect+.xml" when upgraded.
    std::string definitionPath() const;
    // Reads the definition through the match's resources. Refused (3, one log line naming the
    // file) without a usable physics body: everything a unit does moves or holds its body.
    tq::ResourceState loadDefinition();

    using tq::Resource::clone;
    virtual Elemental* clone(GamePlayer* player, CloneKind kind, CloneMark mark);
    virtual void enterBoard();
    // Strikes a tower: hit points 0, attacking the tower.
    virtual void attackTower();
    // Reaches the tower: strikes it for its strength (shaken, sounded and shown when it did), then
    // dies by the strike. Not while spawning, landing or grounded, nor when out of hit points.
    void hitTower(Tower& tower);
    // Whether the two may fight now: never twice, not while spawning, landing or grounded, both
    // alive and each willing.
    static bool canFight(const Elemental& first, const Elemental& second);
    virtual bool canFightWith(const Elemental& /*other*/) const { return !ghost; }
    virtual bool meet(Elemental& other, bool forced) { return forced || canFightWith(other); }
    virtual bool fightStart(Elemental& other, int32_t stage);
    // Takes a hit of the score (a positive score costs one hit point); whether it was taken.
    virtual bool takeHit(Elemental* attacker, int32_t score);
    // Every attached effect hears of the hit, in list order (the hit's last step).
    void tellEffectsOfHit(Elemental* attacker);
    // Dies when out of hit points and no effect restored some; whether it is dead.
    virtual bool die(Elemental* killer, DeathCause cause);
    // Kill credit: a tier-1 unit grows into a giant after enough kills of its prey.
    virtual void onKill(Elemental& victim);
    void takeDamage(const DamageDesc& damage);
    // The parts a dying higher-tier unit leaves: one unit of its element keeping its running id,
    // or two new ones 0.4 apart. splitInTwo answers whether it made a part.
    Elemental* splitAsOne();
    bool splitInTwo();
    Elemental* replaceWith(int32_t newCategory, int32_t newIndex);
    virtual void tick();
    virtual bool startCapture(BoardCheckpoint* checkpoint);
    virtual void finishCapture();
    virtual UnitTypeCode typeCode() const { return UnitTypeCode::Elemental; }
    virtual UnitSubtypeCode subtypeCode() const { return UnitSubtypeCode::None; }
    // The culling box brought up to date; without one, the body's collider.
    tq::Collider* cullingBounds();

    void setState(ElementalState next);
    // Held for the stagger time from now.
    void stagger();
    // Frozen for the seconds: weak 1 and unable to kill until thawed. A frozen unit keeps what it
    // saved at its first freeze; a second freeze only moves the thaw.
    void freeze(double seconds);
    void onStateTimer();
    // Dead, and the hold of its final state has passed (the rules' time alone: looks play to it).
    bool isFinished() const { return hitPoints <= 0 && finished_; }
    bool hasAnyElement(bool air, bool water, bool fire, bool earth, bool weak, bool strong) const;
    bool hasMarkedEffect() const;
    int countEffectsWithKey(SkillKey key) const;
    // Changes of the four stats; the velocity and the look follow. The named forms are unsourced and
    // stay; a source's changes are taken back by undoStatChanges. A strength factor below 1 shows
    // the unit faded while the strength multiplier is below 2e-5.
    void modifyMovement(float add, float mult) { modifyMovement(kUnsourced, add, mult); }
    void modifyCaptureTime(float add, float mult) { modifyCaptureTime(kUnsourced, add, mult); }
    void modifyCaptureStrength(float add, float mult) { modifyCaptureStrength(kUnsourced, add, mult); }
    void modifyMovement(StatSource source, float add, float mult);
    void modifyCaptureTime(StatSource source, float add, float mult);
    void modifyCaptureStrength(StatSource source, float add, float mult);
    void modifyStagger(StatSource source, float add, float mult);
    // Takes back every change the source made to the four stats, bit for bit; the velocity and the
    // look follow, the faded look by the strength multiplier left. False when it made none.
    bool undoStatChanges(StatSource source);
    // The effects attached to the unit (the world owns them), each listing the unit in turn.
    const std::vector<Effect*>& effects() const { return effects_; }
    // Takes the effect off the unit (its attachment visual exits); TellEffect takes the unit off
    // the effect too.
    void detachEffect(Effect* effect, EffectDetach detach);
    void removeEffectsWithKey(SkillKey key);
    void inheritEffects(Elemental& source);
    // Down to the ground over the seconds: landing, then grounded; a unit below the rail grounded
    // at once.
    void bringDown(double seconds);
    void fallToGround(double seconds);
    void push(float distance, float seconds);
    void turnAround();
    bool tryCaptureCheckpoint(BoardCheckpoint* checkpoint);
    void notifyVisualMatchEnd();
    // Below the aerial rail.
    bool isGrounded() const;
    // The look the presentation made for the unit (a stub before its definition is read).
    ElementalFX& look() const { return *look_; }
    // Holds the body still, or lets it walk.
    void hold(bool held);

    int32_t category;
    int32_t index;
    bool upgraded;
    // Position x along the board (side 1's end low), y height.
    tq::HierarchyTransform transform;
    uint64_t parentRunningId = 0;
    uint64_t runningId = 0;
    // The unit's own network id and the other machine's id for it (0 until known).
    uint32_t netId = 0;
    uint32_t peerNetId = 0;
    // Snapshots applied to the unit in full, and the unmatched findings of its effects since a
    // snapshot last listed them all.
    uint32_t appliedSnapshots = 0;
    int32_t unmatchedEffects = 0;
    // The last snapshot check that found a record of the unit's side naming it.
    uint64_t namedInSnapshot = 0;
    ElementalState previousState = ElementalState::Created;
    int32_t strength = 1;
    int32_t giantProgress = 0;
    // How long each state holds the unit: the definition's "hold" elements over the defaults.
    StateHolds holds = defaultStateHolds();
    DeathCause deathCause = DeathCause::WithoutKiller;
    // What effect filters and effect lists read of every unit a buff takes, side by side.
    GamePlayer* owner = nullptr;
    int32_t air = 0;
    int32_t water = 0;
    int32_t fire = 0;
    int32_t earth = 0;
    int32_t weak = 0;
    int32_t strong = 0;
    int32_t giantKills = 2147483647;
    int32_t skin = 0;
    // The definition's "kill", "die" and "capture" flags: may kill, may die in combat, may capture.
    bool kill = true;
    bool mayDie = true;
    bool capture = true;
    bool buffinmune = false;
    bool skillinmune = false;
    bool fightInmune = false;
    bool ghost = false;
    bool special = false;
    bool noKillCredit = false;
    bool isClone = false;
    bool ghostLook = false;
    bool reversed = false;
    bool giant = false;
    // A dying higher-tier unit becomes one unit rather than two.
    bool splitsAsOne = true;
    bool savedKill = true;
    int32_t savedWeak = 0;
    ElementalStat movement;
    ElementalStat captureStrength;
    ElementalStat captureTime;
    ElementalStat staggerTime;
    BoardCheckpoint* captureTarget = nullptr;
    // Membership only: never walked, so their order does not matter.
    std::unordered_set<const BoardCheckpoint*> visitedCheckpoints;
    RunningIdSet foughtIds;
    // Entry 0 is the identity, then one per "attachmentTransform"; at least two entries.
    std::vector<tq::Transform> attachmentTransforms;
    std::unique_ptr<tq::Collider> cullingCollider;
    tq::TweenTask<float> landingTween;

    // Shows the effect's attachment visual on the unit. Most effects show nothing on a unit: that
    // answer is inline, as a buff asks it of every unit it takes.
    void attachEffectFX(Effect* effect) {
        if (std::unique_ptr<AttachmentFX> fx = effect ? effect->attachmentFor(AttachmentSite::Unit) : nullptr)
            showEffectFX(effect, std::move(fx));
    }

private:
    friend class Effect;

    // Lists the effect once and shows its attachment visual; false when it was listed already.
    // Effect::attachUnit lists the unit on the effect in turn.
    bool addEffect(Effect* effect);
    void readProperties(const tinyxml2::XMLElement* properties);
    void readHolds(const tinyxml2::XMLElement* element);
    void readParts(const tinyxml2::XMLElement* element, tq::ResourceManager& manager);
    void takeBody(tq::Resource* resolved);
    // A copy of the body the definition gave an earlier unit, in place of a new read.
    void copyBody(const tq::PhysicsBody& prototype);
    void takeLook(const tinyxml2::XMLElement* gfx);
    void showEffectFX(Effect* effect, std::unique_ptr<AttachmentFX> fx);
    void setVelocityX(float velocity);
    void followMovement();
    void followCaptureTime();
    void followCaptureStrength();
    float sideSign() const;
    double now() const;
    void holdUntil(double time);
    void placeInLaneHoldingX();
    // The element a dying higher-tier unit splits into (fire, water, earth, in that order); 0
    // when it does not split.
    int32_t splitElement() const;
    // What a part made from this unit takes of it.
    void passOnTo(Elemental& part);
    enum class SplitFall : bool { KeepHeight, BringDown };
    bool makeSplitPart(int32_t element, float offset, SplitFall fall);
    void copyGiantTo(Elemental& part) const;

    // A body copied from a shared one, when the definition named a shared file, or from the
    // match's kept body of the definition.
    std::unique_ptr<tq::PhysicsBody> copiedBody_;
    // While the definition loads: the kept body to copy, when the match keeps one for it.
    const tq::PhysicsBody* bodyPrototype_ = nullptr;
    std::vector<Effect*> effects_;
    // How far the running push has moved the unit.
    float pushed_ = 0;
};

inline bool Effect::takesElementsOf(const Elemental& unit) const {
    return (targets.air && unit.air > 0) || (targets.water && unit.water > 0) || (targets.fire && unit.fire > 0) ||
           (targets.earth && unit.earth > 0) || (targets.weak && unit.weak > 0) || (targets.strong && unit.strong > 0);
}

inline bool Effect::takesHeightOf(const Elemental& unit) const {
    return targets.ground == targets.aerial || passesHeight(unit);
}

inline bool Effect::passesElementsAndHeight(const Elemental& unit) const {
    return takesElementsOf(unit) && takesHeightOf(unit);
}
