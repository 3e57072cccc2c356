#pragma once

#include "engine/animation/transform_shaker.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/message_timer.h"
#include "engine/core/resource.h"
#include "game/rules/visual_entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {
class SoundMap;
class SoundSource;
} // namespace tq

class MatchContext;
class VisualLooks;

// A short visual on the board: a combat flash, a tower-hit flash, a kill prompt. Its entities
// enter the world in their entry stage with the "Entry" sound, stay until an end time on the
// match clock (channel 7; below 0: until told) and never before their entry stage has played,
// then play their exit stage with the "Exit" sound and leave the world. A visual without entities
// ends each stage at once.
//
//   <visual rid="VisualFX">
//     <entity rid="Entity">...</entity>                  (any number, in order)
//     <soundsource rid="SoundSource">...</soundsource>   (follows the visual's transform)
//     <soundtable rid="file://../../audio/sfx/match/combat.xml"/>
//   </visual>
// Only a match with looks (MatchPresentation::visualLooks) makes the entities, the source and the
// table; headless, a visual keeps its times and only entities that are visual entities by their
// own class (the tests' recorded ones). The looks' picks come from the looks' own generator.
//
// Two owners: an instance made by createVisualFX is held by the resource manager until its exit
// stage is over and its sound silent, when it goes to the match's transient list for deletion at
// the next clean-up; a visual the match or a lane holds as a member (the prompts) only leaves the
// world and can be entered again. The timers post on the match's own bus. Game thread only.
class VisualFX : public tq::Resource {
    TQ_RESOURCE_CLASS(VisualFX)

    VisualFX() = default;
    // A visual destroyed while shown takes its entities out of the world; its sound stops.
    ~VisualFX() override;

    // Prompts and other visuals of derived classes are visuals to their callers.
    bool isKindOf(tq::TypeId id) const override { return id == VisualFX::kTypeId; }
    // Empties the entity list; the entities themselves go with the resource base.
    void clear() override;
    // Each "entity" element makes an entity owned by the visual, kept when it is a VisualEntity or
    // a plain entity the looks give a body, and placed under the visual's transform; anything
    // else is skipped. With looks, the sound source and table too. Always read (1).
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // The match whose clock times the visual, whose bus carries its timers, whose looks show it
    // and whose transient list takes a finished instance. Before reading and the first entry.
    void bindMatch(MatchContext& match);

    // Places the transform at x, plays the entry stage and shows the entities, and arms the exit
    // for `until` (a match time, raised to the entry stage's end; below 0 arms none). Entering
    // again restarts the entry, re-arms the exit and calls off a pending removal. A time already
    // past exits at the next delivery.
    virtual void enter(double until);
    // Calls off a pending exit; a time of 0 or more arms it again for then.
    virtual void setLifetime(double until);
    // Plays the exit stage and arms the removal for the latest end of the entities' exit stages
    // (now without one); the removal waits for the sound to fall silent.
    virtual void exit();
    // Off the screen at once with nothing pending: a visual that outlives its match leaves this
    // way when a new match begins, whose clock starts again from 0.
    void withdraw();

    // The first entity's picture layer, and its picture (kept in texId as well).
    void setTextureIndex(uint32_t index);
    void setTexId(int32_t id);
    // Every entity's local x changes sign.
    void mirror();

    MatchContext* context = nullptr;
    // The visual's place; the entities' transforms follow it.
    tq::HierarchyTransform transform;
    // Owned by the resource base or, for a plain entity's body, by the visual; in file order.
    std::vector<VisualEntity*> entities;
    // Owned by the resource base; null headless or without their elements.
    tq::SoundSource* soundSource = nullptr;
    tq::SoundMap* soundTable = nullptr;
    // The board x the visual stands at; entering moves the transform there.
    float x = 0;
    // Showings counted by the match's kill prompts.
    uint64_t counter = 0;
    // The picture last asked for.
    int32_t texId = 0;
    // In the entry stage (from enter to exit), in the exit stage (from exit to removal, which
    // comes once the exit sound is silent too).
    bool entered = false;
    bool exiting = false;
    // Match time of the pending exit; below 0: none.
    double endTime = -1;
    tq::MessageTimer exitTimer;
    tq::MessageTimer removeTimer;

private:
    // The bound match's looks, or null.
    VisualLooks* looks() const;
    void armExit(double until);
    // The end of the exit stage: out of the world, and once the sound is silent (asked at each
    // delivery until it is) an instance to the transient list.
    void removeFromWorld();
    bool soundPlaying() const;
    // One variant of the table's list, when there is one, then the source's gains scaled.
    void playSound(const char* list);
    void readEntities(const tinyxml2::XMLElement* element, tq::ResourceManager& manager, VisualLooks* looks);
    void readSound(const tinyxml2::XMLElement* element, tq::ResourceManager& manager);
    // Out of the world and forgotten: the bodies go before the entities they drive.
    void dropEntities();

    // The bodies of the plain entities.
    std::vector<std::unique_ptr<VisualEntity>> bodies_;
    // The exit stage is over and the entities are out: the removal waits for silence.
    bool awaitingSilence_ = false;
    // Held for the match by its world until handed over (MatchWorld::trackShown).
    bool tracked_ = false;
    friend class MatchWorld;
};

// A kill or capture prompt: a visual whose first entity a shaker can jitter.
class CombatPrompt : public VisualFX {
    TQ_RESOURCE_CLASS(CombatPrompt)

    void clear() override;
    // The visual's reader; with an entity, the shaker stops and takes the first entity as target.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Shakes the first entity for the shaker's duration from now (clock channel 1 of the match's
    // clock, on its tweens, with the looks' draws), starting over. A prompt without entities has
    // nothing to shake: nothing happens.
    void restartShake();

    tq::TransformShaker shaker;
};

// A fresh instance of the visual file, bound to the match and then read, for the match to show
// once: the resource manager holds it until its removal hands it to the match. Null, with a log
// line and nothing kept, without resources or when the file holds no visual.
VisualFX* createVisualFX(MatchContext& match, const std::string& path);
