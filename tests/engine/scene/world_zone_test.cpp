/*
 * Tests the geometry and starting state of a zone built from a descriptor. The zone takes its
 * polygon and floor height from the descriptor and derives a bounding circle from the points. The
 * position tests then cover contains and isNear, which combine the floor, the circle and the
 * polygon's edges. Polygon points are two-dimensional, and their second coordinate is matched
 * against z, while y is the height. Most checks are tables of cases whose text is printed on
 * failure.
 */
#include "engine/scene/world_zone.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using tq::Vector2;
using tq::Vector3;
using tq::WorldZone;
using tq::WorldZoneDesc;

// Stands for "no circle" in the radius of a zone with fewer than two distinct points.
constexpr float kMaxFloat = std::numeric_limits<float>::max();

// The default height is the lowest float, so a zone made without one has no floor that could
// exclude a position.
WorldZoneDesc shape(std::vector<Vector2> polygon, float height = std::numeric_limits<float>::lowest()) {
    WorldZoneDesc desc;
    desc.name = "zone";
    desc.polygon = std::move(polygon);
    desc.height = height;
    return desc;
}

const std::vector<Vector2> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(WorldZoneTest, CopiesTheDescriptorAndItsPolicies) {
    WorldZoneDesc desc = shape(kSquare, 3.0f);
    desc.innerRadius = 40;
    desc.outerRadius = 90;
    desc.isolated = desc.clearLoad = desc.innerActive = true;
    const WorldZone zone(desc);
    EXPECT_EQ(zone.name, "zone");
    EXPECT_EQ(zone.polygon, kSquare);
    EXPECT_EQ(zone.height, 3.0f);
    EXPECT_EQ(zone.innerRadius, 40.0f);
    EXPECT_EQ(zone.outerRadius, 90.0f);
    // Compared as a whole, so a bit set for a policy the descriptor left off would fail the test
    // as well.
    EXPECT_EQ(zone.flags, tq::ZoneFlag::kIsolated | tq::ZoneFlag::kClearLoad | tq::ZoneFlag::kInnerActive);
    EXPECT_FALSE(zone.inSet);
    EXPECT_EQ(zone.state, tq::ZoneState::Unloaded);
    EXPECT_TRUE(zone.pvs.empty());
}

TEST(WorldZoneTest, BoundingCircleIsTheSmallestHoldingEveryPoint) {
    struct Case {
        const char* what;
        std::vector<Vector2> polygon;
        float x, z, radius;
    };
    // For the acute triangle, the centre (2, 5/6) is 13/6 from all three corners: sqrt(4 + 25/36)
    // to (0, 0) and 3 - 5/6 to (2, 3). In the obtuse one, the circle on the edge of length 10
    // already holds (5, 1), which is only 1 from its centre.
    const Case cases[] = {
        {"square: a diagonal", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0, 0, 1.41421356f},
        {"obtuse triangle: its longest edge", {{0, 0}, {10, 0}, {5, 1}}, 5, 0, 5},
        {"acute triangle: through all three", {{0, 0}, {4, 0}, {2, 3}}, 2, 5.0f / 6, 13.0f / 6},
        {"two points: their middle", {{2, 2}, {2, 8}}, 2, 5, 3},
        {"repeated points count once", {{0, 0}, {0, 0}, {6, 0}}, 3, 0, 3},
        {"one point: none", {{4, 4}}, 0, 0, kMaxFloat},
        {"one point repeated: none", {{4, 4}, {4, 4}}, 0, 0, kMaxFloat},
        {"no points: none", {}, 0, 0, kMaxFloat},
    };
    for (const Case& c : cases) {
        const WorldZone zone(shape(c.polygon));
        EXPECT_NEAR(zone.circleX, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(zone.circleZ, c.z, 1e-4f) << c.what;
        // The marker is compared exactly, as a tolerance of 1e-4 means nothing for a float of that
        // size.
        if (c.radius == kMaxFloat)
            EXPECT_EQ(zone.circleRadius, kMaxFloat) << c.what;
        else
            EXPECT_NEAR(zone.circleRadius, c.radius, 1e-4f) << c.what;
    }
}

TEST(WorldZoneTest, ContainsByHeightAndTheEvenOddRule) {
    const WorldZone square(shape(kSquare, 0.0f));
    // An L: the square with its upper right quarter cut away.
    const WorldZone ell(shape({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, 0.0f));
    struct Case {
        const char* what;
        // A reference, so the zones must outlive the table.
        const WorldZone& zone;
        Vector3 position;
        bool inside;
    };
    // At (7, 7) in the L, the edges at x = 0 and x = 4 both lie to the left, giving no crossings
    // and so outside. At (2, 8) only x = 4 lies to the right, giving one crossing and so inside.
    // The floor itself counts as inside, and there is no ceiling.
    const Case cases[] = {
        {"middle", square, {5, 0, 5}, true},
        {"above the floor", square, {5, 100, 5}, true},
        {"below the floor", square, {5, -0.5f, 5}, false},
        {"beside", square, {15, 0, 5}, false},
        {"far, rejected by the circle", square, {500, 0, 500}, false},
        // The rule counts crossings strictly right of the point: the low x and low z edges
        // belong to the zone, the high ones do not.
        {"on the low x edge", square, {0, 0, 5}, true},
        {"on the high x edge", square, {10, 0, 5}, false},
        {"on the low z edge", square, {5, 0, 0}, true},
        {"on the high z edge", square, {5, 0, 10}, false},
        {"in the cut-away corner", ell, {7, 0, 7}, false},
        {"in the upright arm", ell, {2, 0, 8}, true},
        {"in the lying arm", ell, {8, 0, 2}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.zone.contains(c.position), c.inside) << c.what;

    // Without an area there is nothing to be in.
    EXPECT_FALSE(WorldZone(shape({{4, 4}})).contains({4, 0, 4}));
    EXPECT_FALSE(WorldZone(shape({})).contains({0, 0, 0}));
}

TEST(WorldZoneTest, IsNearWithinTheDistanceOfAnEdgeOrInside) {
    const WorldZone square(shape(kSquare, 0.0f));
    struct Case {
        const char* what;
        Vector3 position;
        bool near;
    };
    // All cases use a distance of 3. Past a corner it is measured in a straight line: (12, 12) is
    // sqrt(8) = 2.83 away, while (13, 13) is sqrt(18) = 4.24 away although each axis is only 3
    // off. The floor is lowered by the same distance, so y = -2 passes and y = -4 does not.
    const Case cases[] = {
        {"inside, far from every edge", {5, 0, 5}, true},
        {"outside, 2 from an edge", {12, 0, 5}, true},
        {"outside, 4 from an edge", {14, 0, 5}, false},
        {"beyond a corner, 2.83 from it", {12, 0, 12}, true},
        {"beyond a corner, 4.24 from it", {13, 0, 13}, false},
        {"below the floor by less than the distance", {5, -2, 5}, true},
        {"below the floor by more than the distance", {5, -4, 5}, false},
        {"far, rejected by the circle", {100, 0, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.isNear(c.position, 3.0f), c.near) << c.what;
    // With no edges to be near, even a large distance finds nothing.
    EXPECT_FALSE(WorldZone(shape({})).isNear({0, 0, 0}, 1000.0f));
}

} // namespace
