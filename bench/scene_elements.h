#pragma once

// The entities of the scene benchmarks: bounded by a sphere or an aligned box of sizes 0.5 to
// 5, placed at random in a 1000-unit cube around the origin.

#include "engine/physics/aligned_box.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity.h"
#include "engine/scene/space_partition_factory.h"

#include <tinyxml2.h>

#include <memory>
#include <random>
#include <string>

namespace tq::bench {

class PlacedEntity : public Entity {
public:
    explicit PlacedEntity(std::unique_ptr<Collider> shape) : shape_(std::move(shape)) {}
    Collider* cullingCollider() override { return shape_.get(); }

private:
    std::unique_ptr<Collider> shape_;
};

inline void moveTo(Collider& collider, const Vector3& centre) {
    collider.transform().position = centre;
    ++collider.transform().version;
    collider.update();
}

inline Vector3 pointInCube(std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-500, 500);
    return {coordinate(random), coordinate(random), coordinate(random)};
}

// The i-th entity's shape: spheres at even places, aligned boxes at odd ones.
inline std::unique_ptr<PlacedEntity> randomEntity(int i, std::mt19937& random) {
    std::uniform_real_distribution<float> size(0.5f, 5);
    std::unique_ptr<Collider> shape;
    if (i % 2 == 0) {
        shape = std::make_unique<Sphere>(size(random));
    } else {
        auto box = std::make_unique<AlignedBox>();
        box->setHalfLengths({size(random), size(random), size(random)});
        shape = std::move(box);
    }
    moveTo(*shape, pointInCube(random));
    return std::make_unique<PlacedEntity>(std::move(shape));
}

// A split of the cube into 64 cells: six levels of planes through the middles, x, y and z in turn.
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

// Each kind as a world-area file configures it, queried through its tree (threshold 0).
inline std::unique_ptr<SpacePartition<EntityInterface*>> makePartition(const std::string& kind) {
    std::string xml = "<group type=\"" + kind + "\">";
    if (kind == "quadtree" || kind == "bvh")
        xml += "<split/>";
    if (kind == "bsp" || kind == "bsph")
        xml += planeTree({-500, -500, -500}, {500, 500, 500}, 0, "split");
    xml += "</group>";
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    auto partition = readSpacePartition<EntityInterface*>(document.RootElement());
    partition->threshold = 0;
    return partition;
}

} // namespace tq::bench
