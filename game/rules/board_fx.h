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

    // The effect was cast.
    virtual void cast(Effect& /*effect*/) {}
    virtual void unitEnter(Elemental& /*unit*/) {}
    virtual void unitLeave(Elemental& /*unit*/) {}
    virtual void capture(Elemental& /*unit*/) {}
    virtual void ownerLost(GamePlayer* /*previous*/) {}
    virtual void ownerGained() {}
    virtual void unitRemoved(Elemental& /*unit*/) {}
    // The effect acted on the unit: an effect hook answered true for it, it was the attacker of a
    // hit the effect answered, or the effect carried over to it as a clone.
    virtual void applied(Elemental& /*unit*/) {}
    // A unit the effect acted on walked out of its lane.
    virtual void leaveApplied(Elemental& /*unit*/) {}
    virtual void hit(Elemental& /*unit*/, Elemental* /*attacker*/) {}
    // The unit survived damage (killer null) or died of it.
    virtual void damaged(Elemental& /*unit*/, Elemental* /*killer*/) {}
    virtual void skillCast(Skill& /*skill*/) {}
    virtual void spawned(Elemental& /*unit*/) {}
    virtual void cloned(Elemental& /*unit*/) {}
    // Once a frame, whether or not the effect is still attached.
    virtual void update() {}
    virtual void end() {}
    virtual void cancel() {}
    // The match may delete the detached effect once this answers true.
    virtual bool isFinished() const { return true; }
    // After each push of a gust.
    virtual void gust() {}
    // Silences the visual's sound.
    virtual void mute(bool /*muted*/) {}
};
