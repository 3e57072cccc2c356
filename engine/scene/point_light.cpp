/*
 * Reads a point light's sphere and shadow settings from XML and turns them into shadow cameras.
 * readSettings takes the radius first, because the perspective cameras made afterwards get it as
 * their far distance, then sets the shadow flags, then picks a reader. Each reader falls back to
 * updateShadowCameras, which chooses the default set by the paraboloid flag. Cameras are appended
 * to one vector, so it is emptied before a new set is built.
 */
#include "engine/scene/point_light.h"

#include "engine/core/resource_type_registry.h"

namespace tq {

TQ_REGISTER_RESOURCE(PointLight);

namespace {

constexpr float kProjectorNear = 0.0001f;

struct Face {
    Vector3 direction;
    Vector3 up;
};

// The two y faces take -z as up, since an up vector along y would be parallel to their view
// direction.
constexpr Face kCubeFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}},   {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
};

} // namespace

PointLight::PointLight() { volume.attachTo(&transform_); }

Camera* PointLight::perspectiveCamera(size_t index) {
    return index < shadowCameras.size() ? &shadowCameras[index] : nullptr;
}

Camera& PointLight::addShadowCamera(float fovY, float aspect, float near, const Vector3& direction) {
    // The returned reference lasts only until another camera is appended, which may move the
    // vector's storage, so callers use it at once.
    Camera& camera = shadowCameras.emplace_back();
    camera.setPerspective(fovY, aspect, near, volume.radius);
    camera.lookAt(direction, {0, 1, 0});
    camera.setParent(&transform_);
    return camera;
}

bool PointLight::updateShadowCameras(Camera*) {
    shadowCameras.clear();
    if (renderFlags & RenderFlag::kParaboloidShadows) {
        for (const float z : {1.0f, -1.0f}) {
            Camera& camera = shadowCameras.emplace_back();
            camera.lookAt({0, 0, z}, {0, 1, 0});
            camera.setProjectionMatrix(kIdentity4x4);
        }
        return true;
    }
    for (const Face& face : kCubeFaces) {
        Camera& camera = shadowCameras.emplace_back();
        camera.setPerspective(90, 1, 0.01f, volume.radius);
        camera.lookAt(face.direction, face.up);
        camera.setParent(&transform_);
    }
    return true;
}

void PointLight::readSettings(const tinyxml2::XMLElement& element) {
    if (const tinyxml2::XMLElement* parameters = element.FirstChildElement("parameters")) {
        // An absent attribute leaves the current value in place.
        parameters->QueryFloatAttribute("radius", &volume.radius);
        parameters->QueryFloatAttribute("distFalloff", &distFalloff);
        volume.update();
    }
    const tinyxml2::XMLElement* shadows = element.FirstChildElement("shadows");
    if (!shadows) {
        updateShadowCameras(nullptr);
        return;
    }
    shadowCameras.clear();
    if (shadows->BoolAttribute("paraboloid", false)) {
        // Set before the reader runs: with paraboloid true but no paraboloid child, the fallback
        // tests this flag and makes the two z cameras instead of six cube faces.
        renderFlags = (renderFlags | RenderFlag::kParaboloidShadows) & ~RenderFlag::kCubeShadows;
        readParaboloidCameras(shadows);
    } else {
        renderFlags &= ~(RenderFlag::kParaboloidShadows | RenderFlag::kCubeShadows);
        // The cube attribute only sets a flag here; projectors are read the same way with or
        // without it.
        if (shadows->BoolAttribute("cube", false))
            renderFlags |= RenderFlag::kCubeShadows;
        readShadowCameras(shadows);
    }
}

void PointLight::readShadowCameras(const tinyxml2::XMLElement* shadows) {
    const tinyxml2::XMLElement* projector = shadows->FirstChildElement("projector");
    if (!projector) {
        updateShadowCameras(nullptr);
        return;
    }
    for (; projector; projector = projector->NextSiblingElement("projector")) {
        // Declared inside the loop so that a projector without fov or ar gets 90 and 1, not its
        // predecessor's values.
        float fov = 90;
        float aspect = 1;
        projector->QueryFloatAttribute("fov", &fov);
        projector->QueryFloatAttribute("ar", &aspect);
        addShadowCamera(fov, aspect, kProjectorNear, normalize(parseDirection(projector->Attribute("direction"))));
    }
}

void PointLight::readParaboloidCameras(const tinyxml2::XMLElement* shadows) {
    const tinyxml2::XMLElement* paraboloid = shadows->FirstChildElement("paraboloid");
    if (!paraboloid) {
        updateShadowCameras(nullptr);
        return;
    }
    const Vector3 direction = normalize(parseDirection(paraboloid->Attribute("direction")));
    // The paraboloid mapping is the shaders' work: the cameras only place the views.
    addShadowCamera(90, 1, kProjectorNear, direction).setProjectionMatrix(kIdentity4x4);
    if (paraboloid->BoolAttribute("dual", false))
        addShadowCamera(90, 1, kProjectorNear, direction * -1.0f).setProjectionMatrix(kIdentity4x4);
}

} // namespace tq
