// Match flow: a match definition read from the resource manager's document cache into the
// record, against a plain tinyxml2 walk over the same cached document that reads every value;
// one income tick of both sides' skill bars, against a plain loop that adds the same shares; the
// fights' step (detection of the two sides' units, the stable sort, the resolution) against a
// plain nested loop over structs that tests their boxes and scores the touching pairs; a lane buff
// over 1,000 units a side ("buff-1000") set up, handed over and let go, against a loop that
// appends and removes the same pointers; the default target of a unit skill under the pointer among
// 1,000 units ("targets-1000"), against a loop that tests each unit's box against the point and
// keeps the nearest; a delayed lane death ending over 1,000 pending units
// ("death-1000") against the same damage through held pointers, and 600 frames of a giant enchant
// with 1,000 pending units ("giants-1000") against a loop reading their x through held pointers,
// each with the old lookup of a unit by a walk over the match's lists beside; frames of a match
// whose five lanes each carry a gust and a freeze enchant ("movers": 200 units a side), against
// the same frames without them; frames of a match with 100 units a side of the nine special kinds
// ("variants"), against the same with 100 tier-1 units a side.
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_pointer.h"
#include "game/ai/ai_brain.h"
#include "game/match/game_module.h"
#include "game/match/game_profile.h"
#include "game/match/net_snapshot.h"
#include "game/rules/combat.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/sentence_effects.h"
#include "game/rules/skill.h"
#include "game/rules/skill_kinds.h"
#include "tests/support/allocation_count.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A match of three boards, two maps, two global effects and twelve skills a side, with its
// game-mode file, written into a temporary folder removed at exit and cached by the manager.
struct ProfileScene {
    ProfileScene() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        modePath = (folder / "mode.xml").string();
        std::ofstream(modePath) << "<gamemode rid=\"GC01\"><geffect id=\"3\" ban=\"true\"/></gamemode>";
        path = (folder / "profile.xml").string();
        std::ofstream out(path);
        out << "<gameprofile><gamemode>" << modePath << "</gamemode>";
        for (const char* board : {"data/boards/b3.xml", "data/boards/b5.xml", "data/boards/b7.xml"})
            out << "<board>" << board << "</board>";
        out << "<map>data/maps/a.xml</map><map>data/maps/b.xml</map><geffect id=\"10003\"/><geffect id=\"10021\"/>"
               "<difficulty show=\"1\"/><reward reagents=\"10\" clues=\"1\" experience=\"100\"/>"
               "<music table=\"data/audio/music.xml\" crossFadeMid=\"6\" mid=\"0.8\"/>";
        for (int id = 1; id <= 2; ++id) {
            out << "<player id=\"" << id << "\" towerhp=\"5\" campfire=\"false\">"
                << "<resources air=\"10\" water=\"10\" fire=\"12.5\" earth=\"10\"/>";
            for (int s = 0; s < 12; ++s)
                out << "<skill tier=\"" << 1 + s / 4 << "\" number=\"" << 1 + s % 4 << "\" skin=\"0\"/>";
            out << "</player>";
        }
        out << "</gameprofile>";
        out.close();
        tq::ResourceManager::global = &manager;
        manager.getXmlDocument(path, nullptr, 0, false, false);
        manager.getXmlDocument(modePath, nullptr, 0, false, false);
    }
    ~ProfileScene() {
        tq::ResourceManager::global = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path;
    std::string modePath;
    tq::ResourceManager manager;
};

ProfileScene& scene() {
    static ProfileScene instance;
    return instance;
}

void BM_ProfileReadCached(benchmark::State& state) {
    ProfileScene& s = scene();
    for (auto _ : state) {
        GameProfile profile;
        if (!profile.load(s.manager, s.path) || profile.players[1].skills.size() != 12)
            state.SkipWithError("profile did not read");
        benchmark::DoNotOptimize(profile);
    }
}
BENCHMARK(BM_ProfileReadCached);

// Reads every attribute and text of the two cached documents into locals, as a reader that keeps
// nothing would.
void walk(const tinyxml2::XMLElement* element, benchmark::State& state) {
    for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            float value = 0;
            a->QueryFloatValue(&value);
            benchmark::DoNotOptimize(value);
        }
        if (const char* text = e->GetText())
            benchmark::DoNotOptimize(std::string(text));
        walk(e, state);
    }
}

void BM_Tinyxml2WalkBaseline(benchmark::State& state) {
    ProfileScene& s = scene();
    for (auto _ : state) {
        for (const std::string& path : {s.path, s.modePath}) {
            const tinyxml2::XMLDocument* doc = s.manager.getXmlDocument(path, nullptr, 0, false, false);
            if (!doc)
                state.SkipWithError("document not cached");
            else
                walk(doc->RootElement(), state);
        }
    }
}
BENCHMARK(BM_Tinyxml2WalkBaseline);

// Two sides of twelve skills, three per element, half of them nearly full so that a tick fills
// some and smart sharing passes their overflow on. Every iteration starts from the same charges.
struct IncomeScene {
    static constexpr size_t kSlots = 12;
    static constexpr ElementAmounts kRates = {0.2f, 0.15f, 0.25f, 0.1f};

    IncomeScene() {
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            player.prepareForMatch();
            for (size_t i = 0; i < kSlots; ++i) {
                auto skill = std::make_unique<Skill>(match.context, 1, static_cast<int>(i), Variant::Basic);
                skill->costElement = static_cast<int>(1 + i % 4);
                skill->cost = 2.0f + static_cast<float>(i);
                std::string name = "C";
                name += std::to_string(i);
                skill->cooldown = match.sharedCooldown(name);
                player.skills.push_back(std::move(skill));
            }
        }
    }

    tq::GameClock clock;
    tq::MessageBus bus{clock};
    GameModule match{{.clock = clock, .bus = bus}};
    // Skills per element, as the tick counts them.
    std::array<float, 4> count{3, 3, 3, 3};

    void restoreCharges() {
        for (int side = 1; side <= 2; ++side) {
            size_t i = 0;
            for (auto& skill : match.player(side)->skills)
                skill->charge = i++ % 2 ? 0.99f : 0.0f;
        }
    }
};

IncomeScene& incomeScene() {
    static IncomeScene instance;
    return instance;
}

void tickBothSides(benchmark::State& state, ShareRule rule) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        match.player(1)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        match.player(2)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}

void BM_IncomeTickEven(benchmark::State& state) { tickBothSides(state, ShareRule::Even); }
BENCHMARK(BM_IncomeTickEven);

void BM_IncomeTickSmart(benchmark::State& state) { tickBothSides(state, ShareRule::Smart); }
BENCHMARK(BM_IncomeTickSmart);

// Baseline: amount / count / cost added to the same charges, capped at the maximum.
void BM_IncomePlainLoopBaseline(benchmark::State& state) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        for (int side = 1; side <= 2; ++side) {
            for (auto& skill : match.player(side)->skills) {
                const auto element = static_cast<size_t>(skill->costElement - 1);
                const float amount = IncomeScene::kRates[element] / scene.count[element];
                skill->charge = std::min(skill->charge + amount / skill->cost, skill->maxCharge);
            }
        }
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}
BENCHMARK(BM_IncomePlainLoopBaseline);

// Two sides of n ground water units each, made at their home ends of a begun combat match
// (data/bralls/test/combat.xml), and a lane buff of side 1 that takes friends and enemies, on the
// first lane.
struct BuffScene {
    explicit BuffScene(int64_t n) {
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        match.board.lanes[0].setOwner(match.player(1), OwnerReset::Reset);
        for (int side = 1; side <= 2; ++side)
            for (int64_t i = 0; i < n; ++i)
                if (!match.world().createElemental(1, 2, false, 0, match.player(side), false))
                    std::abort();
        buff = std::make_unique<Effect>(match.context, 3, 5, Variant::Basic);
        buff->kind = EffectSlotKind::Buff;
    }
    ~BuffScene() { buff->detachAll(); }

    GameModule& match() { return harness.match(); }

    tq::test::MatchHarness harness;
    std::unique_ptr<Effect> buff;
};

// Attaches both sides, hands the lane's buff over to side 2 (every unit let go and taken again),
// lets go of everything.
void BM_BuffSetUpAndHandOver(benchmark::State& state) {
    BuffScene scene(state.range(0));
    Effect& buff = *scene.buff;
    BoardLane& lane = scene.match().board.lanes[0];
    for (auto _ : state) {
        buff.owner = scene.match().player(1);
        buff.setUp(nullptr, &lane, nullptr);
        buff.handOver(scene.match().player(2), scene.match().player(1));
        benchmark::DoNotOptimize(buff.units().data());
        buff.detachAll();
    }
    if (scene.match().player(2)->units().front()->effects().size() != 0)
        state.SkipWithError("the buff stayed on a unit");
}
BENCHMARK(BM_BuffSetUpAndHandOver)->Arg(1000);

// Baseline: the same pointers appended on both sides of each link (the units' side in lists of the
// scene's own, one per unit, as the units keep theirs) and removed again, twice.
void BM_BuffAppendBaseline(benchmark::State& state) {
    BuffScene scene(state.range(0));
    std::vector<Elemental*> carried;
    std::vector<std::vector<Effect*>> listed(2 * static_cast<size_t>(state.range(0)));
    Effect* buff = scene.buff.get();
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (int side = 1; side <= 2; ++side) {
                for (const auto& unit : scene.match().player(side)->units()) {
                    listed[carried.size()].push_back(buff);
                    carried.push_back(unit.get());
                }
            }
            benchmark::DoNotOptimize(carried.data());
            for (size_t i = 0; i < carried.size(); ++i)
                std::erase(listed[i], buff);
            carried.clear();
        }
    }
}
BENCHMARK(BM_BuffAppendBaseline)->Arg(1000);

// A begun combat match (data/bralls/test/combat.xml) with 1,000 water units of one side made at its
// home end, standing there, and an effect of the other side (made in the match, held by the scene)
// with their running ids pending.
constexpr int kPendingUnits = 1000;

template <class E>
struct PendingScene {
    template <class... Args>
    explicit PendingScene(int side, Args&&... args) {
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        made = std::make_unique<E>(match.context, std::forward<Args>(args)...);
        for (int i = 0; i < kPendingUnits; ++i) {
            Elemental* unit = match.world().createElemental(1, 2, false, 0, match.player(side), false);
            if (!unit)
                std::abort();
            units.push_back(unit);
            ids.push_back(unit->runningId);
        }
        made->owner = match.player(3 - side);
        made->lane = &match.board.lanes[side == 1 ? 0 : match.board.lanes.size() - 1];
    }
    // The effect lets go of the lane while the match still holds it.
    ~PendingScene() { made->detachAll(); }

    E& effect() { return *made; }

    tq::test::MatchHarness harness;
    std::unique_ptr<E> made;
    std::vector<Elemental*> units;
    std::vector<uint64_t> ids;
};


// Side 1's delayed death over 1,000 of side 2's units with two hit points: each ends at one.
struct DeathScene {
    void restore() {
        for (Elemental* unit : scene.units)
            unit->hitPoints = 2;
    }

    PendingScene<EffectDeath> scene{2, 2, 1, Variant::Basic, DeathSplit::Whole};
    EffectDeath& death = scene.effect();
};

void BM_DeathEnd(benchmark::State& state) {
    DeathScene scene;
    for (auto _ : state) {
        scene.restore();
        scene.death.killedIds.clear();
        scene.death.pendingIds = scene.scene.ids;
        scene.death.onEnd();
    }
    if (scene.scene.units.front()->hitPoints != 1 || scene.death.killedIds.size() != kPendingUnits)
        state.SkipWithError("the death did not strike each unit once");
}
BENCHMARK(BM_DeathEnd);

// Baseline: the same hit points restored and the same damage dealt through held pointers.
void BM_DeathDamageBaseline(benchmark::State& state) {
    DeathScene scene;
    for (auto _ : state) {
        scene.restore();
        for (Elemental* unit : scene.scene.units)
            unit->takeDamage({.oneOnly = true});
    }
}
BENCHMARK(BM_DeathDamageBaseline);

// The old lookup: each pending unit found by walking side 1's, side 2's and the dead lists.
void BM_DeathDamageByScan(benchmark::State& state) {
    DeathScene scene;
    GameModule& match = scene.scene.harness.match();
    for (auto _ : state) {
        scene.restore();
        for (uint64_t id : scene.scene.ids)
            match.world().findElementalByScan(id)->takeDamage({.oneOnly = true});
    }
}
BENCHMARK(BM_DeathDamageByScan);

// Side 1's giant enchant on its home lane with 1,000 of its units pending, none far enough yet.
struct GiantScene {
    GiantScene() {
        giants.kind = EffectSlotKind::Enchant;
        giants.giantOffset = 0.5f;
        giants.giantMaxSwaps = 2;
        giants.giantPending = scene.ids;
        // The units are the enchant's owner's own.
        giants.owner = scene.harness.match().player(1);
        const BoardLane& home = scene.harness.match().board.lanes[0];
        line = home.xStart + 0.5f * (home.xEnd - home.xStart);
    }

    static constexpr int kFrames = 600;
    PendingScene<EffectSentence> scene{1, 4, 1, Variant::Basic};
    EffectSentence& giants = scene.effect();
    float line = 0;
};

void BM_GiantPass(benchmark::State& state) {
    GiantScene scene;
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame)
            scene.giants.onTick();
    }
    if (scene.giants.giantPending.size() != kPendingUnits || scene.scene.units.front()->giant)
        state.SkipWithError("a unit left the pending list or turned giant");
}
BENCHMARK(BM_GiantPass)->Unit(benchmark::kMicrosecond);

// Baseline: the same units' x read through held pointers and compared with the line.
void BM_GiantXBaseline(benchmark::State& state) {
    GiantScene scene;
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame) {
            int waiting = 0;
            for (const Elemental* unit : scene.scene.units)
                waiting += unit->transform.position.x < scene.line;
            benchmark::DoNotOptimize(waiting);
        }
    }
}
BENCHMARK(BM_GiantXBaseline)->Unit(benchmark::kMicrosecond);

// The old lookup: each pending unit found by walking the match's lists, every frame.
void BM_GiantXByScan(benchmark::State& state) {
    GiantScene scene;
    GameModule& match = scene.scene.harness.match();
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame) {
            int waiting = 0;
            for (uint64_t id : scene.scene.ids)
                waiting += match.world().findElementalByScan(id)->transform.position.x < scene.line;
            benchmark::DoNotOptimize(waiting);
        }
    }
}
BENCHMARK(BM_GiantXByScan)->Unit(benchmark::kMillisecond);

// A begun combat match (data/bralls/test/combat.xml, read from the repository's data folder, the
// working directory) with n units, half a side, held still at x drawn from a fixed generator over
// the board: weak units, so that touching pairs fight once, survive and keep touching.
struct FightScene {
    explicit FightScene(int count) {
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        tq::Random draw(5);
        GameModule& match = harness.match();
        for (int i = 0; i < count; ++i) {
            Elemental* unit = match.world().createElemental(1, 3, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            unit->fire = 0;
            unit->weak = 1;
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            unit->onStateTimer();
            unit->hold(true);
        }
        match.board.rezoneElementals();
        harness.frame();
    }

    void step() {
        harness.detector.detect(tq::CollisionDetector::kDefaultStep);
        harness.match().update();
    }

    tq::test::MatchHarness harness;
};

void BM_FightStep(benchmark::State& state) {
    FightScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.step();
    state.counters["contacts"] = static_cast<double>(scene.harness.match().contacts.contacts(0).size());
}
BENCHMARK(BM_FightStep)->Arg(50)->Arg(200)->Arg(1000);

// Baseline: every pair of the two sides' boxes tested, and a touching pair scored as the wheel
// would (weak against weak) and marked as fought.
void BM_FightNestedLoopBaseline(benchmark::State& state) {
    struct Box {
        float low[3], high[3];
        int32_t weak = 1, fire = 0;
        uint64_t fought = 0;
    };
    const auto count = static_cast<size_t>(state.range(0));
    tq::Random draw(5);
    std::vector<Box> sides[2];
    for (size_t i = 0; i < count; ++i) {
        const float x = -9 + 18 * draw.unit();
        sides[i % 2].push_back({{x - 0.25f, -0.5f, -0.5f}, {x + 0.25f, 0.5f, 0.5f}});
    }
    for (auto _ : state) {
        int64_t scored = 0;
        for (Box& a : sides[0]) {
            for (Box& b : sides[1]) {
                if (a.low[0] > b.high[0] || b.low[0] > a.high[0] || a.low[1] > b.high[1] || b.low[1] > a.high[1] ||
                    a.low[2] > b.high[2] || b.low[2] > a.high[2])
                    continue;
                scored += (a.fire != 0) * (b.fire + b.weak) + (b.fire != 0) * (a.fire + a.weak);
                ++a.fought;
                ++b.fought;
            }
        }
        benchmark::DoNotOptimize(scored);
    }
}
BENCHMARK(BM_FightNestedLoopBaseline)->Arg(50)->Arg(200)->Arg(1000);

// A begun combat match with n ground water units, half a side, held still at x drawn from a
// fixed generator over the board, side 1's pointer over the board's origin, and a unit skill of
// side 1 that takes either side's units in any lane but the middle-only rule: about one unit in
// thirty stands under the pointer.
struct TargetScene {
    explicit TargetScene(int count) {
        // Reading the match file draws its board from the process-wide generator.
        tq::seedRandom(1);
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        tq::Random draw(9);
        GameModule& match = harness.match();
        for (int i = 0; i < count; ++i) {
            Elemental* unit = match.world().createElemental(
                {.category = 1, .index = 2, .player = match.player(1 + i % 2), .placement = UnitPlacement::Deferred});
            if (!unit)
                std::abort();
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            match.world().placeElemental(*unit, nullptr);
            unit->hold(true);
        }
        GamePlayer& caster = *match.player(1);
        caster.pointer = &pointer;
        const tq::OrthoCamera& camera = match.context.camera;
        pointer.normalizedPosition = {(-camera.position.x / camera.zoom() - camera.left()) / (camera.right() - camera.left()),
                                      (-camera.position.y / camera.zoom() - camera.bottom()) / (camera.top() - camera.bottom())};
        point = match.world().cursorPoint(1);
        skill.targetKind = EffectTargetKind::Elemental;
        skill.unitsFriendly = skill.unitsEnemy = true;
        skill.lanesFriendly = skill.lanesNeutral = skill.lanesEnemy = true;
        skill.prototype = std::make_unique<Effect>(match.context, 2, 1, Variant::Basic);
        skill.prototype->owner = &caster;
    }

    tq::test::MatchHarness harness;
    tq::UIPointer pointer;
    tq::Vector2 point;
    EffectSkill skill{harness.match().context, 2, 1, Variant::Basic};
};

void BM_FindTargetElemental(benchmark::State& state) {
    TargetScene scene(static_cast<int>(state.range(0)));
    GamePlayer& caster = *scene.harness.match().player(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.skill.findTargetElemental(caster));
    if (!scene.skill.findTargetElemental(caster))
        state.SkipWithError("no unit under the pointer");
    state.counters["under_pointer"] = static_cast<double>(scene.skill.candidates.size());
}
BENCHMARK(BM_FindTargetElemental)->Arg(1000);

// Baseline: each unit's culling box tested against the point, the nearest kept.
void BM_NearestBoxBaseline(benchmark::State& state) {
    TargetScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    const tq::Vector2 point = scene.point;
    for (auto _ : state) {
        Elemental* nearest = nullptr;
        float best = std::numeric_limits<float>::max();
        for (int side = 1; side <= 2; ++side) {
            for (const auto& unit : match.player(side)->units()) {
                const auto* box = dynamic_cast<const tq::AlignedBox*>(unit->cullingBounds());
                const tq::Vector3 low = box->minimum();
                const tq::Vector3 high = box->maximum();
                if (point.x < low.x || point.x > high.x || point.y < low.y || point.y > high.y)
                    continue;
                const float dx = unit->transform.position.x - point.x;
                const float dy = unit->transform.position.y - point.y;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = unit.get();
                }
            }
        }
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_NearestBoxBaseline)->Arg(1000);

// A busy match on five lanes (data/bralls/test/busy.xml: towers that do not fall): each side makes
// one unit of the tier-1 kinds in turn every `every` frames, which holds about as many units on
// the board as the scene's name says.
struct BusyScene {
    explicit BusyScene(int every) : every(every) {
        if (!harness.load("data/bralls/test/busy.xml", 7) || !harness.begin())
            std::abort();
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % every == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / every + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        ++frameNumber;
    }

    size_t liveUnits() {
        return harness.match().player(1)->units().size() + harness.match().player(2)->units().size();
    }

    tq::test::MatchHarness harness;
    int every;
    int frameNumber = 0;
};

// Frames of a busy match, after a warm-up that fills the board; simulated seconds over wall
// seconds, the p50 and p99 frame times and the peaks are counters.
void BM_MatchBusy5Lanes(benchmark::State& state) {
    BusyScene scene(static_cast<int>(state.range(0)));
    for (int f = 0; f < 1800; ++f)
        scene.frame();
    std::vector<double> costs;
    size_t peakUnits = 0, peakEffects = 0, peakContacts = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.frame();
        costs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        GameModule& match = scene.harness.match();
        peakUnits = std::max(peakUnits, scene.liveUnits());
        peakEffects = std::max(peakEffects, match.world().effects().size());
        size_t contacts = 0;
        for (uint64_t rule = 0; rule < 7; ++rule)
            contacts += match.contacts.contacts(rule).size();
        peakContacts = std::max(peakContacts, contacts);
    }
    std::sort(costs.begin(), costs.end());
    const auto at = [&](double q) { return costs[static_cast<size_t>(q * static_cast<double>(costs.size() - 1))]; };
    double total = 0;
    for (double cost : costs)
        total += cost;
    state.counters["units"] = static_cast<double>(peakUnits);
    state.counters["effects"] = static_cast<double>(peakEffects);
    state.counters["contacts"] = static_cast<double>(peakContacts);
    state.counters["p50_us"] = at(0.5) * 1e6;
    state.counters["p99_us"] = at(0.99) * 1e6;
    state.counters["sim_over_wall"] = static_cast<double>(costs.size()) / 60.0 / total;
}
BENCHMARK(BM_MatchBusy5Lanes)->Arg(25)->Arg(6)->Arg(1)->Unit(benchmark::kMicrosecond);

// Twenty simulated minutes of the busiest-but-one scene: the peaks of the match's lists in the
// last ten minutes against the first ten's (bounded: 1 when none grew).
void BM_MatchBusyLongRun(benchmark::State& state) {
    for (auto _ : state) {
        BusyScene scene(6);
        std::array<size_t, 3> peaks[2] = {};
        for (int f = 0; f < 72000; ++f) {
            scene.frame();
            GameModule& match = scene.harness.match();
            std::array<size_t, 3>& half = peaks[f < 36000 ? 0 : 1];
            half = {std::max(half[0], match.world().effects().size()), std::max(half[1], match.world().deadUnits().size()),
                    std::max(half[2], match.world().transientFX().size())};
        }
        state.counters["dead_first"] = static_cast<double>(peaks[0][1]);
        state.counters["dead_last"] = static_cast<double>(peaks[1][1]);
        state.counters["effects_last"] = static_cast<double>(peaks[1][0]);
        state.counters["transients_last"] = static_cast<double>(peaks[1][2]);
        state.counters["bounded"] = peaks[1][0] <= peaks[0][0] && peaks[1][1] <= peaks[0][1] && peaks[1][2] <= peaks[0][2];
    }
}
BENCHMARK(BM_MatchBusyLongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// The busy match's five lanes, each side holding 200 slow units of no element (weak: they fight
// once, survive and stay) spread over the board from a fixed generator, side 1 holding the first
// two lanes and the middle one, side 2 the other two; with movers, every lane has its holder's
// freeze enchant (1.5 s from the start of a capture of the other side's units) and a gust of its
// holder, both lasting and taking weak units. A lane holds one enchant: the gust rides on it
// without its slot, reading its lane only.
struct MoverScene {
    static constexpr int kUnitsASide = 200;

    explicit MoverScene(bool movers) {
        if (!harness.load("data/bralls/test/busy.xml", 9) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(13);
        for (int i = 0; i < 2 * kUnitsASide; ++i) {
            Elemental* unit = match.world().createElemental(1, 2, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            unit->water = 0;
            unit->weak = 1;
            unit->modifyMovement(0, 0.05f);
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
        for (BoardLane& lane : match.board.lanes) {
            GamePlayer* holder = match.player(lane.index <= 2 ? 1 : 2);
            lane.setOwner(holder, OwnerReset::Reset);
            if (!movers)
                continue;
            Effect* freeze = match.world().spawnEffect(806, Variant::Basic);
            freeze->enchantUnique = false;
            Effect* gust = match.world().spawnEffect(709, Variant::Basic);
            gust->kind = EffectSlotKind::None;
            for (Effect* effect : {freeze, gust}) {
                effect->duration = -1;
                effect->targets.weak = true;
                effect->cast(holder, nullptr, &lane, nullptr);
            }
        }
        for (int f = 0; f < 120; ++f)
            harness.frame();
    }

    tq::test::MatchHarness harness;
};

// The frames' cost; at the end, the live units and effects, and how many units were frozen and
// how many in a push.
void moverFrames(benchmark::State& state, bool movers) {
    MoverScene scene(movers);
    for (auto _ : state)
        scene.harness.frame();
    GameModule& match = scene.harness.match();
    int64_t frozen = 0;
    int64_t pushed = 0;
    for (int side = 1; side <= 2; ++side) {
        for (const auto& unit : match.player(side)->units()) {
            frozen += unit->state == ElementalState::Frozen ? 1 : 0;
            pushed += unit->landingTween.getManager() && !unit->landingTween.finished ? 1 : 0;
        }
    }
    state.counters["units"] = static_cast<double>(match.player(1)->units().size() + match.player(2)->units().size());
    state.counters["effects"] = static_cast<double>(match.world().effects().size());
    state.counters["frozen"] = static_cast<double>(frozen);
    state.counters["pushed"] = static_cast<double>(pushed);
}

// Frames of the scene with its gusts and freezes.
void BM_MatchMovers(benchmark::State& state) { moverFrames(state, true); }
BENCHMARK(BM_MatchMovers)->Unit(benchmark::kMicrosecond);

// Baseline: the same frames without them.
void BM_MatchMoversBaseline(benchmark::State& state) { moverFrames(state, false); }
BENCHMARK(BM_MatchMoversBaseline)->Unit(benchmark::kMicrosecond);

// The busy match's five lanes with a unit of each side every half second and, with summoners,
// both sides casting the transformation, summon and lane effects in turn every 2 s: on the lane
// of the rotation, or on the other side's oldest unit.
struct SummonerScene {
    static constexpr std::array<SkillKey, 10> kKeys = {308, 802, 505, 611, 1108, 801, 402, 1001, 309, 312};
    static constexpr int kUnitEvery = 30;
    static constexpr int kCastEvery = 120;

    explicit SummonerScene(bool summoners) : summoners(summoners) {
        if (!harness.load("data/bralls/test/busy.xml", 7) || !harness.begin())
            std::abort();
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % kUnitEvery == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / kUnitEvery + side) % 4, false, 0, match.player(side), false);
        if (summoners && frameNumber % kCastEvery == 0)
            for (int side = 1; side <= 2; ++side)
                cast(side, frameNumber / kCastEvery);
        harness.frame();
        ++frameNumber;
    }

    void cast(int side, int turn) {
        GameModule& match = harness.match();
        const SkillKey key = kKeys[static_cast<size_t>(turn + side) % kKeys.size()];
        Effect* effect = match.world().spawnEffect(key, Variant::Basic);
        if (!effect)
            std::abort();
        BoardLane& lane = match.board.lanes[static_cast<size_t>(turn + side) % match.board.lanes.size()];
        GamePlayer* other = match.player(3 - side);
        if (effect->kind == EffectSlotKind::None && key != 402 && key != 1001 && key != 505)
            effect->cast(match.player(side), nullptr, nullptr, other->units().empty() ? nullptr : other->units().front().get());
        else if (key == 505)
            effect->cast(match.player(side), nullptr, nullptr, nullptr);
        else
            effect->cast(match.player(side), nullptr, &lane, nullptr);
    }

    tq::test::MatchHarness harness;
    bool summoners;
    int frameNumber = 0;
};

// Twenty simulated minutes: simulated over wall seconds, and the most effects the match held in
// the fifth minute and in the twentieth (bounded: the twentieth's not above the fifth's).
void summonerMinutes(benchmark::State& state, bool summoners) {
    constexpr int kMinute = 3600;
    for (auto _ : state) {
        SummonerScene scene(summoners);
        size_t fifth = 0, twentieth = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < 20 * kMinute; ++f) {
            scene.frame();
            const size_t effects = scene.harness.match().world().effects().size();
            if (f >= 4 * kMinute && f < 5 * kMinute)
                fifth = std::max(fifth, effects);
            if (f >= 19 * kMinute)
                twentieth = std::max(twentieth, effects);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["sim_over_wall"] = 20.0 * 60.0 / wall;
        state.counters["effects_min5"] = static_cast<double>(fifth);
        state.counters["effects_min20"] = static_cast<double>(twentieth);
        state.counters["bounded"] = twentieth <= fifth;
    }
}

void BM_MatchSummoners(benchmark::State& state) { summonerMinutes(state, true); }
BENCHMARK(BM_MatchSummoners)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: the same units without the casts.
void BM_MatchSummonersBaseline(benchmark::State& state) { summonerMinutes(state, false); }
BENCHMARK(BM_MatchSummonersBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

// The busy match's five lanes with 100 units a side past their spawn, spread from a fixed
// generator over their own half of the board, so that they meet over the next seconds: the nine
// special kinds in turn, or the four tier-1 kinds in turn for the baseline.
struct VariantsScene {
    static constexpr int kUnitsASide = 100;
    static constexpr int kSpecialKeys[] = {406, 208, 602, 603, 607, 706, 1005, 501, 405};

    explicit VariantsScene(bool special) {
        if (!harness.load("data/bralls/test/busy.xml", 11) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(17);
        for (int i = 0; i < 2 * kUnitsASide; ++i) {
            const int n = i / 2;
            const int side = 1 + i % 2;
            const int key = special ? kSpecialKeys[n % 9] : 101 + n % 4;
            Elemental* unit = match.world().createElemental(key / 100, key % 100, false, 0, match.player(side), false);
            if (!unit)
                std::abort();
            const float x = (side == 1 ? -1.0f : 1.0f) * (1 + 8 * draw.unit());
            unit->transform.moveTo({x, unit->transform.position.y, unit->transform.position.z});
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
    }

    tq::test::MatchHarness harness;
};

// Five simulated seconds from a fresh scene (made and dropped outside the timing), while the
// units still meet; the live units and effects at their end are counters.
void variantFrames(benchmark::State& state, bool special) {
    size_t units = 0;
    size_t effects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<VariantsScene>(special);
        state.ResumeTiming();
        for (int f = 0; f < 300; ++f)
            scene->harness.frame();
        state.PauseTiming();
        GameModule& match = scene->harness.match();
        units = match.player(1)->units().size() + match.player(2)->units().size();
        effects = match.world().effects().size();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["units"] = static_cast<double>(units);
    state.counters["effects"] = static_cast<double>(effects);
}

// Frames of the scene with the nine special kinds.
void BM_MatchVariants(benchmark::State& state) { variantFrames(state, true); }
BENCHMARK(BM_MatchVariants)->Iterations(20)->Unit(benchmark::kMillisecond);

// Baseline: the same with tier-1 units.
void BM_MatchVariantsBaseline(benchmark::State& state) { variantFrames(state, false); }
BENCHMARK(BM_MatchVariantsBaseline)->Iterations(20)->Unit(benchmark::kMillisecond);

// The busy match's five lanes for twenty simulated minutes, each side making a unit every half
// second, with global effects 17 (copies), 18 (turncoats), 19 (waves) and 20 (meteors), or none
// for the baseline. Each minute: the longest unit queue and the largest id set of the global
// effects, live units, effects, the game thread's allocations and the mean frame cost.
struct GlobalClonesScene {
    static constexpr int kUnitEvery = 30;
    static constexpr int kMinute = 3600;

    struct Minute {
        size_t queue = 0;
        size_t ids = 0;
        size_t units = 0;
        size_t effects = 0;
        long allocations = 0;
        double frameSeconds = 0;
    };

    explicit GlobalClonesScene(bool globals) {
        if (!harness.readProfile("data/bralls/test/busy.xml"))
            std::abort();
        if (globals)
            for (int id : {17, 18, 19, 20})
                harness.profile.addGlobalEffect(id);
        if (!harness.startMatch(7) || !harness.begin())
            std::abort();
        for (const std::unique_ptr<Effect>& effect : harness.match().world().effects()) {
            clones = clones ? clones : dynamic_cast<GEAutoClone*>(effect.get());
            deaths = deaths ? deaths : dynamic_cast<GEDeathClone*>(effect.get());
            waves = waves ? waves : dynamic_cast<GEAutoSpawn*>(effect.get());
        }
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % kUnitEvery == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / kUnitEvery + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        ++frameNumber;
    }

    size_t longestQueue() const {
        size_t longest = 0;
        for (const PendingUnits* queue : {clones ? &clones->queue : nullptr, deaths ? &deaths->queue1 : nullptr,
                                          deaths ? &deaths->queue2 : nullptr, waves ? &waves->queue1 : nullptr,
                                          waves ? &waves->queue2 : nullptr})
            longest = std::max(longest, queue ? queue->entries.size() : 0);
        return longest;
    }
    size_t largestIds() const {
        return std::max(clones ? clones->cloned.size() : 0, deaths ? deaths->processed.size() : 0);
    }

    Minute playMinute() {
        Minute minute;
        const long allocationsBefore = tq::test::allocations();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kMinute; ++f) {
            frame();
            minute.queue = std::max(minute.queue, longestQueue());
            minute.ids = std::max(minute.ids, largestIds());
        }
        minute.frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kMinute;
        minute.allocations = tq::test::allocations() - allocationsBefore;
        GameModule& match = harness.match();
        minute.units = match.player(1)->units().size() + match.player(2)->units().size();
        minute.effects = match.world().effects().size();
        return minute;
    }

    tq::test::MatchHarness harness;
    GEAutoClone* clones = nullptr;
    GEDeathClone* deaths = nullptr;
    GEAutoSpawn* waves = nullptr;
    int frameNumber = 0;
};

// The minutes' figures go to standard error, one line a minute; the counters hold the aims:
// queues within their bound, minute 20's allocations within 1.1x minute 5's, minute 20's frame
// cost within 1.2x minute 2's, and simulated over wall seconds.
void globalClonesMinutes(benchmark::State& state, bool globals) {
    for (auto _ : state) {
        GlobalClonesScene scene(globals);
        std::vector<GlobalClonesScene::Minute> minutes;
        const auto start = std::chrono::steady_clock::now();
        for (int m = 0; m < 20; ++m) {
            minutes.push_back(scene.playMinute());
            const GlobalClonesScene::Minute& last = minutes.back();
            std::fprintf(stderr, "%s minute %2d: queue %zu ids %zu units %zu effects %zu allocations %ld frame %.1f us\n",
                         globals ? "GlobalClonesLong" : "baseline", m + 1, last.queue, last.ids, last.units,
                         last.effects, last.allocations, last.frameSeconds * 1e6);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t longest = 0;
        for (const GlobalClonesScene::Minute& minute : minutes)
            longest = std::max(longest, minute.queue);
        const auto& m2 = minutes[1];
        const auto& m5 = minutes[4];
        const auto& m20 = minutes[19];
        state.counters["sim_over_wall"] = 20.0 * 60.0 / wall;
        state.counters["queue_max"] = static_cast<double>(longest);
        state.counters["ids_min20"] = static_cast<double>(m20.ids);
        state.counters["units_min20"] = static_cast<double>(m20.units);
        state.counters["effects_min20"] = static_cast<double>(m20.effects);
        state.counters["alloc_min20_over_min5"] = static_cast<double>(m20.allocations) / static_cast<double>(std::max(1L, m5.allocations));
        state.counters["frame_min20_over_min2"] = m20.frameSeconds / m2.frameSeconds;
        state.counters["bounded"] = longest <= PendingUnits::kCapacity &&
                                    m20.allocations <= m5.allocations * 11 / 10 &&
                                    m20.frameSeconds <= 1.2 * m2.frameSeconds;
    }
}

void BM_GlobalClonesLong(benchmark::State& state) { globalClonesMinutes(state, true); }
BENCHMARK(BM_GlobalClonesLong)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: the same units without the global effects.
void BM_GlobalClonesLongBaseline(benchmark::State& state) { globalClonesMinutes(state, false); }
BENCHMARK(BM_GlobalClonesLongBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

// The busy match's five lanes with `units` slow tier-1 units a side spread over the board from a
// fixed generator, and a brain per side (data/ai/brains/balanced.xml) bound to it, its casts going into a
// recorder so that the scene stays as it is.
struct BrainScene {
    explicit BrainScene(int units) {
        if (!harness.load("data/bralls/test/busy.xml", 11) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(17);
        for (int i = 0; i < 2 * units; ++i) {
            Elemental* unit = match.world().createElemental(1, 1 + i % 4, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            // Weak and of no element: the units fight once, survive and stay.
            unit->water = unit->fire = unit->earth = 0;
            unit->weak = 1;
            unit->modifyMovement(0, 0.05f);
            unit->transform.moveTo({-8 + 16 * draw.unit(), unit->transform.position.y, unit->transform.position.z});
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
        for (int side = 1; side <= 2; ++side) {
            AIBrain& brain = brains[static_cast<size_t>(side - 1)];
            brain.setPath("data/ai/brains/balanced.xml");
            brain.castSkill = [this](GamePlayer&, const AISkillCast&) { ++casts; };
            brain.bind(match, *match.player(side));
        }
        harness.frame();
    }

    size_t liveUnits() {
        return harness.match().player(1)->units().size() + harness.match().player(2)->units().size();
    }

    tq::test::MatchHarness harness;
    std::array<AIBrain, 2> brains;
    int64_t casts = 0;
};

// One decision a call, the sides in turn (the accumulator held at 1); events per report counted.
void BM_MatchBrainDecision(benchmark::State& state) {
    BrainScene scene(static_cast<int>(state.range(0)));
    int64_t events = 0;
    int64_t decisions = 0;
    for (auto _ : state) {
        AIBrain& brain = scene.brains[static_cast<size_t>(decisions % 2)];
        brain.accumulator = 1.0f;
        brain.think();
        const AIGameReport& report = brain.report;
        events += static_cast<int64_t>(report.encounters.size() + report.attacks.size() + report.threats.size() +
                                       report.ownCheckpoints.size() + report.enemyCheckpoints.size());
        ++decisions;
    }
    state.counters["events_per_report"] = static_cast<double>(events) / static_cast<double>(std::max<int64_t>(decisions, 1));
    state.counters["casts"] = static_cast<double>(scene.casts);
    state.counters["units"] = static_cast<double>(scene.liveUnits());
}
BENCHMARK(BM_MatchBrainDecision)->Name("ai_200")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// Baseline: one harness frame of the same scene, the brains off; ten simulated seconds, before the
// slow units have walked far.
void BM_MatchBrainSceneFrame(benchmark::State& state) {
    BrainScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.harness.frame();
    state.counters["units"] = static_cast<double>(scene.liveUnits());
}
BENCHMARK(BM_MatchBrainSceneFrame)->Arg(10)->Arg(50)->Arg(200)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The guest of an online match (data/bralls/test/online.xml) with `units` units a side, and the
// host's urgent snapshot naming each of them by both ids, so that every record pairs and is
// applied in full.
struct SnapshotScene {
    explicit SnapshotScene(int units) {
        if (!harness.readProfile("data/bralls/test/online.xml"))
            std::abort();
        harness.profile.authoritative = false;
        harness.profile.players[0].remote = true;
        if (!harness.startMatch(1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        for (int side = 1; side <= 2; ++side) {
            for (int i = 0; i < units; ++i) {
                Elemental* unit = match.world().createElemental(1, 1 + i % 4, false, 0, match.player(side), false);
                if (!unit)
                    std::abort();
                unit->transform.moveTo({static_cast<float>(i % 40) * 0.25f - 5, 0, 0});
            }
        }
        snapshot.reason = 1;
        snapshot.build(match);
        for (auto* side : {&snapshot.side1, &snapshot.side2}) {
            for (NetElementalState& record : *side) {
                record.peerId = record.id;
                record.id += kHostIds;
            }
        }
        match.applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
    }

    static constexpr int32_t kHostIds = 100000;
    tq::test::MatchHarness harness;
    NetSnapshot snapshot;
};

void BM_ApplySnapshot(benchmark::State& state) {
    SnapshotScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    for (auto _ : state)
        match.applySnapshot(scene.snapshot, GameModule::SnapshotScope::Whole);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ApplySnapshot)->Arg(50)->Arg(200);

// Baseline: each record applied to the unit of the same index, known in advance.
void BM_ApplySnapshotByIndexBaseline(benchmark::State& state) {
    SnapshotScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    for (auto _ : state) {
        for (int side = 1; side <= 2; ++side) {
            const auto& records = side == 1 ? scene.snapshot.side1 : scene.snapshot.side2;
            const auto& units = match.player(side)->units();
            for (size_t i = 0; i < records.size(); ++i)
                records[i].apply(*units[i], NetElementalState::Reach::Full);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ApplySnapshotByIndexBaseline)->Arg(200);

} // namespace

TQ_BENCH_COMPARE("BM_GlobalClonesLong/iterations:1", "BM_GlobalClonesLongBaseline/iterations:1");
TQ_BENCH_COMPARE("BM_MatchMovers", "BM_MatchMoversBaseline");
TQ_BENCH_COMPARE("BM_MatchSummoners/iterations:1", "BM_MatchSummonersBaseline/iterations:1");
TQ_BENCH_COMPARE("BM_MatchVariants/iterations:20", "BM_MatchVariantsBaseline/iterations:20");
TQ_BENCH_COMPARE("BM_BuffSetUpAndHandOver/1000", "BM_BuffAppendBaseline/1000");
TQ_BENCH_COMPARE("BM_FightStep/50", "BM_FightNestedLoopBaseline/50");
TQ_BENCH_COMPARE("BM_FightStep/200", "BM_FightNestedLoopBaseline/200");
TQ_BENCH_COMPARE("BM_FightStep/1000", "BM_FightNestedLoopBaseline/1000");
TQ_BENCH_COMPARE("BM_ProfileReadCached", "BM_Tinyxml2WalkBaseline");
TQ_BENCH_COMPARE("BM_FindTargetElemental/1000", "BM_NearestBoxBaseline/1000");
TQ_BENCH_COMPARE("BM_IncomeTickEven", "BM_IncomePlainLoopBaseline");
TQ_BENCH_COMPARE("BM_IncomeTickSmart", "BM_IncomePlainLoopBaseline");
TQ_BENCH_COMPARE("BM_DeathEnd", "BM_DeathDamageBaseline");
TQ_BENCH_COMPARE("BM_DeathDamageByScan", "BM_DeathDamageBaseline");
TQ_BENCH_COMPARE("BM_GiantPass", "BM_GiantXBaseline");
TQ_BENCH_COMPARE("BM_GiantXByScan", "BM_GiantXBaseline");
TQ_BENCH_COMPARE("ai_200/10", "BM_MatchBrainSceneFrame/10/iterations:600");
TQ_BENCH_COMPARE("ai_200/50", "BM_MatchBrainSceneFrame/50/iterations:600");
TQ_BENCH_COMPARE("ai_200/200", "BM_MatchBrainSceneFrame/200/iterations:600");
TQ_BENCH_COMPARE("BM_ApplySnapshot/200", "BM_ApplySnapshotByIndexBaseline/200");
TQ_BENCH_COMPARE("BM_ApplySnapshot/200", "BM_ApplySnapshot/50");

TQ_BENCH_MAIN()
