/*
 * Keeps the collision rules and runs them all once per step. Each detect first remakes the rules
 * of area bindings whose world changed, then gathers pointers to the persistent and transient
 * rules in one run list, prepares the data they share, and runs them on the pool or the calling
 * thread. The run list points into the rule vectors, so adding or removing a rule while it is in
 * use would leave dangling pointers; the asserts on detecting_ guard the time when rules run.
 * Transient rules are dropped at the end.
 */
#include "engine/simulation/collision_detector.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/physics/mesh_collider.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/partition_culling.h"
#include "engine/scene/world_area.h"
#include "engine/scene/world_manager.h"
#include "engine/simulation/swept_pairs.h"

#include <algorithm>

namespace tq {
namespace {

// Keeps each entry once, in no particular order.
template <class T>
void keepDistinct(std::vector<T>& list) {
    // unique drops only neighbouring equals, hence the sort.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Whether the rule sweeps two distinct linear groups against each other (GroupCollisionRule::run).
bool sweepsTwoLists(const GroupCollisionRule& rule) {
    const CollisionGroup* a = rule.groupA;
    const CollisionGroup* b = rule.groupB;
    // One particle group is enough, but both must be linear; a pair that fails here gets no
    // prebuilt extents, and its rule picks its walk from the flags alone.
    return a && b && a != b && ((a->flags | b->flags) & PartitionFlag::kParticle) != 0 &&
           a->kind() == PartitionKind::Linear && b->kind() == PartitionKind::Linear;
}

} // namespace

CollisionDetector::CollisionDetector() = default;

CollisionDetector::~CollisionDetector() = default;

void CollisionDetector::attach(TaskWorker& worker) {
    worker_ = &worker;
    // The job holds this detector's address, so the detector must still exist whenever the pool
    // runs the job.
    jobIndex_ = worker.addJob([this](uint64_t item, uint32_t) { runRule(item); });
}

bool CollisionDetector::idTaken(const GroupCollisionRule& rule) const {
    const auto sameList = [&rule](const GroupCollisionRule& other) {
        // Group and surface lists are separate maps, so a group rule and a surface rule may share
        // id 5 in one result, while two group rules may not. A custom rule counts with the group
        // rules.
        return other.result == rule.result && other.id == rule.id && other.isSurfaceRule() == rule.isSurfaceRule();
    };
    return std::any_of(persistent_.begin(), persistent_.end(), sameList) ||
           std::any_of(transient_.begin(), transient_.end(), sameList);
}

// The rule is copied into its vector, which may reallocate: a pointer to a stored rule holds only
// until the next add or removal.
bool CollisionDetector::add(const GroupCollisionRule& rule, RuleLifetime lifetime) {
    TQ_ASSERT(!detecting_);
    if (!rule.result) {
        logLine("CollisionDetector: a rule without a result is refused");
        return false;
    }
    if (idTaken(rule)) {
        logLine("CollisionDetector: rule id %llu is taken; the rule is refused", static_cast<unsigned long long>(rule.id));
        return false;
    }
    if (rule.isSurfaceRule())
        rule.result->reserveSurfaceLists(rule.id, 1);
    else
        rule.result->reserveLists(rule.id, 1);
    (lifetime == RuleLifetime::kTransient ? transient_ : persistent_).push_back(rule);
    return true;
}

bool CollisionDetector::addCustomRule(CustomCollisionRule* custom, CollisionResultInterface* result, uint64_t id,
                                      void* tag, RuleLifetime lifetime) {
    if (!custom)
        return false;
    GroupCollisionRule rule;
    rule.custom = custom;
    rule.result = result;
    rule.id = id;
    rule.tag = tag;
    return add(rule, lifetime);
}

bool CollisionDetector::addGroupRule(CollisionGroup* groupA, CollisionGroup* groupB, CollisionResultInterface* result,
                                     uint64_t id, void* tag, RuleLifetime lifetime) {
    // Moves a lone group into place A, since a rule with only group B set would match no branch of
    // GroupCollisionRule::run.
    if (!groupA)
        std::swap(groupA, groupB);
    if (!groupA)
        return false;
    GroupCollisionRule rule;
    rule.groupA = groupA;
    rule.groupB = groupB;
    rule.result = result;
    rule.id = id;
    rule.tag = tag;
    return add(rule, lifetime);
}

bool CollisionDetector::addGroupRule(CollisionGroup* group, CollisionResultInterface* result, uint64_t id, void* tag,
                                     RuleLifetime lifetime) {
    return addGroupRule(group, nullptr, result, id, tag, lifetime);
}

bool CollisionDetector::addSurfaceRule(CollisionGroup* group, EntityInterface* item, CollisionResultInterface* result,
                                       uint64_t id, void* tag) {
    if (!group || !item || !result)
        return false;
    GroupCollisionRule rule;
    rule.groupA = group;
    rule.surfaceItem = item;
    rule.result = result;
    rule.id = id;
    rule.tag = tag;
    return add(rule, RuleLifetime::kPersistent);
}

void CollisionDetector::addAreaBinding(const AreaBinding& binding) {
    TQ_ASSERT(binding.group && binding.worldManager && binding.result && binding.tag);
    bindings_.push_back(binding);
}

void CollisionDetector::clearAll() {
    TQ_ASSERT(!detecting_);
    persistent_.clear();
    transient_.clear();
    bindings_.clear();
}

template <class Match>
uint64_t CollisionDetector::removeWhere(std::vector<GroupCollisionRule>& rules, Match match, bool firstOnly) {
    TQ_ASSERT(!detecting_);
    uint64_t removed = 0;
    for (size_t i = 0; i < rules.size();) {
        if (!match(rules[i])) {
            ++i;
            continue;
        }
        // The index stays put so that the rule moved here from the end is tested next: removing a
        // from [a, b, c] gives [c, b], and c is looked at before b.
        rules[i] = rules.back();
        rules.pop_back();
        ++removed;
        if (firstOnly)
            break;
    }
    return removed;
}

bool CollisionDetector::removeRule(CollisionGroup* groupA, CollisionGroup* groupB) {
    // The stored order counts. A rule added with a null first group was swapped by addGroupRule,
    // so it is found as (group, null).
    const auto same = [&](const GroupCollisionRule& r) { return r.groupA == groupA && r.groupB == groupB; };
    return removeWhere(persistent_, same, true) != 0;
}

uint64_t CollisionDetector::removeCustomRules(CustomCollisionRule* custom) {
    return removeWhere(persistent_, [custom](const GroupCollisionRule& r) { return r.custom == custom; }, false);
}

// Takes the group's surface rules as well. Rules made by a binding are not made again until its
// world manager's change counter moves.
uint64_t CollisionDetector::removeGroupRules(CollisionGroup* group) {
    const auto names = [group](const GroupCollisionRule& r) { return r.groupA == group || r.groupB == group; };
    return removeWhere(persistent_, names, false);
}

bool CollisionDetector::removeRule(GroupCollisionRule* rule) {
    // Matches by address, so it must stop at the first hit: the last rule then sits at that same
    // address and would be removed too.
    return removeWhere(persistent_, [rule](const GroupCollisionRule& r) { return &r == rule; }, true) != 0;
}

// Does nothing while the change counter equals the one last seen. Otherwise every rule with the
// binding's tag goes, from both vectors, so a tag must belong to one binding alone.
void CollisionDetector::refreshBinding(AreaBinding& binding) {
    const uint64_t change = binding.worldManager->changeCounter;
    if (change == binding.seenChange)
        return;
    binding.seenChange = change;
    void* tag = binding.tag;
    const auto tagged = [tag](const GroupCollisionRule& r) { return r.tag == tag; };
    // The old rules must go before the new ones are added: they hold the same ids from firstId on,
    // and idTaken would refuse the new ones.
    removeWhere(persistent_, tagged, false);
    removeWhere(transient_, tagged, false);
    binding.result->resetLists(binding.lists);
    areas_.clear();
    binding.worldManager->activeAreas(areas_);
    // Both counts run on across the areas. With firstId 10, an area of two groups and then one of
    // three get ids 10 to 11 and 12 to 14; surfaces start at 10 again, in their own map.
    uint64_t groups = 0;
    uint64_t surfaces = 0;
    for (WorldArea* area : areas_)
        bindArea(binding, *area, groups, surfaces);
}

void CollisionDetector::bindArea(AreaBinding& binding, WorldArea& area, uint64_t& groupCount, uint64_t& surfaceCount) {
    if (binding.lists & ContactListKind::kGroups)
        for (CollisionGroup* group : area.collisionGroups)
            addGroupRule(binding.group, group, binding.result, binding.firstId + groupCount++, binding.tag,
                         RuleLifetime::kPersistent);
    if (binding.lists & ContactListKind::kSurfaces)
        for (EntityInterface* item : area.collisionSurfaces)
            addSurfaceRule(binding.group, item, binding.result, binding.firstId + surfaceCount++, binding.tag);
}

// Reserves every rule's list (a list removed by clearLists would otherwise be inserted by a
// running rule) and refreshes each group and surface the rules read, once.
void CollisionDetector::prepareRules() {
    refreshedGroups_.clear();
    refreshedSurfaces_.clear();
    for (GroupCollisionRule* rule : runList_) {
        if (rule->result) {
            if (rule->isSurfaceRule())
                rule->result->reserveSurfaceLists(rule->id, 1);
            else
                rule->result->reserveLists(rule->id, 1);
        }
        for (CollisionGroup* group : {rule->groupA, rule->groupB})
            if (group)
                refreshedGroups_.push_back(group);
        if (rule->surfaceItem)
            refreshedSurfaces_.push_back(rule->surfaceItem);
    }
    keepDistinct(refreshedGroups_);
    keepDistinct(refreshedSurfaces_);
    // Must come before the refresh loop, which asks sweptExtentsOf whether a group is swept. The
    // extents exist from here on but hold this step's data only after buildSweptExtents.
    listSweptGroups();
    // A swept group is linear: its refresh is its followers', made by its extents' build.
    for (CollisionGroup* group : refreshedGroups_)
        if (!sweptExtentsOf(group))
            refreshForCulling(*group);
    for (EntityInterface* item : refreshedSurfaces_)
        if (MeshCollider* mesh = item->surface())
            refreshForCulling(*mesh);
    buildSweptExtents();
}

void CollisionDetector::listSweptGroups() {
    sweptGroups_.clear();
    for (GroupCollisionRule* rule : runList_)
        if (sweepsTwoLists(*rule))
            for (CollisionGroup* group : {rule->groupA, rule->groupB})
                if (std::find(sweptGroups_.begin(), sweptGroups_.end(), group) == sweptGroups_.end())
                    sweptGroups_.push_back(group);
    // Grows and does not shrink: a step with fewer swept groups leaves the extra extents unused at
    // the end. A group and its extents are paired by index.
    while (sweptExtents_.size() < sweptGroups_.size())
        sweptExtents_.push_back(std::make_unique<SweptExtents>());
}

// The extents read the colliders' world corners, which nothing moves until the rules have run. A
// group that kept what they read of its items since its walk offers it here.
void CollisionDetector::buildSweptExtents() {
    for (size_t i = 0; i < sweptGroups_.size(); ++i) {
        // Null for a group that keeps no swept boxes; build then gets a null pointer.
        auto* keeper = dynamic_cast<SweptBoxKeeper*>(sweptGroups_[i]);
        sweptExtents_[i]->build(sweptGroups_[i]->items, stepTime_, SweptExtents::Refresh::Followers,
                                keeper ? keeper->keptSweptBoxes() : nullptr);
    }
    // The pointers are handed out per rule after all the builds. For particle rules A-B and A-C
    // over linear groups, three extents are built and both rules share A's.
    for (GroupCollisionRule* rule : runList_) {
        const bool swept = sweepsTwoLists(*rule);
        rule->sweptA = swept ? sweptExtentsOf(rule->groupA) : nullptr;
        rule->sweptB = swept ? sweptExtentsOf(rule->groupB) : nullptr;
    }
}

// Null for a group no rule of this step sweeps.
const SweptExtents* CollisionDetector::sweptExtentsOf(const CollisionGroup* group) const {
    for (size_t i = 0; i < sweptGroups_.size(); ++i)
        if (sweptGroups_[i] == group)
            return sweptExtents_[i].get();
    return nullptr;
}

void CollisionDetector::detect(float dt) {
    TQ_ASSERT(!detecting_);
    // Set first, because both the build of the swept extents and runRule read it.
    stepTime_ = dt;
    // Comes before the run list is gathered, since remaking rules moves entries of the vectors the
    // list points into.
    for (AreaBinding& binding : bindings_)
        refreshBinding(binding);
    runList_.clear();
    for (GroupCollisionRule& rule : persistent_)
        runList_.push_back(&rule);
    for (GroupCollisionRule& rule : transient_)
        runList_.push_back(&rule);
    prepareRules();
    detecting_ = true;
    if (worker_) {
        // The clean-up below relies on this call returning only once every rule has run.
        worker_->run(jobIndex_, runList_.size());
    } else {
        for (uint64_t i = 0; i < runList_.size(); ++i)
            runRule(i);
    }
    detecting_ = false;
    // The extents hold for this step only.
    for (GroupCollisionRule* rule : runList_)
        rule->sweptA = rule->sweptB = nullptr;
    // Frees the transient rules' ids for the next step; their contact lists are left in the
    // results for the caller to read.
    transient_.clear();
    runList_.clear();
}

// May run on several pool threads at once; it only reads the run list and the step time, and each
// index leads to a different rule.
void CollisionDetector::runRule(uint64_t index) {
    TQ_ASSERT(index < runList_.size());
    runList_[index]->run(stepTime_);
}

} // namespace tq
