#pragma once

#include "engine/core/resource.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/skill_key.h"

#include <cstdint>
#include <memory>

class BoardLane;
class Elemental;
class GamePlayer;
class MatchContext;

// Kinds of effect: 0 none, 1 instant, 2 lane buff, 3 lane enchant.
enum class EffectSlotKind : int32_t { None = 0, Instant = 1, Buff = 2, Enchant = 3 };

// Base of every rule change a skill, a game mode or a global effect puts on a match. Made by key
// through the effect registry and owned by the match; players, lanes and units only point to it.
// Game thread only, except creation and loading on the match loader task.
class Effect : public tq::Resource {
    TQ_RESOURCE_CLASS_TAG(Effect, "EFFE")

    Effect() : Effect(0, 0, Variant::Basic) {}
    Effect(int32_t category, int32_t index, Variant variant)
        : category(category), index(index), upgraded(variant == Variant::Upgraded) {}

    void clear() override {}

    SkillKey key() const { return makeSkillKey(category, index); }

    // Reads the key's definition; nothing is read yet, so every default stays (not an error for
    // the caller, as a missing file is not).
    tq::ResourceState loadForSkill(tq::ResourceManager* manager, bool keepVisual);

    // Lane hooks. A lane calls them on its buff and its enchant; the base does nothing yet.
    // A unit joined the lane while the lane has an owner; true when the effect acted on it.
    virtual bool onUnitEnterLane(Elemental* unit);
    // A unit walked out of the lane (buff and enchant) or was taken out of its list (enchant).
    virtual bool onUnitLeaveLane(Elemental* unit);
    // A unit was taken out of the lane's list (enchant only), before onUnitLeaveLane.
    virtual void onUnitRemovedFromLane(Elemental* unit);
    // onUnitEnterLane, then the visual's hooks.
    void notifyUnitEnterLane(Elemental* unit);
    // The lane's owner changed from previousOwner to newOwner (null: nobody).
    virtual void handOver(GamePlayer* newOwner, GamePlayer* previousOwner);
    // Ends the effect before its time.
    virtual void expire();

    // Match hooks. The effect ends at its time (or at a reset) with onEnd, or is called off with
    // onCancel; a listening effect hears every effect added to the match and every cast.
    virtual void onEnd() {}
    virtual void onCancel() {}
    virtual void onEffectAdded(Effect* /*added*/) {}
    virtual void onEffectCast(Effect* /*cast*/) {}
    // Lets go of everything it is attached to: the lane slots holding it are emptied and it has
    // no owner any more.
    virtual void detachAll();
    // Whether it is attached to nothing and its visual (if any) has finished: the match may
    // delete it.
    virtual bool isFinished() const;

    // Once a frame of play, in the order the match added the effects.
    virtual void update() {}
    // Combat hooks, answering whether the effect acted: a unit carrying the effect was hit by the
    // attacker, or lost hit points (to the killer, or null); an enemy unit struck the tower of the
    // side the effect is on.
    virtual bool onUnitHit(Elemental* /*unit*/, Elemental* /*attacker*/) { return false; }
    virtual bool onUnitDamaged(Elemental* /*unit*/, Elemental* /*killer*/) { return false; }
    virtual bool onTowerHit(Elemental* /*unit*/) { return false; }

    // Unit hooks. A copy of a unit carrying the effect was made: whether the effect takes it.
    virtual bool onUnitCloned(Elemental* /*copy*/) { return false; }
    // A unit started, or finished, capturing on the lane this enchant is on.
    virtual void notifyCaptureStart(Elemental* /*unit*/) {}
    virtual void onCaptureEnd(Elemental* /*unit*/) {}
    // The unit lets go of the effect.
    virtual void detachUnit(Elemental* /*unit*/) {}
    // A fresh visual of the effect for a unit it attaches to; none headless.
    virtual std::unique_ptr<AttachmentFX> findAttachmentFx() { return nullptr; }

    int32_t category;
    int32_t index;
    bool upgraded;
    // The match the object belongs to; set by the registry that made it.
    MatchContext* context = nullptr;
    EffectSlotKind kind = EffectSlotKind::None;
    // Hears onEffectAdded and onEffectCast.
    bool listener = false;
    // The player who cast it; null once detached.
    GamePlayer* owner = nullptr;
    // The lane whose buff or enchant it is; null for none.
    BoardLane* lane = nullptr;
};
