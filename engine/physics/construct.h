#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

#include <memory>
#include <vector>

namespace tq {

// A compound of member colliders, each placed relative to the construct's transform. The
// construct owns its members; its bounding sphere grows to enclose each member as it is added,
// so members are added before the construct itself is moved.
class Construct : public Collider {
public:
    Construct();

    uint32_t kind() const override { return kConstructKind; }
    std::unique_ptr<Collider> clone() const override;
    // Also hands the material to every member that has none.
    void setMaterial(PhysicsMaterial* material) override;
    // Sum of the members' tensors turned into the construct's frame; their offsets add nothing.
    Matrix3x3& inertiaTensor(Matrix3x3& out) const override;
    void update() override;
    Sphere& boundingSphere() override { return innerSphere_; }
    // Members follow through their own transforms, so they are not updated here.
    void attachTo(Transform* parent) override;

    // Attaches the member to the construct, adds its mass (the construct's inverse mass becomes
    // 1 / total once the total is positive) and grows the bounding sphere. Null is ignored.
    void addMember(std::unique_ptr<Collider> member);
    const std::vector<std::unique_ptr<Collider>>& members() const { return members_; }
    float totalMass() const { return totalMass_; }

    // The compound against an aligned box: 0 unless the bounding spheres meet, then the first
    // non-zero result of the members in order (an infinite member hits at once; frustum, plane
    // and mesh members are skipped).
    static int intersects(Construct& construct, AlignedBox& box);
    // The same against the other culling shapes; ray members are skipped against a ray.
    static int intersects(Construct& construct, Sphere& sphere);
    static int intersects(Construct& construct, Box& box);
    static int intersects(Construct& construct, Frustum& frustum);
    static int intersects(Construct& construct, Ray& ray);
    // 1 when every member lies in front of the plane, -1 when every member lies behind, 0 when
    // any member straddles or the members lie on both sides.
    static int classifyPlane(Construct& construct, PlaneCollider& plane);

private:
    // For clone: the members are cloned one by one and attached to the copy.
    Construct(const Construct& other);

    Sphere innerSphere_{0.0f};
    std::vector<std::unique_ptr<Collider>> members_;
    float totalMass_ = 0;
};

} // namespace tq
