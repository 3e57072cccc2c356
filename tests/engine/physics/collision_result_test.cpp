/*
 * Pins down how a result keeps contact lists in two separate maps, one for groups and one for
 * surfaces, both keyed by id. Looking up or reserving an id creates its list, resetting empties
 * the lists but keeps entries and memory, and clearing removes the entries.
 */
#include "engine/physics/collision_result.h"

#include <gtest/gtest.h>

namespace {

using tq::CollisionResult;
namespace ContactListKind = tq::ContactListKind;

TEST(CollisionResultTest, LookupsInsertAbsentIds) {
    CollisionResult result;
    EXPECT_TRUE(result.contacts(7).empty());
    EXPECT_EQ(result.listCount(), 1u);
    EXPECT_EQ(result.surfaceListCount(), 0u);
    EXPECT_TRUE(result.surfaceContacts(7).empty());
    EXPECT_EQ(result.surfaceListCount(), 1u);
    // The id is already present, so a second lookup must leave the count at 1.
    result.contacts(7);
    EXPECT_EQ(result.listCount(), 1u);
}

TEST(CollisionResultTest, ReservingKeepsExistingLists) {
    CollisionResult result;
    result.contacts(2).emplace_back();
    tq::ContactList& held = result.contacts(2);
    // The arguments are a first id and a count: ids 0 to 4 include the existing 2, so the total is
    // 5, not 6.
    result.reserveLists(0, 5);
    result.reserveSurfaceLists(10, 3);
    EXPECT_EQ(result.listCount(), 5u);
    EXPECT_EQ(result.surfaceListCount(), 3u);
    EXPECT_EQ(result.contacts(2).size(), 1u);
    // A list stays where it is while other ids come.
    result.reserveLists(100, 1000);
    // Comparing addresses shows that growth did not move the list; otherwise the held reference
    // would dangle.
    EXPECT_EQ(&result.contacts(2), &held);
    EXPECT_EQ(held.size(), 1u);
}

TEST(CollisionResultTest, ResetAndClearChooseTheirMaps) {
    CollisionResult result;
    result.contacts(1).resize(3);
    result.surfaceContacts(1).resize(2);
    const size_t capacity = result.contacts(1).capacity();

    result.resetLists(ContactListKind::kGroups);
    EXPECT_TRUE(result.contacts(1).empty());
    EXPECT_EQ(result.contacts(1).capacity(), capacity);
    EXPECT_EQ(result.surfaceContacts(1).size(), 2u);
    EXPECT_EQ(result.listCount(), 1u);

    result.clearLists(ContactListKind::kSurfaces);
    EXPECT_EQ(result.surfaceListCount(), 0u);
    EXPECT_EQ(result.listCount(), 1u);

    result.surfaceContacts(4).resize(1);
    result.resetLists(ContactListKind::kGroups | ContactListKind::kSurfaces);
    EXPECT_TRUE(result.surfaceContacts(4).empty());
    result.clearLists(ContactListKind::kGroups | ContactListKind::kSurfaces);
    EXPECT_EQ(result.listCount() + result.surfaceListCount(), 0u);
}

} // namespace
