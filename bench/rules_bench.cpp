// Game rules: every registered key made and deleted through the three registries, against a
// switch that constructs the same classes directly; the board keeping 1,000 moving units in their
// lanes, against a plain loop that tests each unit's x against its lane; 1,000 units ticking and
// walking through the integrator, against a plain loop over structs doing the same timer and
// position work and against the work the walk must do for the same results, bit for bit, on dense
// arrays; 1,000 units entering and leaving a stat enchant, against the same bookkeeping
// with the stats changed by plain add and mult and divided back. All in the same run.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_body.h"
#include "engine/simulation/physics_integrator.h"
#include "game/rules/board.h"
#include "game/rules/death_effects.h"
#include "game/rules/elemental_variants.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_rule_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/match_context.h"
#include "game/rules/movement_effects.h"
#include "game/rules/player_effects.h"
#include "game/rules/protection_effects.h"
#include "game/rules/sentence_effects.h"
#include "game/rules/skill_kinds.h"
#include "game/rules/summon_effects.h"
#include "game/rules/transformation_effects.h"
#include "game/rules/tutorial_stages.h"
#include "game/rules/unit_group.h"
#include "game/rules/unit_stat_effects.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The match the made objects belong to: on a clock and bus of its own, without other services.
struct BenchMatch {
    tq::GameClock clock;
    tq::MessageBus bus{clock};
    MatchContext context{{.clock = clock, .bus = bus}};
};

MatchContext& benchContext() {
    static BenchMatch match;
    return match.context;
}

const std::vector<int> kSkillKeys = {0,   101, 102, 103, 104, 203, 206, 207, 208, 405,
                                     406, 412, 501, 504, 602, 603, 607, 706, 1005};
const std::vector<int> kElementalKeys = {101, 102, 103, 104, 203, 206, 207, 406, 412,
                                         504, 208, 405, 501, 602, 603, 607, 706, 1005};

std::vector<int> effectKeys() {
    std::vector<int> keys = {201,  301,  302,  303,  307,  1002, 9903, 202,  205,  209,  210,  306,  705,  9902,
                             9909, 9910, 9915, 9917, 204,  305,  409,  410,  414,  416,  509,  9905, 9906, 9908,
                             308,  309,  310,  312,  904,  401,  403,  404,  902,  402,  502,  407,  503,  806,
                             9901, 9916, 505,  506,  508,  511,  604,  605,  608,  609,  611,  701,  507,  512,
                             9912, 601,  613,  709,  801,  802,  9904, 807,  9913, 9914, 809,  810,  903,  910,
                             1001, 1004, 1108, 1137, 9907, 9999, 99999};
    for (int key = 9950; key <= 9969; ++key)
        keys.push_back(key);
    for (int key = 10001; key <= 10028; ++key)
        keys.push_back(key);
    for (int key : {10096, 10097, 10098, 10099, 10100, 10101, 10102, 10103})
        keys.push_back(key);
    return keys;
}

const std::vector<int> kEffectKeys = effectKeys();

std::unique_ptr<Skill> switchSkill(int key, Variant v) {
    const int c = key / 100, i = key % 100;
    switch (key) {
    case 101: case 102: case 103: case 104: case 203: case 206: case 207: case 208: case 405: case 406: case 412:
    case 501: case 504: case 602: case 603: case 607: case 706: case 1005:
        return std::make_unique<ElementalSkill>(benchContext(), c, i, v);
    default:
        return std::make_unique<EffectSkill>(benchContext(), c, i, v);
    }
}

std::unique_ptr<Elemental> switchElemental(int key, Variant v) {
    const int c = key / 100, i = key % 100;
    switch (key) {
    case 101: case 102: case 103: case 104: return std::make_unique<Elemental>(benchContext(), c, i, v);
    case 203: case 206: case 207: case 406: case 412: case 504: return std::make_unique<ElementalT2>(benchContext(), c, i, v);
    case 208: return std::make_unique<ElementalWeak>(benchContext(), c, i, v);
    case 405: return std::make_unique<ElementalTornado>(benchContext(), c, i, v);
    case 501: return std::make_unique<ElementalTempest>(benchContext(), c, i, v);
    case 602: return std::make_unique<ElementalSnowball>(benchContext(), c, i, v);
    case 603: return std::make_unique<ElementalAsh>(benchContext(), c, i, v);
    case 607: return std::make_unique<ElementalShadow>(benchContext(), c, i, v);
    case 706: return std::make_unique<ElementalFlash>(benchContext(), c, i, v);
    case 1005: return std::make_unique<ElementalPrism>(benchContext(), c, i, v);
    default: return nullptr;
    }
}

std::unique_ptr<Effect> switchEffect(int key, Variant v) {
    const int c = key / 100, i = key % 100;
    switch (key) {
    case 201: case 301: case 302: case 303: case 307: case 1002: case 9903: return std::make_unique<EffectDeath>(benchContext(), c, i, v);
    case 202: case 205: case 209: case 210: case 306: case 705: case 9902: case 9909: case 9910: case 9915: case 9917:
    case 9950 ... 9969: return std::make_unique<EffectResourceMod>(benchContext(), c, i, v);
    case 204: case 305: case 409: case 410: case 414: case 416: case 509: case 9905: case 9906: case 9908:
        return std::make_unique<EffectStatsMod>(benchContext(), c, i, v);
    case 308: case 309: case 310: case 312: case 904: return std::make_unique<EffectElementalSwap>(benchContext(), c, i, v);
    case 401: case 403: case 404: case 902: return std::make_unique<EffectSentence>(benchContext(), c, i, v);
    case 402: case 502: return std::make_unique<EffectDispel>(benchContext(), c, i, v);
    case 407: return std::make_unique<EffectPotion>(benchContext(), c, i, v);
    case 503: case 806: case 9901: case 9916: return std::make_unique<EffectFreeze>(benchContext(), c, i, v);
    case 505: case 506: case 508: case 511: case 604: case 605: case 608: case 609: case 611: case 701:
        return std::make_unique<EffectSpawner>(benchContext(), c, i, v);
    case 507: return std::make_unique<EffectTime>(benchContext(), c, i, v);
    case 512: case 9912: return std::make_unique<EffectShield>(benchContext(), c, i, v);
    case 601: return std::make_unique<EffectDeathDelayed>(benchContext(), c, i, v);
    case 613: return std::make_unique<EffectPush>(benchContext(), c, i, v);
    case 709: return std::make_unique<EffectGust>(benchContext(), c, i, v);
    case 801: return std::make_unique<EffectForest>(benchContext(), c, i, v);
    case 802: case 9904: return std::make_unique<EffectConfuse>(benchContext(), c, i, v);
    case 807: case 9913: case 9914: return std::make_unique<EffectInmunity>(benchContext(), c, i, v);
    case 809: return std::make_unique<EffectGravity>(benchContext(), c, i, v);
    case 810: return std::make_unique<EffectSpeed>(benchContext(), c, i, v);
    case 903: return std::make_unique<EffectProtection>(benchContext(), c, i, v);
    case 910: return std::make_unique<EffectGhost>(benchContext(), c, i, v);
    case 1001: return std::make_unique<EffectOpposed>(benchContext(), c, i, v);
    case 1004: return std::make_unique<EffectBlackMagic>(benchContext(), c, i, v);
    case 1108: return std::make_unique<EffectGraveyard>(benchContext(), c, i, v);
    case 1137: return std::make_unique<EffectPlague>(benchContext(), c, i, v);
    case 9907: return std::make_unique<EffectFlagHold>(benchContext(), c, i, v);
    case 9999: return std::make_unique<EffectInvincible>(benchContext(), c, i, v);
    case 99999: return std::make_unique<EffectHack>(benchContext(), c, i, v);
    case 10001 ... 10004: return std::make_unique<GEffectResourceMult>(benchContext(), c, i, v);
    case 10005: case 10096: return std::make_unique<GEffectZoneCap>(benchContext(), c, i, v);
    case 10006: case 10097: case 10098: case 10099: return std::make_unique<GEffectSkillMod>(benchContext(), c, i, v);
    case 10007: return std::make_unique<GEffectSpeedUp>(benchContext(), c, i, v);
    case 10008: return std::make_unique<GEffectSkillDuration>(benchContext(), c, i, v);
    case 10009: case 10010: return std::make_unique<GEffectGiants>(benchContext(), c, i, v);
    case 10011: return std::make_unique<GEffectSplitT2>(benchContext(), c, i, v);
    case 10012 ... 10015: return std::make_unique<GEAutoEffect>(benchContext(), c, i, v);
    case 10016: case 10025: return std::make_unique<GEAutoElemental>(benchContext(), c, i, v);
    case 10017: return std::make_unique<GEAutoClone>(benchContext(), c, i, v);
    case 10018: case 10026: return std::make_unique<GEDeathClone>(benchContext(), c, i, v);
    case 10019: case 10027: return std::make_unique<GEAutoSpawn>(benchContext(), c, i, v);
    case 10020: return std::make_unique<GEMeteorShower>(benchContext(), c, i, v);
    case 10021: return std::make_unique<GEGlobalEnchants>(benchContext(), c, i, v);
    case 10022: case 10028: return std::make_unique<GEAutoCast>(benchContext(), c, i, v);
    case 10023: return std::make_unique<GEFixedZones>(benchContext(), c, i, v);
    case 10024: return std::make_unique<GEFixedBuffs>(benchContext(), c, i, v);
    case 10100: return std::make_unique<GETutorial1>(benchContext(), c, i, v);
    case 10101: return std::make_unique<GETutorial2>(benchContext(), c, i, v);
    case 10102: return std::make_unique<GETutorial3>(benchContext(), c, i, v);
    case 10103: return std::make_unique<GETutorial4>(benchContext(), c, i, v);
    default: return nullptr;
    }
}

void BM_RegistriesMakeEveryKey(benchmark::State& state) {
    for (auto _ : state) {
        for (int key : kSkillKeys)
            benchmark::DoNotOptimize(createSkill(benchContext(), key / 100, key % 100, Variant::Basic));
        for (int key : kElementalKeys)
            benchmark::DoNotOptimize(createElementalUnit(benchContext(), key / 100, key % 100, Variant::Basic));
        for (int key : kEffectKeys)
            benchmark::DoNotOptimize(createEffect(benchContext(), key, Variant::Basic));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSkillKeys.size() + kElementalKeys.size() +
                                                                      kEffectKeys.size()));
}
BENCHMARK(BM_RegistriesMakeEveryKey);

// The registries hand each made unit and effect its match; the baseline's constructors do the same.
void BM_SwitchBaseline(benchmark::State& state) {
    for (auto _ : state) {
        for (int key : kSkillKeys)
            benchmark::DoNotOptimize(switchSkill(key, Variant::Basic));
        for (int key : kElementalKeys)
            benchmark::DoNotOptimize(switchElemental(key, Variant::Basic));
        for (int key : kEffectKeys)
            benchmark::DoNotOptimize(switchEffect(key, Variant::Basic));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSkillKeys.size() + kElementalKeys.size() +
                                                                      kEffectKeys.size()));
}
BENCHMARK(BM_SwitchBaseline);

// Five lanes of 3.6 (-9 to 9) and 1,000 units walking back and forth at their own speeds, a few
// of them crossing into the next lane each step.
struct LaneScene {
    static constexpr int kUnits = 1000;
    static constexpr float kEnd = 9.0f;

    LaneScene() {
        board.buildUniformLanes(5, 3.6f, 8);
        for (int i = 0; i < kUnits; ++i) {
            units.push_back(std::make_unique<Elemental>(match.context, 1, 1, Variant::Basic));
            units.back()->transform.position.x = -kEnd + 18.0f * static_cast<float>(i) / kUnits;
            speeds.push_back(0.01f + 0.04f * static_cast<float>(i % 7) / 7 * (i % 2 ? 1 : -1));
            board.placeElemental(*units.back(), 0);
            laneOf.push_back(static_cast<int>(board.laneAt(units.back()->transform.position.x)->index));
        }
    }

    void step() {
        for (size_t i = 0; i < units.size(); ++i) {
            float& x = units[i]->transform.position.x;
            x += speeds[i];
            if (x < -kEnd || x > kEnd)
                speeds[i] = -speeds[i];
        }
    }

    BenchMatch match;
    Board& board = match.context.board;
    std::vector<std::unique_ptr<Elemental>> units;
    std::vector<float> speeds;
    std::vector<int> laneOf;
};

void BM_BoardRezone(benchmark::State& state) {
    LaneScene scene;
    for (auto _ : state) {
        scene.step();
        scene.board.rezoneElementals();
        benchmark::DoNotOptimize(scene.board.strays.data());
    }
    state.SetItemsProcessed(state.iterations() * LaneScene::kUnits);
}
BENCHMARK(BM_BoardRezone);

void BM_BoardLaneAt(benchmark::State& state) {
    LaneScene scene;
    for (auto _ : state) {
        scene.step();
        for (const auto& unit : scene.units)
            benchmark::DoNotOptimize(scene.board.laneAt(unit->transform.position.x));
    }
    state.SetItemsProcessed(state.iterations() * LaneScene::kUnits);
}
BENCHMARK(BM_BoardLaneAt);

// Baseline: each unit's x tested against the range of the lane it was in, and a stray's new lane
// found by a scan of the five ranges.
void BM_LaneTestBaseline(benchmark::State& state) {
    LaneScene scene;
    const std::vector<BoardLane>& lanes = scene.board.lanes;
    for (auto _ : state) {
        scene.step();
        for (size_t i = 0; i < scene.units.size(); ++i) {
            const float x = scene.units[i]->transform.position.x;
            const BoardLane& lane = lanes[static_cast<size_t>(scene.laneOf[i])];
            if (lane.xStart <= x && x <= lane.xEnd)
                continue;
            for (const BoardLane& other : lanes)
                if (other.xStart <= x && x <= other.xEnd) {
                    scene.laneOf[i] = static_cast<int>(other.index);
                    break;
                }
        }
        benchmark::DoNotOptimize(scene.laneOf.data());
    }
    state.SetItemsProcessed(state.iterations() * LaneScene::kUnits);
}
BENCHMARK(BM_LaneTestBaseline);

// 1,000 units of the game's tier-1 kinds (data/skills/01_0N, read from the repository's data
// folder, the working directory) walking for side 1 and side 2 in one integrated group of the kind
// each side of a match steps its units with, each with a running hold; the clock moves 1/60 s a
// step.
struct WalkScene {
    static constexpr int kUnits = 1000;
    static constexpr int64_t kStepNanos = 16'666'667;

    WalkScene() {
        group.flags |= tq::PartitionFlag::kParticle;
        integrator.addGroup(&group);
        clock.tick();
        for (int i = 0; i < kUnits; ++i) {
            std::unique_ptr<Elemental> unit = createElementalUnit(match.context, 1, 1 + i % 4, Variant::Basic);
            if (!unit || unit->loadDefinition() != tq::ResourceState::Loaded)
                std::abort();
            unit->owner = match.context.player(1 + i % 2);
            unit->transform.moveTo({-9.0f + 18.0f * static_cast<float>(i) / kUnits, 0, 0});
            unit->enterBoard();
            group.add(unit.get());
            units.push_back(std::move(unit));
        }
    }

    void step() {
        ticks += kStepNanos;
        clock.tick();
        for (const auto& unit : units)
            unit->tick();
        const float dt = clock.channels[0].deltaF;
        integrator.step(dt, 0);
        integrator.step(dt, 1);
    }

    int64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    tq::TweenManager tweens{clock};
    tq::ResourceManager resources;
    struct Match {
        explicit Match(WalkScene& scene)
            : context({.clock = scene.clock, .bus = scene.bus, .tweens = &scene.tweens, .resources = &scene.resources}) {}
        MatchContext context;
    } match{*this};
    tq::PhysicsIntegrator integrator;
    UnitGroup group;
    std::vector<std::unique_ptr<Elemental>> units;
};

void BM_UnitsWalk(benchmark::State& state) {
    WalkScene scene;
    for (auto _ : state)
        scene.step();
    state.SetItemsProcessed(state.iterations() * WalkScene::kUnits);
}
BENCHMARK(BM_UnitsWalk);

// Baseline: per unit a hold timer checked against the clock, then a position moved by its speed
// unless held.
void BM_UnitsWalkBaseline(benchmark::State& state) {
    struct Walker {
        float x = 0;
        float speed = 0;
        double holdUntil = 0;
        bool held = false;
    };
    std::vector<Walker> walkers(WalkScene::kUnits);
    for (int i = 0; i < WalkScene::kUnits; ++i)
        walkers[static_cast<size_t>(i)] = {-9.0f + 18.0f * static_cast<float>(i) / WalkScene::kUnits,
                                           i % 2 ? -1.0f : 1.0f, 1.0, true};
    double now = 0;
    const float dt = 1.0f / 60;
    for (auto _ : state) {
        now += dt;
        for (Walker& walker : walkers) {
            if (walker.holdUntil > 0 && walker.holdUntil <= now) {
                walker.holdUntil = 0;
                walker.held = false;
            }
            if (!walker.held)
                walker.x += walker.speed * dt;
        }
        benchmark::DoNotOptimize(walkers.data());
    }
    state.SetItemsProcessed(state.iterations() * WalkScene::kUnits);
}
BENCHMARK(BM_UnitsWalkBaseline);

// The walk's own work as a bare loop on dense arrays: what a step must compute so that every
// unit's place, velocity and box come out bit for bit as the walk makes them, and nothing more.
// A unit's body (data/skills/elemental.pbdy, the one body every unit walks with) and the game
// leave most of the actor's general step without effect on a walking unit; the set-up checks each
// of these facts on the scene's units and refuses a unit for which one fails:
// - no lifetime, a positive inverse mass that is exactly 1, no gravity, a damping of exactly 1,
//   no speed limit, a rest speed of 0, a sleep threshold of 0, no corrections, impulse, torque
//   or turning: nothing in the game writes any of these for a unit. So the age never reaches the
//   lifetime, std::pow(1, dt) is exactly 1 and multiplies nothing, the force times 1 is the force,
//   the unit never sleeps (its motion average never falls below 0) and turns by a zero angular
//   velocity, which changes at most the sign of a zero of its rotation and neither its box's
//   place nor its extents;
// - nothing gives a unit a velocity along y or z, so these stay +0 and move nothing;
// - the force is +0 or a sum of the snowball's pushes added to +0, never -0, so adding the zero
//   gravity to it changes nothing.
// Of the unit's tick only the hold timer reaches these results: a capture's end is the capture's
// rule (the set-up refuses a capturing unit), a unit exits from a final state, held, and the stub
// look's update counts calls. What is kept: the hold timer against the match's time (the earliest
// hold's end kept, so that no unit is looked at before it); the velocity plus the zero impulse (it
// turns a -0 velocity into +0) plus the force times the step; the rest check (a length of 0 is a
// square of 0, y and z being +0); the move, y and z included (+0 added turns a -0 into +0); the
// box's world place (a moving unit's x is never -0, so its place is its x; a held unit's box does
// not change), the aligned box's corners as its two bounds on x (the other corners are the same
// sums) and the box's offset back from the world. The inner sphere's place is the box's, the same
// floats; the box's extents are those its turn made, and the walk never turns a unit.
class WalkFloor {
public:
    // The clock starts as the scene's does.
    WalkFloor() { clock.tick(); }

    // The units of the scene as they stand, their boxes first brought up to date as the walk's
    // next step would (side 2's units turned on entering the board); false (with the reason in
    // `refusal`) for a unit whose step the floor does not cover.
    bool take(WalkScene& scene) {
        const size_t n = scene.units.size();
        x.resize(n), y.resize(n), z.resize(n), vx.resize(n), fx.resize(n), hx.resize(n);
        lowX.resize(n), highX.resize(n), backX.resize(n), due.resize(n), frozen.resize(n);
        state.resize(n), holds.resize(n), lowYZ.resize(n), highYZ.resize(n), backYZ.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (!takeUnit(*scene.units[i], i))
                return false;
        }
        return true;
    }

    // A step of the scene's clock, the units' ticks, then the walk.
    void step() {
        ticks += WalkScene::kStepNanos;
        clock.tick();
        const float dt = clock.channels[0].deltaF;
        const double now = clock.channelTime(MatchContext::kMatchChannel);
        releaseDue(now);
        walk(dt);
    }

    // Whether each unit's place, velocity and box are the floor's, bit for bit.
    bool sameAs(WalkScene& scene, std::string& difference) const {
        for (size_t i = 0; i < scene.units.size(); ++i) {
            if (!sameUnit(*scene.units[i], i)) {
                difference = "unit " + std::to_string(i) + " differs from the floor";
                return false;
            }
        }
        return true;
    }

    std::string refusal;

private:
    static bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
    static bool same(const tq::Vector3& a, float bx, const std::array<float, 2>& byz) {
        return same(a.x, bx) && same(a.y, byz[0]) && same(a.z, byz[1]);
    }

    static tq::AlignedBox* boxOf(Elemental& unit) {
        tq::Collider* collider = unit.body ? unit.body->collider() : nullptr;
        return collider && collider->kindCode() == tq::kAlignedBoxKind ? static_cast<tq::AlignedBox*>(collider) : nullptr;
    }

    bool refuse(const std::string& why) {
        refusal = why;
        return false;
    }

    bool takeUnit(Elemental& unit, size_t i) {
        unit.updateColliders();
        tq::PhysicsActor* a = unit.physicsActor();
        tq::AlignedBox* box = boxOf(unit);
        if (!a || !box)
            return refuse("a unit without a body or an aligned box");
        const tq::Vector3 zero{};
        const bool general = a->lifetime != std::numeric_limits<float>::max() || a->inverseMass != 1 ||
                             !same(a->gravity, 0, {0, 0}) || a->linearDamping != 1 || a->maxSpeed >= 0 ||
                             a->restSpeed != 0 || a->sleepThreshold != 0 || a->asleep ||
                             !same(a->velocityImpulse, 0, {0, 0}) || !same(a->torque, 0, {0, 0}) ||
                             !same(a->angularVelocity, 0, {0, 0}) || a->linearCorrection != zero ||
                             a->angularCorrection != zero || !same(a->force, a->force.x, {0, 0}) ||
                             !same(a->linearVelocity, a->linearVelocity.x, {0, 0});
        if (general || unit.transform.parent() || box->transform().position != zero)
            return refuse("a unit whose step the floor does not cover");
        if (unit.state == ElementalState::Capturing || unit.previousState == ElementalState::Capturing)
            return refuse("a capturing unit");
        const tq::Vector3& p = unit.transform.position;
        x[i] = p.x, y[i] = p.y, z[i] = p.z;
        vx[i] = a->linearVelocity.x;
        fx[i] = a->force.x;
        hx[i] = box->halfLengths.x;
        lowX[i] = box->minimum().x, highX[i] = box->maximum().x;
        lowYZ[i] = {box->minimum().y, box->minimum().z}, highYZ[i] = {box->maximum().y, box->maximum().z};
        const tq::Vector4 back = box->worldToBox.row(3);
        backX[i] = back.x, backYZ[i] = {back.y, back.z};
        due[i] = unit.stateTimer > 0 ? unit.stateTimer : std::numeric_limits<double>::infinity();
        frozen[i] = a->frozen;
        state[i] = unit.state;
        holds[i] = unit.holds;
        return true;
    }

    bool sameUnit(Elemental& unit, size_t i) const {
        const tq::PhysicsActor* a = unit.physicsActor();
        tq::AlignedBox* box = boxOf(unit);
        const std::array<float, 2> place{-backYZ[i][0], -backYZ[i][1]};
        bool corners = true;
        for (int k = 0; k < 8; ++k)
            corners = corners && same(box->corners[k], k & 4 ? highX[i] : lowX[i],
                                      {k & 2 ? highYZ[i][0] : lowYZ[i][0], k & 1 ? highYZ[i][1] : lowYZ[i][1]});
        const tq::Vector4 back = box->worldToBox.row(3);
        return same(unit.transform.position, x[i], {y[i], z[i]}) && same(a->linearVelocity, vx[i], {0, 0}) &&
               same(a->force.x, fx[i]) && corners && same(box->halfLengths.x, hx[i]) &&
               same({back.x, back.y, back.z}, backX[i], backYZ[i]) && same(back.w, 1) &&
               same(box->cachedWorldTransform().position, -backX[i], place) &&
               same(box->innerSphere.cachedWorldTransform().position, -backX[i], place);
    }

    // The units' ticks: only a unit whose hold is due has anything to do, and none has before the
    // earliest hold ends.
    void releaseDue(double now) {
        if (now < earliestDue)
            return;
        earliestDue = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < due.size(); ++i) {
            if (due[i] <= now)
                release(i, now);
            earliestDue = std::min(earliestDue, due[i]);
        }
    }

    // A hold ending: the state it leads to, held again for that state's own hold.
    void release(size_t i, double now) {
        frozen[i] = 0;
        due[i] = std::numeric_limits<double>::infinity();
        const ElementalState from = state[i];
        if (from == ElementalState::Dead)
            return;
        const ElementalState next = from == ElementalState::Landing ? ElementalState::Grounded : ElementalState::Moving;
        if (next == from)
            return;
        state[i] = next;
        const double until = now + holds[i][static_cast<size_t>(next)];
        if (until > now) {
            due[i] = until;
            frozen[i] = 1;
        }
    }

    void walk(float dt) {
        walkUnits(x.size(), dt, frozen.data(), hx.data(), x.data(), y.data(), z.data(), vx.data(), fx.data(),
                  lowX.data(), highX.data(), backX.data());
    }

    // Without branches (each choice a mask of bits) and through arrays that alias nothing, so that
    // the compiler steps a few units an instruction; a held unit keeps every value.
    static void walkUnits(size_t n, float dt, const uint8_t* __restrict held, const float* __restrict half,
                          float* __restrict px, float* __restrict py, float* __restrict pz, float* __restrict pv,
                          float* __restrict pf, float* __restrict low, float* __restrict high,
                          float* __restrict back) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t keep = 0u - static_cast<uint32_t>(held[i] != 0);
            const auto pick = [keep](float kept, float made) {
                return std::bit_cast<float>((std::bit_cast<uint32_t>(kept) & keep) |
                                            (std::bit_cast<uint32_t>(made) & ~keep));
            };
            float v = (pv[i] + 0.0f) + pf[i] * dt;
            const uint32_t resting = 0u - static_cast<uint32_t>(v * v == 0);
            v = std::bit_cast<float>(std::bit_cast<uint32_t>(v) & ~resting);
            const float moved = px[i] + v * dt;
            pv[i] = pick(pv[i], v);
            pf[i] = pick(pf[i], 0.0f);
            px[i] = pick(px[i], moved);
            py[i] = pick(py[i], py[i] + 0.0f);
            pz[i] = pick(pz[i], pz[i] + 0.0f);
            low[i] = pick(low[i], moved - half[i]);
            high[i] = pick(high[i], moved + half[i]);
            back[i] = pick(back[i], -moved);
        }
    }

    int64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    std::vector<float> x, y, z, vx, fx, hx, lowX, highX, backX;
    std::vector<double> due;
    double earliestDue = 0;
    std::vector<uint8_t> frozen;
    std::vector<ElementalState> state;
    std::vector<StateHolds> holds;
    // What the walk leaves as it is: the box's bounds and offset back on y and z.
    std::vector<std::array<float, 2>> lowYZ, highYZ, backYZ;
};

// The same walk as the floor above, checked first against the walk itself for two seconds of
// steps (the spawning holds end within them), then timed alone.
void BM_UnitsWalkSameWorkBaseline(benchmark::State& state) {
    constexpr int kCheckedSteps = 120;
    WalkScene scene;
    WalkFloor floor;
    if (!floor.take(scene)) {
        state.SkipWithError(floor.refusal.c_str());
        return;
    }
    std::string difference;
    for (int k = 0; k < kCheckedSteps; ++k) {
        scene.step();
        floor.step();
        if (!floor.sameAs(scene, difference)) {
            difference += " after step " + std::to_string(k + 1);
            state.SkipWithError(difference.c_str());
            return;
        }
    }
    for (auto _ : state)
        floor.step();
    state.SetItemsProcessed(state.iterations() * WalkScene::kUnits);
}
BENCHMARK(BM_UnitsWalkSameWorkBaseline);

// 1,000 enemy units of an enchant's owner, each changed in four stats on entering its lane and
// given back on leaving it.
struct EnchantScene {
    static constexpr int kUnits = 1000;

    EnchantScene() {
        enchant.serial = 1;
        enchant.kind = EffectSlotKind::Enchant;
        enchant.owner = match.context.player(1);
        enchant.speedMult = 0.5f;
        enchant.strengthMult = 0;
        enchant.timeAdd = 0.5f;
        enchant.staggerAdd = 0.2f;
        for (int i = 0; i < kUnits; ++i) {
            units.push_back(std::make_unique<Elemental>(match.context, 1, 3, Variant::Basic));
            Elemental& unit = *units.back();
            unit.owner = match.context.player(2);
            unit.fire = 1;
            unit.runningId = static_cast<uint64_t>(i) + 1;
            for (ElementalStat* stat : {&unit.movement, &unit.captureStrength, &unit.captureTime, &unit.staggerTime})
                stat->setBase(1);
        }
    }

    BenchMatch match;
    EffectStatsMod enchant{match.context, 4, 9, Variant::Basic};
    std::vector<std::unique_ptr<Elemental>> units;
};

void BM_StatEnchantEnterLeave(benchmark::State& state) {
    EnchantScene scene;
    for (auto _ : state) {
        for (const auto& unit : scene.units)
            scene.enchant.onUnitEnterLane(unit.get());
        for (const auto& unit : scene.units)
            scene.enchant.onUnitLeaveLane(unit.get());
    }
    state.SetItemsProcessed(state.iterations() * EnchantScene::kUnits);
}
BENCHMARK(BM_StatEnchantEnterLeave);

void plainChange(ElementalStat& stat, float add, float mult) {
    stat.add += add;
    stat.mult *= mult;
    stat.recompute();
}

void plainUndo(ElementalStat& stat, float add, float mult) {
    stat.mult *= mult > 0 ? 1 / mult : 1;
    stat.add -= add;
    stat.recompute();
}

// Baseline: the same filter, attachment and record of ids, the stats changed by add and mult and
// divided back (a factor of 0 left as it is), as the enchant did before its changes were kept.
void BM_StatEnchantPlainBaseline(benchmark::State& state) {
    EnchantScene scene;
    EffectStatsMod& e = scene.enchant;
    for (auto _ : state) {
        for (const auto& held : scene.units) {
            Elemental* unit = held.get();
            if (!e.appliesTo(unit) || e.affectedIds.contains(unit->runningId))
                continue;
            plainChange(unit->movement, e.speedAdd, e.speedMult);
            plainChange(unit->captureStrength, e.strengthAdd, e.strengthMult);
            plainChange(unit->captureTime, e.timeAdd, e.timeMult);
            plainChange(unit->staggerTime, e.staggerAdd, e.staggerMult);
            e.attachUnit(unit, UnitAttach::Filtered);
            e.affectedIds.insert(unit->runningId);
        }
        for (const auto& held : scene.units) {
            Elemental* unit = held.get();
            if (!e.affectedIds.contains(unit->runningId))
                continue;
            plainUndo(unit->movement, e.speedAdd, e.speedMult);
            plainUndo(unit->captureStrength, e.strengthAdd, e.strengthMult);
            plainUndo(unit->captureTime, e.timeAdd, e.timeMult);
            plainUndo(unit->staggerTime, e.staggerAdd, e.staggerMult);
            e.affectedIds.erase(unit->runningId);
            e.detachUnit(unit, UnitDetach::AlsoFromUnit);
        }
    }
    state.SetItemsProcessed(state.iterations() * EnchantScene::kUnits);
}
BENCHMARK(BM_StatEnchantPlainBaseline);

} // namespace

TQ_BENCH_COMPARE("BM_StatEnchantEnterLeave", "BM_StatEnchantPlainBaseline");
TQ_BENCH_COMPARE("BM_UnitsWalk", "BM_UnitsWalkBaseline");
TQ_BENCH_COMPARE("BM_UnitsWalk", "BM_UnitsWalkSameWorkBaseline");
TQ_BENCH_COMPARE("BM_RegistriesMakeEveryKey", "BM_SwitchBaseline");
TQ_BENCH_COMPARE("BM_BoardRezone", "BM_LaneTestBaseline");
TQ_BENCH_COMPARE("BM_BoardLaneAt", "BM_LaneTestBaseline");

TQ_BENCH_MAIN()
