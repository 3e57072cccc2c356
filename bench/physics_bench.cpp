// Overlap tests over a field of shapes placed at random, a fifth to a half of the pairs
// touching, against a plain loop of sphere distances over the same centres and radii. Items are
// tests: items_per_second reads as tests per second. The argument is the number of pairs: 64
// fit in the first-level caches, 1024 (a box takes about 1.2 kB) do not.
#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/box_contacts.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/frustum.h"
#include "engine/physics/overlap_tests.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"
#include "engine/physics/sphere.h"
#include "engine/physics/sphere_contacts.h"
#include "engine/physics/swept_contacts.h"

#include "bench/bench_compare.h"

#ifdef TQ_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#endif

#include <deque>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

struct Field {
    std::mt19937 random{12345};
    std::uniform_real_distribution<float> coordinate{-2.5f, 2.5f};
    std::uniform_real_distribution<float> size{0.3f, 1.5f};
    std::uniform_real_distribution<float> angle{0, 6.2831853f};

    tq::Vector3 point() { return {coordinate(random), coordinate(random), coordinate(random)}; }
    tq::Vector3 halfLengths() { return {size(random), size(random), size(random)}; }
    tq::Transform placement() {
        tq::Transform t;
        t.position = point();
        t.rotation = tq::Quaternion::fromAxisAngle(angle(random), point(), true);
        return t;
    }

    // Shapes hold pointers into themselves, so they live in deques, which never move them.
    template <class Shape>
    std::deque<Shape> make(int64_t count) {
        std::deque<Shape> out;
        for (int64_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<Shape, tq::Sphere>) {
                out.emplace_back(size(random));
            } else {
                out.emplace_back();
                out.back().setHalfLengths(halfLengths());
            }
            out.back().setTransform(placement());
        }
        return out;
    }
};

struct PlainSphere {
    tq::Vector3 centre;
    float radius;
};

// Baseline: the squared-distance test on plain structs holding the same centres and radii.
void BM_SphereDistanceBaseline(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    Field field;
    std::deque<tq::Sphere> a = field.make<tq::Sphere>(pairs);
    std::deque<tq::Sphere> b = field.make<tq::Sphere>(pairs);
    std::vector<PlainSphere> plainA, plainB;
    for (int i = 0; i < pairs; ++i) {
        plainA.push_back({a[i].worldTransform().position, a[i].radius});
        plainB.push_back({b[i].worldTransform().position, b[i].radius});
    }
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < pairs; ++i) {
            const tq::Vector3 between = plainB[i].centre - plainA[i].centre;
            const float reach = plainA[i].radius + plainB[i].radius;
            hits += reach * reach >= dot(between, between) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_SphereDistanceBaseline)->Arg(64)->Arg(1024);

// Runs test(i) for each of the count pairs once an iteration.
template <class Test>
void runTests(benchmark::State& state, int64_t count, Test test) {
    int64_t hits = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < count; ++i)
            hits += test(i);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * count);
}

// The shapes' addresses in a plain array, so that reaching shape i costs what it costs a
// baseline to reach its plain struct.
template <class Shape>
std::vector<Shape*> addresses(std::deque<Shape>& shapes) {
    std::vector<Shape*> out;
    for (Shape& shape : shapes)
        out.push_back(&shape);
    return out;
}

// Shape i of a field of A against shape i of a field of B. The test comes as a lambda, so that
// an inline test is inlined into the loop as the baselines' arithmetic is.
template <class A, class B, class Test>
void benchPairs(benchmark::State& state, Test test) {
    Field field;
    std::deque<A> a = field.make<A>(state.range(0));
    std::deque<B> b = field.make<B>(state.range(0));
    const std::vector<A*> pa = addresses(a);
    const std::vector<B*> pb = addresses(b);
    runTests(state, state.range(0), [&](int64_t i) { return test(*pa[i], *pb[i]); });
}

void BM_OverlapSpheres(benchmark::State& state) {
    benchPairs<tq::Sphere, tq::Sphere>(state, [](tq::Sphere& a, tq::Sphere& b) { return tq::overlapSpheres(a, b); });
}
BENCHMARK(BM_OverlapSpheres)->Arg(64)->Arg(1024);

void BM_OverlapSphereBox(benchmark::State& state) {
    benchPairs<tq::Sphere, tq::Box>(state, [](tq::Sphere& a, tq::Box& b) { return tq::overlapSphereBox(a, b); });
}
BENCHMARK(BM_OverlapSphereBox)->Arg(64)->Arg(1024);

void BM_OverlapSphereAlignedBox(benchmark::State& state) {
    benchPairs<tq::Sphere, tq::AlignedBox>(
        state, [](tq::Sphere& a, tq::AlignedBox& b) { return tq::overlapSphereAlignedBox(a, b); });
}
BENCHMARK(BM_OverlapSphereAlignedBox)->Arg(64)->Arg(1024);

void BM_OverlapBoxes(benchmark::State& state) {
    benchPairs<tq::Box, tq::Box>(state, [](tq::Box& a, tq::Box& b) { return tq::overlapBoxes(a, b); });
}
BENCHMARK(BM_OverlapBoxes)->Arg(64)->Arg(1024);

void BM_OverlapAlignedBoxes(benchmark::State& state) {
    benchPairs<tq::AlignedBox, tq::AlignedBox>(
        state, [](tq::AlignedBox& a, tq::AlignedBox& b) { return tq::overlapAlignedBoxes(a, b); });
}
BENCHMARK(BM_OverlapAlignedBoxes)->Arg(64)->Arg(1024);

// A camera in the middle of the field looking along -z, culling the field's aligned boxes.
template <class Test>
void benchCamera(benchmark::State& state, Test test) {
    Field field;
    tq::Frustum frustum;
    frustum.setPerspective(1.0471976f, 1.7777778f, 0.1f, 8.0f);
    frustum.update();
    std::deque<tq::AlignedBox> boxes = field.make<tq::AlignedBox>(state.range(0));
    const std::vector<tq::AlignedBox*> pointers = addresses(boxes);
    runTests(state, state.range(0), [&](int64_t i) { return test(frustum, *pointers[i]); });
}

void BM_OverlapFrustumAlignedBox(benchmark::State& state) {
    benchCamera(state,
                [](tq::Frustum& frustum, tq::AlignedBox& box) { return tq::overlapFrustumAlignedBox(frustum, box); });
}
BENCHMARK(BM_OverlapFrustumAlignedBox)->Arg(64)->Arg(1024);

struct PlainBounds {
    tq::Vector3 low;
    tq::Vector3 high;
};

// Baseline: the branchless min-max comparison on plain structs holding the same box bounds.
void BM_AlignedBoxCompareBaseline(benchmark::State& state) {
    Field field;
    std::deque<tq::AlignedBox> a = field.make<tq::AlignedBox>(state.range(0));
    std::deque<tq::AlignedBox> b = field.make<tq::AlignedBox>(state.range(0));
    std::vector<PlainBounds> plainA, plainB;
    for (int64_t i = 0; i < state.range(0); ++i) {
        plainA.push_back({a[i].minimum(), a[i].maximum()});
        plainB.push_back({b[i].minimum(), b[i].maximum()});
    }
    runTests(state, state.range(0), [&](int64_t i) {
        const PlainBounds& p = plainA[i];
        const PlainBounds& q = plainB[i];
        const bool apart = (p.low.x > q.high.x) | (p.low.y > q.high.y) | (p.low.z > q.high.z) |
                           (p.high.x < q.low.x) | (p.high.y < q.low.y) | (p.high.z < q.low.z);
        return apart ? 0 : 1;
    });
}
BENCHMARK(BM_AlignedBoxCompareBaseline)->Arg(64)->Arg(1024);

// Baseline: the six plane tests of the camera's frustum on plain box bounds, each plane's
// farthest corner chosen by a sign mask worked out once before the loop.
void BM_PlaneMaskBaseline(benchmark::State& state) {
    Field field;
    tq::Frustum frustum;
    frustum.setPerspective(1.0471976f, 1.7777778f, 0.1f, 8.0f);
    frustum.update();
    struct Plane {
        tq::Vector3 normal;
        float distance;
        unsigned mask;
    };
    std::vector<Plane> planes;
    for (const tq::Frustum::WorldPlane& p : frustum.planes)
        planes.push_back({p.normal, p.distance,
                          (p.normal.x >= 0 ? 1u : 0u) | (p.normal.y >= 0 ? 2u : 0u) | (p.normal.z >= 0 ? 4u : 0u)});
    std::deque<tq::AlignedBox> boxes = field.make<tq::AlignedBox>(state.range(0));
    std::vector<PlainBounds> plain;
    for (const tq::AlignedBox& box : boxes)
        plain.push_back({box.minimum(), box.maximum()});
    runTests(state, state.range(0), [&](int64_t i) {
        const tq::Vector3* const bounds[2] = {&plain[i].low, &plain[i].high};
        for (const Plane& p : planes) {
            const tq::Vector3 farthest{bounds[p.mask & 1]->x, bounds[(p.mask >> 1) & 1]->y,
                                       bounds[(p.mask >> 2) & 1]->z};
            if (dot(p.normal, farthest) + p.distance < 0)
                return 0;
        }
        return 1;
    });
}
BENCHMARK(BM_PlaneMaskBaseline)->Arg(64)->Arg(1024);

void BM_FrustumClassifyAlignedBox(benchmark::State& state) {
    benchCamera(state, [](tq::Frustum& frustum, tq::AlignedBox& box) { return frustum.classifyAlignedBox(box) != 0; });
}
BENCHMARK(BM_FrustumClassifyAlignedBox)->Arg(64)->Arg(1024);

// Contact routines on the pairs of the overlap tests of the same shapes, reached the same way
// and called the same way (the routine's inline part inlined into the loop), appending to a list
// cleared each round (its capacity kept), against those overlap tests alone.
template <class A, class B, class Routine>
void benchContacts(benchmark::State& state, Routine routine) {
    Field field;
    std::deque<A> a = field.make<A>(state.range(0));
    std::deque<B> b = field.make<B>(state.range(0));
    const std::vector<A*> pa = addresses(a);
    const std::vector<B*> pb = addresses(b);
    tq::ContactList list;
    list.reserve(static_cast<size_t>(state.range(0)));
    runTests(state, state.range(0), [&](int64_t i) {
        if (i == 0)
            list.clear();
        return routine(*pa[i], *pb[i], list);
    });
}

void BM_ContactSpheres(benchmark::State& state) {
    benchContacts<tq::Sphere, tq::Sphere>(state, [](tq::Sphere& a, tq::Sphere& b, tq::ContactList& out) {
        return tq::contactSpheres(a, b, out, nullptr, nullptr);
    });
}
BENCHMARK(BM_ContactSpheres)->Arg(64)->Arg(1024);

void BM_ContactSphereBox(benchmark::State& state) {
    benchContacts<tq::Sphere, tq::Box>(state, [](tq::Sphere& a, tq::Box& b, tq::ContactList& out) {
        return tq::contactSphereBox(a, b, out, nullptr, nullptr);
    });
}
BENCHMARK(BM_ContactSphereBox)->Arg(64)->Arg(1024);

void BM_ContactSphereAlignedBox(benchmark::State& state) {
    benchContacts<tq::Sphere, tq::AlignedBox>(state, [](tq::Sphere& a, tq::AlignedBox& b, tq::ContactList& out) {
        return tq::contactSphereAlignedBox(a, b, out, nullptr, nullptr);
    });
}
BENCHMARK(BM_ContactSphereAlignedBox)->Arg(64)->Arg(1024);

// Oriented box pairs of the field sorted by the overlap test: touching ones, or separated ones
// (of which most are rejected by their bounding spheres).
struct BoxPairs {
    std::deque<tq::Box> a;
    std::deque<tq::Box> b;

    BoxPairs(int64_t count, bool touching) {
        Field field;
        while (static_cast<int64_t>(a.size()) < count) {
            std::deque<tq::Box> one = field.make<tq::Box>(1);
            std::deque<tq::Box> other = field.make<tq::Box>(1);
            if ((tq::overlapBoxes(one[0], other[0]) != 0) != touching)
                continue;
            a.push_back(one[0]);
            b.push_back(other[0]);
        }
    }
};

void benchBoxContacts(benchmark::State& state, bool touching) {
    BoxPairs pairs(state.range(0), touching);
    tq::ContactList list;
    list.reserve(static_cast<size_t>(state.range(0)));
    runTests(state, state.range(0), [&](int64_t i) {
        if (i == 0)
            list.clear();
        return tq::contactBoxes(pairs.a[i], pairs.b[i], list, nullptr, nullptr);
    });
}

void BM_ContactBoxesTouching(benchmark::State& state) { benchBoxContacts(state, true); }
BENCHMARK(BM_ContactBoxesTouching)->Arg(1024);

void BM_ContactBoxesSeparated(benchmark::State& state) { benchBoxContacts(state, false); }
BENCHMARK(BM_ContactBoxesSeparated)->Arg(1024);

#ifdef TQ_HAVE_BULLET
// Counts the points Bullet reports, and nothing else.
struct PointCounter : btDiscreteCollisionDetectorInterface::Result {
    int points = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar) override { ++points; }
};

btTransform bulletTransform(tq::Box& box) {
    const tq::Transform& world = box.worldTransform();
    const tq::Quaternion& q = world.rotation;
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(world.position.x, world.position.y, world.position.z));
}

std::deque<btBoxShape> bulletShapes(std::deque<tq::Box>& boxes) {
    std::deque<btBoxShape> shapes;
    for (tq::Box& box : boxes) {
        shapes.emplace_back(btVector3(box.halfLengths.x, box.halfLengths.y, box.halfLengths.z));
        shapes.back().setMargin(0);
    }
    return shapes;
}

// The peer: Bullet's box-box contact generation (it clips up to four points) on the same pairs.
void benchBulletBoxes(benchmark::State& state, bool touching) {
    BoxPairs pairs(state.range(0), touching);
    std::deque<btBoxShape> shapesA = bulletShapes(pairs.a);
    std::deque<btBoxShape> shapesB = bulletShapes(pairs.b);
    std::vector<btDiscreteCollisionDetectorInterface::ClosestPointInput> inputs(pairs.a.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].m_transformA = bulletTransform(pairs.a[i]);
        inputs[i].m_transformB = bulletTransform(pairs.b[i]);
    }
    runTests(state, state.range(0), [&](int64_t i) {
        PointCounter counter;
        btBoxBoxDetector detector(&shapesA[i], &shapesB[i]);
        detector.getClosestPoints(inputs[i], counter, nullptr);
        return counter.points > 0 ? 1 : 0;
    });
}

void BM_BulletBoxBoxTouching(benchmark::State& state) { benchBulletBoxes(state, true); }
BENCHMARK(BM_BulletBoxBoxTouching)->Arg(1024);

void BM_BulletBoxBoxSeparated(benchmark::State& state) { benchBulletBoxes(state, false); }
BENCHMARK(BM_BulletBoxBoxSeparated)->Arg(1024);

TQ_BENCH_COMPARE("BM_ContactBoxesTouching/1024", "BM_BulletBoxBoxTouching/1024");
TQ_BENCH_COMPARE("BM_ContactBoxesSeparated/1024", "BM_BulletBoxBoxSeparated/1024");
#endif

// Pairs of spheres, oriented and aligned boxes in any order, each with the routine the dispatch
// table picks for it, resolved beforehand.
struct MixedPairs {
    using Routine = int (*)(tq::Collider&, tq::Collider&, tq::ContactList&);

    std::vector<std::unique_ptr<tq::Collider>> a;
    std::vector<std::unique_ptr<tq::Collider>> b;
    std::vector<Routine> routines;

    template <class A, class B, int (*R)(A&, B&, tq::ContactList&, tq::CollisionableInterface*,
                                         tq::CollisionableInterface*)>
    static int straight(tq::Collider& x, tq::Collider& y, tq::ContactList& out) {
        return R(static_cast<A&>(x), static_cast<B&>(y), out, nullptr, nullptr);
    }
    template <class A, class B, int (*R)(A&, B&, tq::ContactList&, tq::CollisionableInterface*,
                                         tq::CollisionableInterface*)>
    static int swapped(tq::Collider& x, tq::Collider& y, tq::ContactList& out) {
        return R(static_cast<A&>(y), static_cast<B&>(x), out, nullptr, nullptr);
    }

    explicit MixedPairs(int64_t count) {
        Field field;
        const auto make = [&](int kind) -> std::unique_ptr<tq::Collider> {
            if (kind == 0)
                return std::make_unique<tq::Sphere>(field.make<tq::Sphere>(1)[0]);
            if (kind == 1)
                return std::make_unique<tq::Box>(field.make<tq::Box>(1)[0]);
            return std::make_unique<tq::AlignedBox>(field.make<tq::AlignedBox>(1)[0]);
        };
        // Rows: the first collider's kind; columns: the second's.
        const Routine table[3][3] = {
            {straight<tq::Sphere, tq::Sphere, tq::contactSpheres>, straight<tq::Sphere, tq::Box, tq::contactSphereBox>,
             straight<tq::Sphere, tq::AlignedBox, tq::contactSphereAlignedBox>},
            {swapped<tq::Sphere, tq::Box, tq::contactSphereBox>, straight<tq::Box, tq::Box, tq::contactBoxes>,
             straight<tq::Box, tq::Box, tq::contactBoxes>},
            {swapped<tq::Sphere, tq::AlignedBox, tq::contactSphereAlignedBox>, swapped<tq::Box, tq::Box, tq::contactBoxes>,
             straight<tq::AlignedBox, tq::AlignedBox, tq::contactAlignedBoxes>},
        };
        for (int64_t i = 0; i < count; ++i) {
            const int ka = static_cast<int>(field.random() % 3);
            const int kb = static_cast<int>(field.random() % 3);
            a.push_back(make(ka));
            b.push_back(make(kb));
            routines.push_back(table[ka][kb]);
        }
    }
};

// Runs call(pairs, i, list) over the mixed pairs, the list cleared once a round.
template <class Call>
void benchMixed(benchmark::State& state, Call call) {
    MixedPairs pairs(state.range(0));
    tq::ContactList list;
    list.reserve(static_cast<size_t>(state.range(0)));
    runTests(state, state.range(0), [&](int64_t i) {
        if (i == 0)
            list.clear();
        return call(pairs, i, list);
    });
}

void BM_GenerateContactsMixed(benchmark::State& state) {
    benchMixed(state, [](MixedPairs& pairs, int64_t i, tq::ContactList& list) {
        return tq::generateContacts(*pairs.a[i], *pairs.b[i], list, nullptr, nullptr);
    });
}
BENCHMARK(BM_GenerateContactsMixed)->Arg(1024);

// Baseline: the same pairs handed straight to their routines.
void BM_RoutinesPickedBeforehandBaseline(benchmark::State& state) {
    benchMixed(state, [](MixedPairs& pairs, int64_t i, tq::ContactList& list) {
        return pairs.routines[i](*pairs.a[i], *pairs.b[i], list);
    });
}
BENCHMARK(BM_RoutinesPickedBeforehandBaseline)->Arg(1024);

// The swept sphere pair on the sphere pairs of BM_ContactSpheres, every sphere moving.
void BM_SweepSpheres(benchmark::State& state) {
    Field field;
    std::deque<tq::Sphere> a = field.make<tq::Sphere>(state.range(0));
    std::deque<tq::Sphere> b = field.make<tq::Sphere>(state.range(0));
    std::deque<tq::PhysicsActor> actors;
    struct Mover : tq::CollisionableInterface {
        tq::PhysicsActor* actor;
        explicit Mover(tq::PhysicsActor* actor) : actor(actor) {}
        tq::PhysicsActor* physicsActor() override { return actor; }
        tq::Collider* collider() override { return nullptr; }
        void updateColliders() override {}
    };
    std::deque<Mover> movers;
    for (int64_t i = 0; i < 2 * state.range(0); ++i) {
        actors.emplace_back().linearVelocity = field.point();
        movers.emplace_back(&actors.back());
    }
    tq::ContactList list;
    list.reserve(static_cast<size_t>(state.range(0)));
    runTests(state, state.range(0), [&](int64_t i) {
        if (i == 0)
            list.clear();
        return tq::sweepSpheres(a[i], b[i], 1.0f / 60, list, &movers[2 * i], &movers[2 * i + 1]);
    });
}
BENCHMARK(BM_SweepSpheres)->Arg(64)->Arg(1024);

TQ_BENCH_COMPARE("BM_GenerateContactsMixed/1024", "BM_RoutinesPickedBeforehandBaseline/1024");
TQ_BENCH_COMPARE("BM_SweepSpheres/64", "BM_ContactSpheres/64");
TQ_BENCH_COMPARE("BM_SweepSpheres/1024", "BM_ContactSpheres/1024");
TQ_BENCH_COMPARE("BM_ContactSpheres/64", "BM_OverlapSpheres/64");
TQ_BENCH_COMPARE("BM_ContactSpheres/1024", "BM_OverlapSpheres/1024");
TQ_BENCH_COMPARE("BM_ContactSphereBox/64", "BM_OverlapSphereBox/64");
TQ_BENCH_COMPARE("BM_ContactSphereBox/1024", "BM_OverlapSphereBox/1024");
TQ_BENCH_COMPARE("BM_ContactSphereAlignedBox/64", "BM_OverlapSphereAlignedBox/64");
TQ_BENCH_COMPARE("BM_ContactSphereAlignedBox/1024", "BM_OverlapSphereAlignedBox/1024");
TQ_BENCH_COMPARE("BM_OverlapSpheres/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapSpheres/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_OverlapSphereBox/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapSphereBox/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_OverlapSphereAlignedBox/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapSphereAlignedBox/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_OverlapBoxes/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapBoxes/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_OverlapAlignedBoxes/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapAlignedBoxes/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_OverlapFrustumAlignedBox/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapFrustumAlignedBox/1024", "BM_SphereDistanceBaseline/1024");
TQ_BENCH_COMPARE("BM_FrustumClassifyAlignedBox/64", "BM_SphereDistanceBaseline/64");
TQ_BENCH_COMPARE("BM_FrustumClassifyAlignedBox/1024", "BM_SphereDistanceBaseline/1024");
// The aims: each engine test against the same arithmetic on plain stored data.
TQ_BENCH_COMPARE("BM_OverlapAlignedBoxes/64", "BM_AlignedBoxCompareBaseline/64");
TQ_BENCH_COMPARE("BM_OverlapAlignedBoxes/1024", "BM_AlignedBoxCompareBaseline/1024");
TQ_BENCH_COMPARE("BM_FrustumClassifyAlignedBox/64", "BM_PlaneMaskBaseline/64");
TQ_BENCH_COMPARE("BM_FrustumClassifyAlignedBox/1024", "BM_PlaneMaskBaseline/1024");

} // namespace

TQ_BENCH_MAIN()
