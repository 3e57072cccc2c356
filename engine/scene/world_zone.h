#pragma once

#include "engine/core/vector.h"
#include "engine/scene/world_map.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tq {

class WorldArea;

using ZoneFlags = uint32_t;
namespace ZoneFlag {
inline constexpr ZoneFlags kIsolated = 0x1;
inline constexpr ZoneFlags kPvsActive = 0x2;
inline constexpr ZoneFlags kClearLoad = 0x4;
inline constexpr ZoneFlags kFullLoad = 0x8;
inline constexpr ZoneFlags kDisableUnload = 0x10;
inline constexpr ZoneFlags kInnerActive = 0x20;
inline constexpr ZoneFlags kOuterActive = 0x40;
} // namespace ZoneFlag

// Unloaded -> (load planned) Busy -> (worker done) Loaded -> (unload or destroy planned) Busy
// -> Unloaded. Busy while a job for the zone is queued or running.
enum class ZoneState : uint8_t { Unloaded = 0, Loaded = 1, Busy = 2 };

// The runtime form of a zone descriptor, owned by the world manager: where the zone lies, what
// it shows and how entering it changes what is loaded. The polygon and the bounding circle
// never change after construction, so the streaming worker may read them.
class WorldZone {
public:
    // Copies the descriptor's geometry, radii and policies and computes the bounding circle.
    // The visible set is filled by the world manager, which knows the other zones.
    explicit WorldZone(const WorldZoneDesc& desc);
    WorldZone(const WorldZone&) = delete;
    WorldZone& operator=(const WorldZone&) = delete;

    // Whether the position lies in the zone: not below its height, and within its polygon by
    // the even-odd rule on (x, z). A polygon without points contains nothing.
    bool contains(const Vector3& position) const;
    // Whether the position is inside the zone or within the distance of one of its edges, the
    // height lowered by the distance.
    bool isNear(const Vector3& position, float distance) const;

    bool hasFlag(ZoneFlags flag) const { return (flags & flag) != 0; }

    std::string name;
    // Not owned; its owner becomes the world manager while the zone exists.
    WorldArea* content = nullptr;
    // (world x, world z) points.
    std::vector<Vector2> polygon;
    float height = std::numeric_limits<float>::lowest();
    // The smallest circle holding every polygon point; the largest float until a polygon of
    // two distinct points or more gives one.
    float circleX = 0.0f;
    float circleZ = 0.0f;
    float circleRadius = std::numeric_limits<float>::max();
    ZoneFlags flags = 0;
    // The zones potentially visible from this one, itself included, lowest first.
    std::vector<WorldZone*> pvs;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    // Part of the set planned for the current zone; guarded by the manager's queue lock.
    bool inSet = false;
    // Read by both threads; see ZoneState for who writes it when.
    std::atomic<ZoneState> state{ZoneState::Unloaded};

private:
    void computeBoundingCircle();
    bool tryCircle(Vector2 centre, float radiusSquared);
};

} // namespace tq
