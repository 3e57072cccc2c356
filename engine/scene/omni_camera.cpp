/*
 * Aims six square perspective cameras along the axes and moves them and their box as one.
 */
#include "engine/scene/omni_camera.h"

namespace tq {
namespace {

struct Face {
    Vector3 direction;
    Vector3 up;
};

// Each up vector is perpendicular to its direction, so the two vertical faces take theirs from z.
constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}},
};

} // namespace

OmniCamera::OmniCamera() {
    for (int i = 0; i < 6; ++i) {
        cameras[i].lookAt(kFaces[i].direction, kFaces[i].up);
        cameras[i].setPerspective(90, 1, near, far);
    }
    // Assigning near or far after construction changes neither the cameras nor this box.
    bounds.setHalfLengths({far, far, far});
}

void OmniCamera::setPosition(const Vector3& point) {
    for (Camera& camera : cameras)
        camera.moveTo(point);
    bounds.moveTo(point);
}

} // namespace tq
