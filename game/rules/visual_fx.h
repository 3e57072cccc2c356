#pragma once

#include "engine/animation/transform_shaker.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/message_timer.h"
#include "engine/core/resource.h"

#include <cstdint>
#include <string>
#include <vector>

class MatchContext;
class VisualEntity;

// A short visual on the board: a combat flash, a tower-hit flash, a kill prompt. Its entities
// enter the world in their entry stage, stay until an end time on the match clock (channel 7;
// below 0: until told) and never before their entry stage has played, then play their exit stage
// and leave the world. A visual without entities (every visual headless) ends each stage at once.
//
// Two owners: an instance made by createVisualFX is held by the resource manager until its
// removal, which hands it to the match's transient list for deletion at the next clean-up; a
// visual the match or a lane holds as a member (the prompts) only leaves the world and can be
// entered again. The timers post on the match's own bus. Game thread only, except reading.
class VisualFX : public tq::Resource {
    TQ_RESOURCE_CLASS(VisualFX)

    VisualFX() = default;
    // A visual destroyed while shown takes its entities out of the world.
    ~VisualFX() override;

    // Prompts and other visuals of derived classes are visuals to their callers.
    bool isKindOf(tq::TypeId id) const override { return id == VisualFX::kTypeId; }
    // Empties the entity list; the entities themselves go with the resource base.
    void clear() override;
    // Each "entity" element makes an entity owned by the visual, kept when it is a VisualEntity
    // and placed under the visual's transform; anything else is skipped. Always read (1).
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // The match whose clock times the visual, whose bus carries its timers and whose transient
    // list takes a finished instance. Before the first entry.
    void bindMatch(MatchContext& match);

    // Places the transform at x, plays the entry stage and shows the entities, and arms the exit
    // for `until` (a match time, raised to the entry stage's end; below 0 arms none). Entering
    // again restarts the entry, re-arms the exit and calls off a pending removal. A time already
    // past exits at the next delivery.
    virtual void enter(double until);
    // Calls off a pending exit; a time of 0 or more arms it again for then.
    virtual void setLifetime(double until);
    // Plays the exit stage and arms the removal for the latest end of the entities' exit stages
    // (now without one).
    virtual void exit();

    // The first entity's picture layer, and its picture (kept in texId as well).
    void setTextureIndex(uint32_t index);
    void setTexId(int32_t id);
    // Every entity's local x changes sign.
    void mirror();

    MatchContext* context = nullptr;
    // The visual's place; the entities' transforms follow it.
    tq::HierarchyTransform transform;
    // Owned by the resource base, in file order.
    std::vector<VisualEntity*> entities;
    // The board x the visual stands at; entering moves the transform there.
    float x = 0;
    // Showings counted by the match's kill prompts.
    uint64_t counter = 0;
    // The picture last asked for.
    int32_t texId = 0;
    // In the entry stage (from enter to exit), in the exit stage (from exit to removal).
    bool entered = false;
    bool exiting = false;
    // Match time of the pending exit; below 0: none.
    double endTime = -1;
    tq::MessageTimer exitTimer;
    tq::MessageTimer removeTimer;

private:
    void armExit(double until);
    // The end of the exit stage: out of the world, and an instance to the transient list.
    void removeFromWorld();
    void readEntities(const tinyxml2::XMLElement* element, tq::ResourceManager& manager);
};

// A kill or capture prompt: a visual whose first entity a shaker can jitter.
class CombatPrompt : public VisualFX {
    TQ_RESOURCE_CLASS(CombatPrompt)

    void clear() override;
    // The visual's reader; with an entity, the shaker stops and takes the first entity as target.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Shakes the first entity for the shaker's duration from now (clock channel 1), starting over.
    // A prompt without entities has nothing to shake: nothing happens.
    void restartShake();

    tq::TransformShaker shaker;
};

// A fresh instance of the visual file for the match to show once: the resource manager holds it
// until its removal hands it to the match. Null, with a log line and nothing kept, without
// resources or when the file holds no visual.
VisualFX* createVisualFX(MatchContext& match, const std::string& path);
