/*
 * Checks how the world manager streams zones as a position moves. Each update finds the zone at
 * the position and returns a code; entering another visible set plans load, unload and destroy
 * jobs, which a worker thread runs, posting a message when an area is loaded or unloaded. The
 * first fixture starts no worker, so a test reads the queue and sets zone states by hand. The
 * later ones run the real worker, first with areas that need no GL, then with its own context. The
 * usual order is start, addZones, update each frame, stop.
 */
#include "engine/scene/world_manager.h"

#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/render/transform_state.h"
#include "engine/scene/entity.h"
#include "engine/scene/space_partition_factory.h"
#include "engine/scene/world_map.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/poll_until.h"
#include "tests/support/scoped_global_bus.h"
#include "tests/support/test_context_binder.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::Vector3;
using tq::WorldArea;
using tq::WorldManager;
using tq::WorldZone;
using tq::WorldZoneDesc;
using tq::ZoneState;

// lowest() is the most negative float; min() would be the smallest positive one. As a zone's
// height it puts no lower limit on the position.
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kSide = 100.0f;

// A square zone of side 100 with its low corner at (x, 0); its middle is at (x + 50, 50).
WorldZoneDesc square(const std::string& name, float x, std::vector<std::string> pvs = {}, float height = kLowest) {
    // A zone without a list has pvsActive false. In the tests below such zones form one common
    // set, so entering another of them plans nothing new.
    WorldZoneDesc desc;
    desc.name = name;
    desc.polygon = {{x, 0}, {x + kSide, 0}, {x + kSide, kSide}, {x, kSide}};
    desc.height = height;
    desc.pvsActive = !pvs.empty();
    desc.pvs = std::move(pvs);
    return desc;
}

// The polygon's second coordinate is the world's z; y is the height and is 0 here.
Vector3 middleOf(const WorldZoneDesc& desc) { return {desc.polygon[0].x + kSide / 2, 0, kSide / 2}; }

// A, B side by side, C and D far away: the fixture's four zones, in that order.
constexpr float kA = 0, kB = 100, kC = 1000, kD = 2000;

const char* opName(tq::ZoneJobOp op) {
    // Indexed by the value of the op, so the names must stay in the order of ZoneJobOp.
    constexpr const char* names[] = {"load", "unload", "destroy"};
    return names[static_cast<int>(op)];
}

// The queued jobs as "zone op".
std::vector<std::string> jobsOf(const WorldManager& manager) {
    std::vector<std::string> queued;
    for (const tq::ZoneJob& job : manager.queuedJobs())
        queued.push_back(job.zone->name + " " + opName(job.op));
    return queued;
}

std::vector<std::string> namesOf(const std::vector<WorldZone*>& zones) {
    std::vector<std::string> names;
    for (const WorldZone* zone : zones)
        names.push_back(zone->name);
    return names;
}

// The process's bus while it lives, for the worker to post to.
struct GlobalBus {
    tq::MessageBus bus;
    tq::test::ScopedGlobalBus published{&bus};
};

// Game-thread planning without a worker: jobs stay in the queue for the test to read.
class WorldManagerTest : public testing::Test {
protected:
    void add(const std::vector<WorldZoneDesc>& descs) {
        descs_ = descs;
        manager.addZones(descs);
    }
    WorldZone* zone(const std::string& name) { return manager.zonesByName.at(name); }
    void setState(std::initializer_list<const char*> names, ZoneState state) {
        for (const char* name : names)
            zone(name)->state = state;
    }
    int enter(const std::string& name) {
        for (const WorldZoneDesc& desc : descs_)
            if (desc.name == name)
                return manager.update(middleOf(desc));
        return -1;
    }
    std::vector<std::string> jobs() const { return jobsOf(manager); }
    using Names = std::vector<std::string>;

    tq::GLContextPool pool;
    WorldManager manager{pool};
    std::vector<WorldZoneDesc> descs_;
};

TEST_F(WorldManagerTest, AddZonesLinksTheVisibleSets) {
    WorldArea area;
    WorldZoneDesc isolated = square("C", kC, {"A"});
    isolated.isolated = true;
    isolated.pvsActive = false;
    isolated.content = &area;
    const uint64_t before = manager.changeCounter;
    // A has height 5 and B the lowest possible, so B comes before A in A's set. B is in there
    // twice because A names it twice; "nowhere" matches no zone.
    add({square("A", kA, {"B", "nowhere", "B"}, 5.0f), square("B", kB, {"B"}), isolated});

    EXPECT_EQ(manager.changeCounter, before + 1);
    EXPECT_EQ(namesOf(manager.zones), (Names{"A", "B", "C"}));
    // Unknown names are ignored, repeated ones kept, the zone itself added unless named; lowest
    // first.
    EXPECT_EQ(namesOf(zone("A")->pvs), (Names{"B", "B", "A"}));
    EXPECT_EQ(namesOf(zone("B")->pvs), (Names{"B"}));
    // An isolated zone sees itself alone, with its set active.
    EXPECT_EQ(namesOf(zone("C")->pvs), (Names{"C"}));
    EXPECT_TRUE(zone("C")->hasFlag(tq::ZoneFlag::kPvsActive));
    EXPECT_EQ(area.owner, &manager);
}

TEST_F(WorldManagerTest, UpdateCodesFollowTheZoneAndItsState) {
    add({square("A", kA), square("B", kB)});
    // The codes: 0 in no zone, 1 in the current zone and it is loaded, 2 on entering a zone that
    // is already loaded, 3 in a zone that is not loaded yet. 1 and 2 differ only in whether the
    // current zone changed with this update.
    EXPECT_EQ(manager.update({500, 0, 500}), 0);
    EXPECT_TRUE(jobs().empty());
    // Entered, not loaded; both zones are near enough to load.
    EXPECT_EQ(enter("A"), 3);
    EXPECT_EQ(jobs(), (Names{"A load", "B load"}));
    setState({"A"}, ZoneState::Loaded);
    EXPECT_EQ(enter("A"), 1);
    // B's load is still queued.
    EXPECT_EQ(enter("B"), 3);
    setState({"B"}, ZoneState::Loaded);
    EXPECT_EQ(enter("B"), 1);
    EXPECT_EQ(enter("A"), 2);
    // Outside every zone the last one stays current; code 0 does not clear it.
    EXPECT_EQ(manager.update({500, 0, 500}), 0);
    EXPECT_EQ(manager.currentZone, zone("A"));
}

TEST_F(WorldManagerTest, EnteringAZoneOfTheSameSetOnlyTakesItsRadiiAndUnloadPolicy) {
    WorldZoneDesc b = square("B", kB);
    // Only the inner radius is active here, so B's outer radius is the default 200 again.
    b.innerRadius = 10;
    b.innerActive = true;
    b.disableUnload = true;
    add({square("A", kA), b, square("C", kC)});
    enter("A");
    EXPECT_EQ(manager.innerRadius, 100.0f);
    EXPECT_EQ(manager.outerRadius, 200.0f);
    EXPECT_TRUE(manager.unloadEnabled);
    // Taken before entering B, to show that no job, watch list entry or counter changes there,
    // although the new inner radius is only 10.
    const Names queued = jobs();
    const Names watched = namesOf(manager.unloadedWatch);
    const uint64_t counter = manager.changeCounter;

    enter("B");
    EXPECT_EQ(manager.innerRadius, 10.0f);
    EXPECT_EQ(manager.outerRadius, 200.0f);
    EXPECT_FALSE(manager.unloadEnabled);
    EXPECT_EQ(jobs(), queued);
    EXPECT_EQ(namesOf(manager.unloadedWatch), watched);
    EXPECT_EQ(manager.changeCounter, counter);
}

TEST_F(WorldManagerTest, AnIsolatedZoneDestroysTheOtherLoadedZonesUnlessItDisablesUnloading) {
    for (const bool disableUnload : {false, true}) {
        WorldManager fresh{pool};
        WorldZoneDesc c = square("C", kC);
        c.isolated = c.pvsActive = true;
        c.disableUnload = disableUnload;
        fresh.addZones({square("A", kA), square("B", kB), c});
        for (WorldZone* each : fresh.zones)
            each->state = ZoneState::Loaded;
        EXPECT_EQ(fresh.update(middleOf(c)), 2);
        const Names queued = jobsOf(fresh);
        // A and B are outside C's set, so they are destroyed rather than unloaded, unless
        // unloading is disabled. In both cases loadedWatch holds C alone: zones outside the set
        // are not watched even if they stay loaded.
        EXPECT_EQ(queued, disableUnload ? Names{} : (Names{"A destroy", "B destroy"})) << disableUnload;
        EXPECT_EQ(namesOf(fresh.loadedWatch), Names{"C"});
        EXPECT_EQ(fresh.unloadEnabled, !disableUnload);
    }
}

TEST_F(WorldManagerTest, FullLoadQueuesTheWholeSetAtOnce) {
    WorldZoneDesc a = square("A", kA, {"B", "D"});
    a.fullLoad = true;
    add({a, square("B", kB), square("C", kC), square("D", kD)});
    EXPECT_EQ(enter("A"), 3);
    // D is about 2000 away and still queued, since a full load ignores the radii. The order is
    // that of the set, where the zone itself comes last.
    EXPECT_EQ(jobs(), (Names{"B load", "D load", "A load"}));
    EXPECT_TRUE(manager.unloadedWatch.empty());
    EXPECT_EQ(zone("C")->state, ZoneState::Unloaded);
}

TEST_F(WorldManagerTest, ClearLoadUnloadsTheRestOfTheSet) {
    for (const bool disableUnload : {false, true}) {
        WorldManager fresh{pool};
        WorldZoneDesc a = square("A", kA, {"B", "D"});
        // clearLoad keeps only the entered zone loaded. It unloads B and D even when unloading is
        // disabled; that flag only spares C, which would otherwise be destroyed first.
        a.clearLoad = true;
        a.disableUnload = disableUnload;
        fresh.addZones({a, square("B", kB), square("C", kC), square("D", kD)});
        for (WorldZone* each : fresh.zones)
            each->state = ZoneState::Loaded;
        EXPECT_EQ(fresh.update(middleOf(a)), 2);
        const Names queued = jobsOf(fresh);
        // C lies outside the set: destroyed unless unloading is disabled, which keeps it.
        EXPECT_EQ(queued, disableUnload ? (Names{"B unload", "D unload"})
                                        : (Names{"C destroy", "B unload", "D unload"}))
            << disableUnload;
        EXPECT_EQ(namesOf(fresh.loadedWatch), Names{"A"});
    }
}

TEST_F(WorldManagerTest, WatchedZonesLoadAndUnloadByDistance) {
    struct Case {
        const char* what;
        float inner, outer;  // 0: the default
        bool disableUnload;
        Names jobs;
    };
    // A and C start loaded, B and D unloaded. The inner radius decides on loading alone and the
    // outer one on unloading alone: with an inner radius of 5000 C is still unloaded, because 950
    // is over the outer default of 200.
    const Case cases[] = {
        {"default radii: the near zone loads, the far loaded one unloads", 0, 0, false, {"B load", "C unload"}},
        {"a wide inner radius loads the far zone too", 5000, 0, false, {"B load", "D load", "C unload"}},
        {"a wide outer radius keeps the far zone", 0, 5000, false, {"B load"}},
        {"disabled unloading keeps the far zone", 0, 0, true, {"B load"}},
    };
    for (const Case& c : cases) {
        WorldManager fresh{pool};
        WorldZoneDesc a = square("A", kA, {"B", "C", "D"});
        a.innerRadius = c.inner;
        // A radius counts only with its active flag, so 0 in the table leaves the default in
        // force.
        a.innerActive = c.inner > 0;
        a.outerRadius = c.outer;
        a.outerActive = c.outer > 0;
        a.disableUnload = c.disableUnload;
        fresh.addZones({a, square("B", kB), square("C", kC), square("D", kD)});
        fresh.zonesByName.at("A")->state = ZoneState::Loaded;
        fresh.zonesByName.at("C")->state = ZoneState::Loaded;
        const uint64_t before = fresh.changeCounter;
        fresh.update(middleOf(a));
        const Names queued = jobsOf(fresh);
        EXPECT_EQ(queued, c.jobs) << c.what;
        // The plan moves the counter once, each unload by distance once more.
        const bool unloaded = c.jobs.back() == "C unload";
        EXPECT_EQ(fresh.changeCounter, before + 1 + (unloaded ? 1 : 0)) << c.what;
        EXPECT_EQ(namesOf(fresh.loadedWatch), unloaded ? Names{"A"} : (Names{"C", "A"})) << c.what;
    }
}

TEST_F(WorldManagerTest, EnteringAnotherSetCancelsTheQueuedJobs) {
    WorldZoneDesc a = square("A", kA, {"B"});
    a.fullLoad = true;
    WorldZoneDesc c = square("C", kC);
    c.isolated = c.pvsActive = true;
    add({a, square("B", kB), c});
    enter("A");
    EXPECT_EQ(jobs(), (Names{"B load", "A load"}));
    // A zone is Busy from the moment its job is queued, not only when the worker takes it up.
    // Cancelling has to undo that, or the zone would stay Busy with no job to end it.
    EXPECT_EQ(zone("A")->state, ZoneState::Busy);

    EXPECT_EQ(enter("C"), 3);
    EXPECT_EQ(jobs(), Names{"C load"});
    EXPECT_EQ(zone("A")->state, ZoneState::Unloaded);
    EXPECT_EQ(zone("B")->state, ZoneState::Unloaded);
    EXPECT_FALSE(zone("A")->inSet);
    EXPECT_TRUE(zone("C")->inSet);
}

TEST_F(WorldManagerTest, TheCurrentZoneKeepsThePositionWhereZonesOverlap) {
    WorldZoneDesc upstairs = square("up", kC);
    upstairs.height = 10;
    add({square("A", kA), square("E", kA + 50), upstairs});
    // Keeps every zone within reach; with the default of 200 the far ones would be queued for
    // unloading, which would change their states and so the codes.
    manager.defaultOuterRadius = 5000;
    for (WorldZone* each : manager.zones)
        each->state = ZoneState::Loaded;
    struct Step {
        Vector3 position;
        const char* zone;
        int code;
    };
    // x = 75 lies in both A (0 to 100) and E (50 to 150). Coming from A it counts as A, coming
    // from E as E. At 125 only E holds the position and at 25 only A, so there the zone changes.
    // The last two positions differ in height alone: 5 is below the zone's 10 and leaves A
    // current, 15 is above it.
    const Step steps[] = {
        {{25, 0, 50}, "A", 2}, {{75, 0, 50}, "A", 1}, {{125, 0, 50}, "E", 2},
        {{75, 0, 50}, "E", 1}, {{25, 0, 50}, "A", 2},
        // Below a zone's height is outside it.
        {{1050, 5, 50}, "A", 0}, {{1050, 15, 50}, "up", 2},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(manager.update(step.position), step.code) << step.position.x << " " << step.position.y;
        EXPECT_EQ(manager.currentZone->name, step.zone) << step.position.x << " " << step.position.y;
    }
}

TEST_F(WorldManagerTest, ActiveAreasAreTheOwnAreaAndTheLoadedZonesOfTheSet) {
    WorldArea areas[3];
    std::vector<WorldZoneDesc> descs{square("A", kA), square("B", kB), square("C", kC)};
    for (int i = 0; i < 3; ++i)
        descs[i].content = &areas[i];
    add(descs);
    setState({"A", "B", "C"}, ZoneState::Loaded);
    // Without this C, 950 away, would be queued for unloading and be missing from the list.
    manager.defaultOuterRadius = 5000;
    enter("A");

    std::vector<WorldArea*> active;
    // Returns the current zone's area, and null below while that zone is not loaded; the manager's
    // own area is in the list in both cases.
    EXPECT_EQ(manager.activeAreas(active), &areas[0]);
    EXPECT_EQ(active, (std::vector<WorldArea*>{&manager.area, &areas[0], &areas[1], &areas[2]}));
    // While the current zone streams, only the other loaded zones count.
    setState({"A"}, ZoneState::Busy);
    active.clear();
    EXPECT_EQ(manager.activeAreas(active), nullptr);
    EXPECT_EQ(active, (std::vector<WorldArea*>{&manager.area, &areas[1], &areas[2]}));
}

TEST_F(WorldManagerTest, FindItemsSkipsZonesBeingStreamed) {
    constexpr const char* kLitArea = R"(<area rid="AREA">
        <lightgroups><group type="linear" name="lights"/></lightgroups>
        <static><light name="Sun" group="lights"><prototype rid="PointLight"/></light></static>
    </area>)";
    tq::ResourceManager resources;
    WorldArea areas[3];
    std::vector<WorldZoneDesc> descs{square("A", kA), square("B", kB), square("C", kC)};
    for (int i = 0; i < 3; ++i) {
        tq::test::loadXml(areas[i], kLitArea, &resources);
        descs[i].content = &areas[i];
    }
    tq::test::loadXml(manager.area, kLitArea, &resources);
    add(descs);
    // C is left Unloaded and its item is still found, because its area has been read. Only Busy
    // zones are skipped: the worker may be changing their areas at that moment.
    setState({"A"}, ZoneState::Loaded);
    setState({"B"}, ZoneState::Busy);

    // The null already in the list shows that results are appended. The return value counts this
    // call's finds alone, so a miss gives 0 with four entries in the list. The manager's own area
    // is searched last.
    std::vector<tq::BaseInterface*> found{nullptr};
    EXPECT_EQ(manager.findItems(tq::hashString("Sun"), found), 3u);
    EXPECT_EQ(found, (std::vector<tq::BaseInterface*>{nullptr, areas[0].findItem(tq::hashString("Sun")),
                                                      areas[2].findItem(tq::hashString("Sun")),
                                                      manager.area.findItem(tq::hashString("Sun"))}));
    EXPECT_EQ(manager.findItems(tq::hashString("Moon"), found), 0u);
}

TEST_F(WorldManagerTest, StopDeletesTheZonesAndFreesTheirAreas) {
    WorldArea area;
    std::vector<WorldZoneDesc> descs{square("A", kA), square("B", kB)};
    descs[0].content = &area;
    add(descs);
    std::unique_ptr<WorldArea::VisibilityGroup> group = tq::createSpacePartition<tq::EntityInterface*>("linear");
    ASSERT_TRUE(group);
    manager.area.addVisibilityGroup("props", group);
    enter("A");

    const uint64_t before = manager.changeCounter;
    manager.stop();
    EXPECT_EQ(manager.changeCounter, before + 1);
    EXPECT_TRUE(manager.zones.empty());
    EXPECT_TRUE(manager.zonesByName.empty());
    EXPECT_EQ(manager.currentZone, nullptr);
    EXPECT_TRUE(manager.unloadedWatch.empty());
    EXPECT_TRUE(manager.queuedJobs().empty());
    EXPECT_TRUE(manager.area.visibilityGroups.empty());
    // The area outlives the zone and no longer reports to the manager.
    EXPECT_EQ(area.owner, nullptr);
    EXPECT_EQ(manager.area.owner, &manager);

    // The second stop only moves the counter.
    add(descs);
    manager.stop();
    // One for the first stop, one for addZones and one for this stop.
    EXPECT_EQ(manager.changeCounter, before + 3);
    EXPECT_EQ(manager.zones.size(), 2u);
}

// An area whose load waits until the test lets it go on.
class GatedArea : public WorldArea {
public:
    // Runs on the worker. The inner block gives the lock back before the real load starts. The
    // predicate covers spurious wake-ups and an open() that came before the load; open_ is never
    // set back, so later reloads pass straight through.
    tq::ResourceState reload(tq::ResourceState requested, tq::ResourceManager* manager) override {
        {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        }
        return WorldArea::reload(requested, manager);
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mutex_);
        // The time-out turns a load that never starts into a failed assertion instead of a test
        // that hangs.
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// The real worker, here without a rendering context: areas of lights need none.
class WorldManagerThreadsTest : public testing::Test {
protected:
    WorldManagerThreadsTest() {
        // The payload is raw bytes, hence memcpy. A load message carries the area's address, an
        // unload message the hashed name of the zone. The vectors need no lock, as the handlers
        // run inside pump() on the test's thread.
        loaded = global.bus.subscribe("WM_AreaLoaded", [this](const tq::Message& message) {
            WorldArea* area = nullptr;
            std::memcpy(&area, message.payload, sizeof area);
            EXPECT_EQ(message.size, sizeof area);
            loadedAreas.push_back(area);
            return true;
        });
        unloaded = global.bus.subscribe("WM_AreaUnloaded", [this](const tq::Message& message) {
            tq::NameId id = 0;
            std::memcpy(&id, message.payload, sizeof id);
            unloadedIds.push_back(id);
            return true;
        });
    }

    // Runs frames at the position until the condition holds; false after the time-out.
    template <class Condition>
    bool runFramesUntil(const Vector3& position, Condition done) {
        return tq::test::pollUntil([&] {
            // Each message is posted before its zone's state changes: pumped after the update,
            // it has arrived once the update sees the change.
            lastCode = manager.update(position);
            global.bus.pump();
            return done();
        });
    }

    // What the worker touches outlives it.
    tq::test::TempDir dir;
    tq::ResourceManager resources;
    GatedArea gated;
    WorldArea first;
    WorldArea second;
    GlobalBus global;
    tq::Subscription loaded;
    tq::Subscription unloaded;
    std::vector<WorldArea*> loadedAreas;
    std::vector<tq::NameId> unloadedIds;
    int lastCode = -1;
    tq::GLContextPool pool;
    WorldManager manager{pool};
};

constexpr const char* kStreamedMap = R"(<worldmap rid="WMAP">
  <zone name="A"><content rid="file://a.area"/>
    <area><p x="0" y="0"/><p x="100" y="0"/><p x="100" y="100"/><p x="0" y="100"/></area></zone>
  <zone name="B"><content rid="file://b.area"/>
    <area><p x="100" y="0"/><p x="200" y="0"/><p x="200" y="100"/><p x="100" y="100"/></area></zone>
  <zone name="C" isolated="true"><content rid="file://c.area"/>
    <area><p x="1000" y="0"/><p x="1100" y="0"/><p x="1100" y="100"/><p x="1000" y="100"/></area></zone>
</worldmap>)";

constexpr const char* kLitAreaFile = R"(<area rid="AREA">
  <lightgroups><group type="linear" name="lights"/></lightgroups>
  <static><light name="Sun" group="lights"><prototype rid="PointLight"/></light></static>
</area>)";

TEST_F(WorldManagerThreadsTest, StreamsTheZonesOfAMapFileAndPostsEachChange) {
    for (const char* name : {"a.area", "b.area", "c.area"})
        dir.write(name, kLitAreaFile);
    auto* map = tq::resourceCast<tq::WorldMap>(resources.get(dir.write("world.wmap", kStreamedMap)));
    ASSERT_NE(map, nullptr);
    manager.start();
    manager.addZones(map->zones());
    WorldArea* a = manager.zonesByName.at("A")->content;
    WorldArea* b = manager.zonesByName.at("B")->content;
    WorldArea* c = manager.zonesByName.at("C")->content;
    ASSERT_TRUE(a && b && c);

    // A and the neighbouring B load; C is too far.
    const Vector3 inA{50, 0, 50};
    EXPECT_EQ(manager.update(inA), 3);
    // lastCode 1 tells only that A is loaded; the length of loadedWatch tells that B is too.
    ASSERT_TRUE(runFramesUntil(inA, [&] { return lastCode == 1 && manager.loadedWatch.size() == 2; }));
    EXPECT_EQ(a->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(b->state(), tq::ResourceState::Loaded);
    // Loading the map parsed each area file, and C has not gone further.
    EXPECT_EQ(c->state(), WorldArea::kParsed);
    std::sort(loadedAreas.begin(), loadedAreas.end());
    std::vector<WorldArea*> expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loadedAreas, expected);
    std::vector<WorldArea*> active;
    EXPECT_EQ(manager.activeAreas(active), a);
    EXPECT_EQ(active.size(), 3u);
    std::vector<tq::BaseInterface*> suns;
    // The third Sun is C's: its area is parsed, so its item is known although the zone was never
    // loaded. The manager's own area has none.
    EXPECT_EQ(manager.findItems(tq::hashString("Sun"), suns), 3u);

    // The isolated C: A and B are destroyed, C loads.
    const Vector3 inC{1050, 0, 50};
    loadedAreas.clear();
    EXPECT_EQ(manager.update(inC), 3);
    ASSERT_TRUE(runFramesUntil(inC, [&] { return lastCode == 1 && unloadedIds.size() == 2; }));
    std::sort(unloadedIds.begin(), unloadedIds.end());
    std::vector<tq::NameId> ids{tq::hashString("A"), tq::hashString("B")};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(unloadedIds, ids);
    EXPECT_EQ(loadedAreas, std::vector<WorldArea*>{c});
    EXPECT_EQ(a->state(), tq::ResourceState::NotLoaded);
    EXPECT_EQ(b->state(), tq::ResourceState::NotLoaded);
    active.clear();
    EXPECT_EQ(manager.activeAreas(active), c);
    EXPECT_EQ(active, (std::vector<WorldArea*>{&manager.area, c}));

    // The worker's end resets what it left loaded; the areas stay with the map.
    manager.stop();
    EXPECT_EQ(c->state(), tq::ResourceState::LoadRequested);
    EXPECT_EQ(c->owner, nullptr);
}

TEST_F(WorldManagerThreadsTest, ALoadFinishingAfterItsZoneLeftTheSetIsUndone) {
    WorldArea& other = first;
    WorldZoneDesc a = square("A", kA);
    WorldZoneDesc c = square("C", kC);
    a.isolated = a.pvsActive = c.isolated = c.pvsActive = true;
    a.content = &gated;
    c.content = &other;
    manager.start();
    manager.addZones({a, c});

    EXPECT_EQ(manager.update(middleOf(a)), 3);
    // Without this wait A's job might still be in the queue, where entering C would just cancel
    // it.
    ASSERT_TRUE(gated.waitUntilEntered());
    // A's load is running: leaving its set cannot cancel it.
    EXPECT_EQ(manager.update(middleOf(c)), 3);
    EXPECT_EQ(manager.zonesByName.at("A")->state, ZoneState::Busy);
    gated.open();
    // Three things have to arrive: C loaded, the message for A's unload, and A's state change,
    // which comes after its message.
    ASSERT_TRUE(runFramesUntil(middleOf(c), [&] {
        return lastCode == 1 && unloadedIds.size() == 1 && manager.zonesByName.at("A")->state == ZoneState::Unloaded;
    }));
    EXPECT_EQ(unloadedIds, std::vector<tq::NameId>{tq::hashString("A")});
    EXPECT_EQ(gated.state(), tq::ResourceState::NotLoaded);
    EXPECT_EQ(other.state(), tq::ResourceState::Loaded);
    std::vector<WorldArea*> active;
    manager.activeAreas(active);
    EXPECT_EQ(active, (std::vector<WorldArea*>{&manager.area, &other}));
}

TEST_F(WorldManagerThreadsTest, TheWorkerRestartsForTheNextWorldAndEndsWithTheManager) {
    WorldZoneDesc a = square("A", kA);
    manager.start();
    // A second start while the worker runs is refused.
    manager.start();
    a.content = &first;
    manager.addZones({a});
    ASSERT_TRUE(runFramesUntil(middleOf(a), [&] { return lastCode == 1; }));
    manager.stop();
    EXPECT_EQ(first.state(), tq::ResourceState::LoadRequested);

    manager.start();
    // The zones of the first world were deleted by stop, so the same description is added again
    // with another area.
    a.content = &second;
    manager.addZones({a});
    ASSERT_TRUE(runFramesUntil(middleOf(a), [&] { return lastCode == 1; }));
    EXPECT_EQ(loadedAreas, (std::vector<WorldArea*>{&first, &second}));

    // A manager destroyed with its worker running stops it first.
    {
        // No stop() here: the destructor runs while the zone's job may be queued, running or done.
        // The zone has no content, so the job has no area to load.
        WorldManager running{pool};
        running.start();
        running.addZones({square("B", kB)});
        running.update(middleOf(square("B", kB)));
    }
}

class WorldManagerGlTest : public tq::test::GlFixture {};

TEST_F(WorldManagerGlTest, TheWorkerUploadsWithItsOwnContextForTheGameThreadToUse) {
    // The worker gets a second context that shares objects with the fixture's, so a buffer made on
    // one is visible to the other.
    tq::test::SharedContextPool shared(gl_);
    ASSERT_TRUE(shared.worker.ok()) << shared.worker.error();
    tq::GLContextPool& pool = shared.pool;

    tq::test::TempDir dir;
    // The transform state owns a GL buffer, which gives the worker something to upload that this
    // test can check afterwards.
    const std::string areaPath = dir.write("crate.area", R"(<area rid="AREA"><static>
        <surface name="crate"><prototype rid="Entity"><transformstate rid="TransformState"/></prototype></surface>
    </static></area>)");
    tq::ResourceManager resources;
    auto* area = tq::resourceCast<WorldArea>(resources.get(areaPath));
    ASSERT_NE(area, nullptr);
    WorldZoneDesc a = square("A", kA);
    a.content = area;

    GlobalBus global;
    bool loaded = false;
    tq::Subscription subscription = global.bus.subscribe("WM_AreaLoaded", [&](const tq::Message&) { return loaded = true; });
    {
        // The manager lives in its own block, so its worker has ended before the subscription and
        // the bus go.
        WorldManager manager{pool};
        manager.start();
        manager.addZones({a});
        // Until the message arrived and the game thread took the zone as loaded.
        ASSERT_TRUE(tq::test::pollUntil([&] {
            const int code = manager.update(middleOf(a));
            global.bus.pump();
            return loaded && code == 1;
        }));
        EXPECT_NE(shared.binder.boundOn.load(), std::this_thread::get_id());
        auto* crate = dynamic_cast<tq::Entity*>(area->findItem(tq::hashString("crate")));
        ASSERT_NE(crate, nullptr);
        ASSERT_NE(crate->transformState(), nullptr);
        const GLuint buffer = crate->transformState()->buffer();
        // Made on the worker's context, finished before the message: usable here.
        EXPECT_TRUE(glIsBuffer(buffer));
        tq::TransformBlock block{};
        // Reads the bytes back from the GL and compares them with the state's own copy, so the
        // upload must be complete and not just the buffer name valid.
        glGetNamedBufferSubData(buffer, 0, sizeof block, &block);
        EXPECT_EQ(std::memcmp(&block, &crate->transformState()->block(), sizeof block), 0);

        manager.stop();
        // The worker deleted what it left loaded, with its own context, and gave the pair back.
        EXPECT_FALSE(glIsBuffer(buffer));
        // Owner 0 marks the pair as free again.
        EXPECT_EQ(pool.snapshot()[0].owner, 0u);
    }
}

} // namespace
