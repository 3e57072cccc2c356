/*
 * Runs a graph of states, each playing a blend tree, and cross-fades between them. active_ lists
 * the playing states newest first: the front is the current one, those behind it are still fading
 * out. Explicit switches, named paths and automatic exits all meet in startTransition, which puts
 * the target in front. update then drops states whose fade is over and follows exits that have
 * come due, while evaluate mixes the list from the oldest state forwards. All times passed in must
 * come from one clock.
 */
#include "engine/animation/animation_state_machine.h"

#include "engine/animation/skeleton_pose.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/text_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tq {

TQ_REGISTER_RESOURCE(AnimationStateMachine, "ASMP");

namespace {

using State = AnimationState;

bool parseFloat(const char* text, float& value) {
    float read = 0;
    if (!text || std::sscanf(text, "%f", &read) != 1)
        return false;
    value = read;
    return true;
}

// Words are split at blanks and commas, so "lock, synchfade" sets both flags; unknown words are
// ignored.
uint32_t parseFlags(const char* text) {
    if (!text)
        return 0;
    std::vector<std::string> words;
    splitString(text, words, " \t\r\n,", true);
    uint32_t flags = 0;
    for (const std::string& word : words) {
        if (word == "SynchFade" || word == "synchfade")
            flags |= State::kSynchFade;
        else if (word == "Lock" || word == "Locked" || word == "lock" || word == "locked")
            flags |= State::kLock;
    }
    return flags;
}

// A duration with an "x" first or last is a multiple of the tree's duration, kept negative
// until resolved; so is a plain negative one.
void readDuration(const char* text, float& duration) {
    if (!text || !*text)
        return;
    std::string_view value(text);
    // Both "x2" and "2x" store -2. Only a leading x has to be removed, since number parsing stops
    // at a trailing one. A lone "x" leaves the duration as it was.
    const bool multiple = value.front() == 'x' || value.back() == 'x';
    if (value.front() == 'x')
        value.remove_prefix(1);
    float read = 0;
    if (!parseFloat(std::string(value).c_str(), read))
        return;
    duration = multiple ? -std::fabs(read) : read;
}

} // namespace

const AnimationTransition* AnimationState::exit() const {
    // The exit is kept among the paths under key 0. One without a target counts as no exit.
    const auto found = paths.find(0);
    return found != paths.end() && found->second.target ? &found->second : nullptr;
}

bool AnimationStateMachine::goToState(NameId state, float now, const EasingCurve& easing) {
    AnimationState* target = findState(state);
    if (!target)
        return false;
    // A lock on the current state does not stop this switch, unlike followPath. The duration and
    // flags are the defaults of AnimationTransition.
    startTransition({.target = target, .easing = easing}, now);
    return true;
}

bool AnimationStateMachine::followPath(NameId path, float now) {
    // An active entry carries the transition's flags while it fades in and the state's own
    // afterwards, so either can hold paths back.
    if (active_.empty() || (active_.front().flags & State::kLock))
        return false;
    const auto& paths = active_.front().state->paths;
    const auto found = paths.find(path);
    if (found == paths.end() || !found->second.target)
        return false;
    startTransition(found->second, now);
    return true;
}

void AnimationStateMachine::startTransition(const AnimationTransition& transition, float at) {
    AnimationState& target = *transition.target;
    float startTime = at;
    // Into a state of rate 0 the clips cannot keep step: they start at the switch.
    if ((transition.flags & State::kSynchFade) && !active_.empty() && target.rate != 0) {
        const ActiveState& from = active_.front();
        // Chooses a start at which both trees have played the same clip time. Switching at 10 from
        // a state begun at 6 with rate 1 into one with rate 2 gives 10 - 4 * 1 / 2 = 8, and both
        // stand at 4 seconds.
        startTime = at - (at - from.startTime) * from.state->rate / target.rate;
    }
    active_.push_front({.state = &target,
                        .startTime = startTime,
                        .segmentStart = at,
                        .segmentLength = std::min(transition.duration, target.duration),
                        .flags = transition.flags,
                        .easing = transition.easing ? transition.easing : getEasingCurve("linear")});
}

bool AnimationStateMachine::update(float now) {
    bool changed = false;
    entered_.clear();
    while (!active_.empty()) {
        ActiveState& front = active_.front();
        // Written so that a length of zero, a negative one or NaN counts as over.
        const bool over = !(front.segmentLength > 0) || now - front.segmentStart >= front.segmentLength;
        if (!over)
            break;
        // The fade is over, so the older states go and the segment is widened to the whole state
        // from the same start: a 0.2 second fade begun at 10 into a 2 second state now ends at 12.
        // The loop then tests that new end.
        if (active_.size() > 1) {
            active_.erase(active_.begin() + 1, active_.end());
            front.segmentLength = front.state->duration;
            front.flags = front.state->flags;
            changed = true;
            continue;
        }
        const AnimationTransition* exit = front.state->exit();
        // The exit happens when the state ended, not at now, so a late update loses no time and
        // may pass through several short states. A lock does not hold exits back.
        if (!exit || !followExit(*exit, front.segmentStart + front.state->duration, now))
            break;
        changed = true;
    }
    return changed;
}

bool AnimationStateMachine::followExit(const AnimationTransition& exit, float at, float now) {
    for (const auto& [state, time] : entered_) {
        if (state != exit.target)
            continue;
        // Without this refusal a round of no length would be divided by below, and update could
        // circle for ever.
        if (!(at > time)) {
            logLine("AnimationStateMachine: exits come back to state %s without time passing; it holds",
                    exit.target->name.c_str());
            return false;
        }
        // A loop of exits repeats itself: whole rounds that fit before now are skipped.
        const float round = at - time;
        // A state entered at 2 and reached again at 5 has a round of 3 seconds. With now at 20,
        // five rounds are skipped and at becomes 20.
        const float rounds = std::floor((now - at) / round);
        if (rounds >= 1)
            at += rounds * round;
        // The noted times lie before the jump, so the next round must be measured afresh.
        entered_.clear();
        break;
    }
    entered_.emplace_back(exit.target, at);
    startTransition(exit, at);
    return true;
}

// Returns a clock time, or -1 when nothing is active or the wait has no end.
float AnimationStateMachine::timeToStateEnd(float now) const {
    if (active_.empty())
        return -1;
    const ActiveState& front = active_.front();
    const float end = front.segmentStart + front.segmentLength;
    if (!(front.flags & State::kLock)) {
        // An end already past with an exit waiting is reported as it is, even though it lies
        // before now.
        if (front.segmentLength != State::kNeverEnds && end < now && front.state->exit())
            return end;
        if (active_.size() == 1)
            return now;
    }
    if (front.segmentLength == State::kNeverEnds)
        return -1;
    const float locked = lockedLength(*front.state);
    if (locked < 0)
        return -1;
    // Two locked states of 2 and 3 seconds, begun at 10 and leading to an unlocked one, give 15. A
    // total of 0 falls back to the end of the current segment.
    return locked == 0 ? end : front.segmentStart + locked;
}

// Adds the duration of start, whatever its own flags, to those of the locked states its exits lead
// through, up to the first unlocked state. -1 means the chain never ends.
float AnimationStateMachine::lockedLength(const AnimationState& start) const {
    float total = 0;
    const AnimationState* state = &start;
    // A chain longer than the states there are has come round again: it never ends.
    for (size_t step = 0; step <= states_.size(); ++step) {
        if (step > 0 && state == &start)
            return -1;
        if (step > 0 && !(state->flags & State::kLock))
            return total;
        if (state->duration == State::kNeverEnds)
            return -1;
        const AnimationTransition* exit = state->exit();
        if (!exit)
            return total + state->duration;
        total += state->duration;
        state = exit->target;
    }
    return -1;
}

AnimationBlenderNode* AnimationStateMachine::findBlenderNode(NameId state, NameId node) const {
    const auto found = states_.find(state);
    return found == states_.end() ? nullptr : found->second.tree.findNode(node);
}

void AnimationStateMachine::evaluateTree(const ActiveState& entry, float now, float rate, Pose& out,
                                         const Skeleton* skeleton) {
    entry.state->tree.evaluate(entry.startTime, now, rate * entry.state->rate, out, skeleton);
}

void AnimationStateMachine::evaluate(uint32_t depth, float now, float rate, SkeletonPose& pose) {
    if (depth >= active_.size())
        return;
    ActiveState& entry = active_[depth];
    Pose& out = pose.transforms;
    // The oldest state has nothing beneath it, so it is written straight into the caller's pose.
    if (depth + 1 == active_.size()) {
        evaluateTree(entry, now, rate, out, pose.skeleton());
        return;
    }
    // A fade of no length is complete at once.
    const float c = entry.segmentLength > 0 ? (now - entry.segmentStart) / entry.segmentLength : 1.0f;
    // A finished fade hides everything older, so those states are dropped here as well, without
    // waiting for update.
    if (c >= 1) {
        evaluateTree(entry, now, rate, out, pose.skeleton());
        active_.erase(active_.begin() + depth + 1, active_.end());
        entry.segmentStart = entry.startTime;
        entry.segmentLength = entry.state->duration;
        entry.flags = entry.state->flags;
        return;
    }
    // The older states must be finished first: every level uses the same scratch_, and a deeper
    // call would overwrite a pose put there earlier.
    evaluate(depth + 1, now, rate, pose);
    evaluateTree(entry, now, rate, scratch_, pose.skeleton());
    const float k = entry.easing(c);
    const size_t joints = std::min(out.size(), scratch_.size());
    for (size_t i = 0; i < joints; ++i)
        out[i].interpolate(out[i], scratch_[i], k);
}

void AnimationStateMachine::resolveResources(ResourceManager& manager) {
    for (auto& [id, state] : states_) {
        AnimationBlenderNode* root = state.tree.root();
        if (root)
            root->resolveResources(manager);
        if (!(state.duration < 0))
            continue;
        // Runs after the root's resources are resolved, since its duration may depend on them. A
        // stored -2 with a tree of 1.5 seconds at rate 0.5 becomes 6 seconds; without a tree, or
        // at rate 0, the state never ends.
        const float resolved = root && state.rate != 0 ? -state.duration * root->duration() / state.rate : -1.0f;
        state.duration = resolved >= 0 && std::isfinite(resolved) ? resolved : State::kNeverEnds;
    }
}

AnimationState* AnimationStateMachine::findState(NameId id) {
    const auto found = states_.find(id);
    return found == states_.end() ? nullptr : &found->second;
}

void AnimationStateMachine::clear() {
    // Active entries point into states_, so neither may be emptied without the other.
    active_.clear();
    states_.clear();
}

ResourceState AnimationStateMachine::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    clear();
    // All states are created before any is read, so a path may lead to a state further down. The
    // pointers kept here rely on states_ leaving its elements in place while it grows.
    std::vector<std::pair<AnimationState*, const tinyxml2::XMLElement*>> made;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("state"); child;
         child = child->NextSiblingElement("state")) {
        const char* name = child->Attribute("name");
        if (!name)
            continue;
        const auto [entry, added] = states_.try_emplace(hashString(name));
        // Of several states with one name, the first counts.
        if (!added)
            continue;
        entry->second.name = name;
        entry->second.id = entry->first;
        made.emplace_back(&entry->second, child);
    }
    if (made.empty()) {
        logLine("AnimationStateMachine: %s has no named state", getPath().c_str());
        return ResourceState::Refused;
    }
    for (const auto& [state, child] : made)
        readState(*state, child);
    // Relative durations must be settled before the first state's duration is copied into its
    // active entry below.
    if (manager)
        resolveResources(*manager);
    AnimationState& first = *made.front().first;
    active_.push_front({.state = &first,
                        .segmentLength = first.duration,
                        .flags = first.flags,
                        .easing = getEasingCurve("linear")});
    return ResourceState::Loaded;
}

void AnimationStateMachine::readState(AnimationState& state, const tinyxml2::XMLElement* element) {
    if (const tinyxml2::XMLElement* blender = element->FirstChildElement("blender"))
        state.tree.load(blender);
    parseFloat(readXmlValue(element, "rate"), state.rate);
    readDuration(readXmlValue(element, "duration"), state.duration);
    state.flags |= parseFlags(readXmlValue(element, "flags"));
    for (const tinyxml2::XMLElement* path = element->FirstChildElement("path"); path;
         path = path->NextSiblingElement("path"))
        if (const char* name = path->Attribute("name"))
            readTransition(state, path, hashString(name));
    if (const tinyxml2::XMLElement* exit = element->FirstChildElement("exit"))
        readTransition(state, exit, 0);
}

void AnimationStateMachine::readTransition(AnimationState& state, const tinyxml2::XMLElement* element, NameId key) {
    // The entry is made before its target is known. Without a target attribute it stays with none,
    // and followPath and exit pass over it.
    AnimationTransition& transition = state.paths[key];
    transition.name = key ? element->Attribute("name") : "";
    transition.id = key;
    parseFloat(element->Attribute("duration"), transition.duration);
    if (const char* target = element->Attribute("target")) {
        AnimationState* found = findState(hashString(target));
        if (!found) {
            logLine("AnimationStateMachine: %s of state %s leads to no state %s", key ? "a path" : "the exit",
                    state.name.c_str(), target);
            // This ends the life of transition, so nothing may touch it afterwards.
            state.paths.erase(key);
            return;
        }
        transition.target = found;
    }
    transition.flags |= parseFlags(element->Attribute("flags"));
    // An easing left empty becomes linear in startTransition.
    if (const char* easing = element->Attribute("easing"))
        transition.easing = getEasingCurve(easing);
}

} // namespace tq
