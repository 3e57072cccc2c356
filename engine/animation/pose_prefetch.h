#pragma once

#include "engine/core/transform.h"

#include <cstddef>
#include <vector>

namespace tq {

// Every part's poses together outgrow the caches, so a pass writing one finds its transforms
// cold. Announcing each write a few joints ahead keeps several of those misses under way while
// the current joint's slerp is computed.
inline constexpr size_t kPrefetchJoints = 4;

// Asks for the cache lines that writing the joint's position, scale, rotation and version
// touches; a joint past the pose is ignored.
inline void prefetchJointWrite(const std::vector<Transform>& pose, size_t joint) {
    if (joint >= pose.size())
        return;
    __builtin_prefetch(&pose[joint].position, 1);
    __builtin_prefetch(&pose[joint].version, 1);
}

// Asks for every cache line of the joint's transform, which rebuilding its matrix touches.
inline void prefetchJointRebuild(const std::vector<Transform>& pose, size_t joint) {
    if (joint >= pose.size())
        return;
    const char* bytes = reinterpret_cast<const char*>(&pose[joint]);
    for (size_t offset = 0; offset < sizeof(Transform); offset += 64)
        __builtin_prefetch(bytes + offset, 1);
    __builtin_prefetch(bytes + sizeof(Transform) - 1, 1);
}

// The first joints of a pass, which no joint before them announces.
inline void prefetchPassStart(const std::vector<Transform>& pose) {
    for (size_t joint = 0; joint < kPrefetchJoints; ++joint)
        prefetchJointWrite(pose, joint);
}

} // namespace tq
