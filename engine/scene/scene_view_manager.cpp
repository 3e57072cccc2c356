/*
 * Finds what each view has to draw in a frame, including what its mirrors, shadows and environment
 * faces need. update runs the persistent culling jobs of the views and sorts the results into
 * their lists; mirrors and shadow lights met on the way become pending records. runDependentPasses
 * turns those into transient jobs, and their results may open further records for the next pass.
 * Records come from pools that are reused each frame, while the frame number tells which lights
 * and animated parts were already handled. Jobs hold pointers to shapes and results, so these must
 * stay in place until the batch has run.
 */
#include "engine/scene/scene_view_manager.h"

#include "engine/physics/plane_collider.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/entity_resource_interface.h"
#include "engine/scene/light.h"
#include "engine/scene/world_manager.h"

#include <cmath>
#include <limits>

namespace tq {
namespace {

// Largest difference allowed in each of the four plane components, for normal and distance alike.
constexpr float kPlaneMatch = 1e-4f;

constexpr CullingJobKinds kEverySource =
    CullingJobKind::kVisibilityGroups | CullingJobKind::kSurfaces | CullingJobKind::kLightGroups;

bool acceptEntity(EntityInterface*) { return true; }
bool acceptLight(Light*) { return true; }

EventFlags eventFlagsOf(EntityInterface* entity) {
    // Entities that are not of this resource type report no flags, so sortEntity lists no events
    // for them.
    const auto* resource = dynamic_cast<const EntityResourceInterface*>(entity);
    return resource ? resource->eventFlags : 0;
}

// Whether the collider's bounding sphere reaches in front of the plane; no collider does. Runs
// on the pool's threads, so it reads the placement without refreshing it.
bool notBehind(const Vector4& plane, Collider* collider) {
    if (!collider)
        return true;
    Sphere& bounds = collider->boundingSphere();
    const Vector3 c = bounds.cachedWorldTransform().position;
    // The plane value is the signed distance of the centre. For the plane y = 0 and a centre at y
    // = -2, radius 3 reaches the front, since -2 > -3, while radius 2 only touches it and counts
    // as behind.
    return plane.x * c.x + plane.y * c.y + plane.z * c.z + plane.w > -bounds.radius;
}

// The mirror plane of a flat-mirror entity: its plane transform's y axis through its position.
Vector4 mirrorPlaneOf(EntityInterface& entity) {
    Transform& placement = entity.planeTransform().world();
    // Called for its effect on the placement, before the rotation is read; its result is not used.
    placement.currentMatrix();
    const Vector3 n = normalize(placement.rotationMatrix.row(1));
    // With this w, the dot product of n and a point plus w is the point's height above the mirror.
    // A mirror at y = 3 facing up gives 0, 1, 0, -3, and a point at y = 5 gets 2.
    return {n.x, n.y, n.z, -dot(n, placement.position)};
}

bool samePlane(const Vector4& a, const Vector4& b) {
    // Compared component by component, so the same plane with its normal reversed does not match:
    // it mirrors the other side.
    return std::fabs(a.x - b.x) <= kPlaneMatch && std::fabs(a.y - b.y) <= kPlaneMatch &&
           std::fabs(a.z - b.z) <= kPlaneMatch && std::fabs(a.w - b.w) <= kPlaneMatch;
}

template <class T>
T* take(std::vector<std::unique_ptr<T>>& pool, size_t& used) {
    // The pool grows only when all its objects are in use. Each is allocated on its own, so
    // pointers already handed out survive the growth. A reused object still holds its old
    // contents, and the caller must reset it.
    if (used == pool.size())
        pool.push_back(std::make_unique<T>());
    return pool[used++].get();
}

// Empties the record's caster lists and sizes it for count shadow cameras; lists and results
// never shrink.
template <class Record>
void prepareRecord(Record& record, size_t count) {
    for (EntityList& list : record.casters)
        list.clear();
    // The vectors may be longer than this, left from a light with more shadow cameras; only the
    // first count entries belong to the record.
    record.count = count;
    if (record.casters.size() < count)
        record.casters.resize(count);
    if (record.results.size() < count)
        record.results.resize(count);
}

} // namespace

// The batch has to be emptied before the views its jobs point into are destroyed, which clearViews
// does in that order.
SceneViewManager::~SceneViewManager() { clearViews(); }

void SceneViewManager::setWorldManager(WorldManager* manager) {
    worldManager = manager;
    // Jobs carry the manager they were added with, so they are dropped and added anew for every
    // view.
    batch.clear();
    for (auto& view : views_)
        addPersistentJobs(*view);
}

SceneView* SceneViewManager::addView(CameraFrame* camera) {
    views_.push_back(std::make_unique<SceneView>(camera));
    SceneView* view = views_.back().get();
    // Without a manager the jobs wait: setWorldManager adds them for all views present at that
    // time.
    if (worldManager)
        addPersistentJobs(*view);
    return view;
}

void SceneViewManager::clearViews() {
    // First, because the jobs point to shapes and results owned by the views and pools released
    // below.
    batch.clear();
    views_.clear();
    mirrorPool_.clear();
    shadowPool_.clear();
    cascadePool_.clear();
    mirrorsUsed_ = shadowsUsed_ = cascadesUsed_ = 0;
    // The map and the pending lists hold plain pointers to pooled records, so they are emptied
    // along with the pools.
    shadowByLight_.clear();
    pendingMirrors_.clear();
    passMirrors_.clear();
    pendingShadows_.clear();
    pendingCascades_.clear();
    pendingEnvironment_ = nullptr;
}

void SceneViewManager::addPersistentJobs(SceneView& view) {
    CameraFrame* camera = view.camera(true);
    // The main job of the view: everything visible in the camera's culling volume, lights
    // included.
    batch.addJob({.shape = &camera->cullingVolume(),
                  .worldManager = worldManager,
                  .lodIndex = view.lodIndex,
                  .effectKey = view.effectKey,
                  .result = &view.result,
                  .mask = RenderFlag::kVisible,
                  .kinds = kEverySource,
                  .entityFilter = acceptEntity,
                  .lightFilter = acceptLight},
                 CullingLifetime::Persistent);
    // Looks for environment triggers with the camera's bounding sphere instead of its culling
    // volume. They go to a result of their own, apart from the visible entities, and lights are
    // not gathered.
    batch.addJob({.shape = &camera->boundingSphere(),
                  .worldManager = worldManager,
                  .lodIndex = view.lodIndex,
                  .effectKey = view.effectKey,
                  .result = &view.envResult,
                  .mask = RenderFlag::kEnvTrigger,
                  .kinds = CullingJobKind::kVisibilityGroups,
                  .entityFilter = acceptEntity,
                  .lightFilter = acceptLight},
                 CullingLifetime::Persistent);
}

void SceneViewManager::update() {
    // A new number makes every stamp of the last frame outdated at once, so neither the animated
    // parts nor the light map need resetting.
    ++frame_;
    // Returns all pooled records for reuse; pointers to them from the last frame will now see new
    // contents.
    mirrorsUsed_ = shadowsUsed_ = cascadesUsed_ = 0;
    animated_.clear();
    pendingCascades_.clear();
    pendingShadows_.clear();
    pendingMirrors_.clear();
    pendingEnvironment_ = nullptr;
    refreshCameras();
    batch.runPersistent();
    for (auto& view : views_) {
        view->clearLists();
        view->envTrigger = nullptr;
        // Any trigger at a finite distance is nearer than this, so the first one found is taken.
        view->envDistance = std::numeric_limits<float>::max();
        for (VisibleView& face : view->envFaces)
            face.clearLists();
        selectEnvironment(*view);
        if (view->envTrigger) {
            // Moves on by the number of faces culled per frame, so the work is spread over several
            // frames. With envCount 2 the start goes 0, 2, 4, 0, and three frames cover all six
            // faces.
            view->envStart = (view->envStart + view->envCount) % 6;
            pendingEnvironment_ = view.get();
        }
        processResults(*view);
    }
    runDependentPasses();
    // The passes emptied this list as they went. It is refilled with every shadow record used in
    // this frame, whichever pass opened it; clearing first avoids listing one left over from the
    // last pass twice.
    pendingShadows_.clear();
    for (size_t i = 0; i < shadowsUsed_; ++i)
        pendingShadows_.push_back(shadowPool_[i].get());
}

// The cameras' culling shapes follow their cameras only when asked for: ask on this thread,
// before the rules read them on others.
void SceneViewManager::refreshCameras() {
    for (auto& view : views_)
        view->camera(true)->cullingVolume();
}

void SceneViewManager::selectEnvironment(SceneView& view) {
    MapCullingResult& found = view.envResult;
    for (uint64_t g = 0; g < found.partitionCount(true); ++g)
        for (EntityInterface* entity : found.partitionList(g, true))
            if (entity->renderFlags & RenderFlag::kEnvTrigger)
                considerTrigger(view, entity);
}

// The nearest trigger by the distance from the camera to its bounding sphere's surface places
// the environment cameras; the first of equally near ones stays.
void SceneViewManager::considerTrigger(SceneView& view, EntityInterface* trigger) {
    CameraFrame& camera = *view.camera(true);
    const Vector3 eye = camera.world().position;
    // Used as it stands, with radius 0, for a trigger that has no collider.
    Vector3 centre = trigger->planeTransform().world().position;
    float radius = 0;
    if (Collider* collider = trigger->cullingCollider()) {
        Sphere& bounds = collider->boundingSphere();
        centre = bounds.worldTransform().position;
        radius = bounds.radius;
    }
    // Negative while the camera is inside the sphere: 4 from the centre with radius 10 gives -6. A
    // sphere around the camera therefore beats one it is outside of.
    const float distance = length(eye - centre) - radius;
    if (view.envDistance <= distance)
        return;
    view.envDistance = distance;
    view.envTrigger = trigger;
    // With kEnvView the environment is seen from the camera's position, otherwise from the
    // trigger's own.
    const bool atViewer = trigger->renderFlags & RenderFlag::kEnvView;
    view.envCamera.setPosition(atViewer ? camera.position : trigger->planeTransform().world().position);
}

// Shared by views, mirrors and environment faces. Whatever it opens is only queued; the culling
// for it happens in a later batch run.
void SceneViewManager::processResults(VisibleView& view) {
    MapCullingResult& found = view.result;
    for (uint64_t g = 0; g < found.partitionCount(true); ++g)
        for (EntityInterface* entity : found.partitionList(g, true))
            processEntity(view, entity);
    for (uint64_t g = 0; g < found.lightCount(true); ++g)
        for (Light* light : found.lightList(g, true))
            processLight(view, light);
}

void SceneViewManager::processEntity(VisibleView& view, EntityInterface* entity) {
    // Flat mirrors go to a mirror view instead of the opaque or translucent list; everything else
    // is sorted and marked here.
    if (!(entity->renderFlags & RenderFlag::kFlatMirror)) {
        sortEntity(view, entity);
        markAnimated(entity);
        return;
    }
    CameraFrame& camera = *view.camera(false);
    const Vector4 plane = mirrorPlaneOf(*entity);
    const Vector3 n{plane.x, plane.y, plane.z};
    // The camera is behind the mirror and cannot see its reflecting side.
    if (dot(n, camera.world().position) + plane.w < 0)
        return;
    PlaneCollider mirror(n, plane.w, false);
    // A nonzero side means the whole culling volume lies on one side of the mirror plane, so the
    // plane does not cross what the camera sees.
    if (Collider::classifyPlane(camera.cullingVolume(), mirror) != 0)
        return;
    const bool translucent = entity->renderFlags & RenderFlag::kTranslucent;
    // Entities in one plane show the same reflection, so they share a mirror view and its culling.
    // One translucent entity makes the shared view translucent.
    for (MirrorView* open : view.mirrors) {
        if (!samePlane(open->mirrorPlane, plane))
            continue;
        open->mirrorEntities.push_back(entity);
        open->translucentMirror = open->translucentMirror || translucent;
        view.hasTranslucent = view.hasTranslucent || open->translucentMirror;
        return;
    }
    MirrorView* opened = take(mirrorPool_, mirrorsUsed_);
    // The object comes from the pool and may still carry the lists of an earlier use.
    opened->clearLists();
    opened->mirrorEntities.assign(1, entity);
    opened->setCamera(&camera);
    opened->mirrorPlane = plane;
    if (Camera* perspective = camera.asPerspective())
        opened->ownCamera.setMirrorOf(*perspective, plane);
    opened->translucentMirror = translucent;
    // Listed twice on purpose: the pending list gets it culled in the next pass, while the view's
    // list keeps it for the frame.
    pendingMirrors_.push_back(opened);
    view.mirrors.push_back(opened);
    view.hasTranslucent = view.hasTranslucent || translucent;
}

void SceneViewManager::sortEntity(VisibleView& view, EntityInterface* entity) {
    // An entity that is not ready gets no place in the lists and no event, yet processEntity still
    // marks it as animated.
    if (!entity->isReady())
        return;
    if (entity->renderFlags & RenderFlag::kTranslucent) {
        view.translucent.push_back(entity);
        view.hasTranslucent = true;
    } else {
        view.opaque.push_back(entity);
    }
    const EventFlags events = eventFlagsOf(entity);
    // The entity goes to exactly one of the two event lists, chosen by whether its events may run
    // on other threads.
    if (events & EventFlag::kVisibility)
        (events & EventFlag::kThreadsafe ? view.visibilityEventsThreadsafe : view.visibilityEvents).push_back(entity);
}

void SceneViewManager::markAnimated(SkeletalInterface* part) {
    // The stamp keeps a part from being listed twice when several views or shadows find it.
    if (!part->stateMachine() || part->frameStamp == frame_)
        return;
    part->frameStamp = frame_;
    animated_.push_back(part);
    // Animated parents are added too, even if no culling job found them. The climb ends at a
    // parent without a state machine, or at one already stamped, whose own climb was made before.
    for (SkeletalInterface* up = part->parent; up && up->stateMachine() && up->frameStamp != frame_; up = up->parent) {
        up->frameStamp = frame_;
        animated_.push_back(up);
    }
}

void SceneViewManager::processLight(VisibleView& view, Light* light) {
    // Every light is in this list, and those of a known kind are in one more list below.
    view.lights.push_back(light);
    switch (light->kindTag()) {
    // The cast relies on the tag: only a DirectionalLight may answer DIRL.
    case makeTag("DIRL"):
        (static_cast<DirectionalLight*>(light)->sun ? view.sunLights : view.directionalLights).push_back(light);
        break;
    case makeTag("PNTL"):
        view.pointLights.push_back(light);
        break;
    case makeTag("SPTL"):
        view.spotLights.push_back(light);
        break;
    case makeTag("BEAM"):
        view.beamLights.push_back(light);
        break;
    default:
        break;
    }
    CameraFrame& camera = *view.camera(false);
    // A light out of range still lights the view; it only gets no shadow record.
    if (!inShadowRange(*light, camera))
        return;
    // Cascades are fitted to the viewing camera, so each view gets a record of its own even for
    // the same light.
    if (light->cascadeCount() != 0) {
        CascadeShadowRecord* record = take(cascadePool_, cascadesUsed_);
        record->camera = &camera;
        record->light = light;
        record->cascadeCameras.clear();
        prepareRecord(*record, light->shadowCameraCount());
        // The light keeps one set of cascade cameras, which the next view will overwrite; the loop
        // below therefore copies them into the record.
        light->updateShadowCameras(camera.asPerspective());
        for (size_t i = 0; i < record->count; ++i)
            record->cascadeCameras.push_back(*light->orthoCamera(i));
        pendingCascades_.push_back(record);
        view.cascades.push_back(record);
        return;
    }
    // Other shadows do not depend on the view, so the first view to find the light in a frame
    // opens the record and later ones share it. An entry with an older frame number points to a
    // record that may now serve another light.
    ShadowEntry& entry = shadowByLight_[light];
    if (entry.frame == frame_) {
        view.shadows.push_back(entry.record);
        return;
    }
    ShadowRecord* record = take(shadowPool_, shadowsUsed_);
    record->light = light;
    prepareRecord(*record, light->shadowCameraCount());
    pendingShadows_.push_back(record);
    view.shadows.push_back(record);
    entry = {frame_, record};
}

bool SceneViewManager::inShadowRange(Light& light, CameraFrame& camera) const {
    if (!(light.renderFlags & RenderFlag::kShadowCast))
        return false;
    Sphere& bounds = light.volumeCollider().boundingSphere();
    const Vector3 offset = camera.world().position - bounds.worldTransform().position;
    // Squares are compared to avoid a root. With far distance 1000, shadowRange 0.5 and radius 20
    // the reach is 520: a light 500 away casts shadows, one 530 away does not.
    const float reach = camera.farDistance() * shadowRange + bounds.radius;
    return reach * reach > dot(offset, offset);
}

void SceneViewManager::runDependentPasses() {
    // Each pass handles what the one before it opened, so a mirror seen in a mirror takes one pass
    // more. What the last allowed pass opens is not culled in this frame.
    for (int32_t pass = 0; pass < passLimit; ++pass) {
        if (pendingMirrors_.empty() && pendingShadows_.empty() && pendingCascades_.empty() && !pendingEnvironment_)
            return;
        addDependentJobs();
        batch.runTransient();
        // Must come before the results below are processed: it empties the pending shadow lists,
        // and processing adds new records whose jobs have not run yet.
        collectCasters();
        // Swapped out because processResults may append to pendingMirrors_ while this pass's
        // mirrors are being walked.
        passMirrors_.swap(pendingMirrors_);
        pendingMirrors_.clear();
        for (MirrorView* mirror : passMirrors_)
            processResults(*mirror);
        if (SceneView* view = pendingEnvironment_) {
            for (uint32_t i = 0; i < view->envCount; ++i)
                processResults(view->envFaces[(view->envStart + i) % 6]);
            // Cleared so that the faces are culled in one pass per frame.
            pendingEnvironment_ = nullptr;
        }
    }
}

void SceneViewManager::addShadowJob(Collider* shape, MapCullingResult& result) {
    // Shadow jobs share one level-of-detail index and effect key, whatever view asked for them,
    // and skip light groups, as only entities cast.
    batch.addJob({.shape = shape,
                  .worldManager = worldManager,
                  .lodIndex = shadowLodIndex,
                  .effectKey = shadowEffectKey,
                  .result = &result,
                  .mask = RenderFlag::kShadowCast,
                  .kinds = CullingJobKind::kVisibilityGroups | CullingJobKind::kSurfaces,
                  .entityFilter = acceptEntity,
                  .lightFilter = acceptLight},
                 CullingLifetime::Transient);
}

void SceneViewManager::addDependentJobs() {
    for (MirrorView* mirror : pendingMirrors_) {
        // Copied so that the filters below hold the plane by value and do not depend on the loop.
        // They drop what lies wholly behind the mirror, which it cannot reflect.
        const Vector4 plane = mirror->mirrorPlane;
        batch.addJob({.shape = &mirror->ownCamera.cullingVolume(),
                      .worldManager = worldManager,
                      .lodIndex = mirror->lodIndex,
                      .effectKey = mirror->effectKey,
                      .result = &mirror->result,
                      .mask = RenderFlag::kMirrorVisible,
                      .kinds = kEverySource,
                      .entityFilter = [plane](EntityInterface* e) { return notBehind(plane, e->cullingCollider()); },
                      .lightFilter = [plane](Light* l) { return notBehind(plane, &l->volumeCollider()); }},
                     CullingLifetime::Transient);
    }
    // One job per shape the light offers. A point light offers just its sphere, so a single job
    // finds the casters for all its shadow cameras.
    for (ShadowRecord* record : pendingShadows_)
        for (size_t j = 0; j < record->count; ++j)
            if (Collider* shape = record->light->shadowShape(j))
                addShadowJob(shape, record->results[j]);
    // The record's own camera copies are used. Their vector was filled when the light was
    // processed and does not grow here, so the volumes' addresses hold until the batch runs.
    for (CascadeShadowRecord* record : pendingCascades_)
        for (size_t j = 0; j < record->count; ++j)
            addShadowJob(&record->cascadeCameras[j].cullingVolume(), record->results[j]);
    if (SceneView* view = pendingEnvironment_) {
        // The trigger is kept out of its own environment faces by the filter below.
        EntityInterface* trigger = view->envTrigger;
        for (uint32_t i = 0; i < view->envCount; ++i) {
            // The same wrap-around as in runDependentPasses, which must read back the faces culled
            // here: start 5 with two faces gives 5 and 0.
            const uint32_t f = (view->envStart + i) % 6;
            batch.addJob({.shape = &view->envCamera.cameras[f].cullingVolume(),
                          .worldManager = worldManager,
                          .lodIndex = view->lodIndex,
                          .effectKey = view->effectKey,
                          .result = &view->envFaces[f].result,
                          .mask = RenderFlag::kEnvVisible,
                          .kinds = kEverySource,
                          .entityFilter = [trigger](EntityInterface* e) { return e != trigger; },
                          .lightFilter = acceptLight},
                         CullingLifetime::Transient);
        }
    }
}

void SceneViewManager::collectCasters() {
    // Takes either record type, as both have count, results and casters. Entry j of the results
    // feeds entry j of the casters.
    const auto collect = [this](auto& record) {
        for (size_t j = 0; j < record.count; ++j) {
            MapCullingResult& found = record.results[j];
            for (uint64_t g = 0; g < found.partitionCount(true); ++g) {
                for (EntityInterface* entity : found.partitionList(g, true)) {
                    record.casters[j].push_back(entity);
                    // Casters outside every view still have to be animated, or their shadows would
                    // not move with them.
                    markAnimated(entity);
                }
            }
        }
    };
    for (ShadowRecord* record : pendingShadows_)
        collect(*record);
    for (CascadeShadowRecord* record : pendingCascades_)
        collect(*record);
    // Done with these records; the lists must be empty for those the next pass will handle.
    pendingShadows_.clear();
    pendingCascades_.clear();
}

} // namespace tq
