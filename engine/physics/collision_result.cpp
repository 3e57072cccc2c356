/*
 * Adds, empties and drops contact lists by id, in either or both of the two maps.
 */
#include "engine/physics/collision_result.h"

namespace tq {
namespace {

template <class Map>
void emptyEach(Map& map) {
    for (auto& entry : map)
        entry.second.clear();
}

} // namespace

void CollisionResult::reserve(Map& map, uint64_t first, uint64_t count) {
    // try_emplace leaves a list already stored under an id as it is, contacts included.
    for (uint64_t i = 0; i < count; ++i)
        map.try_emplace(first + i);
}

void CollisionResult::resetLists(ContactListKinds kinds) {
    if (kinds & ContactListKind::kGroups)
        emptyEach(groupLists_);
    if (kinds & ContactListKind::kSurfaces)
        emptyEach(surfaceLists_);
}

// Destroys the lists, so references held to them must not be used afterwards.
void CollisionResult::clearLists(ContactListKinds kinds) {
    if (kinds & ContactListKind::kGroups)
        groupLists_.clear();
    if (kinds & ContactListKind::kSurfaces)
        surfaceLists_.clear();
}

} // namespace tq
