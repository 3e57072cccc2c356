#pragma once

#include "engine/physics/box.h"
#include "engine/scene/camera.h"

#include <array>

namespace tq {

// Six perspective cameras sharing one position, looking along the six axis directions in the
// cube-map face order of OpenGL (+x, -x, +y, -y, +z, -z), each with a 90-degree square view,
// and a box of half length far around them.
class OmniCamera {
public:
    OmniCamera();
    virtual ~OmniCamera() = default;

    // Moves the six cameras and the box to the point.
    void setPosition(const Vector3& point);

    std::array<Camera, 6> cameras;
    Box bounds;
    float near = 0.1f;
    float far = 10000.0f;
};

} // namespace tq
