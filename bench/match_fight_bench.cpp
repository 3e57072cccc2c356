// Match flow: the fights' step (detection of the two sides' units, the stable sort, the resolution) against a
// plain nested loop over structs that tests their boxes and scores the touching pairs, and against the work
// the step's rules must do for the same contacts in the same order, on dense arrays.
#include "engine/core/random.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_actor.h"
#include "engine/physics/swept_contacts.h"
#include "engine/scene/world_manager.h"
#include "engine/simulation/collision_detector.h"
#include "game/match/game_module.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "tests/support/fight_scene.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A begun combat match (read from the repository's data folder, the working directory) with n
// held weak units drawn over the board (tests/support/fight_scene.h).
struct FightScene {
    explicit FightScene(int count) {
        if (!tq::test::beginFightMatch(harness) || !tq::test::addHeldFighters(harness.match(), count))
            std::abort();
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
    GameModule& match = scene.harness.match();
    const size_t contacts = match.contacts.contacts(0).size();
    if (!match.inProgress || contacts == 0)
        state.SkipWithError("the fights are not in play");
    state.counters["contacts"] = static_cast<double>(contacts);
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

// What the fight scene's step must do for its rules' results, as bare loops on dense arrays: the
// seven rules' contacts (each list's pairs in the order of its nested loops, first list outer, with
// the contact data the detector keeps: the two items, the normal, the one point and its depth, the
// materials' values and the step's fractions), the fights' list in the stable order of the
// distance of the centres, and the contacts' resolutions, which in this scene are tests: each
// touching pair has already fought, no unit at a tower strikes, a unit at a checkpoint only takes
// it as its target where the lane takes no captures. The rest of the match's frame (income,
// effects, lanes, units' ticks, players, the mode) is not the floor's.
//
// Every item is an aligned box without a physics material (so each of the three values is 0.5)
// moving along x alone at its actor's speed (nothing gives a unit a speed along y or z; a tower
// or checkpoint stands); the set-up checks these on every item and refuses otherwise. Two boxes
// meet as sweepAlignedBoxes finds it (its test, sweptIntervals, is called): on y and z, where the
// relative motion is +0, they must overlap; on x they overlap or close the gap within the step.
// The candidates are the pairs whose swept bounds (sweptBounds' floats, margin included) overlap,
// as the detector's sweep takes them: for the two sides, the second side's bounds are kept sorted
// by their low x (by insertion from the last step's order) and each unit of the first side looks
// up the range that can reach it; its hits are then handed over by place through a bit set.
class FightFloor {
public:
    struct Box {
        tq::BoxInterval extent;
        float centre[3];
        float speed;
        float sweptLow[3], sweptHigh[3];
    };

    // A fight as the detector finds it: the places of its two units and the step's fractions.
    struct Pair {
        uint32_t a, b;
        float firstTime, lastTime;
    };

    // The contact data the detector keeps, the items by their places in their lists.
    struct Contact {
        uint32_t a, b;
        float normal[3], point[3];
        float firstTime, lastTime;
        float restitution, staticFriction, dynamicFriction;
    };

    // The scene's lists as they stand; false (with the reason in `refusal`) for what the floor does
    // not cover.
    bool take(GameModule& match) {
        tq::WorldArea& area = match.context.worldManager->area;
        const std::array<tq::CollisionGroup*, kLists> groups = {
            area.findCollisionGroup(match_groups::kSides[0]), area.findCollisionGroup(match_groups::kSides[1]),
            &match.player(1)->towerGroup, &match.player(2)->towerGroup, &match.board.checkpoints,
            area.findCollisionGroup(match_groups::kNeutral)};
        for (size_t g = 0; g < kLists; ++g) {
            if (!groups[g] || !takeList(*groups[g], lists[g]))
                return false;
        }
        for (tq::CollisionableInterface* item : lists[kCheckpoints].items) {
            checkpoints.push_back(item->asBoardCheckpoint());
            capturable.push_back(checkpoints.back()->lane && checkpoints.back()->lane->capturable);
        }
        if (checkpoints.size() > 8)
            return refuse("more checkpoints than a unit's byte of them holds");
        for (int side = 0; side < 2; ++side) {
            if (!takeUnits(side))
                return false;
        }
        hits.resize(lists[kSide2].boxes.size() / 64 + 1);
        hitTimes.resize(lists[kSide2].boxes.size());
        return true;
    }

    // The seven rules' lists (in the match's order of rules), the fights sorted, the resolution.
    void step(float dt) {
        for (List& list : lists)
            sweepBounds(list, dt);
        sortSecondSide();
        sidePairs(dt, pairs);
        fewPairs(lists[kSide1], lists[kTower2], dt, contacts[1]);
        fewPairs(lists[kSide2], lists[kTower1], dt, contacts[2]);
        fewPairs(lists[kSide1], lists[kCheckpoints], dt, contacts[3]);
        fewPairs(lists[kSide2], lists[kCheckpoints], dt, contacts[4]);
        fewPairs(lists[kNeutral], lists[kSide1], dt, contacts[5]);
        fewPairs(lists[kNeutral], lists[kSide2], dt, contacts[6]);
        sortFights(dt);
        resolve();
    }

    // Whether the match's seven lists are the floor's: the same pairs in the same order with the
    // same data, bit for bit.
    bool sameAs(GameModule& match, std::string& difference) const {
        static constexpr size_t kFirst[7] = {kSide1, kSide1, kSide2, kSide1, kSide2, kNeutral, kNeutral};
        static constexpr size_t kSecond[7] = {kSide2, kTower2, kTower1, kCheckpoints, kCheckpoints, kSide1, kSide2};
        for (size_t rule = 0; rule < 7; ++rule) {
            const tq::ContactList& real = match.contacts.contacts(rule);
            if (real.size() != contacts[rule].size()) {
                difference = "rule " + std::to_string(rule) + ": " + std::to_string(real.size()) + " contacts, the floor " +
                             std::to_string(contacts[rule].size());
                return false;
            }
            for (size_t k = 0; k < real.size(); ++k) {
                if (!sameContact(real[k], contacts[rule][k], lists[kFirst[rule]], lists[kSecond[rule]])) {
                    difference = "rule " + std::to_string(rule) + ": contact " + std::to_string(k) + " differs";
                    return false;
                }
            }
        }
        if (uncovered != 0) {
            difference = "a contact whose resolution the floor does not cover";
            return false;
        }
        return true;
    }

    size_t fights() const { return contacts[0].size(); }

    std::string refusal;

private:
    enum : size_t { kSide1, kSide2, kTower1, kTower2, kCheckpoints, kNeutral, kLists };

    struct List {
        std::vector<Box> boxes;
        std::vector<tq::CollisionableInterface*> items;
    };

    static bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

    static bool sameContact(const tq::Contact& real, const Contact& c, const List& first, const List& second) {
        const tq::Vector4& p = real.points[0];
        return real.itemA == first.items[c.a] && real.itemB == second.items[c.b] && real.pointCount == 1 &&
               same(p.x, c.point[0]) && same(p.y, c.point[1]) && same(p.z, c.point[2]) && same(p.w, 0) &&
               same(real.normal.x, c.normal[0]) && same(real.normal.y, c.normal[1]) &&
               same(real.normal.z, c.normal[2]) && same(real.firstTime, c.firstTime) &&
               same(real.lastTime, c.lastTime) && same(real.restitution, c.restitution) &&
               same(real.staticFriction, c.staticFriction) && same(real.dynamicFriction, c.dynamicFriction);
    }

    bool refuse(const std::string& why) {
        refusal = why;
        return false;
    }

    bool takeList(tq::CollisionGroup& group, List& list) {
        for (tq::CollisionableInterface* item : group.items) {
            tq::Collider* collider = item->collider();
            if (!collider || collider->kindCode() != tq::kAlignedBoxKind || collider->storedMaterial())
                return refuse("an item that is not an aligned box without a material");
            auto& box = static_cast<tq::AlignedBox&>(*collider);
            const tq::PhysicsActor* actor = item->physicsActor();
            const tq::Vector3 velocity = actor ? actor->linearVelocity : tq::Vector3{};
            if (!same(velocity.y, 0) || !same(velocity.z, 0))
                return refuse("an item moving along y or z");
            const tq::Vector3& low = box.minimum();
            const tq::Vector3& high = box.maximum();
            const tq::Vector3& centre = box.worldPosition();
            list.boxes.push_back({{low, high}, {centre.x, centre.y, centre.z}, velocity.x, {}, {}});
            list.items.push_back(item);
        }
        return true;
    }

    // What the resolutions read of a side's units: whether each pair fought (both ways, as the
    // units' own records say), whether a unit would strike a tower it touches, and the checkpoints
    // whose capture it would start.
    bool takeUnits(int side) {
        const List& own = lists[side == 0 ? kSide1 : kSide2];
        const List& other = lists[side == 0 ? kSide2 : kSide1];
        const size_t words = other.items.size() / 64 + 1;
        fought[side].assign(own.items.size() * words, 0);
        strikes[side].assign(own.items.size(), 0);
        captures[side].assign(own.items.size(), 0);
        captureTarget[side].assign(own.items.size(), 0);
        captureEnd[side].assign(own.items.size(), 0);
        for (size_t i = 0; i < own.items.size(); ++i) {
            Elemental* unit = own.items[i]->asElemental();
            if (!unit || !unit->owner || unit->owner->side != side + 1)
                return refuse("an item of a side's group that is not one of its units");
            for (size_t j = 0; j < other.items.size(); ++j) {
                if (unit->foughtIds.contains(other.items[j]->asElemental()->runningId))
                    fought[side][i * words + j / 64] |= uint64_t{1} << (j % 64);
            }
            strikes[side][i] = unit->hitPoints > 0 && !unit->isFinished() && unit->state != ElementalState::Spawning &&
                               unit->state != ElementalState::Landing && unit->state != ElementalState::Grounded;
            if (!unit->capture || unit->state != ElementalState::Moving)
                continue;
            for (size_t k = 0; k < checkpoints.size(); ++k) {
                if (!unit->visitedCheckpoints.contains(checkpoints[k]))
                    captures[side][i] |= uint8_t(1u << k);
            }
        }
        return true;
    }

    // sweptBounds' floats: the box from its place now to its place after the step, grown by the
    // margin.
    static void sweepBounds(List& list, float dt) {
        constexpr float kMargin = 1e-5f;
        for (Box& box : list.boxes) {
            const float motion[3] = {box.speed * dt, 0.0f * dt, 0.0f * dt};
            const tq::Vector3& low = box.extent.low;
            const tq::Vector3& high = box.extent.high;
            const float lows[3] = {low.x, low.y, low.z};
            const float highs[3] = {high.x, high.y, high.z};
            float largest = 1;
            for (int k = 0; k < 3; ++k) {
                const float lo = lows[k];
                const float hi = highs[k];
                box.sweptLow[k] = std::min(lo, lo + motion[k]);
                box.sweptHigh[k] = std::max(hi, hi + motion[k]);
                largest = std::max(largest, std::fabs(lo));
                largest = std::max(largest, std::fabs(hi));
                largest = std::max(largest, std::fabs(motion[k]));
            }
            const float margin = kMargin * largest;
            for (int k = 0; k < 3; ++k) {
                box.sweptLow[k] -= margin;
                box.sweptHigh[k] += margin;
            }
        }
    }

    // The second side's places by swept low x, ties by place, from the last step's order.
    void sortSecondSide() {
        const std::vector<Box>& boxes = lists[kSide2].boxes;
        if (order.size() != boxes.size()) {
            order.resize(boxes.size());
            for (uint32_t j = 0; j < order.size(); ++j)
                order[j] = j;
        }
        const auto precedes = [&boxes](uint32_t p, uint32_t q) {
            return boxes[p].sweptLow[0] < boxes[q].sweptLow[0] || (boxes[p].sweptLow[0] == boxes[q].sweptLow[0] && p < q);
        };
        for (size_t k = 1; k < order.size(); ++k) {
            const uint32_t moving = order[k];
            size_t at = k;
            for (; at > 0 && precedes(moving, order[at - 1]); --at)
                order[at] = order[at - 1];
            order[at] = moving;
        }
        sortedLow.resize(order.size());
        widest = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const Box& box = boxes[order[k]];
            sortedLow[k] = box.sweptLow[0];
            widest = std::max(widest, box.sweptHigh[0] - box.sweptLow[0]);
        }
    }

    static bool sweptApart(const Box& a, const Box& b) {
        return (a.sweptLow[0] > b.sweptHigh[0]) | (a.sweptHigh[0] < b.sweptLow[0]) | (a.sweptLow[1] > b.sweptHigh[1]) |
               (a.sweptLow[2] > b.sweptHigh[2]) | (a.sweptHigh[1] < b.sweptLow[1]) | (a.sweptHigh[2] < b.sweptLow[2]);
    }

    // The detector's own test, for boxes whose relative motion is v along x and +0 along y and z.
    static bool meet(const Box& a, const Box& b, float v, float& first, float& last) {
        first = 0;
        last = 1;
        return tq::sweptIntervals(a.extent, b.extent, {v, 0.0f, 0.0f}, first, last);
    }

    // sweepAlignedBoxes' contact: the normal along the relative motion ((0, 1, 0) at rest), the
    // midpoint of the centres.
    static void report(const Box& a, const Box& b, uint32_t i, uint32_t j, float v, float first, float last,
                       std::vector<Contact>& out) {
        out.emplace_back();
        write(a, b, i, j, v, first, last, out.back());
    }

    static void write(const Box& a, const Box& b, uint32_t i, uint32_t j, float v, float first, float last, Contact& c) {
        const float motion = v == 0 ? 0.0f : std::sqrt(v * v);
        const float inverse = motion > 0 ? 1 / motion : 0.0f;
        c.a = i;
        c.b = j;
        c.normal[0] = motion > 0 ? v * inverse : 0.0f;
        c.normal[1] = motion > 0 ? 0.0f * inverse : 1.0f;
        c.normal[2] = motion > 0 ? 0.0f * inverse : 0.0f;
        for (int k = 0; k < 3; ++k)
            c.point[k] = (a.centre[k] + b.centre[k]) * 0.5f;
        c.firstTime = first;
        c.lastTime = last;
        c.restitution = c.staticFriction = c.dynamicFriction = 0.5f;
    }

    // The two sides: each unit of the first looks up the second's units whose swept low x lies
    // within the widest swept box of it, meets those whose bounds overlap its own, and hands over
    // its hits by place, as pairs with their fractions of the step: their contacts are written once
    // the fights are sorted.
    void sidePairs(float dt, std::vector<Pair>& out) {
        out.clear();
        const std::vector<Box>& as = lists[kSide1].boxes;
        const std::vector<Box>& bs = lists[kSide2].boxes;
        const float reach = widest * 1.0001f + 1e-6f;
        for (uint32_t i = 0; i < as.size(); ++i) {
            const Box& a = as[i];
            const auto begin = std::lower_bound(sortedLow.begin(), sortedLow.end(), a.sweptLow[0] - reach);
            const auto end = std::upper_bound(begin, sortedLow.end(), a.sweptHigh[0]);
            size_t lowWord = hits.size();
            size_t highWord = 0;
            for (auto at = begin; at != end; ++at) {
                const uint32_t j = order[static_cast<size_t>(at - sortedLow.begin())];
                const Box& b = bs[j];
                const float v = (b.speed - a.speed) * dt;
                float first = 0;
                float last = 1;
                if (sweptApart(a, b) || !meet(a, b, v, first, last))
                    continue;
                hits[j / 64] |= uint64_t{1} << (j % 64);
                hitTimes[j] = {first, last};
                lowWord = std::min(lowWord, size_t{j / 64});
                highWord = std::max(highWord, size_t{j / 64});
            }
            for (size_t w = lowWord; w <= highWord && w < hits.size(); ++w) {
                for (uint64_t bits = hits[w]; bits != 0; bits &= bits - 1) {
                    const auto j = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
                    out.push_back({i, j, hitTimes[j][0], hitTimes[j][1]});
                }
                hits[w] = 0;
            }
        }
    }

    // A list against a few standing items (or none): every pair, in the nested loops' order.
    static void fewPairs(const List& first, const List& second, float dt, std::vector<Contact>& out) {
        out.clear();
        for (uint32_t i = 0; i < first.boxes.size(); ++i) {
            const Box& a = first.boxes[i];
            for (uint32_t j = 0; j < second.boxes.size(); ++j) {
                const Box& b = second.boxes[j];
                const float v = (b.speed - a.speed) * dt;
                float firstTime = 0;
                float lastTime = 1;
                if (!sweptApart(a, b) && meet(a, b, v, firstTime, lastTime))
                    report(a, b, i, j, v, firstTime, lastTime, out);
            }
        }
    }

    // The fights by the distance of their centres, ties in the detector's order: a stable counting
    // sort of each distance's bits with its pair's place below them (a distance is never negative,
    // so its bits order as it does), over the bits in which the distances differ; by insertion for
    // a few. Then the fights' contacts, in that order.
    void sortFights(float dt) {
        const std::vector<Box>& as = lists[kSide1].boxes;
        const std::vector<Box>& bs = lists[kSide2].boxes;
        keys.resize(pairs.size());
        uint32_t any = 0;
        uint32_t all = ~0u;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const Box& a = as[pairs[k].a];
            const Box& b = bs[pairs[k].b];
            const float dx = a.centre[0] - b.centre[0], dy = a.centre[1] - b.centre[1], dz = a.centre[2] - b.centre[2];
            const auto bits = std::bit_cast<uint32_t>(std::sqrt(dx * dx + dy * dy + dz * dz));
            keys[k] = uint64_t{bits} << 32 | k;
            any |= bits;
            all &= bits;
        }
        if (keys.size() < 64)
            std::sort(keys.begin(), keys.end());
        else
            countingSort(any ^ all);
        std::vector<Contact>& out = contacts[0];
        out.resize(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            const Pair& p = pairs[static_cast<uint32_t>(keys[k])];
            write(as[p.a], bs[p.b], p.a, p.b, (bs[p.b].speed - as[p.a].speed) * dt, p.firstTime, p.lastTime, out[k]);
        }
    }

    // The passes' counts are taken in one read of the keys.
    void countingSort(uint32_t varying) {
        if (varying == 0)
            return;
        const int lowBit = 32 + std::countr_zero(varying);
        const int span = 64 - std::countl_zero(uint64_t{varying} << 32) - lowBit;
        const int passes = (span + 10) / 11;
        const int bits = (span + passes - 1) / passes;
        const size_t buckets = size_t{1} << bits;
        const uint64_t mask = buckets - 1;
        counts.assign(static_cast<size_t>(passes) * buckets, 0);
        for (uint64_t key : keys) {
            for (int pass = 0; pass < passes; ++pass)
                ++counts[static_cast<size_t>(pass) * buckets + ((key >> (lowBit + pass * bits)) & mask)];
        }
        sortedKeys.resize(keys.size());
        for (int pass = 0; pass < passes; ++pass) {
            uint32_t* count = &counts[static_cast<size_t>(pass) * buckets];
            uint32_t start = 0;
            for (size_t v = 0; v < buckets; ++v) {
                const uint32_t n = count[v];
                count[v] = start;
                start += n;
            }
            const int shift = lowBit + pass * bits;
            for (uint64_t key : keys)
                sortedKeys[count[(key >> shift) & mask]++] = key;
            keys.swap(sortedKeys);
        }
    }

    bool hasFought(int side, uint32_t i, uint32_t j) const {
        const size_t words = lists[side == 0 ? kSide2 : kSide1].items.size() / 64 + 1;
        return (fought[side][i * words + j / 64] >> (j % 64) & 1) != 0;
    }

    // A unit free to capture the checkpoint takes it as its target; a lane that takes no captures
    // (an end lane) leaves it at that, any other would set it capturing.
    void startCapture(int side, uint32_t unit, uint32_t checkpoint) {
        if (((captures[side][unit] >> checkpoint) & 1u) == 0)
            return;
        captureTarget[side][unit] = static_cast<uint8_t>(checkpoint);
        captureEnd[side][unit] = 0;
        uncovered += capturable[checkpoint];
    }

    // In order: the fights (each pair fought already: nothing to do), the tower strikes (each unit
    // in a state that strikes none), the captures, the neutral objects (none).
    void resolve() {
        for (const Contact& c : contacts[0])
            uncovered += !hasFought(0, c.a, c.b) && !hasFought(1, c.b, c.a);
        for (int side = 0; side < 2; ++side) {
            for (const Contact& c : contacts[1 + static_cast<size_t>(side)])
                uncovered += strikes[side][c.a];
            for (const Contact& c : contacts[3 + static_cast<size_t>(side)])
                startCapture(side, c.a, c.b);
        }
        uncovered += contacts[5].size() + contacts[6].size();
    }

    std::array<List, kLists> lists;
    std::array<std::vector<Contact>, 7> contacts;
    // By the first side's place, the words of the second's places each fought, and the other way.
    std::array<std::vector<uint64_t>, 2> fought;
    std::array<std::vector<uint8_t>, 2> strikes;
    // A bit a checkpoint, by its place in its list.
    std::array<std::vector<uint8_t>, 2> captures;
    std::vector<const BoardCheckpoint*> checkpoints;
    std::vector<uint8_t> capturable;
    // What a capture's start writes: its target's place and its end.
    std::array<std::vector<uint8_t>, 2> captureTarget;
    std::array<std::vector<double>, 2> captureEnd;
    size_t uncovered = 0;
    // The second side by swept low x.
    std::vector<uint32_t> order;
    std::vector<float> sortedLow;
    float widest = 0;
    // One unit's hits by place, and their fractions of the step.
    std::vector<uint64_t> hits;
    std::vector<std::array<float, 2>> hitTimes;
    // The fights in the detector's order, and their sort.
    std::vector<Pair> pairs;
    std::vector<uint64_t> keys, sortedKeys;
    std::vector<uint32_t> counts;
};

// The floor, checked first against the fight step for a few steps after the scene's first, then
// timed alone with the detector's step.
void BM_FightStepSameWorkBaseline(benchmark::State& state) {
    constexpr int kCheckedSteps = 3;
    FightScene scene(static_cast<int>(state.range(0)));
    scene.step();
    FightFloor floor;
    if (!floor.take(scene.harness.match())) {
        state.SkipWithError(floor.refusal.c_str());
        return;
    }
    std::string difference;
    for (int k = 0; k < kCheckedSteps; ++k) {
        scene.step();
        floor.step(tq::CollisionDetector::kDefaultStep);
        if (!floor.sameAs(scene.harness.match(), difference)) {
            difference += " after step " + std::to_string(k + 1);
            state.SkipWithError(difference.c_str());
            return;
        }
    }
    for (auto _ : state)
        floor.step(tq::CollisionDetector::kDefaultStep);
    state.counters["contacts"] = static_cast<double>(floor.fights());
}
BENCHMARK(BM_FightStepSameWorkBaseline)->Arg(50)->Arg(200)->Arg(1000);

} // namespace

TQ_BENCH_COMPARE("BM_FightStep/50", "BM_FightNestedLoopBaseline/50");
TQ_BENCH_COMPARE("BM_FightStep/200", "BM_FightNestedLoopBaseline/200");
TQ_BENCH_COMPARE("BM_FightStep/1000", "BM_FightNestedLoopBaseline/1000");
TQ_BENCH_COMPARE("BM_FightStep/50", "BM_FightStepSameWorkBaseline/50");
TQ_BENCH_COMPARE("BM_FightStep/200", "BM_FightStepSameWorkBaseline/200");
TQ_BENCH_COMPARE("BM_FightStep/1000", "BM_FightStepSameWorkBaseline/1000");
