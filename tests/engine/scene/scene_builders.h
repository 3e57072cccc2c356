#pragma once

// The scenes that the partition and culling tests and the scene benchmarks share: entities
// bounded by shapes placed where a test wants them or at random, and every partition kind
// configured as a world-area file would configure it.

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity.h"
#include "engine/scene/space_partition_factory.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tq::test {

inline std::unique_ptr<Collider> makeSphere(const Vector3& centre, float radius) {
    auto sphere = std::make_unique<Sphere>(radius);
    sphere->moveTo(centre);
    return sphere;
}

inline std::unique_ptr<Collider> makeAlignedBox(const Vector3& centre, const Vector3& halfLengths) {
    auto box = std::make_unique<AlignedBox>();
    box->setHalfLengths(halfLengths);
    box->moveTo(centre);
    return box;
}

inline std::unique_ptr<Collider> makeBox(const Vector3& centre, const Vector3& halfLengths) {
    auto box = std::make_unique<Box>();
    box->setHalfLengths(halfLengths);
    box->moveTo(centre);
    return box;
}

// An entity bounded by the given collider, or by none.
class PlacedEntity : public Entity {
public:
    explicit PlacedEntity(std::unique_ptr<Collider> shape = nullptr) : shape(std::move(shape)) {}

    Collider* cullingCollider() override { return shape.get(); }
    Collider* collider() override { return shape.get(); }

    std::unique_ptr<Collider> shape;
};

inline float uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

inline Vector3 randomPoint(std::mt19937& random, float extent) {
    return {uniform(random, -extent, extent), uniform(random, -extent, extent), uniform(random, -extent, extent)};
}

inline Vector3 randomHalfLengths(std::mt19937& random) {
    return {uniform(random, 0.1f, 6), uniform(random, 0.1f, 6), uniform(random, 0.1f, 6)};
}

// Spheres, aligned boxes, unturned boxes (exact tests, so that a tree and a scan agree to the
// last element), and now and then an entity without a collider.
inline std::unique_ptr<Collider> randomShape(std::mt19937& random) {
    const Vector3 centre = randomPoint(random, 50);
    switch (random() % 10) {
    case 0:
        return nullptr;
    case 1:
    case 2:
    case 3:
    case 4:
        return makeSphere(centre, uniform(random, 0.1f, 6));
    case 5:
    case 6:
    case 7:
        return makeAlignedBox(centre, randomHalfLengths(random));
    default:
        return makeBox(centre, randomHalfLengths(random));
    }
}

// Every kind, each for a scene of about 100 units around the origin.
inline const char* const kPartitionConfigurations[] = {
    R"(<group type="linear"/>)",
    R"(<group type="quadtree"><split/></group>)",
    R"(<group type="quadtree"><split depth="4" leafSize="4" type="XZ"/></group>)",
    R"(<group type="quadtree"><split depth="3" leafSize="4" type="YZ"/></group>)",
    // Smaller than the scenes: many elements lie outside it or across its faces.
    R"(<group type="quadtree"><split depth="4" leafSize="4"/><size x="60" y="50" z="70"/></group>)",
    R"(<group type="bvh"><split/></group>)",
    R"(<group type="bvh"><split decayThreshold="0"/></group>)",
    R"(<group type="bsp"><split x="1" y="0" z="0" d="0">
         <back x="0" y="0" z="1" d="10"><front x="0" y="1" z="0" d="-5"/></back>
         <front x="0" y="0" z="1" d="-10"><back x="0.6" y="0.8" z="0" d="3"/></front>
       </split></group>)",
    R"(<group type="bsph"><split x="0" y="1" z="0" d="2">
         <back x="1" y="0" z="0" d="10"/>
         <front x="0" y="0" z="1" d="0"><front x="0.8" y="0" z="0.6" d="-20"/></front>
       </split></group>)",
};

// The partition the group element configures, walked through its tree (threshold 0); null when
// the text is no such element.
template <class T>
std::unique_ptr<SpacePartition<T>> partitionFromXml(const std::string& xml) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
        return nullptr;
    std::unique_ptr<SpacePartition<T>> partition = readSpacePartition<T>(document.RootElement());
    if (partition)
        partition->threshold = 0;
    return partition;
}

template <class T>
std::vector<T> sorted(std::vector<T> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The benchmarks' scenes: entities in a 1000-unit cube around the origin.
inline Vector3 pointInCube(std::mt19937& random) { return randomPoint(random, 500); }

// The i-th entity: a sphere at even places, an aligned box at odd ones, of sizes 0.5 to 5.
inline std::unique_ptr<PlacedEntity> randomEntity(int i, std::mt19937& random) {
    std::unique_ptr<Collider> shape;
    if (i % 2 == 0)
        shape = makeSphere(pointInCube(random), uniform(random, 0.5f, 5));
    else
        shape = makeAlignedBox(pointInCube(random),
                               {uniform(random, 0.5f, 5), uniform(random, 0.5f, 5), uniform(random, 0.5f, 5)});
    return std::make_unique<PlacedEntity>(std::move(shape));
}

// A split of the box into 64 cells: six levels of planes through the middles, x, y and z in turn.
inline std::string planeTree(const Vector3& low, const Vector3& high, int level, const char* name) {
    if (level == 6)
        return {};
    const int axis = level % 3;
    const float middle = axis == 0 ? (low.x + high.x) / 2 : axis == 1 ? (low.y + high.y) / 2 : (low.z + high.z) / 2;
    Vector3 backHigh = high;
    Vector3 frontLow = low;
    (axis == 0 ? backHigh.x : axis == 1 ? backHigh.y : backHigh.z) = middle;
    (axis == 0 ? frontLow.x : axis == 1 ? frontLow.y : frontLow.z) = middle;
    return std::string("<") + name + " x=\"" + (axis == 0 ? "1" : "0") + "\" y=\"" + (axis == 1 ? "1" : "0") +
           "\" z=\"" + (axis == 2 ? "1" : "0") + "\" d=\"" + std::to_string(-middle) + "\">" +
           planeTree(low, backHigh, level + 1, "back") + planeTree(frontLow, high, level + 1, "front") + "</" +
           name + ">";
}

// Each kind for the cube, as a world-area file configures it ("linear", "quadtree", "bvh",
// "bsp" or "bsph"), walked through its tree (threshold 0).
inline std::unique_ptr<SpacePartition<EntityInterface*>> cubePartition(const std::string& kind) {
    std::string xml = "<group type=\"" + kind + "\">";
    if (kind == "quadtree" || kind == "bvh")
        xml += "<split/>";
    if (kind == "bsp" || kind == "bsph")
        xml += planeTree({-500, -500, -500}, {500, 500, 500}, 0, "split");
    return partitionFromXml<EntityInterface*>(xml + "</group>");
}

} // namespace tq::test
