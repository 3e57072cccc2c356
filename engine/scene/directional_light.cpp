/*
 * Reads a directional light's settings and fits its shadow cascades to a viewing camera. Reading
 * sizes the cascade list; updateShadowCameras then turns the cascades along the light, cuts the
 * camera's depth into as many slices and sets each orthographic volume to its slice's bounds in
 * light space. The cascades belong to the light, so a fit for one camera replaces the fit for the
 * previous one.
 */
#include "engine/scene/directional_light.h"
#include "engine/core/log.h"

#include "engine/core/resource_type_registry.h"
#include "engine/scene/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {

TQ_REGISTER_RESOURCE(DirectionalLight);

namespace {

// The distance of split i of count between near and far: the logarithmic split weighted by
// lambda, the uniform one by the rest.
float splitDistance(size_t i, size_t count, float near, float far, float lambda) {
    // With near 1, far 100, lambda 0.5 and split 1 of 2, t is 0.5: the logarithmic part is 10, the
    // uniform one 50.5, the result 30.25. Split 0 gives near and split count gives far. Near must
    // be above 0 for the ratio.
    const float t = static_cast<float>(i) / static_cast<float>(count);
    return lambda * near * std::pow(far / near, t) + (1 - lambda) * (near + (far - near) * t);
}

// World to the view of a camera at the origin whose rows are the axes.
Matrix4x4 viewOf(const Matrix3x3& axes) {
    // The inverse of a rotation is its transpose, hence the swapped indices.
    Matrix4x4 view;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            view(r, c) = axes(c, r);
    return view;
}

struct Bounds {
    Vector3 minimum{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    // Uses lowest because a float's min is the smallest positive value, too high a start for
    // corners that all lie below zero.
    Vector3 maximum{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::lowest()};

    void add(const Vector3& p) {
        minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z)};
        maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z)};
    }
};

Bounds boundsIn(const Matrix4x4& view, const Vector3 (&corners)[8]) {
    Bounds bounds;
    for (const Vector3& corner : corners) {
        Vector4 p{corner.x, corner.y, corner.z, 1};
        view.transformInPlace(p);
        bounds.add({p.x, p.y, p.z});
    }
    return bounds;
}

} // namespace

DirectionalLight::DirectionalLight() { volume.attachTo(&transform_); }

Collider* DirectionalLight::shadowShape(size_t index) {
    return index < cascades.size() ? &cascades[index].cullingVolume() : nullptr;
}

OrthoCamera* DirectionalLight::orthoCamera(size_t index) {
    return index < cascades.size() ? &cascades[index] : nullptr;
}

bool DirectionalLight::updateShadowCameras(Camera* camera) {
    if (!camera)
        return false;
    if (cascades.empty())
        return true;
    Transform& world = transform_.world();
    world.currentMatrix();
    const Vector3 shining = world.rotationMatrix.row(2) * -1.0f;
    // lookAt picks another up when the light runs along +y, so a sun overhead still gets a
    // proper light-space frame.
    for (OrthoCamera& cascade : cascades)
        cascade.lookAt(cascade.world().position + shining, {0, 1, 0});
    // The cascades share one direction, so the first one's rotation serves as the light view for
    // every slice.
    cascades.front().currentMatrix();
    const Matrix4x4 lightView = viewOf(cascades.front().rotationMatrix);
    // A copy, so narrowing the depth range per slice leaves the caller's camera alone.
    Camera slice(*camera);
    const float near = camera->nearDistance();
    const float far = camera->farDistance();
    for (size_t i = 0; i < cascades.size(); ++i) {
        slice.setPerspective(camera->fieldOfView(), camera->aspect(),
                             splitDistance(i, cascades.size(), near, far, cascadeLambda),
                             splitDistance(i + 1, cascades.size(), near, far, cascadeLambda));
        const Bounds b = boundsIn(lightView, slice.frustum().worldCorners);
        // The view looks along -z, so the largest z is the nearest and the signs flip: z from -80
        // to -10 with depthExpand 50 gives near -40 and far 130.
        cascades[i].setOrtho(b.minimum.x, b.maximum.x, b.minimum.y, b.maximum.y, -b.maximum.z - depthExpand,
                             -b.minimum.z + depthExpand);
    }
    return true;
}

// A missing or unreadable attribute leaves its variable untouched, so the default or the value of
// an earlier read stands.
void DirectionalLight::readSettings(const tinyxml2::XMLElement& element) {
    element.QueryBoolAttribute("sun", &sun);
    readDirection(element.FirstChildElement("direction"));
    const tinyxml2::XMLElement* shadows = element.FirstChildElement("shadows");
    if (!shadows) {
        cascades.clear();
        return;
    }
    int count = 1;
    shadows->QueryIntAttribute("cascades", &count);
    if (count > kMaxCascades) {
        logLine("DirectionalLight: %d cascades asked for \"%s\", keeping %d", count, getPath().c_str(),
                    kMaxCascades);
        count = kMaxCascades;
    }
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    cascades.resize(static_cast<size_t>(std::max(count, 0)));
    shadows->QueryFloatAttribute("csmbias", &cascadeLambda);
    shadows->QueryFloatAttribute("zexpand", &depthExpand);
}

} // namespace tq
