#pragma once

// A surface item for the simulation tests: an entity whose surface is a mesh collider that a
// test fills, here a floor.

#include "engine/physics/mesh_collider.h"
#include "engine/scene/entity.h"

namespace tq::test {

class SurfaceEntity : public Entity {
public:
    // The floor y = height, x + z <= 0 of the square [-10, 10] on x and z, facing up.
    explicit SurfaceEntity(float height = 0) {
        mesh.bounds.setHalfLengths({20, 20, 20});
        MeshTriangle floor;
        floor.vertices[0] = {-10, height, -10};
        floor.vertices[1] = {-10, height, 10};
        floor.vertices[2] = {10, height, -10};
        floor.computePlane();
        mesh.triangles.push_back(floor);
        mesh.update();
    }

    MeshCollider* surface() override { return hasSurface ? &mesh : nullptr; }

    MeshCollider mesh;
    bool hasSurface = true;
};

} // namespace tq::test
