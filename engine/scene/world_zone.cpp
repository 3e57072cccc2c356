/*
 * Turns a zone descriptor into a runtime zone and answers whether a position lies in it or near
 * it. Construction copies the descriptor, then derives a bounding circle from the polygon, trying
 * circles with two points as diameter before circles through three. Both queries go from the
 * cheapest test to the dearest: height, bounding circle, then a walk round the edges that starts
 * at the last point, so the closing edge counts too. Polygon points are (x, z) pairs, so a point's
 * y is compared with a position's z.
 */
#include "engine/scene/world_zone.h"

#include "engine/core/geometry.h"

#include <cmath>

namespace tq {
namespace {

ZoneFlags flagsOf(const WorldZoneDesc& desc) {
    ZoneFlags flags = 0;
    const std::pair<bool, ZoneFlags> table[] = {
        {desc.isolated, ZoneFlag::kIsolated},       {desc.pvsActive, ZoneFlag::kPvsActive},
        {desc.clearLoad, ZoneFlag::kClearLoad},     {desc.fullLoad, ZoneFlag::kFullLoad},
        {desc.disableUnload, ZoneFlag::kDisableUnload}, {desc.innerActive, ZoneFlag::kInnerActive},
        {desc.outerActive, ZoneFlag::kOuterActive}};
    for (const auto& [set, flag] : table)
        if (set)
            flags |= flag;
    return flags;
}

bool holdsAll(const std::vector<Vector2>& points, Vector2 centre, float radiusSquared) {
    for (const Vector2& point : points)
        if (dot(point - centre, point - centre) > radiusSquared)
            return false;
    return true;
}

// Whether the edge from `to` back to `from` crosses the ray from (x, z) towards +x: one toggle
// of the even-odd rule.
bool crosses(const Vector2& to, const Vector2& from, float x, float z) {
    // Comparing both ends with the same strict test counts a corner shared by two edges once, and
    // keeps horizontal edges from reaching the division by zero. With the triangle (0,0), (100,0),
    // (100,100) and the position (80,50), the slanted edge meets the ray's line at x = 50 and does
    // not toggle, the upright one at x = 100 does: inside.
    return (to.y > z) != (from.y > z) && x < (from.x - to.x) * (z - to.y) / (from.y - to.y) + to.x;
}

float squaredDistanceToSegment(const Vector2& p, const Vector2& a, const Vector2& b) {
    // Two equal ends would make the division below 0 / 0.
    if (a == b)
        return dot(p - a, p - a);
    const Vector2 edge = b - a;
    const float t = dot(p - a, edge) / dot(edge, edge);
    // Negated so that a NaN t, from an edge too short for its square to be a float, also falls
    // back to an end point.
    if (!(t >= 0.0f))
        return dot(p - a, p - a);
    if (t > 1.0f)
        return dot(p - b, p - b);
    const Vector2 closest = a + edge * t;
    return dot(p - closest, p - closest);
}

} // namespace

WorldZone::WorldZone(const WorldZoneDesc& desc)
    : name(desc.name),
      content(desc.content),
      polygon(desc.polygon),
      height(desc.height),
      flags(flagsOf(desc)),
      innerRadius(desc.innerRadius),
      outerRadius(desc.outerRadius) {
    computeBoundingCircle();
}

// Radii are compared squared, so that a circle through polygon points holds them exactly.
void WorldZone::computeBoundingCircle() {
    float best = std::numeric_limits<float>::infinity();
    bool lastAccepted = false;
    for (const Vector2& p : polygon)
        for (const Vector2& q : polygon) {
            const float radiusSquared = dot(q - p, q - p) * 0.25f;
            if (p == q || !(radiusSquared > 0.0f) || radiusSquared > best)
                continue;
            // A later refused pair clears the flag even after a success; the triples then run, but
            // best still bounds them, so the circle found can only be replaced by one no larger.
            lastAccepted = tryCircle((p + q) * 0.5f, radiusSquared);
            if (lastAccepted)
                best = radiusSquared;
        }
    if (lastAccepted)
        return;
    for (const Vector2& p : polygon)
        for (const Vector2& q : polygon)
            for (const Vector2& s : polygon) {
                if (p == q || q == s || p == s)
                    continue;
                const Vector2 centre = circumcenter2D(p, q, s);
                const float radiusSquared = dot(p - centre, p - centre);
                // The negated test also drops a NaN radius.
                if (radiusSquared > best || !(radiusSquared > 0.0f))
                    continue;
                if (tryCircle(centre, radiusSquared))
                    best = radiusSquared;
            }
}

// Writes the circle fields only on success, so a refused candidate leaves the last accepted circle
// in place.
bool WorldZone::tryCircle(Vector2 centre, float radiusSquared) {
    if (!holdsAll(polygon, centre, radiusSquared))
        return false;
    circleX = centre.x;
    circleZ = centre.y;
    circleRadius = std::sqrt(radiusSquared);
    return true;
}

bool WorldZone::contains(const Vector3& position) const {
    if (height > position.y)
        return false;
    const float dx = position.x - circleX, dz = position.z - circleZ;
    // With no circle found, the radius is the largest float and its square overflows to infinity,
    // so this rejects no finite position.
    if (dx * dx + dz * dz > circleRadius * circleRadius || polygon.empty())
        return false;
    bool inside = false;
    const Vector2* previous = &polygon.back();
    for (const Vector2& point : polygon) {
        if (crosses(point, *previous, position.x, position.z))
            inside = !inside;
        previous = &point;
    }
    return inside;
}

bool WorldZone::isNear(const Vector3& position, float distance) const {
    if (distance + position.y < height)
        return false;
    const float dx = position.x - circleX, dz = position.z - circleZ;
    // The circle holds every edge, so a position within the distance of an edge is at most this
    // far from the centre.
    const float reach = distance + circleRadius;
    if (dz * dz + dx * dx > reach * reach || polygon.empty())
        return false;
    const Vector2 flat{position.x, position.z};
    bool inside = false;
    const Vector2* previous = &polygon.back();
    for (const Vector2& point : polygon) {
        // Strict: a position outside at exactly the distance is not near, and a distance of zero
        // gives the same answer as contains.
        if (distance * distance > squaredDistanceToSegment(flat, *previous, point))
            return true;
        if (crosses(point, *previous, position.x, position.z))
            inside = !inside;
        previous = &point;
    }
    return inside;
}

} // namespace tq
