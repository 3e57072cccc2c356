/*
 * Finds when moving shapes touch during a step of length dt. Velocities come from the items'
 * actors, and times are fractions of the step, 0 at its start and 1 at its end; the colliders are
 * read, not moved. The sphere sweeps solve a quadratic, or for a plane a linear equation, whose
 * roots bound the time of touching. Their results go through reportSwept, which appends the
 * contact, stamps its times and mixes the materials.
 */
#include "engine/physics/swept_contacts.h"

#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

constexpr Vector3 kUp{0, 1, 0};

// An item that is null or has no actor counts as standing still.
Vector3 velocityOf(CollisionableInterface* item) {
    const PhysicsActor* actor = item ? item->physicsActor() : nullptr;
    return actor ? actor->linearVelocity : Vector3{};
}

Vector3 centreOf(Collider& collider) { return collider.worldPosition(); }

// A ContactReport with the colliders' materials as read before.
struct SweptReport {
    ContactList& out;
    CollisionableInterface* itemA;
    CollisionableInterface* itemB;
    const PhysicsMaterial* materialA;
    const PhysicsMaterial* materialB;
};

// The contact is made with its normal and its one point rather than made empty and filled.
int reportSwept(const SweptReport& report, const Vector3& normal, const Vector3& point, float first, float last) {
    Contact& contact = report.out.emplace_back(report.itemA, report.itemB, normal, point, 0.0f);
    contact.firstTime = first;
    contact.lastTime = last;
    combineMaterials(contact, report.materialA, report.materialB);
    return 1;
}

int reportSwept(const ContactReport& report, const Vector3& normal, const Vector3& point, float first, float last) {
    const SweptReport swept{report.out, report.itemA, report.itemB, report.materialA.storedMaterial(),
                            report.materialB.storedMaterial()};
    return reportSwept(swept, normal, point, first, last);
}

} // namespace

SweptBox sweptBoxOf(AlignedBox& box, const Vector3& velocity) {
    return {{box.minimum(), box.maximum()}, centreOf(box), velocity, box.storedMaterial()};
}

int sweepAlignedBoxes(AlignedBox& a, AlignedBox& b, float dt, ContactList& out, CollisionableInterface* itemA,
                      CollisionableInterface* itemB) {
    return sweepAlignedBoxes(sweptBoxOf(a, velocityOf(itemA)), sweptBoxOf(b, velocityOf(itemB)), dt, out, itemA, itemB);
}

// Treats A as fixed and moves B by the relative motion m, solving |p0 + t m| = rA + rB. Centres 10
// apart, radii 1 and 1, closing by 16 in the step: the roots are 0.5 and 0.75, and at 0.5 the
// centres are 2 apart.
int sweepSpheres(Sphere& a, Sphere& b, float dt, ContactList& out, CollisionableInterface* itemA,
                 CollisionableInterface* itemB) {
    const Vector3 ca = centreOf(a);
    const Vector3 p0 = centreOf(b) - ca;
    const Vector3 m = (velocityOf(itemB) - velocityOf(itemA)) * dt;
    const float reach = a.radius + b.radius;
    const float qa = dot(m, m);
    // Without relative motion the quadratic has no square term to divide by, so even overlapping
    // spheres report nothing here.
    if (qa == 0)
        return 0;
    const float qb = 2 * dot(p0, m);
    const float qk = dot(p0, p0) - reach * reach;
    const float disc = qb * qb - 4 * qa * qk;
    if (disc < 0)
        return 0;
    const float root = std::sqrt(disc);
    const float t1 = (-qb - root) / (2 * qa);
    const float t2 = (-qb + root) / (2 * qa);
    float tau = 0;
    // The first touch is preferred. When it lies at or before the start, the spheres already
    // overlap and the time they part is used. Both bounds are exclusive.
    if (t1 > 0 && t1 < 1)
        tau = t1;
    else if (t2 > 0 && t2 < 1)
        tau = t2;
    else
        return 0;
    const float distance = length(p0);
    // The normal runs from A towards B, taken from the centres at the start of the step; the point
    // is then placed on A's surface as it stands at tau.
    const Vector3 normal = distance > 0 ? p0 * (1 / distance) : kUp;
    const Vector3 point = ca + velocityOf(itemA) * (dt * tau) + normal * a.radius;
    return reportSwept(ContactReport{out, itemA, itemB, a, b}, normal, point, tau, tau);
}

int sweepSpherePlane(Sphere& a, PlaneCollider& b, float dt, ContactList& out, CollisionableInterface* itemA,
                     CollisionableInterface* itemB) {
    const Vector3 c = centreOf(a);
    const Vector3 velocity = velocityOf(itemA);
    const float r = a.radius;
    const float s = dt * dot(velocity, b.normal);
    const float h = b.signedDistance(c);
    float first = 0;
    float last = 1;
    float tau = 0;
    if (s == 0) {
        // At rest: a thin plane is touched from either side only within the radius.
        if (b.halfSpace ? h > r : std::fabs(h) > r)
            return 0;
    } else {
        // Times at which the centre is one radius behind and one radius in front of the plane.
        // With r = 1, h = 5 and s = -8 they are 0.75 and 0.5, hence the sorting below.
        const float t1 = (-r - h) / s;
        const float t2 = (r - h) / s;
        const float low = std::min(t1, t2);
        const float high = std::max(t1, t2);
        tau = low >= 0 ? low : high;
        // A sphere already reaching into the solid is in contact from the start of the step, so
        // first stays 0.
        if (b.halfSpace && h < r) {
            last = std::min(high, 1.0f);
        } else {
            if (high < 0 || low > 1)
                return 0;
            // These are not clipped to the step: first is negative for a sphere that already
            // touches, and last can exceed 1.
            first = low;
            last = high;
        }
    }
    const Vector3 normal = std::signbit(h) ? -b.normal : b.normal;
    const Vector3 point = c + velocity * (tau * dt) - normal * r;
    return reportSwept(ContactReport{out, itemA, itemB, a, b}, normal, point, first, last);
}

// Sweeps the sphere against the ray's whole line first, and falls back to the ray's two ends when
// the touch lies outside its length.
int sweepSphereRay(Sphere& a, Ray& b, float dt, ContactList& out, CollisionableInterface* itemA,
                   CollisionableInterface* itemB) {
    const Vector3 c = centreOf(a);
    const Vector3 o = centreOf(b);
    const Vector3& u = b.worldDirection;
    const float r = a.radius;
    const Vector3 m = velocityOf(itemA) * dt;
    const Vector3 e = -u;
    const Vector3 cw = cross(o - c, e);
    const Vector3 ce = cross(e, m);
    const float a2 = 2 * dot(ce, ce);
    const float qb = 2 * dot(cw, ce);
    // The squared distance from the moving centre to the line, times u . u, is |cw + t ce|^2, so
    // the radius is scaled by the same factor and the direction need not be of unit length.
    const float disc = qb * qb - 2 * a2 * (dot(cw, cw) - r * r * dot(e, e));
    // a2 is 0 when the sphere does not move or moves parallel to the ray; past this test m is not
    // zero and can be normalised.
    if (disc < 0 || a2 == 0)
        return 0;
    const float root = std::sqrt(disc);
    const float t1 = (-qb - root) / a2;
    const float t2 = (-qb + root) / a2;
    if (t2 < 0 || t1 > 1)
        return 0;
    // Parameters count in multiples of the direction.
    const float along = dot(c + m * t1 - o, u) / dot(u, u);
    float parameter = along;
    float first = t1;
    if (along < 0 || (b.length >= 0 && along > b.length)) {
        const Vector3 end = o + u * b.length;
        const Vector3 c1 = c + m;
        // Each end is taken as a point moving relative to the sphere, from its offset at the start
        // of the step to its offset at the end.
        const float atOrigin = sweepPointTime(o - c, o - c1, r);
        const float atEnd = sweepPointTime(end - c, end - c1, r);
        const float sooner = std::min(atOrigin, atEnd);
        // A miss is -1, so a negative minimum must not hide a hit on the other end: -1 and 0.4
        // give 0.4.
        const float t = sooner >= 0 ? sooner : std::max(atOrigin, atEnd);
        // An end reached only after the step is no contact of this step.
        if (t < 0 || t > 1)
            return 0;
        // t is a copy of one of the two times, so the exact comparison holds; a tie goes to the
        // origin.
        parameter = t == atOrigin ? 0 : b.length;
        first = t;
    }
    return reportSwept(ContactReport{out, itemA, itemB, a, b}, normalize(m), o + u * parameter, first, t2);
}

// Solves |p0 + t (p1 - p0)| = r for a point relative to the sphere's centre. From (3, 0, 0) to
// (-1, 0, 0) with r = 1 the result is 0.5. The time is not limited to 1, so callers check the
// range.
float sweepPointTime(const Vector3& p0, const Vector3& p1, float r) {
    const Vector3 d = p1 - p0;
    const float f = 2 * dot(p0, d);
    const float g = 2 * dot(d, d);
    const float disc = f * f - 2 * g * (dot(p0, p0) - r * r);
    if (disc < 0 || g == 0)
        return -1;
    const float root = std::sqrt(disc);
    const float smaller = (-f - root) / g;
    // For a point starting inside, this is the time it leaves; the value is still negative when
    // both roots lie in the past.
    return smaller >= 0 ? smaller : (root - f) / g;
}

} // namespace tq
