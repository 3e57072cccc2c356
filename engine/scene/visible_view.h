#pragma once

#include "engine/core/vector.h"
#include "engine/render/renderable_interface.h"
#include "engine/scene/camera.h"
#include "engine/scene/camera_frame.h"
#include "engine/scene/culling_result.h"
#include "engine/scene/omni_camera.h"
#include "engine/scene/ortho_camera.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace tq {

class MirrorView;
struct CascadeShadowRecord;
struct ShadowRecord;

// What one camera sees in one frame, sorted for a renderer: the visible entities split into
// opaque and translucent, the visible lights by kind, the entities that asked for visibility
// events, the mirror views opened from this view and the shadow work of the lights that reach
// it. Filled by the scene view manager's update; valid until the next one.
class VisibleView {
public:
    explicit VisibleView(CameraFrame* camera = nullptr) : camera_(camera) {}
    VisibleView(const VisibleView&) = delete;
    VisibleView& operator=(const VisibleView&) = delete;
    virtual ~VisibleView() = default;

    // The camera the view is culled and drawn with; a mirror view answers the camera of the view
    // that opened it when viewing is true and its own reflected camera otherwise.
    virtual CameraFrame* camera([[maybe_unused]] bool viewing) { return camera_; }
    // The mirror plane (normal x, y, z, distance), or null.
    virtual const Vector4* plane() const { return nullptr; }
    virtual bool isMirror() const { return false; }

    void setCamera(CameraFrame* camera) { camera_ = camera; }
    // Empties every list and clears hasTranslucent.
    void clearLists();

    EntityList opaque;
    EntityList translucent;
    LightList sunLights;
    LightList directionalLights;
    LightList beamLights;
    LightList spotLights;
    LightList pointLights;
    // Every visible light, capsule lights among them.
    LightList lights;
    EntityList visibilityEvents;
    EntityList visibilityEventsThreadsafe;
    MapCullingResult result;
    // Opened from this view this frame; pool objects of the manager.
    std::vector<MirrorView*> mirrors;
    // Shared between the views a light shadows.
    std::vector<ShadowRecord*> shadows;
    std::vector<CascadeShadowRecord*> cascades;
    uint64_t lodIndex = 0;
    RenderEffectKey effectKey = 0;
    bool hasTranslucent = false;

protected:
    CameraFrame* camera_;
};

// The view through a flat mirror: the opening view's camera reflected in the mirror's plane.
class MirrorView : public VisibleView {
public:
    CameraFrame* camera(bool viewing) override { return viewing ? camera_ : &ownCamera; }
    const Vector4* plane() const override { return &mirrorPlane; }
    bool isMirror() const override { return true; }

    // The flat mirrors lying in the plane; the first opened the view.
    EntityList mirrorEntities;
    Camera ownCamera;
    // n . p + d > 0 in front.
    Vector4 mirrorPlane{0, 0, 0, 0};
    bool translucentMirror = false;
};

// The view of one camera of the world, with the environment capture placed at the nearest
// environment trigger: six face views culled from one point, a rotating window of envCount of
// them per frame.
class SceneView : public VisibleView {
public:
    explicit SceneView(CameraFrame* camera);

    EntityInterface* envTrigger = nullptr;
    float envDistance = std::numeric_limits<float>::max();
    OmniCamera envCamera;
    std::array<VisibleView, 6> envFaces;
    uint32_t envStart = 0;
    uint32_t envCount = 6;
    // Filled by the view's job that looks for environment triggers.
    MapCullingResult envResult;
};

// The shadow casters of one light for one frame, one list per shadow camera, shared by every
// view the light shadows.
struct ShadowRecord {
    Light* light = nullptr;
    std::vector<EntityList> casters;
    size_t count = 0;
    std::vector<MapCullingResult> results;
};

// The shadow casters of one cascaded light for one view, its cascades fitted to that view.
struct CascadeShadowRecord {
    Light* light = nullptr;
    CameraFrame* camera = nullptr;
    std::vector<EntityList> casters;
    size_t count = 0;
    // Copies taken after the fit.
    std::vector<OrthoCamera> cascadeCameras;
    std::vector<MapCullingResult> results;
};

} // namespace tq
