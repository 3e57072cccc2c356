#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/vector.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/render/render_flags.h"

#include <cstddef>
#include <cstdint>

namespace tq {

class Camera;
class Collider;
class OrthoCamera;

// A light placed in a world area: its colours and flags, the volume it lights (which culling
// tests and the views measure distances to) and the shadow cameras whose views cull its
// casters. Five classes derive from it; every light answers the family "LGHT".
//
// Read from XML (the element's flag attributes, then):
//   <light rid="PointLight" shafts="true" flatRadius="2">
//     <transform type="euler">0 10 0</transform>
//     <color><main>1, 0.9, 0.8, 1</main><secondary>0.2 0.2 0.2</secondary></color>
//     <shadows enable="true" faceFlip="false" faceOffsetFactor="1.5" faceOffsetUnits="2"/>
//   </light>
// The transform composes with the current one; a deferred load (state 7) reads nothing, so a
// light streamed out and in keeps its placement. Readers never fail: values that do not read
// keep what they were.
class Light : public EventInterface, public Resource {
public:
    static constexpr TypeId kTypeId = makeTag("LGHT");

    Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // The class's four characters, first in the lowest byte.
    virtual uint32_t kindTag() const { return kTypeId; }
    virtual uint32_t kind() const = 0;
    // The four answer the same transform.
    virtual HierarchyTransform& transform() { return transform_; }
    virtual Transform& planeTransform() { return transform_; }
    virtual Transform& drawTransform() { return transform_; }
    virtual Transform& worldTransform() { return transform_; }
    // 0 unless the light fits cascades to the viewing camera.
    virtual size_t cascadeCount() const { return 0; }
    virtual Collider& volumeCollider() = 0;
    // The number of shadow culling passes, and the shape each culls with (null past the count).
    virtual size_t shadowCameraCount() const = 0;
    virtual Collider* shadowShape(size_t index) = 0;
    virtual size_t perspectiveCameraCount() const = 0;
    virtual size_t orthoCameraCount() const = 0;
    // Null past the count.
    virtual Camera* perspectiveCamera(size_t index) = 0;
    virtual OrthoCamera* orthoCamera(size_t index) = 0;
    virtual bool hasDirection() const = 0;
    // Refits or rebuilds the shadow cameras (a directional light fits its cascades to camera).
    virtual bool updateShadowCameras(Camera* camera) = 0;

    // Nothing: a light keeps everything over unload.
    void clear() override {}
    bool isKindOf(TypeId id) const override { return id == kTypeId; }
    // The settings every light reads, then the class's own; always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) final;

    // Set by the world area from the item's name.
    NameId id = 0;
    EventFlags eventFlags = 0;
    Vector4 mainColor{1, 1, 1, 1};
    Vector4 secondaryColor{1, 1, 1, 1};
    RenderFlags renderFlags = RenderFlag::kVisible | RenderFlag::kLight;
    float flatRadius = 0;
    float faceOffsetFactor = 1;
    float faceOffsetUnits = 0;
    bool faceFlip = false;
    bool shafts = false;

protected:
    // The class's own settings, read after the common ones (not for a deferred load).
    virtual void readSettings(const tinyxml2::XMLElement& element) = 0;
    // Up to three numbers of the text (commas count as blanks); those missing default to
    // (0, 0, -1). Null text gives the default.
    static Vector3 parseDirection(const char* text);
    // Turns the transform so that the light shines along the direction of the element's text;
    // nothing without an element, without text, or for a direction of length 0.
    void readDirection(const tinyxml2::XMLElement* element);

    HierarchyTransform transform_;
};

} // namespace tq
