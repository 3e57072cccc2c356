#pragma once

#include "engine/physics/contact.h"

#include <cstdint>
#include <unordered_map>

namespace tq {

// Which of a result's two maps an operation touches.
using ContactListKinds = uint8_t;
namespace ContactListKind {
// The lists of rules within or between groups.
inline constexpr ContactListKinds kGroups = 1;
// The lists of rules between a group and an item's surface.
inline constexpr ContactListKinds kSurfaces = 2;
} // namespace ContactListKind

// Contact lists by rule id, one map for group rules and one for surface rules.
class CollisionResultInterface {
public:
    virtual ~CollisionResultInterface() = default;
    // The surface list of the id; an absent id gets an empty list.
    virtual ContactList& surfaceContacts(uint64_t id) = 0;
    // The group list of the id; an absent id gets an empty list.
    virtual ContactList& contacts(uint64_t id) = 0;
    // Empty lists for the ids first to first + count - 1 that are absent.
    virtual void reserveSurfaceLists(uint64_t first, uint64_t count) = 0;
    virtual void reserveLists(uint64_t first, uint64_t count) = 0;
    virtual uint64_t surfaceListCount() const = 0;
    virtual uint64_t listCount() const = 0;
    // Empties every list of the chosen maps, keeping their ids and capacities.
    virtual void resetLists(ContactListKinds kinds) = 0;
    // Removes every id of the chosen maps with its list.
    virtual void clearLists(ContactListKinds kinds) = 0;
};

// The result a rule owner creates and reads. A list's reference stays valid while other ids are
// added, so rules hold their lists across reservations.
//
// Threads: ids are reserved, reset and cleared on the game thread outside detection; during
// detection each rule looks up and fills only its own, already reserved, list.
class CollisionResult : public CollisionResultInterface {
public:
    ContactList& surfaceContacts(uint64_t id) override { return surfaceLists_[id]; }
    ContactList& contacts(uint64_t id) override { return groupLists_[id]; }
    void reserveSurfaceLists(uint64_t first, uint64_t count) override { reserve(surfaceLists_, first, count); }
    void reserveLists(uint64_t first, uint64_t count) override { reserve(groupLists_, first, count); }
    uint64_t surfaceListCount() const override { return surfaceLists_.size(); }
    uint64_t listCount() const override { return groupLists_.size(); }
    void resetLists(ContactListKinds kinds) override;
    void clearLists(ContactListKinds kinds) override;

private:
    using Map = std::unordered_map<uint64_t, ContactList>;

    static void reserve(Map& map, uint64_t first, uint64_t count);

    Map groupLists_;
    Map surfaceLists_;
};

} // namespace tq
