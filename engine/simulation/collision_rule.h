#pragma once

#include "engine/physics/collision_result.h"
#include "engine/simulation/collision_group.h"

#include <cstdint>

namespace tq {

class EntityInterface;
class SweptExtents;

// A rule of the owner's own making: it fills the list it is given.
class CustomCollisionRule {
public:
    virtual ~CustomCollisionRule() = default;
    virtual void collide(ContactList& list, float dt) = 0;
};

class CollisionRuleInterface {
public:
    virtual ~CollisionRuleInterface() = default;
    virtual void run(float dt) = 0;
};

// What collides with what, and where its contacts go: two groups, a group with itself (group B
// null), a group with an item's surface, or a custom rule. Running it empties its list (the
// surface list of its id for a surface rule, else the group list) and fills it again; a group
// marked as particles takes the swept walks. Nothing is owned.
class GroupCollisionRule : public CollisionRuleInterface {
public:
    CollisionGroup* groupA = nullptr;
    CollisionGroup* groupB = nullptr;
    EntityInterface* surfaceItem = nullptr;
    CustomCollisionRule* custom = nullptr;
    CollisionResultInterface* result = nullptr;
    uint64_t id = 0;
    // Whoever added the rule; null from the game.
    void* tag = nullptr;
    // Set by the detector for the step it runs, when the rule sweeps two linear groups: their
    // swept extents, built once for every rule that meets them. Null otherwise.
    const SweptExtents* sweptA = nullptr;
    const SweptExtents* sweptB = nullptr;

    void run(float dt) override;
    bool isSurfaceRule() const { return groupA && surfaceItem; }
};

} // namespace tq
