/*
 * Moves a transform through lists of waypoints. readXml builds the scripts; playScript rewinds one
 * and hands it to advance, which applies untimed waypoints on the spot and starts tween tasks
 * toward the first timed one. When such a task ends, its finish callable comes back through
 * finishWaypoint to advance, so the script is driven by the tween manager's steps. The four tasks
 * are shared by all scripts, and a script's ticket tells a current finish call from a stale one.
 */
#include "engine/animation/tween_animator.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/read_transform.h"

#include <tinyxml2.h>

#include <algorithm>

namespace tq {
namespace {

// "loop" as an integer (non-zero is true) or the words "true" and "false"; false otherwise.
bool readLoop(const tinyxml2::XMLElement& script) {
    const char* text = script.Attribute("loop");
    if (!text)
        return false;
    int number = 0;
    if (tinyxml2::XMLUtil::ToInt(text, &number))
        return number != 0;
    return std::string_view(text) == "true";
}

// The channels named among the words of "filter", split at commas and white space; all three
// when the attribute is absent.
uint8_t readFilter(const tinyxml2::XMLElement& waypoint) {
    const char* text = waypoint.Attribute("filter");
    if (!text)
        return TweenWaypoint::All;
    constexpr std::string_view kSeparators = ", \t\r\n";
    const std::string_view words(text);
    uint8_t filter = 0;
    size_t begin = words.find_first_not_of(kSeparators);
    while (begin != std::string_view::npos) {
        // The last word has no separator after it, so npos is cut down to the length. For
        // "position, scale" the words span 0 to 8 and 10 to 15, and the filter becomes 1 | 4 = 5.
        const size_t end = std::min(words.find_first_of(kSeparators, begin), words.size());
        const std::string_view word = words.substr(begin, end - begin);
        if (word == "position")
            filter |= TweenWaypoint::Position;
        else if (word == "rotation")
            filter |= TweenWaypoint::Rotation;
        else if (word == "scale")
            filter |= TweenWaypoint::Scale;
        begin = words.find_first_not_of(kSeparators, end);
    }
    return filter;
}

constexpr float kOnce = 1.0f;
constexpr float kNoDelay = 0.0f;

// Tweens one part of the target toward the waypoint's, raising the target's version every step.
template <class V, class Finish>
void startPart(TweenTask<V>& task, Transform* target, V Transform::*part, const TweenWaypoint& waypoint,
               const Finish& onFinish, uint32_t channel) {
    // The callable form is used because the target form would write the value without raising
    // version. The start value is read from the target now, so the part sets out from where it
    // stands.
    task.start(
        [target, part](const V& value, float) {
            target->*part = value;
            ++target->version;
        },
        target->*part, waypoint.transform.*part, waypoint.time, kOnce, LoopMode::None, waypoint.easing, onFinish,
        kNoDelay, channel);
}

TweenWaypoint readWaypoint(const tinyxml2::XMLElement& element) {
    TweenWaypoint waypoint;
    const char* easing = element.Attribute("easing");
    waypoint.easing = getEasingCurve(easing ? easing : "linear");
    waypoint.filter = readFilter(element);
    waypoint.transform = readTransform(&element);
    // Without a time attribute the waypoint is applied at once; the 1 second default in
    // TweenWaypoint does not hold for waypoints read here.
    waypoint.time = element.FloatAttribute("time", 0.0f);
    return waypoint;
}

} // namespace

int64_t TweenScript::next() {
    const auto count = static_cast<int64_t>(waypoints.size());
    if (count == 0)
        return index;
    // From -1, three waypoints give 0, 1, 2 and then 3, or 0 again when looping. A script that has
    // ended steps from 3 to 4 and is put back to 3, so repeated calls leave it ended.
    ++index;
    if (index < count)
        return index;
    index = loop ? 0 : count;
    return index;
}

void TweenAnimator::readXml(const tinyxml2::XMLElement* element) {
    if (!element)
        return;
    for (const tinyxml2::XMLElement* s = element->FirstChildElement("script"); s;
         s = s->NextSiblingElement("script")) {
        const char* name = s->Attribute("name");
        const std::string_view nameText = name ? name : "";
        const NameId id = hashString(nameText);
        TweenScript* script = nullptr;
        for (TweenScript& existing : scripts)
            if (existing.id == id) {
                script = &existing;
                break;
            }
        if (!script) {
            // The pointer is taken after the vector has grown and is used only until the next
            // script element, so later growth cannot leave it dangling.
            script = &scripts.emplace_back();
            script->id = id;
            script->name = nameText;
            script->loop = readLoop(*s);
        }
        for (const tinyxml2::XMLElement* w = s->FirstChildElement("waypoint"); w;
             w = w->NextSiblingElement("waypoint"))
            script->waypoints.push_back(readWaypoint(*w));
    }
}

bool TweenAnimator::playScript(std::string_view name, uint32_t channel) {
    if (!target)
        return false;
    const NameId id = hashString(name);
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].id != id)
            continue;
        currentScript = id;
        // next() steps before it returns, so -1 makes waypoint 0 the first.
        scripts[i].index = -1;
        advance(i, channel);
        return true;
    }
    return false;
}

void TweenAnimator::advance(size_t s, uint32_t channel) {
    TQ_ASSERT(s < scripts.size());
    if (!target)
        return;
    TweenScript& script = scripts[s];
    // Raised before any task starts, so finish callables from an earlier play or waypoint of this
    // script no longer match.
    ++script.ticket;
    script.channel = channel;
    const auto count = static_cast<int64_t>(script.waypoints.size());
    int64_t applied = 0;
    for (;;) {
        const int64_t index = script.next();
        if (index < 0 || index >= count)
            return;
        const TweenWaypoint& waypoint = script.waypoints[static_cast<size_t>(index)];
        if (waypoint.time > 0.0f) {
            startToward(s, waypoint, channel);
            return;
        }
        applyAtOnce(waypoint);
        // A looping script whose waypoints all apply at once would go round for ever.
        if (++applied == count && script.loop) {
            script.index = count;
            logLine("Tween script \"%s\" loops without a timed waypoint; stopped at its last waypoint",
                    script.name.c_str());
            return;
        }
    }
}

void TweenAnimator::stop() {
    TweenTaskBase* tasks[] = {&transformTask, &positionTask, &rotationTask, &scaleTask};
    // remove clears the task's manager, so a later start of the task goes to TweenManager::global.
    // No finish callable runs.
    for (TweenTaskBase* task : tasks)
        if (TweenManager* manager = task->getManager())
            manager->remove(task);
}

void TweenAnimator::applyAtOnce(const TweenWaypoint& waypoint) {
    if (waypoint.filter == TweenWaypoint::All) {
        *target = waypoint.transform;
        return;
    }
    if (waypoint.filter & TweenWaypoint::Position) {
        target->position = waypoint.transform.position;
        ++target->version;
    }
    if (waypoint.filter & TweenWaypoint::Rotation) {
        target->rotation = waypoint.transform.rotation;
        ++target->version;
    }
    if (waypoint.filter & TweenWaypoint::Scale) {
        target->scale = waypoint.transform.scale;
        ++target->version;
    }
}

void TweenAnimator::startToward(size_t s, const TweenWaypoint& waypoint, uint32_t channel) {
    // Small enough to live inside the callable without an allocation.
    const uint32_t index = static_cast<uint32_t>(s);
    const uint32_t ticket = scripts[s].ticket;
    // With LoopMode::None the callable runs only when the task ends, so its arguments are not
    // needed. Its copies share one ticket: if position and rotation start with ticket 7, the first
    // to end raises it to 8 and the other's call does nothing.
    const auto onFinish = [this, index, ticket](float, bool) { finishWaypoint(index, ticket); };
    // The running tasks keep this pointer; a target set meanwhile counts from the next waypoint.
    Transform* t = target;
    if (waypoint.filter == TweenWaypoint::All) {
        transformTask.start(t, *t, waypoint.transform, waypoint.time, kOnce, LoopMode::None, waypoint.easing, onFinish,
                            kNoDelay, channel);
        return;
    }
    if (waypoint.filter & TweenWaypoint::Position)
        startPart(positionTask, t, &Transform::position, waypoint, onFinish, channel);
    if (waypoint.filter & TweenWaypoint::Rotation)
        startPart(rotationTask, t, &Transform::rotation, waypoint, onFinish, channel);
    if (waypoint.filter & TweenWaypoint::Scale)
        startPart(scaleTask, t, &Transform::scale, waypoint, onFinish, channel);
}

void TweenAnimator::finishWaypoint(size_t s, uint32_t ticket) {
    TQ_ASSERT(s < scripts.size());
    if (scripts[s].ticket == ticket)
        advance(s, scripts[s].channel);
}

} // namespace tq
