#include "game/rules/unit_group.h"

#include "engine/core/assert.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_body.h"
#include "game/rules/elemental.h"

#include <algorithm>
#include <typeinfo>

UnitGroup::Entry UnitGroup::entryFor(tq::CollisionableInterface* element) {
    Elemental* unit = element ? element->asElemental() : nullptr;
    if (!unit || !unit->body)
        return {.item = element};
    tq::PhysicsActor* actor = unit->body->tq::PhysicsBody::physicsActor();
    if (targetHasParent(actor))
        return {.item = element};
    Entry entry{.item = element, .unit = unit, .body = unit->body, .actor = actor};
    tq::Collider* collider = unit->body->tq::PhysicsBody::collider();
    if (collider && typeid(*collider) == typeid(tq::AlignedBox)) {
        entry.box = static_cast<tq::AlignedBox*>(collider);
        entry.boxTransform = &collider->tq::Collider::transform();
    }
    return entry;
}

bool UnitGroup::targetHasParent(const tq::PhysicsActor* actor) {
    const auto* target = actor ? dynamic_cast<const tq::HierarchyTransform*>(actor->transform()) : nullptr;
    return target && target->parent();
}

void UnitGroup::add(tq::CollisionableInterface* element) {
    LinearSpace::add(element);
    entries_.push_back(entryFor(element));
    kept_.emplace_back();
    viaInterface_ += entries_.back().unit == nullptr;
}

void UnitGroup::clear() {
    LinearSpace::clear();
    entries_.clear();
    kept_.clear();
    viaInterface_ = 0;
}

// The base moves the last item into the gap; the entries follow it.
bool UnitGroup::remove(tq::CollisionableInterface* element) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [element](const Entry& e) { return e.item == element; });
    if (!LinearSpace::remove(element))
        return false;
    TQ_ASSERT(found != entries_.end());
    viaInterface_ -= found->unit == nullptr;
    const auto at = static_cast<size_t>(found - entries_.begin());
    *found = entries_.back();
    entries_.pop_back();
    kept_[at] = kept_.back();
    kept_.pop_back();
    return true;
}

tq::PhysicsActor* UnitGroup::actorOf(const Entry& entry) {
    if (!entry.unit)
        return entry.item->physicsActor();
    TQ_ASSERT(entry.unit->body == entry.body);
    return entry.actor;
}

// A box that follows its unit is kept as it is made: the world its update is given is the one
// whose position the swept routine reads as the box's centre.
void UnitGroup::updateColliders(Entry& entry, tq::KeptSweptBox& kept) {
    entry.boxUpdatesSeen = 0;
    if (!entry.unit) {
        entry.item->updateColliders();
    } else if (boxFollowsUnit(entry)) {
        tq::Transform& world = entry.boxTransform->worldFrom(entry.unit->transform);
        entry.box->updateWith(world);
        kept.box.extent = {entry.box->minimum(), entry.box->maximum()};
        kept.box.centre = world.position;
        entry.unitVersionSeen = entry.unit->transform.version;
        entry.boxUpdatesSeen = entry.box->updateCount();
    } else {
        entry.body->tq::PhysicsBody::updateColliders();
    }
}

// Every move of the unit raises its transform's version (a unit never gains a parent while a
// group holds it: the parents' pass checks it in debug builds); every move, turn, resize or new
// parent of the box updates it; a new collider is another box. The box's world and its inner
// sphere's, made by that update, stay current while neither stamp moves.
bool UnitGroup::keptStill(const Entry& entry) {
    return entry.boxUpdatesSeen != 0 && entry.body->tq::PhysicsBody::collider() == entry.box &&
           entry.box->updateCount() == entry.boxUpdatesSeen && entry.unit->transform.version == entry.unitVersionSeen;
}

const tq::KeptSweptBox* UnitGroup::keptSweptBoxes() {
    TQ_ASSERT(kept_.size() == entries_.size() && entries_.size() == items.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        tq::KeptSweptBox& kept = kept_[i];
        kept.current = keptStill(entry);
        if (!kept.current)
            continue;
        TQ_ASSERT(entry.unit->body == entry.body);
        kept.box.velocity = entry.actor->linearVelocity;
        kept.box.material = entry.box->storedMaterial();
    }
    return kept_.data();
}

// The body's update asks the box for its world, which asks the box's parent: the unit's transform
// is its own world while it has no parent of its own.
bool UnitGroup::boxFollowsUnit(const Entry& entry) {
    return entry.box && entry.body->tq::PhysicsBody::collider() == entry.box &&
           entry.boxTransform->parent() == &entry.unit->transform && !entry.unit->transform.parent();
}

template <class Visit>
void UnitGroup::forEachActor(Visit visit) {
    TQ_ASSERT(entries_.size() == items.size() && kept_.size() == items.size());
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& entry = entries_[i];
        if (tq::PhysicsActor* actor = actorOf(entry))
            visit(entry, *actor, kept_[i]);
    }
}

// The units' targets taken without a parent still have none.
bool UnitGroup::unparentedHold() const {
    return std::none_of(entries_.begin(), entries_.end(),
                        [](const Entry& e) { return e.unit && targetHasParent(e.actor); });
}

// An actor whose target has no parent has nothing to refresh: only the items stepped through
// their interface may have one.
void UnitGroup::refreshParents() {
    TQ_ASSERT(unparentedHold());
    if (viaInterface_ == 0)
        return;
    forEachActor([](const Entry& entry, tq::PhysicsActor& actor, tq::KeptSweptBox&) {
        if (!entry.unit)
            actor.refreshTargetParent();
    });
}

void UnitGroup::integrateVelocities(float dt) {
    forEachActor([dt](const Entry&, tq::PhysicsActor& actor, tq::KeptSweptBox&) { actor.integrateVelocities(dt); });
}

void UnitGroup::integratePositions(float dt) {
    forEachActor([dt](Entry& entry, tq::PhysicsActor& actor, tq::KeptSweptBox& kept) {
        actor.integratePositions(dt);
        updateColliders(entry, kept);
    });
}

void UnitGroup::integrate(float dt) {
    forEachActor([dt](Entry& entry, tq::PhysicsActor& actor, tq::KeptSweptBox& kept) {
        actor.integrate(dt);
        updateColliders(entry, kept);
    });
}

void UnitGroup::applyCorrections() {
    forEachActor([](const Entry&, tq::PhysicsActor& actor, tq::KeptSweptBox&) { actor.applyCorrections(); });
}
