#pragma once

#include "engine/core/gl_context_pool.h"
#include "engine/core/name_id.h"
#include "engine/core/thread_annotations.h"
#include "engine/core/vector.h"
#include "engine/scene/world_area.h"
#include "engine/scene/world_map.h"
#include "engine/scene/world_zone.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tq {

class MessageBus;

enum class ZoneJobOp : int32_t { Load = 0, Unload = 1, Destroy = 2 };

// Work for the streaming worker. Unload and destroy do the same work; a destroy is planned for
// a zone that left the current set, an unload for one of the set.
struct ZoneJob {
    WorldZone* zone = nullptr;
    ZoneJobOp op = ZoneJobOp::Load;
};

// Streams a world's zone areas in and out around a position, and owns one area of its own for
// content the game adds at run time. The owner of every area it hands out: culling and
// collision compare its change counter with the one they saw last to know when to rebind their
// per-area work.
//
// Each frame, update finds the zone holding the position. Entering a zone plans the loads and
// unloads its policies ask for (visible set, isolation, full and clear loads, disabled
// unloads); zones of the set not yet in the wanted state are watched, and load or unload by
// their distance to the position. A worker thread, holding a rendering context pair of the
// context pool, runs the jobs, waits for the GPU, and posts "WM_AreaLoaded" (payload: the area
// pointer) after a load and "WM_AreaUnloaded" (payload: the area's name id) before an unload.
//
// Threads: everything but the worker runs on the game thread. queueLock guards the job queue,
// the completions and the zones' inSet; zone states are atomic. The areas a zone points to belong
// to the world map (or its resource manager) and outlive the zones.
class WorldManager {
public:
    // How long the worker waits for the GPU after a job, in nanoseconds; after that it goes on.
    static constexpr uint64_t kFenceTimeout = 5'000'000'000;

    // The worker takes its context pair from the pool.
    // The manager of the process, published by its owner; null when there is none.
    static inline std::atomic<WorldManager*> global{nullptr};

    // The worker posts its messages on the bus given, else on the global bus.
    explicit WorldManager(GLContextPool& contextPool = GLContextPool::instance(), MessageBus* bus = nullptr);
    // Stops the worker when it still runs (its areas must still exist then). Without a running
    // worker the areas are not touched: they may be gone already.
    ~WorldManager();
    WorldManager(const WorldManager&) = delete;
    WorldManager& operator=(const WorldManager&) = delete;

    // Starts the worker; refused (with a log line) while one runs.
    void start();
    // Once after a start: ends the worker (which finishes its current job), then, on the calling
    // thread, resets the areas of the loaded zones it watched (their items were drawn there: the
    // vertex array objects drawing made are that context's alone), deletes the zones and clears
    // the own area. Always moves the change counter.
    void stop();
    // Makes a zone of every descriptor, links the visible sets by name (unknown names are
    // ignored; an isolated zone sees itself alone) and sorts them lowest first.
    void addZones(const std::vector<WorldZoneDesc>& descriptors);
    // Once per frame: 0 the position is in no zone, 1 in the current zone, 2 it entered another
    // zone, 3 its zone is not loaded (yet).
    int update(const Vector3& position);
    // Appends the own area, then the current zone's area when it is loaded, then the areas of
    // the other loaded zones of the current set. Returns the current zone's area or null.
    WorldArea* activeAreas(std::vector<WorldArea*>& out);
    // Appends the item of that id of every zone area not being streamed, then the own area's.
    // Returns how many it appended.
    size_t findItems(NameId id, std::vector<BaseInterface*>& out) const;
    // The area of the loaded zone of that name (areas take their zone's name); null when no such
    // zone is loaded.
    WorldArea* loadedArea(const std::string& name) const;

    // Moves on every change of the set of active areas, of the zones or of the groups of an
    // area it owns.
    uint64_t changeCounter = 0;
    // Content the game adds at run time.
    WorldArea area;

    // The last streaming position.
    Vector3 position;
    // The radii and unload policy of the current zone (0 until a zone is entered).
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    bool unloadEnabled = true;
    WorldZone* currentZone = nullptr;
    // The radii of zones whose own radius is absent or inactive.
    float defaultInnerRadius = 100.0f;
    float defaultOuterRadius = 200.0f;
    // In the order added.
    std::vector<WorldZone*> zones;
    std::unordered_map<std::string, WorldZone*> zonesByName;
    // Loaded and unloaded zones of the current set, watched for unloading and loading by
    // distance; lowest first after each merge of completions.
    std::vector<WorldZone*> loadedWatch;
    std::vector<WorldZone*> unloadedWatch;
    // Planned this frame, not yet queued.
    std::vector<ZoneJob> newJobs;

    // A copy of the jobs queued for the worker and not yet taken, oldest first.
    std::vector<ZoneJob> queuedJobs() const TQ_EXCLUDES(queueLock_);

private:
    void replan(WorldZone* entered);
    void cancelQueuedJobs() TQ_REQUIRES(queueLock_);
    void markSets(const std::vector<WorldZone*>& oldSet, const std::vector<WorldZone*>& newSet, WorldZone* entered);
    void planDestroys(const WorldZone* entered);
    void planSet(const std::vector<WorldZone*>& newSet, WorldZone* entered);
    WorldZone* locate(const Vector3& where) const;
    void loadByDistance(const Vector3& where);
    void unloadByDistance(const Vector3& where);
    void plan(WorldZone* zone, ZoneJobOp op);
    // Queues newJobs and merges completions; whether the queue holds jobs afterwards.
    bool exchangeWithWorker() TQ_EXCLUDES(queueLock_);
    void mergeCompletions() TQ_REQUIRES(queueLock_);
    void wakeWorker() TQ_EXCLUDES(queueLock_, sleepLock_);
    void deleteZones();

    void runWorker();
    // Runs queued jobs until the queue is empty or stopFlag is seen.
    void runQueue(bool hasContext);
    bool takeJob(ZoneJob& job) TQ_EXCLUDES(queueLock_);
    void runJob(const ZoneJob& job);
    void finishJob(const ZoneJob& job) TQ_EXCLUDES(queueLock_);
    void finishWorker(bool hasContext);
    void resetLoadedAreas();

    GLContextPool& contextPool_;
    MessageBus* const bus_;
    // Owns what zones points to.
    std::vector<std::unique_ptr<WorldZone>> ownedZones_;
    std::thread worker_;
    // Taken before sleepLock_ when both are held.
    mutable Mutex queueLock_;
    std::deque<ZoneJob> jobQueue_ TQ_GUARDED_BY(queueLock_);
    std::vector<ZoneJob> completions_ TQ_GUARDED_BY(queueLock_);
    Mutex sleepLock_;
    std::condition_variable wakeSignal_;
    bool wakeFlag_ TQ_GUARDED_BY(sleepLock_) = false;
    std::atomic<bool> stopFlag_{false};
};

} // namespace tq
