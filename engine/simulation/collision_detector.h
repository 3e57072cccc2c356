#pragma once

#include "engine/core/task_worker.h"
#include "engine/physics/collision_result.h"
#include "engine/simulation/collision_rule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

class EntityInterface;
class SweptExtents;
class WorldArea;
class WorldManager;

// How long a rule lives: until removed, or for the next detect only.
enum class RuleLifetime { kPersistent, kTransient };

// Ties a group to a world manager's active areas: whenever their set changes, the binding's
// rules are made again, one group rule per collision group of each active area and one surface
// rule per collision surface, each kind when the lists ask for it, with ids from firstId on in
// each of the two list maps.
struct AreaBinding {
    CollisionGroup* group = nullptr;
    WorldManager* worldManager = nullptr;
    CollisionResultInterface* result = nullptr;
    uint64_t firstId = 0;
    // Marks the binding's rules; not null.
    void* tag = nullptr;
    // The rules the binding makes; their lists are reset when they are made again.
    ContactListKinds lists = ContactListKind::kGroups;
    // The world manager's change counter when the rules were last made.
    uint64_t seenChange = 0;
};

// The collision rules of the running program, run once a frame on the job pool, one rule per
// item: each empties its contact list in its result and fills it again.
//
// Threads: game thread only. Rules are added and removed outside detect; detect blocks until
// every rule has run. Before the rules run, detect reserves every rule's list and brings up to
// date what the walks would refresh lazily (the world transforms of the groups' colliders, the
// quadtree boxes, the surfaces), each group and surface once, so the rules only read what
// several of them share and write only their own lists. The swept extents of each linear group
// that a rule sweeps against another are built there too, once for all the rules meeting it.
class CollisionDetector {
public:
    static constexpr float kDefaultStep = 1.0f / 60;

    CollisionDetector();
    CollisionDetector(const CollisionDetector&) = delete;
    CollisionDetector& operator=(const CollisionDetector&) = delete;
    virtual ~CollisionDetector();

    // Registers the rule job with the pool that runs detect. Without a pool rules run on the
    // calling thread.
    void attach(TaskWorker& worker);

    // Refused (false, with a log line): a null custom rule or result, or an id already taken in
    // that list map of that result (two rules would fill one list at once).
    virtual bool addCustomRule(CustomCollisionRule* custom, CollisionResultInterface* result, uint64_t id, void* tag,
                               RuleLifetime lifetime);
    // Group A null: group B against itself. Refused as above, and for two null groups.
    virtual bool addGroupRule(CollisionGroup* groupA, CollisionGroup* groupB, CollisionResultInterface* result,
                              uint64_t id, void* tag, RuleLifetime lifetime);
    virtual bool addGroupRule(CollisionGroup* group, CollisionResultInterface* result, uint64_t id, void* tag,
                              RuleLifetime lifetime);
    // A persistent rule of the group against the item's surface; refused for a null group, item
    // or result and for a surface-list id already taken.
    bool addSurfaceRule(CollisionGroup* group, EntityInterface* item, CollisionResultInterface* result, uint64_t id,
                        void* tag);
    void addAreaBinding(const AreaBinding& binding);

    // Every rule and binding goes.
    virtual void clearAll();
    virtual uint64_t ruleCount() const { return persistent_.size() + transient_.size(); }
    // The removals look at persistent rules only; the last rule takes a removed one's place.
    // The first rule of exactly these groups, in this order.
    virtual bool removeRule(CollisionGroup* groupA, CollisionGroup* groupB);
    virtual uint64_t removeCustomRules(CustomCollisionRule* custom);
    virtual uint64_t removeGroupRules(CollisionGroup* group);
    virtual bool removeRule(GroupCollisionRule* rule);
    virtual void detect(float dt);

    // The job's body: runs the rule at that place of the run list.
    void runRule(uint64_t index);

    float stepTime() const { return stepTime_; }
    uint64_t jobIndex() const { return jobIndex_; }
    const std::vector<GroupCollisionRule>& persistentRules() const { return persistent_; }
    const std::vector<AreaBinding>& areaBindings() const { return bindings_; }

private:
    bool add(const GroupCollisionRule& rule, RuleLifetime lifetime);
    bool idTaken(const GroupCollisionRule& rule) const;
    template <class Match>
    uint64_t removeWhere(std::vector<GroupCollisionRule>& rules, Match match, bool firstOnly);
    void refreshBinding(AreaBinding& binding);
    void bindArea(AreaBinding& binding, WorldArea& area, uint64_t& groupCount, uint64_t& surfaceCount);
    void prepareRules();
    void listSweptGroups();
    void buildSweptExtents();
    const SweptExtents* sweptExtentsOf(const CollisionGroup* group) const;

    std::vector<AreaBinding> bindings_;
    std::vector<GroupCollisionRule> persistent_;
    std::vector<GroupCollisionRule> transient_;
    std::vector<GroupCollisionRule*> runList_;
    // Scratch of detect, kept for its capacity: the groups and surfaces to refresh.
    std::vector<CollisionGroup*> refreshedGroups_;
    std::vector<EntityInterface*> refreshedSurfaces_;
    std::vector<WorldArea*> areas_;
    // The groups whose swept extents this step builds, and the extents at the same places; kept
    // for their capacity.
    std::vector<CollisionGroup*> sweptGroups_;
    std::vector<std::unique_ptr<SweptExtents>> sweptExtents_;
    TaskWorker* worker_ = nullptr;
    uint64_t jobIndex_ = 0;
    float stepTime_ = kDefaultStep;
    bool detecting_ = false;
};

} // namespace tq
