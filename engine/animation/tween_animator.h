#pragma once

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_task.h"
#include "engine/core/name_id.h"
#include "engine/core/quaternion.h"
#include "engine/core/transform.h"
#include "engine/core/vector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {

// One stop of a tween script: where the transform goes, how fast and along which curve.
struct TweenWaypoint {
    enum Filter : uint8_t { Position = 1, Rotation = 2, Scale = 4, All = 7 };

    Transform transform;
    EasingCurve easing = getEasingCurve("linear");
    // Seconds of the tween toward this waypoint; 0 or less applies the waypoint at once.
    float time = 1.0f;
    // The parts of the transform the waypoint changes (Filter bits).
    uint8_t filter = All;
};

// A named list of waypoints played in order, optionally starting over after the last.
struct TweenScript {
    NameId id = 0;
    // Kept for diagnostics only.
    std::string name;
    std::vector<TweenWaypoint> waypoints;
    // The current waypoint; -1 before the first, the waypoint count once the script has ended.
    int64_t index = -1;
    bool loop = false;
    // Moves on every time the script does; a finish callable started for an older ticket is stale.
    uint32_t ticket = 0;
    // The clock channel of the script's current play.
    uint32_t channel = 1;

    // Steps index to the next waypoint and returns it: back to 0 after the last when looping,
    // else the waypoint count. Without waypoints the index stays.
    int64_t next();
};

// Plays named waypoint scripts on one transform (not owned), tweening it from wherever it stands
// to each waypoint in turn. Game thread only once scripts play; readXml may run on a loader
// thread before.
//
// Each waypoint advances its script exactly once: a task's finish callable names its script by
// index and the script's ticket at the time it was started, and does nothing once the script has
// moved on. A script left running by another script's play still advances from the tasks the new
// script did not take over. Nothing is allocated while a script plays.
class TweenAnimator {
public:
    Transform* target = nullptr;
    TweenTask<Transform> transformTask;
    TweenTask<Vector3> positionTask;
    TweenTask<Vector3> scaleTask;
    TweenTask<Quaternion> rotationTask;
    std::vector<TweenScript> scripts;
    NameId currentScript = 0;

    TweenAnimator() = default;
    TweenAnimator(const TweenAnimator&) = delete;
    TweenAnimator& operator=(const TweenAnimator&) = delete;

    // Appends the scripts of the element's "script" children; one named like an earlier script
    // adds its waypoints to it (its "loop" ignored). A null element reads nothing.
    void readXml(const tinyxml2::XMLElement* element);
    // Starts the first script of that name from its first waypoint; false, with nothing changed,
    // when there is no such script or no target.
    bool playScript(std::string_view name, uint32_t channel = 5);
    // Moves the script to its next waypoint: applies waypoints without time at once (at most one
    // pass of them per call) and starts the tweens toward the first timed one.
    void advance(size_t script, uint32_t channel);
    // Takes the four tasks out of their managers; every script keeps its index.
    void stop();

private:
    void applyAtOnce(const TweenWaypoint& waypoint);
    void startToward(size_t script, const TweenWaypoint& waypoint, uint32_t channel);
    void finishWaypoint(size_t script, uint32_t ticket);
};

} // namespace tq
