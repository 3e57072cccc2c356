/*
 * Finds the zone that holds a moving position and has a worker thread load and unload zone areas
 * to suit. On the game thread, update turns a change of zone or distance into jobs, hands them
 * over under queueLock_ and merges what the worker has finished. The worker takes one job at a
 * time, runs it with no lock of this class held, and reports under queueLock_ again. Zone state
 * links the two sides: planning makes a zone Busy, which keeps it from being planned again until
 * its job is finished or cancelled. stop joins the worker before it touches areas or zones.
 */
#include "engine/scene/world_manager.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/render/gpu_fence.h"

#include <algorithm>
#include <cstring>

namespace tq {
namespace {

void sortByHeight(std::vector<WorldZone*>& list) {
    // The sort is stable, so zones of equal height keep their relative order.
    std::stable_sort(list.begin(), list.end(),
                     [](const WorldZone* a, const WorldZone* b) { return a->height < b->height; });
}

// Swaps the last element into the removed one's place; the caller looks at index again.
void removeAt(std::vector<WorldZone*>& list, size_t index) {
    // Removing index 0 of A, B, C leaves C, B, and C at index 0 has not been checked yet. For the
    // last index the assignment changes nothing and the pop does the work. The list must not be
    // empty.
    list[index] = list.back();
    list.pop_back();
}

template <class T>
void postWithPayload(MessageBus* bus, std::string_view name, const T& value) {
    Message message;
    message.id = hashString(name);
    // Copies raw bytes, so T must be trivially copyable and fit the payload. For a pointer the
    // address itself is copied, not what it points to.
    std::memcpy(message.payload, &value, sizeof value);
    message.size = sizeof value;
    if (bus)
        bus->enqueue(message);
    else
        MessageBus::post(message);
}

} // namespace

WorldManager::WorldManager(GLContextPool& contextPool, MessageBus* bus) : contextPool_(contextPool), bus_(bus) {
    area.owner = this;
}

WorldManager::~WorldManager() {
    if (worker_.joinable())
        stop();
}

void WorldManager::start() {
    if (worker_.joinable()) {
        logLine("WorldManager: the streaming worker runs already, start refused");
        return;
    }
    {
        // An earlier stop leaves stopFlag_ set, and a new worker would then return at once, so
        // both flags are reset before the thread exists. The worker starts asleep; jobs already
        // queued are picked up after the next update, which wakes it while the queue holds any.
        const LockGuard lock(sleepLock_);
        wakeFlag_ = false;
        stopFlag_ = false;
    }
    worker_ = std::thread(&WorldManager::runWorker, this);
    ++changeCounter;
}

void WorldManager::stop() {
    // After one stop the flag stays set until the next start, so a repeated call skips the
    // teardown and just moves the counter.
    if (!stopFlag_) {
        {
            // Both flags change under the lock the worker holds while it tests wakeFlag_. It
            // therefore either sees the flag before waiting or is already waiting when the notify
            // comes, and the join cannot hang on a missed signal.
            const LockGuard lock(sleepLock_);
            wakeFlag_ = true;
            stopFlag_ = true;
        }
        wakeSignal_.notify_all();
        if (worker_.joinable())
            worker_.join();
        // The order matters: the worker is gone, so nothing else changes the areas, and
        // loadedWatch must be read before deleteZones empties it.
        resetLoadedAreas();
        deleteZones();
        area.clear();
        {
            const LockGuard lock(queueLock_);
            jobQueue_.clear();
            completions_.clear();
        }
        newJobs.clear();
    }
    ++changeCounter;
}

// The areas outlive their zones: they no longer report group changes to this manager.
void WorldManager::deleteZones() {
    // Runs while the zones still exist, since it reaches the areas through them. An area that has
    // meanwhile been given another owner keeps it.
    for (WorldZone* zone : zones)
        if (zone->content && zone->content->owner == this)
            zone->content->owner = nullptr;
    currentZone = nullptr;
    zones.clear();
    zonesByName.clear();
    loadedWatch.clear();
    unloadedWatch.clear();
    ownedZones_.clear();
}

void WorldManager::addZones(const std::vector<WorldZoneDesc>& descriptors) {
    const size_t first = zones.size();
    for (const WorldZoneDesc& desc : descriptors) {
        auto zone = std::make_unique<WorldZone>(desc);
        if (zone->content)
            zone->content->owner = this;
        zones.push_back(zone.get());
        zonesByName[zone->name] = zone.get();
        ownedZones_.push_back(std::move(zone));
    }
    // Linking is a second pass so that a visible set can name a zone that comes later in the same
    // batch. Indices start at first because zones may hold entries from earlier calls.
    for (size_t i = 0; i < descriptors.size(); ++i) {
        WorldZone& zone = *zones[first + i];
        bool namesItself = false;
        if (descriptors[i].isolated)
            zone.flags |= ZoneFlag::kPvsActive;
        else
            for (const std::string& name : descriptors[i].pvs) {
                const auto found = zonesByName.find(name);
                if (found == zonesByName.end())
                    continue;
                zone.pvs.push_back(found->second);
                namesItself = namesItself || name == zone.name;
            }
        if (!namesItself)
            zone.pvs.push_back(&zone);
        sortByHeight(zone.pvs);
    }
    ++changeCounter;
}

int WorldManager::update(const Vector3& where) {
    WorldZone* found = locate(where);
    position = where;
    int code = 0;
    if (found) {
        code = 1;
        if (found != currentZone) {
            logLine("Entered new zone: %s -> %f, %f", found->name.c_str(), where.x, where.z);
            // replan reads currentZone as the zone being left, so the assignment has to follow it.
            replan(found);
            currentZone = found;
            code = 2;
        }
        // Overrides 1 and 2: entering a zone that is still unloaded returns 3, although
        // currentZone has already changed.
        if (found->state != ZoneState::Loaded)
            code = 3;
    }
    loadByDistance(where);
    if (unloadEnabled)
        unloadByDistance(where);
    if (exchangeWithWorker())
        wakeWorker();
    return code;
}

// The current zone while it holds the position; otherwise the first zone holding it, searching
// the watch lists before all zones, a list's search ending at a zone not above the result.
WorldZone* WorldManager::locate(const Vector3& where) const {
    WorldZone* result = currentZone && currentZone->contains(where) ? currentZone : nullptr;
    for (const std::vector<WorldZone*>* list : {&loadedWatch, &unloadedWatch, &zones})
        for (WorldZone* zone : *list) {
            if (result && !(result->height < zone->height))
                break;
            // A zone higher than the position cannot hold it: at y 12, a zone of height 20 is
            // passed over whatever its outline.
            if (zone->height > where.y || !zone->contains(where))
                continue;
            result = zone;
            if (list == &zones)
                return result;
            break;
        }
    return result;
}

void WorldManager::replan(WorldZone* entered) {
    const bool hadZone = currentZone != nullptr;
    const std::vector<WorldZone*>& oldSet =
        hadZone && currentZone->hasFlag(ZoneFlag::kPvsActive) ? currentZone->pvs : zones;
    const std::vector<WorldZone*>& newSet = entered->hasFlag(ZoneFlag::kPvsActive) ? entered->pvs : zones;
    innerRadius = entered->hasFlag(ZoneFlag::kInnerActive) ? entered->innerRadius : defaultInnerRadius;
    outerRadius = entered->hasFlag(ZoneFlag::kOuterActive) ? entered->outerRadius : defaultOuterRadius;
    unloadEnabled = !entered->hasFlag(ZoneFlag::kDisableUnload);
    // The addresses match when both zones work on the full zone list. Watch lists and queued jobs
    // then stay valid, and just the radii and unload policy change. The first zone entered has to
    // go on, as nothing has been planned yet.
    if (hadZone && &oldSet == &newSet)
        return;
    {
        const LockGuard lock(queueLock_);
        cancelQueuedJobs();
        // Finished jobs are already in their zones' states, which the plan below reads: merged
        // later, they would enter the watch lists a second time.
        completions_.clear();
        loadedWatch.clear();
        unloadedWatch.clear();
        markSets(oldSet, newSet, entered);
        planDestroys(entered);
        planSet(newSet, entered);
    }
    ++changeCounter;
}

void WorldManager::cancelQueuedJobs() {
    // Puts back the state each job started from: a load was planned for an unloaded zone, an
    // unload or destroy for a loaded one. A job the worker has already taken is no longer in the
    // queue and runs to its end.
    for (const ZoneJob& job : jobQueue_)
        job.zone->state = job.op == ZoneJobOp::Load ? ZoneState::Unloaded : ZoneState::Loaded;
    jobQueue_.clear();
}

void WorldManager::markSets(const std::vector<WorldZone*>& oldSet, const std::vector<WorldZone*>& newSet,
                            WorldZone* entered) {
    if (currentZone)
        currentZone->inSet = false;
    // Clearing comes before setting, so a zone in both sets ends up marked: from A, B to B, C
    // leaves A false and B and C true.
    for (WorldZone* zone : oldSet)
        zone->inSet = false;
    for (WorldZone* zone : newSet)
        zone->inSet = true;
    entered->inSet = true;
}

void WorldManager::planDestroys(const WorldZone* entered) {
    if (entered->hasFlag(ZoneFlag::kDisableUnload))
        return;
    // Busy zones are passed over here; if a load among them ends outside the set, finishJob queues
    // its destroy.
    for (WorldZone* zone : zones)
        if (!zone->inSet && zone->state == ZoneState::Loaded)
            plan(zone, ZoneJobOp::Destroy);
}

void WorldManager::planSet(const std::vector<WorldZone*>& newSet, WorldZone* entered) {
    const bool fullLoad = entered->hasFlag(ZoneFlag::kFullLoad);
    const bool clearLoad = entered->hasFlag(ZoneFlag::kClearLoad);
    for (WorldZone* zone : newSet) {
        // A Busy zone goes into neither list. It joins one when its completion is merged.
        const ZoneState state = zone->state;
        if (state == ZoneState::Loaded) {
            // Full load outweighs clear load, and the entered zone is kept in either case.
            if (!clearLoad || fullLoad || zone == entered)
                loadedWatch.push_back(zone);
            else
                plan(zone, ZoneJobOp::Unload);
        } else if (state == ZoneState::Unloaded) {
            if (fullLoad)
                plan(zone, ZoneJobOp::Load);
            else
                unloadedWatch.push_back(zone);
        }
    }
}

void WorldManager::plan(WorldZone* zone, ZoneJobOp op) {
    newJobs.push_back({zone, op});
    zone->state = ZoneState::Busy;
}

void WorldManager::loadByDistance(const Vector3& where) {
    for (size_t i = 0; i < unloadedWatch.size();) {
        WorldZone* zone = unloadedWatch[i];
        if (!zone->isNear(where, innerRadius)) {
            ++i;
            continue;
        }
        plan(zone, ZoneJobOp::Load);
        removeAt(unloadedWatch, i);
    }
}

void WorldManager::unloadByDistance(const Vector3& where) {
    for (size_t i = 0; i < loadedWatch.size();) {
        WorldZone* zone = loadedWatch[i];
        // The gap between the radii prevents flapping: with the defaults, a zone loads within 100
        // but is not unloaded until it is beyond 200.
        if (zone->isNear(where, outerRadius)) {
            ++i;
            continue;
        }
        plan(zone, ZoneJobOp::Unload);
        removeAt(loadedWatch, i);
        // The zone's area drops out of activeAreas now, before the worker has run the job. A
        // planned load moves the counter later, when its completion is merged.
        ++changeCounter;
    }
}

bool WorldManager::exchangeWithWorker() {
    bool queued = false;
    {
        const LockGuard lock(queueLock_);
        jobQueue_.insert(jobQueue_.end(), newJobs.begin(), newJobs.end());
        if (!completions_.empty())
            mergeCompletions();
        // Looks at the whole queue, not just the new jobs, so that a destroy queued by finishJob
        // also counts.
        queued = !jobQueue_.empty();
    }
    newJobs.clear();
    return queued;
}

void WorldManager::mergeCompletions() {
    for (const ZoneJob& job : completions_) {
        WorldZone* zone = job.zone;
        if (!zone->inSet)
            continue;
        // The state must still be the one the job left behind.
        if (job.op == ZoneJobOp::Load && zone->state == ZoneState::Loaded) {
            loadedWatch.push_back(zone);
            ++changeCounter;
        } else if (job.op != ZoneJobOp::Load && zone->state == ZoneState::Unloaded) {
            unloadedWatch.push_back(zone);
        }
    }
    completions_.clear();
    sortByHeight(loadedWatch);
    sortByHeight(unloadedWatch);
}

// Never called with queueLock held: the worker takes sleepLock inside queueLock.
void WorldManager::wakeWorker() {
    const LockGuard lock(sleepLock_);
    if (wakeFlag_)
        return;
    wakeFlag_ = true;
    wakeSignal_.notify_one();
}

std::vector<ZoneJob> WorldManager::queuedJobs() const {
    const LockGuard lock(queueLock_);
    return {jobQueue_.begin(), jobQueue_.end()};
}

WorldArea* WorldManager::activeAreas(std::vector<WorldArea*>& out) {
    out.push_back(&area);
    WorldArea* current = nullptr;
    if (currentZone && currentZone->content && currentZone->state == ZoneState::Loaded) {
        current = currentZone->content;
        out.push_back(current);
    }
    // The current zone may be in this list too; skipping it keeps its area from being appended
    // twice.
    for (WorldZone* zone : loadedWatch)
        if (zone != currentZone && zone->content)
            out.push_back(zone->content);
    return current;
}

size_t WorldManager::findItems(NameId id, std::vector<BaseInterface*>& out) const {
    const size_t before = out.size();
    // A Busy zone is skipped because the worker may be changing its contents.
    for (const WorldZone* zone : zones)
        if (zone->content && zone->state != ZoneState::Busy)
            if (BaseInterface* item = zone->content->findItem(id))
                out.push_back(item);
    if (BaseInterface* item = area.findItem(id))
        out.push_back(item);
    return out.size() - before;
}

WorldArea* WorldManager::loadedArea(const std::string& name) const {
    for (const WorldZone* zone : zones)
        if (zone->content && zone->state == ZoneState::Loaded && zone->content->name == name)
            return zone->content;
    return nullptr;
}

void WorldManager::runWorker() {
    // Acquired on this thread because a GL context is current for one thread at a time.
    contextPool_.acquire();
    // Without a context pair (none free, or a pool without entries) no GPU call may be made.
    const bool hasContext = contextPool_.heldEntry().owner != 0;
    logLine("Worker thread started");
    while (!stopFlag_) {
        logLine("Worker thread put asleep");
        {
            UniqueLock lock(sleepLock_);
            while (!wakeFlag_)
                wakeSignal_.wait(lock.native());
        }
        logLine("Worker thread woke up");
        runQueue(hasContext);
    }
    finishWorker(hasContext);
    // Also leaves the thread without rendering and audio contexts.
    contextPool_.release();
}

void WorldManager::runQueue(bool hasContext) {
    ZoneJob job;
    while (!stopFlag_ && takeJob(job)) {
        runJob(job);
        // Comes before finishJob, so the zone does not become Loaded until the GPU has caught up
        // or the 5 seconds have passed.
        if (hasContext)
            awaitGpu(kFenceTimeout);
        finishJob(job);
    }
}

// With the queue empty, wakeFlag is cleared before queueLock is released, so that a job queued
// after this check always wakes the worker again.
bool WorldManager::takeJob(ZoneJob& job) {
    const LockGuard lock(queueLock_);
    if (jobQueue_.empty()) {
        const LockGuard sleep(sleepLock_);
        wakeFlag_ = false;
        return false;
    }
    job = jobQueue_.front();
    jobQueue_.pop_front();
    job.zone->state = ZoneState::Busy;
    return true;
}

void WorldManager::runJob(const ZoneJob& job) {
    WorldZone& zone = *job.zone;
    WorldArea* content = zone.content;
    if (job.op == ZoneJobOp::Load) {
        logLine("Zone load: %s", zone.name.c_str());
        // An area that is loaded already is not read again, but the message still goes out.
        if (content && content->state() != ResourceState::Loaded)
            content->reload(ResourceState::LoadDeferred, content->sharedManager);
        logLine("Zone load finished: %s", zone.name.c_str());
        postWithPayload(bus_, "WM_AreaLoaded", content);
        return;
    }
    const char* verb = job.op == ZoneJobOp::Unload ? "unload" : "destroy";
    postWithPayload(bus_, "WM_AreaUnloaded", hashString(zone.name));
    logLine("Zone %s: %s", verb, zone.name.c_str());
    if (content)
        content->unload();
    logLine("Zone %s finished: %s", verb, zone.name.c_str());
}

// A load for a zone that left the current set is undone at once.
void WorldManager::finishJob(const ZoneJob& job) {
    const LockGuard lock(queueLock_);
    // inSet is read under the lock replan holds while changing it. If the position leaves the set
    // during a load, the zone goes from Loaded straight back to Busy here, and runQueue, still
    // looping, takes the destroy without a wake-up.
    WorldZone* zone = job.zone;
    zone->state = job.op == ZoneJobOp::Load ? ZoneState::Loaded : ZoneState::Unloaded;
    if (zone->inSet) {
        completions_.push_back(job);
    } else if (job.op == ZoneJobOp::Load) {
        jobQueue_.push_back({zone, ZoneJobOp::Destroy});
        zone->state = ZoneState::Busy;
    }
}

void WorldManager::finishWorker(bool hasContext) {
    logLine("Worker thread returning!");
    if (hasContext)
        awaitGpu(kFenceTimeout);
}

// On the thread that stops the world, after the worker has gone: the areas' items were drawn
// there, and the vertex array objects drawing made belong to that thread's context alone.
void WorldManager::resetLoadedAreas() {
    for (WorldZone* zone : loadedWatch)
        if (zone->content)
            zone->content->resetContents();
    loadedWatch.clear();
}

} // namespace tq
