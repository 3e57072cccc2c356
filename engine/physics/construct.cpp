/*
 * Treats a group of colliders as one shape. Members and the enclosing sphere are parented to the
 * construct's transform, so moving the construct carries them along, and update() refreshes them
 * after it. Queries try the enclosing sphere first and go through the members only when it cannot
 * settle the answer. Adding a member extends the total mass and the sphere together.
 */
#include "engine/physics/construct.h"

#include "engine/physics/overlap_tests.h"
#include "engine/physics/ray.h"

namespace tq {
namespace {

// The compound against a shape: 0 unless the bounding spheres meet, then the first non-zero
// result of the members in order. An infinite member hits at once; frustum, plane and mesh
// members are skipped, and so are ray members against a ray.
template <class Shape>
int intersectMembers(Construct& construct, Shape& shape, int (*test)(Collider&, Shape&)) {
    if (!overlapSpheres(construct.boundingSphere(), shape.boundingSphere()))
        return 0;
    for (const auto& member : construct.members()) {
        switch (member->kind()) {
        // Reached only once the spheres have met, so even an infinite member does not hit a shape
        // beyond the construct's sphere.
        case kInfiniteKind:
            return 1;
        case kRayKind:
            // This break leaves only the switch; the loop goes on with the next member.
            if (shape.kind() == kRayKind)
                break;
            [[fallthrough]];
        case kAlignedBoxKind:
        case kBoxKind:
        case kSphereKind:
        case kConstructKind:
            if (const int hit = test(*member, shape))
                return hit;
            break;
        default:
            break;
        }
    }
    return 0;
}

} // namespace

// The sphere holds a pointer to this object's own transform, so a copied sphere has to be attached
// anew.
Construct::Construct() : Collider(kConstructKind) { innerSphere_.attachTo(&transform()); }

Construct::Construct(const Construct& other)
    : Collider(other), innerSphere_(other.innerSphere_), totalMass_(other.totalMass_) {
    for (const auto& member : other.members_) {
        if (std::unique_ptr<Collider> memberCopy = member->clone()) {
            // A clone arrives with the source's parent pointer; without this it would keep
            // following the original construct.
            memberCopy->attachTo(&transform());
            members_.push_back(std::move(memberCopy));
        }
    }
    // The sphere keeps its offset from the construct, so it still encloses the members.
    innerSphere_.attachTo(&transform());
}

// The copy constructor is private, so std::make_unique could not call it.
std::unique_ptr<Collider> Construct::clone() const { return std::unique_ptr<Collider>(new Construct(*this)); }

void Construct::setMaterial(PhysicsMaterial* material) {
    Collider::setMaterial(material);
    // Only members present now are reached; one added later gets no material until the next call.
    for (const auto& member : members_)
        if (!member->material())
            member->setMaterial(material);
}

Matrix3x3& Construct::inertiaTensor(Matrix3x3& out) const {
    // The sum starts from zero, so a construct without members answers a zero tensor, not the base
    // class's identity.
    out = Matrix3x3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const auto& member : members_) {
        Matrix3x3 tensor;
        member->inertiaTensor(tensor);
        const Matrix3x3 turn = member->transform().currentMatrix().toMatrix3x3();
        const Matrix3x3 turned = transposed(turn) * tensor * turn;
        for (int i = 0; i < 9; ++i)
            out.m[i] += turned.m[i];
    }
    return out;
}

void Construct::update() {
    // The construct's world transform is refreshed first because the sphere and the members are
    // placed relative to it.
    worldTransform();
    innerSphere_.update();
    for (const auto& member : members_)
        member->update();
}

void Construct::attachTo(Transform* parent) {
    transform().setParent(parent);
    worldTransform();
}

void Construct::addMember(std::unique_ptr<Collider> owned) {
    if (!owned)
        return;
    // Kept because owned is null once it has been moved into the vector.
    Collider* member = owned.get();
    members_.push_back(std::move(owned));
    member->attachTo(&transform());
    // Members of mass 1 and 3 give a total of 4 and an inverse of 0.25. A static member's mass is
    // infinite, which makes the total infinite and the inverse 0, so the whole construct becomes
    // static.
    totalMass_ += member->mass();
    if (totalMass_ > 0)
        setInverseMass(1 / totalMass_);
    Sphere::enclose(innerSphere_, member->boundingSphere(), innerSphere_);
}

int Construct::intersects(Construct& construct, AlignedBox& box) {
    return intersectMembers(construct, box, &Collider::overlapsAlignedBox);
}

int Construct::intersects(Construct& construct, Sphere& sphere) {
    return intersectMembers(construct, sphere, &Collider::overlapsSphere);
}

int Construct::intersects(Construct& construct, Box& box) { return intersectMembers(construct, box, &Collider::overlapsBox); }

int Construct::intersects(Construct& construct, Frustum& frustum) {
    return intersectMembers(construct, frustum, &Collider::overlapsFrustum);
}

int Construct::intersects(Construct& construct, Ray& ray) { return intersectMembers(construct, ray, &Collider::overlapsRay); }

int Construct::classifyPlane(Construct& construct, PlaneCollider& plane) {
    // A sphere wholly on one side settles it for the members inside; only a sphere across the
    // plane needs them examined.
    if (const int side = classifySpherePlane(construct.boundingSphere(), plane))
        return side;
    int inFront = 0;
    int behind = 0;
    for (const auto& member : construct.members_) {
        const int side = Collider::classifyPlane(*member, plane);
        if (side == 0)
            return 0;
        (side > 0 ? inFront : behind) += 1;
        if (inFront && behind)
            return 0;
    }
    // Here no member straddles and all counted sides agree; with no members the answer is -1.
    return inFront ? 1 : -1;
}

} // namespace tq
