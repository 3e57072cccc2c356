// User-interface components: scenes of resting components under one parent, each benchmark
// against a baseline in the same run.
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"

#include "bench/bench_compare.h"

#include <memory>
#include <vector>

namespace {

constexpr int kComponents = 1000;

// A 1920 x 1080 screen of 40 x 25 small components, none moving.
struct RestingScreen {
    tq::UIComponent root;
    std::vector<tq::UIComponent*> components;

    RestingScreen() {
        root.setWorkArea(0, 0, 1920, 1080);
        for (int i = 0; i < kComponents; ++i) {
            auto* c = new tq::UIComponent;
            root.addChild(c);
            c->localTransform.position = {24.0f + 48.0f * (i % 40), 21.6f + 43.2f * (i / 40), 0};
            ++c->localTransform.version;
            c->setSize(40, 36);
            components.push_back(c);
        }
    }
};

int hitAll(RestingScreen& screen) {
    int hits = 0;
    for (tq::UIComponent* c : screen.components)
        hits += c->hitTest({0.5f, 0.5f, 0}, tq::ui_interaction::kPointer, 0, 0) != nullptr;
    return hits;
}

// The hit boxes stay current between tests: each test compares versions only.
void BM_HitTestResting(benchmark::State& state) {
    RestingScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(hitAll(screen));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HitTestResting);

// Baseline: the same tests after game code dropped the cache, so every box is rebuilt.
void BM_HitTestAfterInvalidateBaseline(benchmark::State& state) {
    RestingScreen screen;
    for (auto _ : state) {
        screen.root.invalidateHitCache();
        benchmark::DoNotOptimize(hitAll(screen));
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HitTestAfterInvalidateBaseline);

TQ_BENCH_COMPARE("BM_HitTestResting", "BM_HitTestAfterInvalidateBaseline");

constexpr int kTreeComponents = 2000;

// A tree of 2,000 named components, four children to a component, and the same components in
// the order a depth-first search meets them.
struct NamedTree {
    tq::UIComponent root;
    std::vector<tq::UIComponent*> preOrder;

    NamedTree() {
        std::vector<tq::UIComponent*> all{&root};
        for (int i = 1; i < kTreeComponents; ++i) {
            auto* c = new tq::UIComponent;
            c->nameId = static_cast<tq::NameId>(i);
            all[(i - 1) / 4]->addChild(c);
            all.push_back(c);
        }
        collect(&root);
    }
    void collect(tq::UIComponent* c) {
        preOrder.push_back(c);
        for (tq::UIComponent* child : c->children)
            collect(child);
    }
};

void BM_FindByIdLast(benchmark::State& state) {
    NamedTree tree;
    const tq::NameId last = tree.preOrder.back()->nameId;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root.findById(last));
}
BENCHMARK(BM_FindByIdLast);

// Baseline: the same comparisons over the components laid out in search order.
void BM_PreOrderLoopBaseline(benchmark::State& state) {
    NamedTree tree;
    const tq::NameId last = tree.preOrder.back()->nameId;
    for (auto _ : state) {
        tq::UIComponent* found = nullptr;
        for (tq::UIComponent* c : tree.preOrder)
            if (c->nameId == last) {
                found = c;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PreOrderLoopBaseline);

TQ_BENCH_COMPARE("BM_FindByIdLast", "BM_PreOrderLoopBaseline");

// The resting screen of 1,000 components under a UI manager's root.
struct ManagedScreen {
    tq::UIManager ui;
    std::vector<tq::UIComponent*> components;

    ManagedScreen() {
        for (int i = 0; i < kComponents; ++i) {
            auto* c = new tq::UIComponent;
            c->localTransform.position = {0.0125f + 0.025f * (i % 40), 0.02f + 0.04f * (i / 40), 0};
            ++c->localTransform.version;
            c->setSize(0.02f, 0.03f);
            ui.root.addChild(c);
            components.push_back(c);
        }
        ui.refreshLayers();
    }
};

// A point over the last component the picking order reaches, so that every entry is tested.
constexpr tq::Vector3 kPickPoint{0.9875f, 0.98f, 0};

void BM_PickUnchangedTree(benchmark::State& state) {
    ManagedScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.ui.pick(kPickPoint, tq::ui_interaction::kPointer, 0, -1));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PickUnchangedTree);

// Baseline: the same hit tests over the same components held in a vector, front to back.
void BM_HitTestVectorBaseline(benchmark::State& state) {
    ManagedScreen screen;
    std::vector<tq::UIComponent*> ordered(screen.ui.layers.begin(), screen.ui.layers.begin() + screen.ui.lastActiveLayer);
    for (auto _ : state) {
        tq::UIComponent* hit = nullptr;
        for (tq::UIComponent* c : ordered)
            if ((hit = c->hitTest(kPickPoint, tq::ui_interaction::kPointer, 0, -1)))
                break;
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HitTestVectorBaseline);

TQ_BENCH_COMPARE("BM_PickUnchangedTree", "BM_HitTestVectorBaseline");

// A child event, then the rebuild of the layer list it causes.
void BM_RebuildAfterChildEvent(benchmark::State& state) {
    ManagedScreen screen;
    for (auto _ : state) {
        screen.ui.root.onChildEvent(tq::kChildAdded, screen.components[0]);
        screen.ui.refreshLayers();
    }
    benchmark::DoNotOptimize(screen.ui.layers.data());
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_RebuildAfterChildEvent);

// Beside it: the tree's collectAll alone, which the rebuild runs before sorting.
void BM_CollectAllAlone(benchmark::State& state) {
    ManagedScreen screen;
    tq::UIComponent::List list;
    for (auto _ : state) {
        list.clear();
        screen.ui.root.collectAll(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_CollectAllAlone);

TQ_BENCH_COMPARE("BM_RebuildAfterChildEvent", "BM_CollectAllAlone");

} // namespace

TQ_BENCH_MAIN()
