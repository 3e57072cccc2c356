#pragma once

#include "engine/core/resource.h"

class Effect;
class Elemental;
class GamePlayer;
class Skill;

// An effect's own visual on the board, read inline from the effect's definition and owned by the
// effect, which calls its hooks as the effect runs. Any resource of type or family "BFXI" is
// accepted. This base shows nothing and is finished at once, so a headless effect is deleted as
// soon as it is detached; the match presentation derives the real ones. Game thread only.
class BoardFX : public tq::Resource {
    TQ_RESOURCE_CLASS_TAG(BoardFX, "BFXI")

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId; }
    void clear() override {}

    // The effect was cast: its look shows.
    virtual void enter(Effect& /*effect*/) {}
    virtual void onUnitEnteredLane(Elemental& /*unit*/) {}
    virtual void onUnitLeftLane(Elemental& /*unit*/) {}
    virtual void onCaptureStarted(Elemental& /*unit*/) {}
    virtual void onOwnerLost(GamePlayer* /*previous*/) {}
    virtual void onOwnerGained() {}
    // The unit is about to leave the lane (taken out of it).
    virtual void onUnitLeavingLane(Elemental& /*unit*/) {}
    // The effect starts acting on the unit: an effect hook answered true for it, it was the
    // attacker of a hit the effect answered, or the effect carried over to it as a clone.
    virtual void activate(Elemental& /*unit*/) {}
    // The effect stops acting on a unit that walked out of its lane.
    virtual void deactivate(Elemental& /*unit*/) {}
    virtual void onUnitHit(Elemental& /*unit*/, Elemental* /*attacker*/) {}
    // The unit survived damage (killer null) or died of it.
    virtual void onUnitDamaged(Elemental& /*unit*/, Elemental* /*killer*/) {}
    virtual void onOwnerCast(Skill& /*skill*/) {}
    virtual void onUnitSpawned(Elemental& /*unit*/) {}
    virtual void onUnitCloned(Elemental& /*unit*/) {}
    // Once a frame, whether or not the effect is still attached.
    virtual void update() {}
    // The effect ended.
    virtual void exit() {}
    // The effect was cancelled while a lane held it.
    virtual void cancel() {}
    // The match may delete the detached effect once this answers true.
    virtual bool isFinished() const { return true; }
    // The effect did its visible action (after each push of a gust).
    virtual void action() {}
    // Silences the visual's sound.
    virtual void setMuted(bool /*muted*/) {}
};
