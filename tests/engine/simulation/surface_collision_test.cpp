#include "engine/simulation/surface_collision.h"

#include "engine/scene/linear_space.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/engine/simulation/surface_items.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using tq::Vector3;
using tq::test::BodyItem;

TEST(SurfaceCollisionTest, EachItemMakesAtMostOneContactInListOrder) {
    tq::test::SurfaceEntity floor;
    std::deque<BodyItem> items;
    tq::LinearSpace<tq::CollisionableInterface*> group;
    // Falling onto the floor: two halfway through the step, one a quarter in.
    const Vector3 starts[] = {{-2, 3, -3}, {-5, 2, -1}, {-4, 3, -4}};
    for (const Vector3& start : starts) {
        items.emplace_back(start, std::make_unique<tq::Sphere>(1.0f));
        items.back().actor.linearVelocity = {0, -4, 0};
        group.add(&items.back());
    }
    // Without a collider: skipped. Without an actor: it stands still above the floor.
    items.emplace_back(Vector3{-2, 3, -3}, nullptr);
    group.add(&items.back());
    items.emplace_back(Vector3{-3, 3, -3}, std::make_unique<tq::Sphere>(1.0f));
    items.back().hasActor = false;
    group.add(&items.back());

    tq::ContactList contacts;
    tq::collideGroupWithSurface(group, &floor, 1, contacts);
    ASSERT_EQ(contacts.size(), 3u);
    const float times[] = {0.5f, 0.25f, 0.5f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(contacts[i].itemA, &items[i]);
        EXPECT_EQ(contacts[i].itemB, &floor);
        EXPECT_FLOAT_EQ(contacts[i].firstTime, times[i]);
        EXPECT_EQ(contacts[i].pointCount, 4u);
    }

    // A surface item without a surface makes nothing.
    floor.hasSurface = false;
    tq::ContactList none;
    tq::collideGroupWithSurface(group, &floor, 1, none);
    EXPECT_TRUE(none.empty());
}

} // namespace
