#pragma once

#include "engine/animation/skeletal_interface.h"
#include "engine/core/task_worker.h"
#include "engine/scene/culling_batch.h"
#include "engine/scene/visible_view.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tq {

class WorldManager;

// Owns the scene views and what they open each frame (mirror views, shadow records, cascade
// records, all pooled and reused by index) and the culling batch they cull with. Once a frame,
// update culls every view, sorts what each sees and then resolves the dependent views in passes
// (mirrors seen in mirrors, the shadow casters of the lights found, the environment faces) until
// nothing is pending or passLimit passes have run; work beyond the limit is dropped.
//
// Game thread only; the culling rules run on the job pool while update waits for them.
class SceneViewManager {
public:
    SceneViewManager() = default;
    SceneViewManager(const SceneViewManager&) = delete;
    SceneViewManager& operator=(const SceneViewManager&) = delete;
    ~SceneViewManager();

    // The pool the culling passes run on; without one they run on the calling thread.
    void attach(TaskWorker& worker) { batch.attach(worker); }
    // Binds the world whose active areas are culled and gives every view its two jobs.
    void setWorldManager(WorldManager* manager);
    // A view of the camera, culled from the next update on (once a world manager is bound).
    SceneView* addView(CameraFrame* camera);
    // Deletes the views and the pooled dependents and empties the batch.
    void clearViews();
    // The frame's culling and sorting.
    void update();

    const std::vector<std::unique_ptr<SceneView>>& views() const { return views_; }
    // The skeletal parts to animate this frame: those of every entity seen by any view, mirror,
    // face or shadow camera, and the parts they hang from, each once.
    const std::vector<SkeletalInterface*>& animated() const { return animated_; }
    // Every shadow record used this frame.
    const std::vector<ShadowRecord*>& frameShadows() const { return pendingShadows_; }
    uint64_t frame() const { return frame_; }

    CullingBatch batch;
    WorldManager* worldManager = nullptr;
    // A light shadows a view while its volume comes within this share of the camera's far
    // distance.
    float shadowRange = 0.75f;
    int32_t passLimit = 10;
    uint64_t shadowLodIndex = 0;
    RenderEffectKey shadowEffectKey = 0;

private:
    struct ShadowEntry {
        uint64_t frame = 0;
        ShadowRecord* record = nullptr;
    };

    void addPersistentJobs(SceneView& view);
    void refreshCameras();
    void selectEnvironment(SceneView& view);
    void considerTrigger(SceneView& view, EntityInterface* trigger);
    void processResults(VisibleView& view);
    void processEntity(VisibleView& view, EntityInterface* entity);
    void processLight(VisibleView& view, Light* light);
    void sortEntity(VisibleView& view, EntityInterface* entity);
    void markAnimated(SkeletalInterface* part);
    bool inShadowRange(Light& light, CameraFrame& camera) const;
    MirrorView* takeMirror();
    ShadowRecord* takeShadow();
    CascadeShadowRecord* takeCascade();
    void runDependentPasses();
    void addDependentJobs();
    // A transient job culling the shadow casters that the shape reaches into the result.
    void addShadowJob(Collider* shape, MapCullingResult& result);
    void collectCasters();

    std::vector<std::unique_ptr<SceneView>> views_;
    std::vector<std::unique_ptr<MirrorView>> mirrorPool_;
    size_t mirrorsUsed_ = 0;
    std::vector<std::unique_ptr<ShadowRecord>> shadowPool_;
    size_t shadowsUsed_ = 0;
    std::vector<std::unique_ptr<CascadeShadowRecord>> cascadePool_;
    size_t cascadesUsed_ = 0;
    std::vector<SkeletalInterface*> animated_;
    std::unordered_map<const Light*, ShadowEntry> shadowByLight_;
    std::vector<MirrorView*> pendingMirrors_;
    std::vector<MirrorView*> passMirrors_;
    std::vector<ShadowRecord*> pendingShadows_;
    std::vector<CascadeShadowRecord*> pendingCascades_;
    SceneView* pendingEnvironment_ = nullptr;
    uint64_t frame_ = 0;
};

} // namespace tq
