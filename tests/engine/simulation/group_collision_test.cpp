/*
 * Checks the group walks against brute force: a walk over one or two groups must hand over the
 * touching pairs once apiece, whatever tree sorts the items and even when the group is walked as a
 * plain list. A Recorder catches the pairs a walk hands over, and checkWalk compares them, and the
 * contacts of the matching collide call, with what the dispatcher makes of the candidate pairs.
 * Groups hold bare pointers, so items live in deques that outlast the walks, and tree groups are
 * filled, then built, then walked. The later tests use small hand-placed layouts with known pair
 * counts, and replay recorded pairs to check the swept and contact walks.
 */
#include "engine/simulation/group_collision.h"

#include "engine/physics/construct.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/scene/bsp.h"
#include "engine/scene/bsph.h"
#include "engine/scene/bvh.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/quadtree.h"
#include "tests/engine/scene/random_scene.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/support/allocation_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::CollisionGroup;
using tq::Collider;
using tq::Vector3;
using tq::test::BodyItem;
using Item = tq::CollisionableInterface*;
using Pair = std::pair<Item, Item>;

// Puts the lower address first, so (a, b) and (b, a) become one map key and a pair handed over in
// both orders counts as two.
Pair unordered(Item a, Item b) { return a < b ? Pair{a, b} : Pair{b, a}; }

// The pairs a walk hands over, in order.
struct Recorder {
    // Kept in the order and orientation of the walk: tests replay the list through the dispatcher
    // and compare the result contact by contact.
    std::vector<Pair> pairs;

    // The lambda captures nothing and finds its recorder through the void pointer, so the recorder
    // must stay alive and in place for as long as the call is used.
    tq::PairCall call() {
        return {[](void* self, Item a, Item b) { static_cast<Recorder*>(self)->pairs.emplace_back(a, b); }, this};
    }
    // How often each unordered pair came.
    std::map<Pair, int> counts() const {
        std::map<Pair, int> out;
        for (const Pair& p : pairs)
            ++out[unordered(p.first, p.second)];
        return out;
    }
};

// Moves the shape itself, before an item attaches it. Items built with such a shape can stay at
// the origin and still lie apart.
std::unique_ptr<Collider> placed(std::unique_ptr<Collider> shape, const Vector3& at) {
    shape->moveTo(at);
    return shape;
}

// Members are set about the origin first and the whole is moved afterwards. Their centres are
// about 4.12 apart and their radii add up to 3.5, so there is a gap between them that belongs to
// neither sphere.
std::unique_ptr<Collider> compoundAt(const Vector3& at) {
    auto c = std::make_unique<tq::Construct>();
    c->addMember(placed(std::make_unique<tq::Sphere>(2.0f), {-2, 0, 0}));
    c->addMember(placed(std::make_unique<tq::Sphere>(1.5f), {2, 1, 0}));
    return placed(std::move(c), at);
}

// Items of one group: random shapes as in the scene tests (aligned boxes unturned, now and then
// no collider), then a plane, an infinite collider, a ray and, when asked, a compound.
struct Scene {
    // A deque, because emplace_back leaves existing elements where they are: groups and contacts
    // keep pointers to the items. BodyItem can be neither copied nor moved, which rules out a
    // growing vector as well.
    std::deque<BodyItem> items;

    // Makes count + 3 items, or count + 4 with the compound. The generator is taken by reference,
    // so scenes built one after another from the same generator differ.
    Scene(std::mt19937& random, int count, bool withCompound) {
        for (int i = 0; i < count; ++i)
            items.emplace_back(Vector3{}, tq::test::randomShape(random));
        auto plane = std::make_unique<tq::PlaneCollider>(Vector3{0, 1, 0}, 0.0f, false);
        items.emplace_back(Vector3{}, placed(std::move(plane), {0, tq::test::uniform(random, -20, 20), 0}));
        items.emplace_back(Vector3{}, placed(std::make_unique<tq::InfiniteCollider>(), tq::test::randomPoint(random, 30)));
        auto ray = std::make_unique<tq::Ray>(tq::test::randomPoint(random, 1), tq::test::uniform(random, 10, 80));
        items.emplace_back(Vector3{}, placed(std::move(ray), tq::test::randomPoint(random, 40)));
        if (withCompound)
            items.emplace_back(Vector3{}, compoundAt(tq::test::randomPoint(random, 40)));
        // Runs once the last item exists and before fill hands the items to a group, so the shapes
        // are up to date when a tree is built from them.
        for (BodyItem& item : items)
            item.updateColliders();
    }

    // The group stores the addresses of this scene's items, so the scene has to outlive the group.
    void fill(CollisionGroup& group) {
        for (BodyItem& item : items)
            group.add(&item);
        // Comes after the last add, since the tree has to be built over the full set of items.
        group.build();
    }
};

// Starts from an empty list, so the size is the count for this pair alone. The order of the
// arguments is kept, which is why touching asks both ways round.
int contactsOf(Item a, Item b) {
    tq::ContactList list;
    tq::generateItemContacts(a, b, list);
    return static_cast<int>(list.size());
}

// Whether the dispatcher makes a contact of the pair in either order.
bool touching(Item a, Item b) { return contactsOf(a, b) > 0 || contactsOf(b, a) > 0; }

// Checks one walk against the brute-force oracle over the candidate pairs: every touching pair
// exactly once, nothing twice, no item with itself; without compounds, the contacts of the
// collide walk per pair equal the dispatcher's.
void checkWalk(const std::string& name, const std::vector<Pair>& candidates, const Recorder& recorder,
               const tq::ContactList& contacts, bool compareContacts) {
    // Catches repeats whichever way round they come: (a, b) followed by (b, a) gives a count of 2
    // and fails.
    const std::map<Pair, int> counts = recorder.counts();
    for (const auto& [pair, count] : counts) {
        EXPECT_NE(pair.first, pair.second) << name;
        EXPECT_EQ(count, 1) << name << ": a pair handed over " << count << " times";
    }
    // Holds only touching pairs, with their number of contacts. A walk may hand over pairs that
    // turn out to be apart; those are missing here and are not counted as errors.
    std::map<Pair, int> expected;
    for (const Pair& p : candidates)
        if (touching(p.first, p.second))
            expected[unordered(p.first, p.second)] = contactsOf(p.first, p.second);
    for (const auto& [pair, count] : expected)
        EXPECT_EQ(counts.count(pair), 1u) << name << ": a touching pair never handed over";
    // Contacts are tallied per pair, so a pair with two contacts must show 2 on both sides. An
    // item without a collider must not appear in any contact.
    std::map<Pair, int> made;
    for (const tq::Contact& c : contacts) {
        EXPECT_NE(c.itemA->collider(), nullptr) << name;
        EXPECT_NE(c.itemB->collider(), nullptr) << name;
        ++made[unordered(c.itemA, c.itemB)];
    }
    // Comparing whole maps finds missing contacts, surplus ones and contacts of pairs that should
    // have none. With compounds in the scene only the pair checks above apply.
    if (compareContacts) {
        EXPECT_EQ(made, expected) << name;
    }
}

// Starting j after i leaves out self pairs and mirrored pairs: n items give n(n - 1)/2 pairs, for
// instance 1953 for the 63 items of a scene without a compound.
std::vector<Pair> allPairsWithin(const std::vector<Item>& items) {
    std::vector<Pair> out;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            out.emplace_back(items[i], items[j]);
    return out;
}

// The full product, a's item first. If both lists are the same, it holds each pair in both orders
// and each item with itself.
std::vector<Pair> allPairsBetween(const std::vector<Item>& a, const std::vector<Item>& b) {
    std::vector<Pair> out;
    for (Item x : a)
        for (Item y : b)
            out.emplace_back(x, y);
    return out;
}

// Also the length of the vectors in Groups, which are filled in the order of the table: index g
// means the same configuration in the table, the scenes and the groups.
constexpr size_t kConfigurations = std::size(tq::test::kPartitionConfigurations);

// A group of each configuration, over its own items, walked through its tree or, with a large
// threshold, as its list.
struct Groups {
    // Owns the items that the groups point at. Declared before groups, so that the groups are
    // destroyed first.
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<std::unique_ptr<CollisionGroup>> groups;

    // The threshold decides how a group is walked: 0 leaves these scenes to their trees, while
    // 1000 is far above their 63 or 64 items and makes them lists.
    Groups(std::mt19937& random, bool withCompound, uint64_t threshold) {
        for (const char* xml : tq::test::kPartitionConfigurations) {
            scenes.push_back(std::make_unique<Scene>(random, 60, withCompound));
            groups.push_back(tq::test::configured<Item>(xml));
            groups.back()->renderFlags = 0;
            scenes.back()->fill(*groups.back());
            groups.back()->threshold = threshold;
        }
    }
};

// Both sets draw from one generator, so the lists are not the same items as the trees. That keeps
// the list against tree walks below between separate items, even for equal configurations.
void checkAllWalks(uint32_t seed, bool withCompound) {
    std::mt19937 random(seed);
    Groups trees(random, withCompound, 0);
    Groups lists(random, withCompound, 1000);
    const std::string tag = "seed " + std::to_string(seed) + (withCompound ? " with compounds" : "");
    for (Groups* set : {&trees, &lists}) {
        for (size_t g = 0; g < kConfigurations; ++g) {
            CollisionGroup& group = *set->groups[g];
            const std::string name = tag + ", self " + tq::test::kPartitionConfigurations[g] +
                                     (set == &lists ? " as a list" : "");
            Recorder recorder;
            tq::walkGroup(group, recorder.call());
            tq::ContactList contacts;
            tq::collideGroup(group, 0, contacts);
            checkWalk(name, allPairsWithin(group.items), recorder, contacts, !withCompound);
            // A group paired with itself is its self walk.
            Recorder twice;
            // Compares the recorded vectors, not the counts, so the pairs must also come in the
            // same order and the same way round.
            tq::walkGroups(group, group, twice.call());
            EXPECT_EQ(twice.pairs, recorder.pairs) << name;
        }
    }
    // Every ordered pair of configurations: both trees, and each side as a list.
    for (size_t a = 0; a < kConfigurations; ++a) {
        for (size_t b = 0; b < kConfigurations; ++b) {
            // When a equals b, the first entry is one group against itself. The candidates then
            // name each pair in both orders, which the map keys fold together, and each item with
            // itself. The check therefore relies on the dispatcher making no contact of an item
            // with itself, as a self pair handed over by the walk fails.
            const std::pair<CollisionGroup*, CollisionGroup*> walks[] = {
                {trees.groups[a].get(), trees.groups[b].get()},
                {lists.groups[a].get(), trees.groups[b].get()},
                {trees.groups[a].get(), lists.groups[b].get()},
            };
            for (const auto& [ga, gb] : walks) {
                // Asks the groups themselves how they will be walked, so a failure message shows
                // the mode actually used and not just the one intended.
                const std::string name = tag + ", " + tq::test::kPartitionConfigurations[a] + " (" +
                                         (ga->isSmall() ? "list" : "tree") + ") against " +
                                         tq::test::kPartitionConfigurations[b] + " (" +
                                         (gb->isSmall() ? "list" : "tree") + ")";
                Recorder recorder;
                tq::walkGroups(*ga, *gb, recorder.call());
                tq::ContactList contacts;
                tq::collideGroups(*ga, *gb, 0, contacts);
                checkWalk(name, allPairsBetween(ga->items, gb->items), recorder, contacts, !withCompound);
            }
        }
    }
}

// Each seed builds fresh scenes for both sets and runs the self walks and the cross walks, with
// contact counts compared.
TEST(GroupCollisionTest, WalksFindEveryTouchingPairOnce) {
    for (uint32_t seed : {7u, 8u})
        checkAllWalks(seed, false);
}

// The compound makes 64 items per scene. Contact counts are not compared here, only which pairs
// were handed over and that contacts have colliders.
TEST(GroupCollisionTest, WalksWithCompoundsFindEveryTouchingPairOnce) { checkAllWalks(9, true); }

// Returns an empty group: the caller adds items and calls build before walking. The default
// threshold of 0 makes it walk through its tree even with a handful of items.
std::unique_ptr<CollisionGroup> group(const char* xml, uint64_t threshold = 0) {
    std::unique_ptr<CollisionGroup> g = tq::test::configured<Item>(xml);
    g->renderFlags = 0;
    g->threshold = threshold;
    return g;
}

// Counts candidates, not contacts: a pair that is handed over counts even if its shapes are apart.
// A null b means the self walk of a.
size_t pairCount(CollisionGroup& a, CollisionGroup* b = nullptr) {
    Recorder recorder;
    if (b)
        tq::walkGroups(a, *b, recorder.call());
    else
        tq::walkGroup(a, recorder.call());
    return recorder.pairs.size();
}

// Must return the temporary directly. BodyItem has no copy or move, so this compiles only because
// the result is constructed in the caller's variable; a named local would not.
BodyItem sphereItem(const Vector3& at, float radius) { return BodyItem(at, std::make_unique<tq::Sphere>(radius)); }

// The spheres have radius 0.5 and stand 100 apart, so none touch, yet all 36 pairs must come: a
// linear group sorts nothing out. Paired with itself it still gives 36, not 81.
TEST(GroupCollisionTest, LinearGroupsWalkEveryPair) {
    std::deque<BodyItem> items;
    tq::LinearSpace<Item> linear;
    for (int i = 0; i < 9; ++i) {
        items.emplace_back(Vector3{static_cast<float>(i) * 100, 0, 0});
        linear.add(&items.back());
    }
    EXPECT_EQ(pairCount(linear), 9u * 8 / 2);
    EXPECT_EQ(pairCount(linear, &linear), 9u * 8 / 2);
}

// One sphere across the root plane x = 0 and one in each half.
TEST(GroupCollisionTest, BspStraddlerMeetsBothHalves) {
    // The straddler covers x from -3 to 3, the left sphere -3.5 to -1.5 and the right one 1.5 to
    // 3.5. As a list the three would give three pairs; the tree must drop left with right, which
    // lie in opposite halves, and keep the other two.
    auto bsp = group(R"(<group type="bsp"><split x="1" y="0" z="0" d="0"/></group>)");
    BodyItem across = sphereItem({0, 0, 0}, 3);
    BodyItem left = sphereItem({-2.5f, 0, 0}, 1);
    BodyItem right = sphereItem({2.5f, 0, 0}, 1);
    for (BodyItem* item : {&across, &left, &right})
        bsp->add(item);
    bsp->build();
    Recorder recorder;
    tq::walkGroup(*bsp, recorder.call());
    EXPECT_EQ(recorder.counts(), (std::map<Pair, int>{{unordered(&across, &left), 1}, {unordered(&across, &right), 1}}));
}

TEST(GroupCollisionTest, UnboundedItemsMeetEveryItemOfAPlaneTree) {
    // Both trees have a second plane below one side of the root, so the unbounded items must be
    // carried down through more than one level.
    for (const char* xml : {R"(<group type="bsp"><split x="1" y="0" z="0" d="0"><back x="0" y="1" z="0" d="0"/></split></group>)",
                            R"(<group type="bsph"><split x="1" y="0" z="0" d="0"><front x="0" y="0" z="1" d="0"/></split></group>)"}) {
        auto tree = group(xml);
        std::deque<BodyItem> items;
        for (int i = 0; i < 12; ++i) {
            // A grid of four columns at x = -15, -5, 5, 15 and three rows at y = -10, 0, 10. No
            // sphere crosses x = 0, but in the BSP the middle row straddles the second plane on
            // the back side.
            items.emplace_back(Vector3{static_cast<float>(i % 4) * 10 - 15, static_cast<float>(i / 4) * 10 - 10, 5}, std::make_unique<tq::Sphere>(1.0f));
            tree->add(&items.back());
        }
        tree->build();
        tq::LinearSpace<Item> others;
        BodyItem infinite(Vector3{}, std::make_unique<tq::InfiniteCollider>());
        BodyItem ground(Vector3{}, std::make_unique<tq::PlaneCollider>(Vector3{0, 1, 0}, 0.0f, true));
        // Without a collider it meets nothing of a plane tree.
        BodyItem bare(Vector3{}, nullptr);
        for (BodyItem* item : {&infinite, &ground, &bare})
            others.add(item);
        Recorder recorder;
        tq::walkGroups(others, *tree, recorder.call());
        // Twelve for the infinite collider and twelve for the ground, none for the bare item. The
        // ground is paired even with spheres 10 above it, since the walk hands over candidates and
        // does not test the shapes.
        EXPECT_EQ(recorder.pairs.size(), 24u) << xml;
        for (const Pair& p : recorder.pairs)
            EXPECT_NE(p.second, &bare) << xml;
    }
}

// A ray crossing the plane x = 0 reaches the items on both sides: it walks both halves.
TEST(GroupCollisionTest, RayCrossingAPlaneWalksBothSides) {
    auto small = group(R"(<group type="bsp"><split x="1" y="0" z="0" d="0"/></group>)");
    auto large = group(R"(<group type="bsp"><split x="1" y="0" z="0" d="0"/></group>)");
    // Runs from x = -20 to x = 20 along the axis, through the centres of all four spheres.
    BodyItem ray(Vector3{-20, 0, 0}, std::make_unique<tq::Ray>(Vector3{1, 0, 0}, 40.0f));
    small->add(&ray);
    std::deque<BodyItem> items;
    for (float x : {-10.0f, -5.0f, 5.0f, 10.0f}) {
        items.emplace_back(Vector3{x, 0, 0}, std::make_unique<tq::Sphere>(1.0f));
        large->add(&items.back());
    }
    small->build();
    large->build();
    tq::ContactList contacts;
    // The list is not cleared between the two calls: contacts are appended, four with the ray's
    // group first and four with it second, which makes the 8 expected.
    tq::collideGroups(*small, *large, 0, contacts);
    tq::collideGroups(*large, *small, 0, contacts);
    EXPECT_EQ(contacts.size(), 8u);
}

TEST(GroupCollisionTest, BvhRootsApartMeetNothing) {
    auto a = group(R"(<group type="bvh"><split/></group>)");
    auto b = group(R"(<group type="bvh"><split/></group>)");
    std::deque<BodyItem> items;
    for (int i = 0; i < 8; ++i) {
        // Neighbours are 2 apart with radius 1.5, so they overlap within a row, while the two rows
        // are 100 apart and leave a gap of 97.
        items.emplace_back(Vector3{static_cast<float>(i) * 2, 0, 0}, std::make_unique<tq::Sphere>(1.5f));
        a->add(&items.back());
        items.emplace_back(Vector3{static_cast<float>(i) * 2, 100, 0}, std::make_unique<tq::Sphere>(1.5f));
        b->add(&items.back());
    }
    a->build();
    b->build();
    EXPECT_EQ(pairCount(*a, b.get()), 0u);
    // Guards the check before it: a walk that handed over nothing at all would also pass with 0.
    EXPECT_GT(pairCount(*a), 0u);
}

TEST(GroupCollisionTest, QuadtreeWalksAsAListWhileSmall) {
    // One count on either side of the threshold of 30: 20 items are walked as a list and 40
    // through the tree.
    for (const int count : {20, 40}) {
        auto quad = group(R"(<group type="quadtree"><split depth="4" leafSize="4"/></group>)", 30);
        std::deque<BodyItem> items;
        for (int i = 0; i < count; ++i) {
            items.emplace_back(Vector3{static_cast<float>(i % 8) * 10, static_cast<float>(i / 8) * 10, 0}, std::make_unique<tq::Sphere>(1.0f));
            quad->add(&items.back());
        }
        quad->build();
        // 190 pairs for 20 items and 780 for 40. The list must give exactly all of them, the tree
        // fewer than 195, which shows that it really separates the grid.
        const size_t all = static_cast<size_t>(count * (count - 1) / 2);
        if (count == 20)
            EXPECT_EQ(pairCount(*quad), all);
        else
            EXPECT_LT(pairCount(*quad), all / 4);
    }
}

TEST(GroupCollisionTest, SweptWalksHandOverTheSameCandidates) {
    std::mt19937 random(11);
    std::deque<BodyItem> items;
    auto quad = group(R"(<group type="quadtree"><split depth="4" leafSize="4"/></group>)");
    tq::LinearSpace<Item> linear;
    for (int i = 0; i < 80; ++i) {
        items.emplace_back(tq::test::randomPoint(random, 30), std::make_unique<tq::Sphere>(tq::test::uniform(random, 0.5f, 4)));
        // The swept contacts depend on the actors' velocities, so the items are given different
        // motions rather than left at rest.
        items.back().actor.linearVelocity = tq::test::randomPoint(random, 20);
        (i % 2 ? static_cast<CollisionGroup&>(linear) : *quad).add(&items.back());
    }
    quad->build();
    // The duration of 0.5 must match the one given to sweepGroups and sweepGroup below, or the
    // expected counts describe another motion.
    const auto swept = [](Item a, Item b) {
        tq::ContactList list;
        tq::generateItemSweptContacts(a, b, 0.5f, list);
        return list.size();
    };
    // First the quadtree against itself through the two-group call, then against the linear group,
    // which holds the other 40 items.
    for (CollisionGroup* other : {static_cast<CollisionGroup*>(quad.get()), static_cast<CollisionGroup*>(&linear)}) {
        Recorder recorder;
        tq::walkGroups(*quad, *other, recorder.call());
        size_t expected = 0;
        for (const Pair& p : recorder.pairs)
            expected += swept(p.first, p.second);
        tq::ContactList contacts;
        tq::sweepGroups(*quad, *other, 0.5f, contacts);
        EXPECT_EQ(contacts.size(), expected);
        // Without this, two empty results would agree and the test would prove nothing.
        EXPECT_GT(expected, 0u);
    }
    // The self walk again, this time through the single-group calls.
    Recorder recorder;
    tq::walkGroup(*quad, recorder.call());
    size_t expected = 0;
    for (const Pair& p : recorder.pairs)
        expected += swept(p.first, p.second);
    tq::ContactList contacts;
    tq::sweepGroup(*quad, 0.5f, contacts);
    EXPECT_EQ(contacts.size(), expected);
}

// Shapes whose bounding spheres do not bound them (aligned boxes turned and scaled, whose grown
// boxes reach past their spheres), turned boxes and spheres, close together. The contact walks
// leave out the pairs whose shapes are apart: every contact of the pairs the walks hand over must
// still come, in the same order.
TEST(GroupCollisionTest, ContactWalksKeepEveryContactOfTheirCandidates) {
    std::mt19937 random(21);
    std::deque<BodyItem> items;
    // Turns and scales the shape unevenly before an item takes it: x by 0.5 to 2, y by 1, z by
    // 1.5.
    const auto turned = [&](std::unique_ptr<Collider> shape) {
        tq::Transform placement;
        placement.rotation = tq::Quaternion::fromEuler(tq::test::uniform(random, 0, 3), tq::test::uniform(random, 0, 3), 0);
        placement.scale = {tq::test::uniform(random, 0.5f, 2), 1, 1.5f};
        shape->setTransform(placement);
        return shape;
    };
    // The quadtrees and the BSP of the scene configurations.
    const char* const kinds[] = {tq::test::kPartitionConfigurations[1], tq::test::kPartitionConfigurations[2],
                                 tq::test::kPartitionConfigurations[4], tq::test::kPartitionConfigurations[7]};
    // Declared after items, so the groups go before the items they point at. The four groups share
    // one deque but hold 80 separate items each.
    std::vector<std::unique_ptr<CollisionGroup>> groups;
    for (const char* xml : kinds) {
        groups.push_back(group(xml));
        for (int i = 0; i < 80; ++i) {
            std::unique_ptr<Collider> shape;
            if (i % 3 == 0)
                shape = turned(tq::test::makeAlignedBox({}, tq::test::randomHalfLengths(random) * 0.5f));
            else if (i % 3 == 1)
                shape = turned(tq::test::makeBox({}, tq::test::randomHalfLengths(random) * 0.5f));
            else
                shape = std::make_unique<tq::Sphere>(tq::test::uniform(random, 0.5f, 3));
            items.emplace_back(tq::test::randomPoint(random, 25), std::move(shape));
            // Brings the shape up to date with its item's placement before the group is built.
            items.back().updateColliders();
            groups.back()->add(&items.back());
        }
        groups.back()->build();
    }
    // Sixteen ordered combinations, including each group against itself.
    for (auto& a : groups) {
        for (auto& b : groups) {
            Recorder recorder;
            tq::walkGroups(*a, *b, recorder.call());
            // Filled in the order of the recorded walk, so entry i can be compared directly with
            // entry i of the contact walk.
            tq::ContactList expected;
            for (const Pair& p : recorder.pairs)
                tq::generateItemContacts(p.first, p.second, expected);
            tq::ContactList contacts;
            tq::collideGroups(*a, *b, 0, contacts);
            // Stops the test on a difference in size, since the loop below indexes expected by the
            // size of contacts.
            ASSERT_EQ(contacts.size(), expected.size());
            EXPECT_GT(contacts.size(), 0u);
            for (size_t i = 0; i < contacts.size(); ++i) {
                EXPECT_EQ(contacts[i].itemA, expected[i].itemA);
                EXPECT_EQ(contacts[i].itemB, expected[i].itemB);
                EXPECT_EQ(contacts[i].pointCount, expected[i].pointCount);
            }
        }
    }
}

TEST(GroupCollisionTest, WalksAllocateNothingOnceTheListHasRoom) {
    std::mt19937 random(5);
    Groups trees(random, true, 0);
    tq::ContactList contacts;
    const auto all = [&] {
        for (auto& a : trees.groups) {
            tq::collideGroup(*a, 0, contacts);
            for (auto& b : trees.groups)
                tq::collideGroups(*a, *b, 0, contacts);
        }
    };
    // A first run to let the list grow to its full size. The second run repeats the same walks, so
    // any allocation it makes comes from the walks themselves and not from a growing list.
    all();
    const size_t made = contacts.size();
    // Relies on clear keeping the storage; otherwise the second run would have to allocate it
    // again.
    contacts.clear();
    const long before = tq::test::allocations();
    all();
    EXPECT_EQ(tq::test::allocations() - before, 0);
    // Shows that the second run did the same work, so the zero above was not reached by making
    // fewer contacts.
    EXPECT_EQ(contacts.size(), made);
}

} // namespace
