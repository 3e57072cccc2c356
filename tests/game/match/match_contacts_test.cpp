#include "engine/physics/contact_dispatch.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/group_collision.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/support/fight_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Oracle {
    tq::ContactList* out;
    float dt;
};

// The contacts of every rule the match runs, each against the walk of every pair of its two
// groups made right after the frame's detection.
void expectAllPairsContacts(tq::test::MatchHarness& harness, int frame) {
    for (const tq::GroupCollisionRule& rule : harness.detector.persistentRules()) {
        ASSERT_TRUE(rule.groupA && rule.groupB);
        tq::ContactList oracle;
        Oracle target{&oracle, harness.detector.stepTime()};
        tq::walkGroups(*rule.groupA, *rule.groupB,
                       {[](void* context, tq::CollisionableInterface* a, tq::CollisionableInterface* b) {
                            auto* o = static_cast<Oracle*>(context);
                            tq::generateItemSweptContacts(a, b, o->dt, *o->out);
                        },
                        &target});
        const tq::ContactList& made = rule.result->contacts(rule.id);
        ASSERT_EQ(made.size(), oracle.size()) << "frame " << frame << ", rule " << rule.id;
        for (size_t i = 0; i < made.size(); ++i) {
            const tq::Contact& m = made[i];
            const tq::Contact& o = oracle[i];
            const std::string at = "frame " + std::to_string(frame) + ", rule " + std::to_string(rule.id) +
                                   ", contact " + std::to_string(i);
            ASSERT_EQ(m.itemA, o.itemA) << at;
            ASSERT_EQ(m.itemB, o.itemB) << at;
            ASSERT_EQ(m.pointCount, o.pointCount) << at;
            ASSERT_EQ(std::memcmp(&m.points[0], &o.points[0], sizeof(m.points[0])), 0) << at;
            ASSERT_EQ(std::memcmp(&m.normal, &o.normal, sizeof(m.normal)), 0) << at;
            ASSERT_EQ(m.firstTime, o.firstTime) << at;
            ASSERT_EQ(m.lastTime, o.lastTime) << at;
            ASSERT_EQ(m.restitution, o.restitution) << at;
        }
    }
}

// The fights after the match's update: the frame's detected fights in an order of their own, each
// as a copy made afresh holds it, every point of it (the further ones zero) included.
void expectFightsAreTheDetectedOnes(const tq::ContactList& fights, tq::ContactList detected, int frame) {
    ASSERT_EQ(fights.size(), detected.size()) << "frame " << frame;
    for (const tq::Contact& fight : fights) {
        const auto same = std::find_if(detected.begin(), detected.end(), [&fight](const tq::Contact& d) {
            return d.itemA == fight.itemA && d.itemB == fight.itemB && d.pointCount == fight.pointCount &&
                   std::memcmp(d.points, fight.points, sizeof d.points) == 0 &&
                   std::memcmp(&d.normal, &fight.normal, sizeof d.normal) == 0 && d.firstTime == fight.firstTime &&
                   d.lastTime == fight.lastTime && d.restitution == fight.restitution;
        });
        ASSERT_NE(same, detected.end()) << "frame " << frame;
        detected.erase(same);
    }
}

// The busy match on five lanes (towers that do not fall), each side making a tier-1 unit every
// six frames (about 220 units on the board once full): every frame's contacts of every rule, in
// their order, are the all-pairs walk's. Returns the most units seen.
size_t playCheckingContacts(int frames) {
    tq::test::MatchHarness harness;
    EXPECT_TRUE(harness.load("data/bralls/test/busy.xml", 7));
    EXPECT_TRUE(harness.begin());
    GameModule& match = harness.match();
    int frame = 0;
    tq::ContactList detected;
    harness.onStep = [&](const char* step) {
        if (std::strcmp(step, "detect") == 0) {
            expectAllPairsContacts(harness, frame);
            detected = tq::ContactList(match.contacts.contacts(0));
        } else if (std::strcmp(step, "update") == 0) {
            expectFightsAreTheDetectedOnes(match.contacts.contacts(0), detected, frame);
        }
    };
    size_t peak = 0;
    for (; frame < frames && !::testing::Test::HasFatalFailure(); ++frame) {
        if (frame % 6 == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frame / 6 + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        peak = std::max(peak, match.player(1)->units().size() + match.player(2)->units().size());
    }
    harness.onStep = nullptr;
    EXPECT_TRUE(match.inProgress);
    return peak;
}

// The distance of a fight's centres as the match orders the fights by it.
float centreDistance(const tq::Contact& fight) {
    tq::Collider* a = fight.itemA->collider();
    tq::Collider* b = fight.itemB->collider();
    const tq::Vector3 d = a->worldPosition() - b->worldPosition();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Held weak units of both sides drawn over the board, many of them against many of the other
// side (more than a few hundred of the second side's units in fights at once): after each update
// the fights are the frame's detected fights in the stable order of their centre distances.
TEST(MatchContactsTest, TheFightsAreInTheStableOrderOfTheirCentreDistances) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tq::test::MatchHarness harness;
    ASSERT_TRUE(tq::test::beginFightMatch(harness));
    GameModule& match = harness.match();
    ASSERT_TRUE(tq::test::addHeldFighters(match, 1200));
    for (int frame = 0; frame < 3; ++frame) {
        harness.detector.detect(tq::CollisionDetector::kDefaultStep);
        tq::ContactList detected = match.contacts.contacts(0);
        match.update();
        std::stable_sort(detected.begin(), detected.end(), [](const tq::Contact& p, const tq::Contact& q) {
            return centreDistance(p) < centreDistance(q);
        });
        const tq::ContactList& fights = match.contacts.contacts(0);
        ASSERT_EQ(fights.size(), detected.size()) << "frame " << frame;
        EXPECT_GT(fights.size(), 5000u);
        for (size_t i = 0; i < fights.size(); ++i) {
            ASSERT_EQ(fights[i].itemA, detected[i].itemA) << "frame " << frame << ", fight " << i;
            ASSERT_EQ(fights[i].itemB, detected[i].itemB) << "frame " << frame << ", fight " << i;
        }
    }
    EXPECT_TRUE(match.inProgress);
}

TEST(MatchContactsTest, EveryFrameFindsTheAllPairsContactsInTheirOrder) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    EXPECT_GT(playCheckingContacts(40 * 60), 150u);
}

TEST(MatchContactsLongTest, TwentyMinutesFindTheAllPairsContactsInTheirOrder) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    EXPECT_GT(playCheckingContacts(20 * 60 * 60), 150u);
}

} // namespace
