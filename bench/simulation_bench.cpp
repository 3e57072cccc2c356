// The simulation's passes over collision groups.
// Integrator: one first-pass step over 5 linear groups of 10,000 moving actors each (sphere
// colliders that follow), on the job pool against the same groups stepped on the calling thread.
// Items are actors: items_per_second reads as actors per second.
// Group walks: collideGroup (one group) and collideGroups (two groups over the same region) for
// each partition kind at 100, 1,000 and 5,000 items per group, spheres and aligned boxes of sizes
// 0.5 to 1.5 in a cube sized so that an item touches about two others; trees as the scene
// benchmark configures them (the plane trees split the cube into 64 cells). Baseline: every pair
// of the same items through the same pair call. Counters: pairs handed over per walk, contacts
// per second.
// Surfaces: sweepSphereMesh of falling spheres onto a 9,800-triangle ground (the plane primitive,
// its tree built as tq-meshtool --collider builds it), against every triangle tried in turn.
// Detector: detect of seven equal rules (pairs of linear groups of 300) on the pool against the
// calling thread, and rules shaped like a match's seven over five groups.
#include "engine/physics/aligned_box.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/space_partition_factory.h"
#include "engine/physics/mesh_contacts.h"
#include "engine/render/read_primitive.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/group_collision.h"
#include "engine/simulation/physics_integrator.h"
#include "tools/collider_builder.h"
#include "tools/surface_builder.h"

#include "bench/bench_compare.h"
#include "tests/engine/scene/scene_builders.h"
#include "tests/engine/simulation/collision_items.h"

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 5;
constexpr int kActorsPerGroup = 10'000;

// Actors that keep moving (no damping, no sleep) in five groups, listed in an integrator.
struct IntegratedScene {
    std::deque<tq::test::BodyItem> items;
    std::vector<std::unique_ptr<tq::LinearSpace<tq::CollisionableInterface*>>> groups;
    tq::PhysicsIntegrator integrator;

    explicit IntegratedScene(tq::TaskWorker* worker) {
        if (worker)
            integrator.attach(*worker);
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>());
            for (int i = 0; i < kActorsPerGroup; ++i) {
                items.emplace_back(tq::Vector3{static_cast<float>(i), static_cast<float>(g), 0});
                tq::PhysicsActor& actor = items.back().actor;
                actor.linearDamping = 1;
                actor.linearVelocity = {1, 0, 0.5f};
                actor.angularVelocity = {0, 0.1f, 0};
                actor.setInsomnia(1e30f);
                groups.back()->add(&items.back());
            }
            integrator.addGroup(groups.back().get());
        }
    }
};

void runSteps(benchmark::State& state, tq::TaskWorker* worker) {
    IntegratedScene scene(worker);
    for (auto _ : state)
        scene.integrator.step(1.0f / 60, tq::PhysicsIntegrator::kFirstPass);
    state.SetItemsProcessed(state.iterations() * kGroups * kActorsPerGroup);
}

void BM_IntegratorStepOnPool(benchmark::State& state) { runSteps(state, &tq::TaskWorker::instance()); }
BENCHMARK(BM_IntegratorStepOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same step with every group on the calling thread.
void BM_IntegratorStepOnCallerBaseline(benchmark::State& state) { runSteps(state, nullptr); }
BENCHMARK(BM_IntegratorStepOnCallerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

TQ_BENCH_COMPARE("BM_IntegratorStepOnPool/real_time", "BM_IntegratorStepOnCallerBaseline/real_time");

using Item = tq::CollisionableInterface*;
using Group = tq::SpacePartition<Item>;

// The side of the cube in which count items of radius about 1 touch about two others each.
float sparseSide(int count) { return std::cbrt(17.0f * static_cast<float>(count)); }

std::unique_ptr<Group> makeGroup(const std::string& kind, float side) {
    std::string xml = "<group type=\"" + kind + "\">";
    if (kind == "quadtree" || kind == "bvh")
        xml += "<split/>";
    if (kind == "bsp" || kind == "bsph")
        xml += tq::test::planeTree({-side / 2, -side / 2, -side / 2}, {side / 2, side / 2, side / 2}, 0, "split");
    xml += "</group>";
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    std::unique_ptr<Group> group = tq::readSpacePartition<Item>(document.RootElement());
    group->threshold = 0;
    group->renderFlags = 0;
    return group;
}

// Two groups of a kind over the same cube, built.
struct WalkScene {
    std::deque<tq::test::BodyItem> items;
    std::unique_ptr<Group> a;
    std::unique_ptr<Group> b;

    WalkScene(const std::string& kind, int count) : a(makeGroup(kind, sparseSide(count))), b(makeGroup(kind, sparseSide(count))) {
        std::mt19937 random(77);
        const float half = sparseSide(count) / 2;
        std::uniform_real_distribution<float> coordinate(-half, half);
        std::uniform_real_distribution<float> size(0.5f, 1.5f);
        for (int i = 0; i < 2 * count; ++i) {
            std::unique_ptr<tq::Collider> shape;
            if (i % 2 == 0) {
                shape = std::make_unique<tq::Sphere>(size(random));
            } else {
                auto box = std::make_unique<tq::AlignedBox>();
                box->setHalfLengths({size(random), size(random), size(random)});
                shape = std::move(box);
            }
            items.emplace_back(tq::Vector3{coordinate(random), coordinate(random), coordinate(random)}, std::move(shape));
            items.back().updateColliders();
            (i < count ? a : b)->add(&items.back());
        }
        a->build();
        b->build();
    }
};

WalkScene& walkScene(const std::string& kind, int count) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<WalkScene>> made;
    std::unique_ptr<WalkScene>& slot = made[{kind, count}];
    if (!slot)
        slot = std::make_unique<WalkScene>(kind, count);
    return *slot;
}

size_t countPairs(const std::function<void(const tq::PairCall&)>& walk) {
    size_t pairs = 0;
    walk(tq::PairCall{[](void* n, Item, Item) { ++*static_cast<size_t*>(n); }, &pairs});
    return pairs;
}

// Runs the walk once an iteration into a list that keeps its capacity.
void runWalk(benchmark::State& state, size_t pairs, const std::function<void(tq::ContactList&)>& walk) {
    tq::ContactList contacts;
    size_t made = 0;
    for (auto _ : state) {
        contacts.clear();
        walk(contacts);
        made += contacts.size();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["contacts"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}

void collideOne(benchmark::State& state, const std::string& kind, int count) {
    WalkScene& scene = walkScene(kind, count);
    const size_t pairs = countPairs([&](const tq::PairCall& call) { tq::walkGroup(*scene.a, call); });
    runWalk(state, pairs, [&](tq::ContactList& out) { tq::collideGroup(*scene.a, 0, out); });
}

void collideTwo(benchmark::State& state, const std::string& kind, int count) {
    WalkScene& scene = walkScene(kind, count);
    const size_t pairs = countPairs([&](const tq::PairCall& call) { tq::walkGroups(*scene.a, *scene.b, call); });
    runWalk(state, pairs, [&](tq::ContactList& out) { tq::collideGroups(*scene.a, *scene.b, 0, out); });
}

// Baselines: every pair of the same items, through the same pair call.
void allPairsOne(benchmark::State& state, int count) {
    WalkScene& scene = walkScene("linear", count);
    const std::vector<Item>& items = scene.a->items;
    runWalk(state, items.size() * (items.size() - 1) / 2, [&](tq::ContactList& out) {
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = i + 1; j < items.size(); ++j)
                tq::generateItemContacts(items[i], items[j], out);
    });
}

void allPairsTwo(benchmark::State& state, int count) {
    WalkScene& scene = walkScene("linear", count);
    runWalk(state, scene.a->items.size() * scene.b->items.size(), [&](tq::ContactList& out) {
        for (Item x : scene.a->items)
            for (Item y : scene.b->items)
                tq::generateItemContacts(x, y, out);
    });
}

std::string walkName(const char* what, const std::string& kind, int count) {
    return std::string(what) + "/" + kind + "/" + std::to_string(count);
}

const bool registeredWalks = [] {
    for (int count : {100, 1000, 5000}) {
        const std::string n = std::to_string(count);
        benchmark::RegisterBenchmark(("BM_AllPairsGroupBaseline/" + n).c_str(), allPairsOne, count)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_AllPairsGroupsBaseline/" + n).c_str(), allPairsTwo, count)
            ->Unit(benchmark::kMicrosecond);
        for (const char* kind : {"linear", "quadtree", "bvh", "bsp", "bsph"}) {
            benchmark::RegisterBenchmark(walkName("BM_CollideGroup", kind, count).c_str(), collideOne,
                                         std::string(kind), count)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(walkName("BM_CollideGroups", kind, count).c_str(), collideTwo,
                                         std::string(kind), count)
                ->Unit(benchmark::kMicrosecond);
            tq::bench::registerComparison(walkName("BM_CollideGroup", kind, count), "BM_AllPairsGroupBaseline/" + n);
            tq::bench::registerComparison(walkName("BM_CollideGroups", kind, count), "BM_AllPairsGroupsBaseline/" + n);
        }
    }
    return true;
}();


// A ground of 70 x 70 squares over 100 x 100 units at y = 0, as a mesh collider.
struct Ground {
    tq::MeshCollider collider;
    std::vector<const tq::MeshTriangle*> triangles;

    Ground() {
        tinyxml2::XMLDocument document;
        document.Parse(R"(<primitive type="plane" sizex="100" sizey="100" samplesx="71" samplesy="71"/>)");
        std::unique_ptr<tq::Primitive3D> mesh = tq::readPrimitive(document.RootElement());
        tq::MeshSurface surface;
        std::string error;
        tq::buildSurface(*mesh, surface, 64, error);
        tq::buildCollider(*mesh, surface, collider);
        collect(collider);
    }

    void collect(const tq::MeshColliderNode& node) {
        for (const tq::MeshTriangle& triangle : node.triangles)
            triangles.push_back(&triangle);
        for (const auto& child : node.children)
            collect(*child);
    }
};

Ground& ground() {
    static Ground made;
    return made;
}

constexpr int kFallers = 256;

// Spheres of radius 0.5 to 1.5 at heights 1 to 3 over the ground, falling 4 units in the step.
std::deque<tq::test::BodyItem>& fallers() {
    static std::deque<tq::test::BodyItem> made = [] {
        std::deque<tq::test::BodyItem> items;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> across(-48, 48);
        std::uniform_real_distribution<float> height(1, 3);
        std::uniform_real_distribution<float> size(0.5f, 1.5f);
        for (int i = 0; i < kFallers; ++i) {
            items.emplace_back(tq::Vector3{across(random), height(random), across(random)},
                               std::make_unique<tq::Sphere>(size(random)));
            items.back().actor.linearVelocity = {0, -4, 0};
        }
        return items;
    }();
    return made;
}

void BM_SweepSphereMesh(benchmark::State& state) {
    Ground& g = ground();
    std::deque<tq::test::BodyItem>& items = fallers();
    int64_t hits = 0;
    for (auto _ : state) {
        for (tq::test::BodyItem& item : items) {
            tq::Contact contact;
            hits += tq::sweepSphereMesh(tq::SurfaceSweep{*item.shape, g.collider, &item, nullptr, 1}, contact);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFallers);
    state.counters["triangles"] = static_cast<double>(g.triangles.size());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SweepSphereMesh)->Unit(benchmark::kMicrosecond);

// Baseline: every triangle of the ground tried in turn for each sphere.
void BM_EveryTriangleBaseline(benchmark::State& state) {
    Ground& g = ground();
    std::deque<tq::test::BodyItem>& items = fallers();
    int64_t hits = 0;
    for (auto _ : state) {
        for (tq::test::BodyItem& item : items) {
            tq::Sphere& sphere = static_cast<tq::Sphere&>(*item.shape);
            const tq::SphereSweep sweep =
                tq::SphereSweep::at(sphere.worldTransform().position, sphere.radius, item.actor.linearVelocity);
            float best = 1;
            tq::TriangleHit hit{};
            for (const tq::MeshTriangle* triangle : g.triangles)
                hits += tq::sweepSphereTriangle(sweep, *triangle, best, hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFallers);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_EveryTriangleBaseline)->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("BM_SweepSphereMesh", "BM_EveryTriangleBaseline");

// Groups of 300 spheres and boxes in a sparse cube, and a detector with rules over them.
struct RuleScene {
    std::deque<tq::test::BodyItem> items;
    std::vector<std::unique_ptr<tq::LinearSpace<Item>>> groups;
    tq::CollisionResult result;
    tq::CollisionDetector detector;

    RuleScene(int groupCount, const std::vector<std::pair<int, int>>& rules, tq::TaskWorker* worker) {
        if (worker)
            detector.attach(*worker);
        std::mt19937 random(5);
        const float half = sparseSide(300 * groupCount) / 2;
        std::uniform_real_distribution<float> coordinate(-half, half);
        std::uniform_real_distribution<float> size(0.5f, 1.5f);
        for (int g = 0; g < groupCount; ++g) {
            groups.push_back(std::make_unique<tq::LinearSpace<Item>>());
            for (int i = 0; i < 300; ++i) {
                items.emplace_back(tq::Vector3{coordinate(random), coordinate(random), coordinate(random)},
                                   std::make_unique<tq::Sphere>(size(random)));
                groups.back()->add(&items.back());
            }
        }
        for (size_t id = 0; id < rules.size(); ++id)
            detector.addGroupRule(groups[rules[id].first].get(), groups[rules[id].second].get(), &result, id, nullptr,
                                  tq::RuleLifetime::kPersistent);
    }
};

const std::vector<std::pair<int, int>> kEqualRules = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}};
const std::vector<std::pair<int, int>> kMatchRules = {{0, 1}, {0, 2}, {1, 2}, {0, 4}, {1, 3}, {2, 2}, {3, 4}};

void runDetect(benchmark::State& state, int groupCount, const std::vector<std::pair<int, int>>& rules, bool pool) {
    RuleScene scene(groupCount, rules, pool ? &tq::TaskWorker::instance() : nullptr);
    for (auto _ : state)
        scene.detector.detect(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rules.size()));
}

void BM_DetectSevenEqualRulesOnPool(benchmark::State& state) { runDetect(state, 14, kEqualRules, true); }
BENCHMARK(BM_DetectSevenEqualRulesOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_DetectSevenEqualRulesOnCallerBaseline(benchmark::State& state) { runDetect(state, 14, kEqualRules, false); }
BENCHMARK(BM_DetectSevenEqualRulesOnCallerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_DetectMatchRulesOnPool(benchmark::State& state) { runDetect(state, 5, kMatchRules, true); }
BENCHMARK(BM_DetectMatchRulesOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_DetectMatchRulesOnCallerBaseline(benchmark::State& state) { runDetect(state, 5, kMatchRules, false); }
BENCHMARK(BM_DetectMatchRulesOnCallerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

TQ_BENCH_COMPARE("BM_DetectSevenEqualRulesOnPool/real_time", "BM_DetectSevenEqualRulesOnCallerBaseline/real_time");
TQ_BENCH_COMPARE("BM_DetectMatchRulesOnPool/real_time", "BM_DetectMatchRulesOnCallerBaseline/real_time");

} // namespace

TQ_BENCH_MAIN()
