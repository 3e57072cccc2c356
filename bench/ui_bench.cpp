// User-interface components: scenes of resting components under one parent, each benchmark
// against a baseline in the same run.
#include "bench/gl_bench_context.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/font.h"
#include "engine/render/text.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_geometry.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_states.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/core/message_bus.h"
#include "game/frontend/draft_menu.h"
#include "game/frontend/spellbook.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/player/run_time_tokens.h"
#include "game/presentation/hud_buff_bar.h"
#include "game/presentation/hud_skill_bar.h"
#include "game/presentation/ui_skill_button.h"
#include "game/rules/effect.h"
#include "game/rules/match_context.h"
#include "game/rules/match_presentation.h"
// The program's operator new counts, so that a benchmark can count the allocations of its steps.
#include "tests/support/allocation_count.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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
            c->localTransform.moveTo({24.0f + 48.0f * (i % 40), 21.6f + 43.2f * (i / 40), 0});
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
            c->localTransform.moveTo({0.0125f + 0.025f * (i % 40), 0.02f + 0.04f * (i / 40), 0});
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

constexpr int kMoves = 1000;

// 1,000 "Cursor0_Move" actions posted and delivered to the manager's binding, which moves a
// mouse-driven pointer over the screen: always to the same point, so the hover stays.
void BM_MoveActionsThroughTheManager(benchmark::State& state) {
    tq::InputActionDispatcher dispatcher;
    tq::InputActionDispatcher::global = &dispatcher;
    ManagedScreen screen;
    screen.ui.bindInputActions();
    tq::UIPointer pointer;
    pointer.hardware = true;
    screen.ui.setPointer(&pointer, 0, true);
    const std::array<float, 9> cursor{kPickPoint.x * 100, (1 - kPickPoint.y) * 100, 0, 0, 0, 0, 0.01f, 0.01f, 1};
    const tq::NameId move = tq::hashString("Cursor0_Move");
    dispatcher.dispatch();
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i)
            dispatcher.post(move, cursor);
        dispatcher.dispatch();
    }
    benchmark::DoNotOptimize(pointer.hoverTarget);
    screen.ui.bindings.clear();
    tq::InputActionDispatcher::global = nullptr;
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MoveActionsThroughTheManager);

// Baseline: the picks those moves make, called directly.
void BM_DirectPicksBaseline(benchmark::State& state) {
    ManagedScreen screen;
    for (auto _ : state)
        for (int i = 0; i < kMoves; ++i)
            benchmark::DoNotOptimize(screen.ui.pick(kPickPoint, tq::ui_interaction::kMovement, 0, -1));
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_DirectPicksBaseline);

TQ_BENCH_COMPARE("BM_MoveActionsThroughTheManager", "BM_DirectPicksBaseline");

// 1,000 pictures, each with an "idle" and an "active" material of its own (no shader: the
// property writes are what is measured, not GL).
struct PictureSheet {
    std::vector<std::unique_ptr<tq::GLMaterial>> materials;
    std::vector<std::unique_ptr<tq::UIStdComponent>> pictures;

    PictureSheet() {
        for (int i = 0; i < kComponents; ++i) {
            auto picture = std::make_unique<tq::UIStdComponent>();
            for (const tq::NameId state : {tq::ui_state::kIdle, tq::ui_state::kActive}) {
                auto& m = materials.emplace_back(std::make_unique<tq::GLMaterial>());
                m->setProperty("transparency", 0.0f);
                m->setProperty("HueSatLight", tq::Vector3{0, 0, 0});
                picture->stateImages[state] = m.get();
            }
            picture->setState(tq::ui_state::kIdle);
            pictures.push_back(std::move(picture));
        }
    }
};

// The pointer sweeps over every picture: each turns active, then idle again.
void BM_HoverSweepSetState(benchmark::State& state) {
    PictureSheet sheet;
    for (auto _ : state)
        for (auto& picture : sheet.pictures) {
            picture->setState(tq::ui_state::kActive);
            picture->setState(tq::ui_state::kIdle);
        }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_HoverSweepSetState);

// Baseline: the same two property writes to each of the same materials, in a plain loop.
void BM_PropertyWritesBaseline(benchmark::State& state) {
    PictureSheet sheet;
    const tq::Vector3 none{0, 0, 0};
    for (auto _ : state)
        for (auto& m : sheet.materials) {
            m->updateProperty(tq::ui_state::kTransparency, 0.0f);
            m->updateProperty(tq::ui_state::kHueSatLight, none);
        }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PropertyWritesBaseline);

TQ_BENCH_COMPARE("BM_HoverSweepSetState", "BM_PropertyWritesBaseline");

// A row of 200 entries 40 wide, 50 apart, seen 20 at a time through a container 1,000 wide.
constexpr int kEntries = 200;

struct ScrollRow {
    tq::UIContainer list;

    ScrollRow() {
        list.setSize(1000, 100);
        list.stepX = 50;
        for (int i = 0; i < kEntries; ++i) {
            auto* c = new tq::UIComponent;
            c->localTransform.position = {50.0f * i, 0, 0};
            ++c->localTransform.version;
            c->setSize(40, 40);
            list.addChild(c);
        }
        list.refresh();
    }
};

// One scroll step (back and forth by 30, two entries in and out of view each time): the offset,
// then every child's visibility.
void BM_ScrollStepVisibility(benchmark::State& state) {
    ScrollRow row;
    float delta = 30;
    for (auto _ : state) {
        row.list.scrollBy(delta);
        delta = -delta;
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ScrollStepVisibility);

// Baseline: the same rectangle tests against the same viewport, in a plain loop.
void BM_ViewportTestsBaseline(benchmark::State& state) {
    ScrollRow row;
    std::vector<char> shown(kEntries);
    float offset = 0;
    for (auto _ : state) {
        offset = offset == 0 ? -30.0f : 0.0f;
        const tq::UIRect view{-offset - 500, -50, -offset + 500, 50};
        const tq::Matrix4x4& toContent = row.list.childTransform.currentMatrix();
        for (int i = 0; i < kEntries; ++i) {
            const tq::UIRect r = tq::ui_geometry::mapRect(toContent, row.list.children[i]->cachedBounds);
            shown[i] = r.maxX >= view.minX && r.minX <= view.maxX && r.maxY >= view.minY && r.minY <= view.maxY;
        }
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ViewportTestsBaseline);

TQ_BENCH_COMPARE("BM_ScrollStepVisibility", "BM_ViewportTestsBaseline");

// A frame around 50 pictures in a row, with four corners.
struct FramedRow {
    tq::UIFrame frame;

    FramedRow() {
        for (tq::UIComponent*& corner : frame.corners) {
            corner = new tq::UIComponent;
            corner->setSize(6, 6);
            frame.addChild(corner);
        }
        for (tq::UIFrame::Side& side : frame.sides)
            side.chunkSize = 4;
        for (int i = 0; i < 50; ++i) {
            auto* c = new tq::UIComponent;
            c->localTransform.position = {12.0f * i, 0, 0};
            ++c->localTransform.version;
            c->setSize(10, 10);
            frame.addChild(c);
        }
    }
};

void BM_FrameLayout(benchmark::State& state) {
    FramedRow row;
    for (auto _ : state)
        row.frame.layout();
}
BENCHMARK(BM_FrameLayout);

// Baseline: the content's rectangle alone, the first step of the layout.
void BM_ChildrenRectangleBaseline(benchmark::State& state) {
    FramedRow row;
    tq::UIRect r;
    for (auto _ : state) {
        row.frame.childrenRectangle(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ChildrenRectangleBaseline);

TQ_BENCH_COMPARE("BM_FrameLayout", "BM_ChildrenRectangleBaseline");

// A 40-character text with two tokens, in the default font (GL: the layout uploads).
constexpr const char* kTokenText = "Round @Round@ of the match: @Score@ pts.";

struct TextScene {
    tq::ResourceManager manager;
    tq::StringTable table;
    tq::Font* font = nullptr;

    TextScene() {
        if (!tq::bench::makeGlContextCurrent())
            return;
        font = tq::resourceCast<tq::Font>(manager.get("data/gfx/fonts/dejavu_sans_32.xml"));
        table.set("Round", "3");
        table.set("Score", "1240");
    }
};

// setText of a text component: the tokens expanded, the text laid out and uploaded, the block
// centred and the hit box sized.
void BM_TextComponentSetText(benchmark::State& state) {
    TextScene scene;
    if (!scene.font) {
        state.SkipWithError("no GL context or font");
        return;
    }
    tq::StringTable::current.store(&scene.table);
    tq::UITextComponent label;
    label.font = scene.font;
    const std::string source = kTokenText;
    for (auto _ : state)
        label.setText(source);
    tq::StringTable::current.store(nullptr);
}
BENCHMARK(BM_TextComponentSetText);

// Baseline: a plain text set to the expanded string, which lays it out and uploads it.
void BM_TextSetExpandedBaseline(benchmark::State& state) {
    TextScene scene;
    if (!scene.font) {
        state.SkipWithError("no GL context or font");
        return;
    }
    tq::Text text;
    text.font = scene.font;
    const std::string expanded = scene.table.expand(kTokenText);
    for (auto _ : state)
        text.setText(expanded);
}
BENCHMARK(BM_TextSetExpandedBaseline);

TQ_BENCH_COMPARE("BM_TextComponentSetText", "BM_TextSetExpandedBaseline");

// The draft screen with 182 skills: tiers 1 to 7 of 26 results each, in the four drafted
// categories in turn, all known to the player (a generated recipe file, so that the figure does
// not follow the game's recipes). The game's layouts, drawn into the benchmark context's surface.
constexpr int kDraftSkills = 182;
constexpr const char* kDraftCategories[] = {"Elemental", "Spell", "Enchant", "Buff"};

void writeBenchRecipes(const std::string& path) {
    std::ofstream out(path);
    out << "<quorvy>";
    for (int i = 0; i < kDraftSkills; ++i) {
        const int key = (1 + i / 26) * 100 + 1 + i % 26;
        out << "<recipie a=\"" << 90000 + key << "\" b=\"1\" result=\"" << key << "\" category=\""
            << kDraftCategories[i % 4] << "\"/>";
    }
    out << "</quorvy>";
}

struct DraftScene {
    std::string recipesPath = (std::filesystem::temp_directory_path() / "bench_draft_recipes.xml").string();
    tq::ResourceManager resources;
    tq::MessageBus bus;
    tq::InputActionDispatcher actions;
    tq::UIManager ui;
    PlayerProfile player;
    PlayerProfile* current = &player;
    std::atomic<tq::StringTable*> strings{nullptr};
    FrontEndSystem* system = nullptr;
    GameModule* module = nullptr;
    GameProfile match;
    std::unique_ptr<QuorvyData> recipes;
    std::unique_ptr<DraftMenu> draft;
    bool ready = false;

    DraftScene() {
        if (!tq::bench::makeGlContextCurrent())
            return;
        tq::StringTable::current.store(tq::resourceCast<tq::StringTable>(resources.get("data/strings/pc_en.xml")));
        ui.root.transformState =
            tq::resourceCast<tq::TransformState>(resources.get("data/shaderstates/transforms.txstate"));
        if (!ui.root.transformState)
            return;
        ui.root.initView();
        ui.designAspect = ui.viewAspect = 16.0f / 9.0f;
        ui.root.setAspect(ui.designAspect, ui.viewAspect);
        writeRecipes();
        recipes = std::make_unique<QuorvyData>(recipesPath);
        resources.registerResource(recipes.get(), QuorvyData::kResourceId, tq::ResourceOwnership::Caller);
        for (const int32_t key : recipes->results())
            player.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        draft = std::make_unique<DraftMenu>(MenuServices{.resources = resources,
                                                         .ui = ui,
                                                         .actions = actions,
                                                         .bus = bus,
                                                         .strings = strings,
                                                         .currentProfile = current,
                                                         .system = system,
                                                         .match = module});
        ready = draft->load(match) && draft->listButtons.size() == kDraftSkills;
        if (ready)
            draft->enterSolo();
    }
    ~DraftScene() {
        draft.reset();
        if (recipes)
            resources.release(recipes.get());
        ui.shutDown();
        tq::StringTable::current.store(nullptr);
        std::filesystem::remove(recipesPath);
    }

    void writeRecipes() const { writeBenchRecipes(recipesPath); }
};

// One frame of the draft: the interface updated and drawn, finished on the GPU.
void BM_DraftFrame182(benchmark::State& state) {
    DraftScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the draft did not load");
        return;
    }
    for (auto _ : state) {
        scene.ui.update();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraftSkills);
}
BENCHMARK(BM_DraftFrame182)->Unit(benchmark::kMicrosecond);

// Baseline: 182 copies of the tile's icon, plain pictures in the same columns, drawn the same way.
void BM_PlainPictures182Baseline(benchmark::State& state) {
    DraftScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the draft did not load");
        return;
    }
    scene.draft.reset();
    auto* icon = tq::componentCast<tq::UIStdComponent>(scene.resources.get("data/ui/SkillButton/Icon.xml"));
    if (!icon) {
        state.SkipWithError("no icon layout");
        return;
    }
    auto* screen = new tq::UIComponent;
    scene.ui.root.addChild(screen);
    for (int i = 0; i < kDraftSkills; ++i) {
        auto* copy = static_cast<tq::UIStdComponent*>(icon->clone());
        copy->localTransform.moveTo({-0.8f + 0.1f * static_cast<float>(i / 3), 0.3f - 0.2f * (i % 3), 0});
        screen->addChild(copy);
    }
    icon->release();
    for (auto _ : state) {
        scene.ui.update();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraftSkills);
}
BENCHMARK(BM_PlainPictures182Baseline)->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("BM_DraftFrame182", "BM_PlainPictures182Baseline");

// The spellbook with the same 182 results, every other one known: its list, lab and details.
struct SpellbookBenchScene {
    DraftScene base;
    std::unique_ptr<Spellbook> book;
    bool ready = false;

    SpellbookBenchScene() {
        if (!base.ready)
            return;
        base.draft.reset();
        base.player.skills.clear();
        base.player.skillIndex.clear();
        const std::vector<int32_t>& results = base.recipes->results();
        for (size_t i = 0; i < results.size(); i += 2)
            base.player.setKnownSkill(results[i], SkillNews::Seen, SkillLook::Plain);
        book = std::make_unique<Spellbook>(MenuServices{.resources = base.resources, .ui = base.ui, .actions = base.actions, .bus = base.bus, .strings = tq::StringTable::current, .currentProfile = base.current, .system = kNoFrontEndSystem, .match = kNoMatchModule},
                                           [] { return 1.0f; });
        ready = book->load() && book->skillButtons.size() == kDraftSkills;
        if (ready)
            book->enter();
    }
};

// One frame of the spellbook, against the plain pictures above.
void BM_SpellbookFrame182(benchmark::State& state) {
    SpellbookBenchScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the spellbook did not load");
        return;
    }
    for (auto _ : state) {
        scene.base.ui.update();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraftSkills);
}
BENCHMARK(BM_SpellbookFrame182)->Name("spellbook-182")->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("spellbook-182", "BM_PlainPictures182Baseline");

// The list ordered again in the ordering shown (argument: tier, element, category): sorted,
// laid out under its headers, the slots sorted. Once each ordering has been shown no step
// allocates: the "allocs" counter is the heap allocations per ordering after that.
void BM_DraftReorder182(benchmark::State& state) {
    DraftScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the draft did not load");
        return;
    }
    DraftMenu& draft = *scene.draft;
    void (DraftMenu::*const orderings[])() = {&DraftMenu::orderByTier, &DraftMenu::orderByElement,
                                              &DraftMenu::orderByCategory};
    for (const auto order : orderings)
        (draft.*order)();
    const auto order = orderings[state.range(0)];
    (draft.*order)();
    const long before = tq::test::allocations();
    for (auto _ : state)
        (draft.*order)();
    state.counters["allocs"] =
        static_cast<double>(tq::test::allocations() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kDraftSkills);
}
BENCHMARK(BM_DraftReorder182)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Baseline: the same tiles sorted by key and moved to their places, nothing else.
void BM_SortAndPlace182Baseline(benchmark::State& state) {
    DraftScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the draft did not load");
        return;
    }
    std::vector<UISkillButton*> tiles = scene.draft->listButtons;
    bool up = false;
    for (auto _ : state) {
        up = !up;
        std::sort(tiles.begin(), tiles.end(), [up](const UISkillButton* x, const UISkillButton* y) {
            return up ? x->skillKey < y->skillKey : x->skillKey > y->skillKey;
        });
        for (size_t i = 0; i < tiles.size(); ++i) {
            tiles[i]->localTransform.moveTo({130.0f * static_cast<float>(i / 3), -127.0f * static_cast<float>(i % 3), 0});
            tiles[i]->invalidateHitCache();
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraftSkills);
}
BENCHMARK(BM_SortAndPlace182Baseline)->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("BM_DraftReorder182/0", "BM_SortAndPlace182Baseline");

} // namespace

// The HUD of a two-player match: both sides' bars (twelve buttons each, side 2 mirrored) with ten
// effect icons of three stacks each in their buff rows, each in its last ten seconds (icon,
// countdown and stack count drawn), on the game's layouts at 16:9.
constexpr size_t kHudIcons = 10;

struct HudScene {
    tq::ResourceManager resources;
    tq::MessageBus bus;
    tq::InputActionDispatcher actions;
    tq::UIManager ui;
    NullPresentation presentation;
    std::unique_ptr<MatchContext> match;
    std::vector<std::unique_ptr<UISkillBar>> bars;
    std::vector<std::unique_ptr<Effect>> effects;
    bool ready = false;

    HudScene() {
        if (!tq::bench::makeGlContextCurrent())
            return;
        auto* strings = tq::resourceCast<tq::StringTable>(resources.get("data/strings/pc_en.xml"));
        // As the game gives its language's table: the texts of values written while it runs
        // (the opponent's name, the tooltip's message) show nothing until they are written.
        if (strings)
            seedRunTimeTokens(*strings);
        tq::StringTable::current.store(strings);
        ui.root.transformState =
            tq::resourceCast<tq::TransformState>(resources.get("data/shaderstates/transforms.txstate"));
        if (!ui.root.transformState)
            return;
        ui.root.initView();
        ui.designAspect = ui.viewAspect = 16.0f / 9.0f;
        ui.root.setAspect(ui.designAspect, ui.viewAspect);
        match = std::make_unique<MatchContext>(MatchEnvironment{.clock = tq::GameClock::instance(), .bus = bus,
                                                                .resources = &resources, .presentation = &presentation});
        tq::GameClock::instance().channels[7].time.store(100.0);
        ready = addBar("SkillBarP1.xml", 1) && addBar("SkillBarP2.xml", 2);
    }
    ~HudScene() {
        for (auto& bar : bars)
            bar->detach();
        bars.clear();
        ui.shutDown();
        tq::StringTable::current.store(nullptr);
    }

    bool addBar(const char* file, int side) {
        auto* bar = tq::resourceCast<UISkillBar>(resources.createInstance(
            std::string("data/ui/InGame/SkillBar/") + file, false, tq::ResourceOwnership::Caller));
        if (!bar)
            return false;
        bars.emplace_back(bar);
        SkillBarSetup setup{.side = side};
        for (int32_t key : {101, 102, 103, 104, 201, 202, 203, 204, 301, 302, 303, 304})
            setup.skills.push_back({true, key, false});
        bar->setup(setup, {});
        if (!bar->buffBar)
            return false;
        for (size_t icon = 0; icon < kHudIcons; ++icon)
            for (int stack = 0; stack < 3; ++stack)
                bar->buffBar->addEffect(effect(side, static_cast<uint32_t>(icon + 2), 95.0 + stack, 12.0));
        ui.root.addChild(bar);
        return bar->buffBar->icons.size() == kHudIcons;
    }
    Effect& effect(int side, uint32_t icon, double start, double duration) {
        auto& made = effects.emplace_back(std::make_unique<Effect>(*match, 1, static_cast<int32_t>(icon), Variant::Basic));
        made->iconId = icon;
        made->startTime = start;
        made->duration = duration;
        made->endTime = start + duration;
        made->owner = match->player(side);
        return *made;
    }
    // What the rules set on the buttons each frame of play.
    void updateButtons(float phase) {
        for (auto& bar : bars)
            for (UIGameSkillButton* button : bar->buttons) {
                button->setRadial(phase);
                button->setProgress(1.0f - phase);
            }
    }
    // The components a HUD frame goes through: the interface's active components (containers and
    // hidden parts among them, which draw nothing) and, per icon, the icon and its two digits.
    size_t componentsPerFrame() {
        ui.refreshLayers();
        return static_cast<size_t>(ui.lastActiveLayer + 1) + bars.size() * kHudIcons * 3;
    }
};

// Counts the draw calls made while it lives, through the GL loader's entry points (one at a time).
class DrawCallCount {
public:
    DrawCallCount() {
        count_ = 0;
        arrays_ = std::exchange(epoxy_glDrawArrays, [](GLenum mode, GLint first, GLsizei count) {
            ++count_;
            arrays_(mode, first, count);
        });
        elements_ = std::exchange(epoxy_glDrawElements, [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
            ++count_;
            elements_(mode, count, type, indices);
        });
        baseVertex_ = std::exchange(epoxy_glDrawElementsBaseVertex,
                                    [](GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
                                        ++count_;
                                        baseVertex_(mode, count, type, indices, base);
                                    });
    }
    ~DrawCallCount() {
        epoxy_glDrawArrays = arrays_;
        epoxy_glDrawElements = elements_;
        epoxy_glDrawElementsBaseVertex = baseVertex_;
    }
    DrawCallCount(const DrawCallCount&) = delete;
    DrawCallCount& operator=(const DrawCallCount&) = delete;
    int count() const { return count_; }

private:
    static inline int count_ = 0;
    static inline PFNGLDRAWARRAYSPROC arrays_ = nullptr;
    static inline PFNGLDRAWELEMENTSPROC elements_ = nullptr;
    static inline PFNGLDRAWELEMENTSBASEVERTEXPROC baseVertex_ = nullptr;
};

// The draw calls of one interface frame.
int drawCallsOfFrame(tq::UIManager& ui) {
    const DrawCallCount calls;
    ui.update();
    glFinish();
    return calls.count();
}

void BM_HudTwoBars(benchmark::State& state) {
    HudScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the bars did not load");
        return;
    }
    float phase = 0;
    scene.updateButtons(phase);
    scene.ui.update();
    const long before = tq::test::allocations();
    for (auto _ : state) {
        phase = phase > 0.99f ? 0.0f : phase + 0.01f;
        scene.updateButtons(phase);
        scene.ui.update();
        glFinish();
    }
    state.counters["allocs"] =
        static_cast<double>(tq::test::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["components"] = static_cast<double>(scene.componentsPerFrame());
    state.counters["drawCalls"] = drawCallsOfFrame(scene.ui);
}
BENCHMARK(BM_HudTwoBars)->Name("hud-two-bars")->Unit(benchmark::kMicrosecond);

// Baseline: as many plain pictures (a button's plate) as the HUD frame has components, drawn the
// same way.
void BM_HudPlainPicturesBaseline(benchmark::State& state) {
    HudScene scene;
    if (!scene.ready) {
        state.SkipWithError("no GL context or the bars did not load");
        return;
    }
    const size_t draws = scene.componentsPerFrame();
    for (auto& bar : scene.bars)
        bar->detach();
    auto* plate = tq::componentCast<tq::UIStdComponent>(scene.resources.get("data/ui/InGame/SkillBar/Background.xml"));
    if (!plate) {
        state.SkipWithError("no plate layout");
        return;
    }
    auto* screen = new tq::UIComponent;
    scene.ui.root.addChild(screen);
    for (size_t i = 0; i < draws; ++i) {
        auto* copy = static_cast<tq::UIStdComponent*>(plate->clone());
        copy->localTransform.moveTo({0.05f + 0.03f * static_cast<float>(i % 30), 0.1f + 0.1f * static_cast<float>(i / 30), 0});
        screen->addChild(copy);
    }
    plate->release();
    for (auto _ : state) {
        scene.ui.update();
        glFinish();
    }
    state.counters["components"] = static_cast<double>(draws);
    state.counters["drawCalls"] = drawCallsOfFrame(scene.ui);
}
BENCHMARK(BM_HudPlainPicturesBaseline)->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("hud-two-bars", "BM_HudPlainPicturesBaseline");

TQ_BENCH_MAIN()
