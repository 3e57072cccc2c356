#pragma once

// Random scenes for the partition and culling tests: every partition kind configured as a
// world-area file would configure it, and entities bounded by random shapes.

#include "engine/scene/space_partition_factory.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace tq::test {

// Every kind; each is walked through its tree (threshold 0) by configured().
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

template <class T>
std::unique_ptr<SpacePartition<T>> configured(const char* xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    std::unique_ptr<SpacePartition<T>> partition = readSpacePartition<T>(document.RootElement());
    EXPECT_NE(partition, nullptr) << xml;
    if (partition)
        partition->threshold = 0;
    return partition;
}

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

template <class T>
std::vector<T> sorted(std::vector<T> list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace tq::test
