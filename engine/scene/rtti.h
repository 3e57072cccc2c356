#pragma once

#include <cstdint>

namespace tq {

// The codes space partitions answer from kind(): "SP0" and a digit, read from the most
// significant byte down. Culling and collision pick their walk by them.
enum class PartitionKind : uint32_t {
    Linear = 0x53503030,
    BSP = 0x53503031,
    BSPH = 0x53503032,
    BVH = 0x53503033,
    Quadtree = 0x53503034,
};

// The root of the partition classes: what kind a partition is, and deletion through the root,
// so that one list can own partitions of every element type.
class RTTI {
public:
    virtual PartitionKind kind() const = 0;
    virtual ~RTTI() = default;
};

} // namespace tq
