#pragma once

#include "engine/animation/blender_tree.h"
#include "engine/animation/easing_curve.h"
#include "engine/core/resource.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tq {

class SkeletonPose;
struct AnimationState;

// A named path between states, or a state's exit (id 0), which fires when its time runs out.
struct AnimationTransition {
    std::string name;
    uint64_t id = 0;
    // Null when its element named no target: it is then never followed.
    AnimationState* target = nullptr;
    // AnimationState::kSynchFade, kLock.
    uint32_t flags = 0;
    // Fade time in seconds.
    float duration = 0;
    EasingCurve easing = getEasingCurve("linear");
};

// A state: a blend tree played at a rate, for a duration, with its paths and exit.
struct AnimationState {
    // Flags of states and transitions: the target's clips keep step with the state left; paths
    // are refused while the flag holds.
    static constexpr uint32_t kSynchFade = 1;
    static constexpr uint32_t kLock = 2;
    // The duration of a state that never ends by itself.
    static constexpr float kNeverEnds = std::numeric_limits<float>::max();

    float rate = 1;
    // Seconds; kNeverEnds means the state holds until a path or goToState leaves it. Negative
    // while it is a multiple of the tree's duration not yet resolved.
    float duration = kNeverEnds;
    uint32_t flags = 0;
    std::string name;
    NameId id = 0;
    BlenderTree tree;
    // Paths by name id; the exit under 0.
    std::unordered_map<NameId, AnimationTransition> paths;

    // The exit when it leads somewhere; null otherwise.
    const AnimationTransition* exit() const;
};

// An entry of the active stack.
struct ActiveState {
    AnimationState* state = nullptr;
    // Clock time the state's clips count from.
    float startTime = 0;
    float segmentStart = 0;
    // While fading in, the fade time; then the state's duration.
    float segmentLength = 0;
    // While fading in, the transition's flags; then the state's.
    uint32_t flags = 0;
    EasingCurve easing;
};

// Drives the pose of one skeletal entity ("AnimationStateMachine", alias "ASMP"):
//   <asmp rid="ASMP">
//     <state name="idle" rate="1" flags="lock">
//       <blender type="clip" source="idle.anim" rate="1"/>
//       <path name="to_move" target="move" duration="0.25" easing="quadraticOut" flags="synchfade"/>
//     </state>
//     <state name="enterstage" duration="1x">
//       <blender type="clip" source="enter.anim" rate="1" loops="1"/>
//       <exit target="idle" duration="0.2"/>
//     </state>
//     ...
// A state needs a unique "name"; "rate", "duration" (seconds, or a multiple of the tree's
// duration written "2x" or "x2" or negative) and "flags" ("synchfade", "lock"; blanks or commas
// between words) are attributes or child text; "path" and "exit" take attributes only. A machine
// without a named state is refused. The first state is active from clock 0.
//
// The active stack holds the current state at its front and, while it fades in, the older
// entries it fades over. Transitions push an entry; a completed fade drops the older ones.
// Lock refuses paths (not exits, not goToState) while the front entry holds it.
//
// Times are clock seconds that the caller passes in; the machine reads no clock. No lock: the
// skeletal job that animates the entity updates and evaluates it, and game code drives it on the
// game thread while no job runs. Steady updates and evaluations allocate nothing once the first
// fade has sized the scratch pose.
class AnimationStateMachine : public Resource {
    TQ_RESOURCE_CLASS(AnimationStateMachine)

public:
    AnimationStateMachine() = default;
    AnimationStateMachine(const AnimationStateMachine&) = delete;

    // Switches to the state at now with no fade and no flags (the switch completes at the next
    // update); false, nothing changed, when there is no such state.
    bool goToState(NameId state, float now, const EasingCurve& easing = getEasingCurve("linear"));
    // Takes the current state's path (0: its exit) at now; false, nothing changed, while the
    // front entry is locked, or when the path is missing or leads nowhere.
    bool followPath(NameId path, float now);
    // The clock time from which the machine is free to take a path again: now when it is free
    // already; -1 when it has no active state or never becomes free by itself.
    float timeToStateEnd(float now) const;
    // The node of that name in the state's tree; null when either is missing.
    AnimationBlenderNode* findBlenderNode(NameId state, NameId node) const;
    // Ends completed fades and follows the exits of states whose time ran out, catching up
    // through as many states as the time allows; true when anything changed.
    bool update(float now);
    // Writes the pose of entry `depth` (0: the whole machine) into the pose's transforms;
    // fading entries blend over the result of the older ones. An empty machine writes nothing.
    void evaluate(uint32_t depth, float now, float rate, SkeletonPose& pose);
    // Lets every tree fetch its clips through the manager, then turns durations written as
    // multiples of the tree's into seconds (never ending without a tree or at rate 0).
    void resolveResources(ResourceManager& manager);

    // The state whose rate game code may write; null when none.
    AnimationState* findState(NameId id);
    const std::deque<ActiveState>& activeStates() const { return active_; }

    void clear() override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

private:
    void startTransition(const AnimationTransition& transition, float at);
    // Follows the exit at the time the state ran out; false when the chain came back to a state
    // it entered in this update without the time having moved on.
    bool followExit(const AnimationTransition& exit, float at, float now);
    // Seconds the state stays locked, following locked states through their exits; 0 when the
    // chain reaches an unlocked state at once, -1 when it never ends.
    float lockedLength(const AnimationState& start) const;
    void evaluateTree(const ActiveState& entry, float now, float rate, Pose& out, const Skeleton* skeleton);
    void readState(AnimationState& state, const tinyxml2::XMLElement* element);
    void readTransition(AnimationState& state, const tinyxml2::XMLElement* element, NameId key);

    std::deque<ActiveState> active_;
    std::unordered_map<NameId, AnimationState> states_;
    Pose scratch_;
    // States entered through exits in the current update, with their entry times.
    std::vector<std::pair<const AnimationState*, float>> entered_;
};

} // namespace tq
