#pragma once

#include "engine/scene/linear_space.h"
#include "engine/simulation/physics_integrator.h"
#include "engine/simulation/swept_pairs.h"

#include <vector>

namespace tq {
class AlignedBox;
class HierarchyTransform;
class PhysicsActor;
class PhysicsBody;
} // namespace tq

class Elemental;

// A side's collision group: the flat list of its units, with a dense list beside it, entry for
// entry in the same order, of what the integrator reaches in each unit (its actor and its body).
// The integrator steps the units through it in tight loops, with no call through the
// collisionable interface; the calls on each actor are those of the integrator's own walk, in the
// same order, so a step moves every unit bit for bit as that walk does. An item that is not a unit
// with a body when added is stepped through its interface, as the integrator would.
//
// A unit's body is taken when the unit is added: its definition is not read again while a group
// holds it (debug builds check it at every step). A unit whose target has a parent when added is
// stepped through its interface too: a unit's transform is never given one later, so the parents'
// pass visits only the items stepped through their interface (debug builds check the units'
// targets at every step).
//
// The position pass keeps, beside the entries, what the detector's swept extents read of each unit
// whose box follows it, read while the box is in hand; the detector takes a record instead of the
// unit while the unit's transform version and the box's update count are those seen then and the
// body still has that box (the speed and the material are read again, from lines the detector's
// build would reach anyway).
//
// Threads: members change on the game thread, as for any group; the walk runs in the
// integrator's job for the group; the detector asks for the records on the game thread, between
// the steps.
class UnitGroup final : public tq::LinearSpace<tq::CollisionableInterface*>,
                        public tq::GroupWalk,
                        public tq::SweptBoxKeeper {
public:
    void add(tq::CollisionableInterface* element) override;
    void clear() override;
    bool remove(tq::CollisionableInterface* element) override;

    void refreshParents() override;
    void integrateVelocities(float dt) override;
    void integratePositions(float dt) override;
    void integrate(float dt) override;
    void applyCorrections() override;
    const tq::KeptSweptBox* keptSweptBoxes() override;

    // What the dense list holds for the entry at that place of `items`.
    struct Entry {
        tq::CollisionableInterface* item = nullptr;
        // Null for an item stepped through its interface.
        Elemental* unit = nullptr;
        tq::PhysicsBody* body = nullptr;
        tq::PhysicsActor* actor = nullptr;
        // The body's collider when it is an aligned box, with its transform: while it follows
        // the unit's transform, its update starts from that transform without asking for it.
        tq::AlignedBox* box = nullptr;
        tq::HierarchyTransform* boxTransform = nullptr;
        // When the box was last kept: the unit's transform version and the box's update count
        // (0: nothing kept).
        uint64_t unitVersionSeen = 0;
        uint64_t boxUpdatesSeen = 0;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    static Entry entryFor(tq::CollisionableInterface* element);
    // The entry's actor: the one taken on adding, or the item's own for an item stepped through
    // its interface.
    static tq::PhysicsActor* actorOf(const Entry& entry);
    static void updateColliders(Entry& entry, tq::KeptSweptBox& kept);
    static bool keptStill(const Entry& entry);
    static bool targetHasParent(const tq::PhysicsActor* actor);
    bool unparentedHold() const;
    static bool boxFollowsUnit(const Entry& entry);
    template <class Visit>
    void forEachActor(Visit visit);

    std::vector<Entry> entries_;
    // At the same places as the entries.
    std::vector<tq::KeptSweptBox> kept_;
    // The entries stepped through their interface.
    size_t viaInterface_ = 0;
};
