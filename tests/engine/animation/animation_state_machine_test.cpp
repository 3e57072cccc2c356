/*
 * Builds animation state machines from short XML strings and checks the entries they keep, the
 * clock times they work out and the pose they write. The states are parsed into a machine, which
 * is then paired with a two-joint skeleton and its pose. Tests request switches with goToState or
 * followPath, advance the clock with update and let evaluate blend the active entries into the
 * pose. The entry of the newest switch sits at the front of the active list, so timing checks read
 * that one, while blending checks read the x position of the first joint. Times passed in are
 * absolute clock seconds, and a test moves them forward itself.
 */
#include "engine/animation/animation_state_machine.h"

#include "engine/animation/clip_sampler.h"
#include "engine/animation/skeleton_pose.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"

#include "tests/engine/animation/blend_fixtures.h"
#include "tests/support/allocations.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq {
namespace {

using Machine = AnimationStateMachine;
using State = AnimationState;

// States, paths and blender nodes are looked up by the hash of their name, so tests hash the same
// text that the XML carries.
NameId id(const char* name) { return hashString(name); }

// A machine read from its states' XML; the load's result in `state` when asked.
std::unique_ptr<Machine> loadMachine(const std::string& states, ResourceManager* manager = nullptr,
                                     ResourceState* state = nullptr) {
    // The states need one enclosing element, because the loader is given the document's root.
    const std::string xml = "<asmp rid=\"ASMP\">" + states + "</asmp>";
    tinyxml2::XMLDocument document;
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. A typo in a test's XML is reported with the whole text.
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    auto machine = std::make_unique<Machine>();
    const ResourceState loaded = machine->loadFromXml(document.RootElement(), manager);
    if (state)
        *state = loaded;
    return machine;
}

// Game code and the skeletal job in turn: update, then evaluate into the pose.
struct Driven {
    // Needs XML with at least one named state, or front() has no entry to refer to. The skeleton
    // is declared before the pose that is given its address, so it is built first and destroyed
    // last.
    explicit Driven(const std::string& states, ResourceManager* manager = nullptr)
        : machine(loadMachine(states, manager)) {
        pose.setSkeleton(&skeleton);
    }
    // x of joint a after a frame at the clock time.
    float frame(float now) {
        // Both calls get the same clock time: update takes the exits that are due, then evaluate
        // poses the entries that remain.
        machine->update(now);
        machine->evaluate(0, now, 1, pose);
        return pose.transforms[0].position.x;
    }
    const ActiveState& front() const { return machine->activeStates().front(); }

    // Joint a has index 0 and b index 1, which is how the tests address the transforms.
    Skeleton skeleton = test::makeSkeleton({"a", "b"});
    SkeletonPose pose;
    std::unique_ptr<Machine> machine;
};

// The full type name and the tag ASMP must lead to one type id. The registry hands back a bare
// pointer that the test then owns, and the cast proves that the id creates this class and not just
// some resource.
TEST(AnimationStateMachineTest, Registration) {
    const TypeId type = ResourceTypeRegistry::instance().typeIdOf("AnimationStateMachine");
    EXPECT_EQ(type, hashTypeName("AnimationStateMachine"));
    EXPECT_EQ(ResourceTypeRegistry::instance().typeIdOf("ASMP"), type);
    std::unique_ptr<Resource> made(ResourceTypeRegistry::instance().createById(type));
    EXPECT_NE(dynamic_cast<Machine*>(made.get()), nullptr);
}

TEST(AnimationStateMachineTest, Reading) {
    const struct {
        const char* name;
        std::string xml;
        ResourceState result;
        // Left null where the load is refused, as there is then no state to look at.
        std::function<void(Machine&)> check;
    } cases[] = {
        {"states without a name or with a taken one are ignored",
         R"(<state rate="5"/><state name="a" rate="2"/><state name="a" rate="3"/>)", ResourceState::Loaded,
         [](Machine& m) { EXPECT_EQ(m.findState(id("a"))->rate, 2); }},
        {"no named state", R"(<state rate="5"/><path name="p"/>)", ResourceState::Refused, nullptr},
        {"the first state is active from clock 0", R"(<state name="b" duration="4" flags="lock"/><state name="a"/>)",
         ResourceState::Loaded,
         [](Machine& m) {
             // Guards the front() call below. ASSERT returns from this lambda only, so the
             // remaining rows still run.
             ASSERT_EQ(m.activeStates().size(), 1u);
             const ActiveState& entry = m.activeStates().front();
             EXPECT_EQ(entry.state, m.findState(id("b")));
             EXPECT_EQ(entry.startTime, 0);
             EXPECT_EQ(entry.segmentStart, 0);
             // The entry takes its length and flags from the state itself: duration 4 and the lock
             // flag.
             EXPECT_EQ(entry.segmentLength, 4);
             EXPECT_EQ(entry.flags, State::kLock);
         }},
        {"a path may name a later state", R"(<state name="a"><path name="go" target="b"/></state><state name="b"/>)",
         ResourceState::Loaded,
         [](Machine& m) {
             // State b comes after the path in the XML, so the target cannot be found among the
             // states read up to that point.
             const AnimationTransition& go = m.findState(id("a"))->paths.at(id("go"));
             EXPECT_EQ(go.target, m.findState(id("b")));
             EXPECT_EQ(go.name, "go");
             EXPECT_EQ(go.id, id("go"));
         }},
        {"nameless paths and unknown targets are dropped",
         R"(<state name="a"><path target="a"/><path name="lost" target="zz"/><exit target="zz"/></state>)",
         ResourceState::Loaded, [](Machine& m) { EXPECT_TRUE(m.findState(id("a"))->paths.empty()); }},
        {"a second path of one name adds its flags and replaces what it gives",
         R"(<state name="a"><path name="go" target="b" duration="0.5" flags="lock" easing="quadraticIn"/>
            <path name="go" duration="0.25" flags="synchfade"/></state><state name="b"/>)",
         ResourceState::Loaded,
         [](Machine& m) {
             // The second path gives only a duration and a flag. Duration 0.5 becomes 0.25, the
             // flags add up to lock and synchfade together, and the target and easing of the first
             // path stay. Quadratic easing at 0.5 gives 0.5 * 0.5 = 0.25.
             const AnimationTransition& go = m.findState(id("a"))->paths.at(id("go"));
             EXPECT_EQ(go.target, m.findState(id("b")));
             EXPECT_EQ(go.duration, 0.25f);
             EXPECT_EQ(go.flags, State::kSynchFade | State::kLock);
             EXPECT_EQ(go.easing(0.5f), 0.25f);
         }},
        {"only the first exit counts", R"(<state name="a"><exit target="b" duration="1"/><exit target="a"/></state><state name="b"/>)",
         ResourceState::Loaded,
         [](Machine& m) {
             ASSERT_NE(m.findState(id("a"))->exit(), nullptr);
             // The second exit leads back to a, so a target of b shows that it did not replace the
             // first.
             EXPECT_EQ(m.findState(id("a"))->exit()->target, m.findState(id("b")));
             EXPECT_EQ(m.findState(id("a"))->exit()->name, "");
         }},
        {"keys as child text", R"(<state name="a"><rate>2</rate><duration>x3</duration><flags>lock</flags></state>)",
         ResourceState::Loaded,
         [](Machine& m) {
             // Child elements are read like attributes of the same name. A duration in passes is
             // held as a negative number, so x3 reads as -3.
             const State& a = *m.findState(id("a"));
             EXPECT_EQ(a.rate, 2);
             EXPECT_EQ(a.duration, -3);  // unresolved without a manager
             EXPECT_EQ(a.flags, State::kLock);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        ResourceState result{};
        auto machine = loadMachine(c.xml, nullptr, &result);
        EXPECT_EQ(result, c.result);
        // Calling an empty std::function throws, so rows without a check are skipped here.
        if (c.check)
            c.check(*machine);
    }
}

// Flag words are accepted all in lower case or with capitals as in the table, but LOCK in capitals
// and the partial word sync give nothing. Commas, spaces and tabs separate words, repeated ones
// included. Value 3 is SynchFade (1) and Lock (2) together.
TEST(AnimationStateMachineTest, FlagWordsAndDurations) {
    const struct {
        const char* flags;
        uint32_t value;
    } flags[] = {{"SynchFade", 1}, {"synchfade", 1}, {"Lock", 2},   {"Locked", 2},           {"lock", 2},
                 {"locked", 2},    {"LOCK", 0},      {"sync", 0},   {"Lock,, SynchFade", 3}, {" locked\tsynchfade ", 3}};
    // The temporary machine lives until the end of the whole expression, so the state pointer is
    // still valid when its flags are read.
    for (const auto& c : flags)
        EXPECT_EQ(loadMachine(std::string("<state name=\"a\" flags=\"") + c.flags + "\"/>")->findState(id("a"))->flags,
                  c.value)
            << c.flags;
    // An x on either side of the number, a minus sign, or both together mean passes and give -2. A
    // plain positive number is kept as seconds, and text without a number means the state never
    // ends.
    const struct {
        const char* text;
        float duration;
    } durations[] = {{"2x", -2}, {"x2", -2}, {"-2", -2}, {"-2x", -2}, {"1.5", 1.5f}, {"", State::kNeverEnds},
                     {"soon", State::kNeverEnds}};
    for (const auto& c : durations)
        EXPECT_EQ(loadMachine(std::string("<state name=\"a\" duration=\"") + c.text + "\"/>")->findState(id("a"))->duration,
                  c.duration)
            << c.text;
}

// "2x" is twice the tree's longest clip over the state's rate, resolved through the manager;
// without a tree, or at rate 0, the state never ends.
TEST(AnimationStateMachineTest, DurationsInPassesOfTheTree) {
    test::TempDir folder;
    AnimationClip clip = test::makeTimeClip({"a"}, 1.5f);
    // The trees below load this file by its path, so the test stops here if it was not written.
    ASSERT_EQ(clip.saveToFile(folder.file("walk.anim"), false, nullptr), 1);
    ResourceManager manager;
    const std::string tree = "<blender type=\"clip\" rate=\"1\" source=\"" + folder.file("walk.anim") + "\"/>";
    auto machine = loadMachine("<state name=\"a\" duration=\"2x\">" + tree + "</state>"
                               "<state name=\"b\" duration=\"x2\" rate=\"2\">" + tree + "</state>"
                               "<state name=\"c\" duration=\"2x\"/>"
                               "<state name=\"d\" duration=\"2x\" rate=\"0\">" + tree + "</state>",
                               &manager);
    // With a clip of 1.5 s, two passes last 2 * 1.5 / 1 = 3 s at rate 1, and 2 * 1.5 / 2 = 1.5 s
    // at rate 2 for the next state.
    EXPECT_FLOAT_EQ(machine->findState(id("a"))->duration, 3.0f);
    EXPECT_FLOAT_EQ(machine->findState(id("b"))->duration, 1.5f);
    EXPECT_EQ(machine->findState(id("c"))->duration, State::kNeverEnds);
    EXPECT_EQ(machine->findState(id("d"))->duration, State::kNeverEnds);
    // The first state's entry is made once its duration is known.
    EXPECT_FLOAT_EQ(machine->activeStates().front().segmentLength, 3.0f);
}

TEST(AnimationStateMachineTest, ExitsCatchUpInOneUpdate) {
    {
        // An exit at duration 1, first updated at clock 10, fires at 1.
        Driven run(R"(<state name="a" duration="1"><exit target="b" duration="0.5"/></state><state name="b"/>)");
        // The return value tells whether the update changed the state.
        EXPECT_TRUE(run.machine->update(10));
        // The 0.5 s fade that began at 1 was over by 1.5, long before clock 10, so a has already
        // been dropped.
        ASSERT_EQ(run.machine->activeStates().size(), 1u);
        EXPECT_EQ(run.front().state, run.machine->findState(id("b")));
        EXPECT_EQ(run.front().segmentStart, 1);
        EXPECT_EQ(run.front().segmentLength, State::kNeverEnds);
        // State b has neither a duration nor an exit, so nothing more can fire.
        EXPECT_FALSE(run.machine->update(11));
    }
    {
        // A loop of exits of 1 s and 2 s, a thousand seconds on: whole rounds are skipped.
        Driven run(R"(<state name="a" duration="1"><exit target="b"/></state><state name="b" duration="2"><exit target="a"/></state>)");
        // One round lasts 3 s. After 333 rounds the clock stands at 999, a runs until 1000 and b
        // from 1000 to 1002, so at 1000.5 b is active with its segment starting at 1000.
        EXPECT_TRUE(run.machine->update(1000.5f));
        EXPECT_EQ(run.front().state, run.machine->findState(id("b")));
        EXPECT_EQ(run.front().segmentStart, 1000);
        // b ends at 1002 and a lasts until 1003, so 1002.25 falls in a. Segments start at the time
        // the exit was due, not at the time of the update, so late updates add no drift.
        EXPECT_TRUE(run.machine->update(1002.25f));
        EXPECT_EQ(run.front().state, run.machine->findState(id("a")));
        EXPECT_EQ(run.front().segmentStart, 1002);
    }
}

// Exits that come back to a state without time passing stop there, with one log line.
TEST(AnimationStateMachineTest, ExitLoopsWithoutTimeStop) {
    for (const char* xml : {
             R"(<state name="a" duration="0"><exit target="b"/></state><state name="b" duration="0"><exit target="a"/></state>)",
             R"(<state name="a" duration="0"><exit target="a"/></state>)",
             // Unresolved multiples (no manager) step back in time.
             R"(<state name="a" duration="1x"><exit target="b"/></state><state name="b" duration="-2"><exit target="a"/></state>)",
         }) {
        SCOPED_TRACE(xml);
        Driven run(xml);
        test::LogCapture log;
        // The update must return even though the exits lead round in a circle, and it still
        // reports a change.
        EXPECT_TRUE(run.machine->update(5));
        const std::string text = log.text();
        EXPECT_NE(text.find("without time passing"), std::string::npos);
        // Counting line breaks shows that the message is logged once and not once per turn of the
        // loop.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
        EXPECT_TRUE(test::allFinite(run.pose.transforms));
        // A later frame has to come back as well; its value does not matter here.
        run.frame(6);
    }
}

TEST(AnimationStateMachineTest, LockRefusesPathsOnly) {
    Driven run(R"(<state name="a" flags="lock"><path name="go" target="b"/></state>
        <state name="b"><path name="back" target="a" duration="1" flags="lock"/><path name="nowhere"/></state>)");
    // State a is locked, so its own path is refused, while goToState on the next line ignores the
    // lock. An unknown state is refused either way.
    EXPECT_FALSE(run.machine->followPath(id("go"), 1));
    EXPECT_TRUE(run.machine->goToState(id("b"), 1));
    EXPECT_FALSE(run.machine->goToState(id("missing"), 1));
    run.machine->update(1);
    EXPECT_FALSE(run.machine->followPath(id("missing"), 1));
    // A path without a target is never followed.
    EXPECT_FALSE(run.machine->followPath(id("nowhere"), 1));
    // The refused calls must not leave entries behind.
    EXPECT_EQ(run.machine->activeStates().size(), 1u);
    // A locked transition holds until its fade ends; the state it leads to is locked too.
    EXPECT_TRUE(run.machine->followPath(id("back"), 2));
    // The fade runs from 2 to 3, so 2.5 lies in its middle and the front entry carries the lock
    // flag of the path.
    run.machine->update(2.5f);
    EXPECT_EQ(run.front().flags, State::kLock);
    EXPECT_FALSE(run.machine->followPath(id("go"), 2.5f));
    run.machine->update(3);
    EXPECT_EQ(run.machine->activeStates().size(), 1u);
}

TEST(AnimationStateMachineTest, TransitionTiming) {
    {
        // A 0.5 s path into a 0.2 s state fades over 0.2 s.
        Driven run(R"(<state name="a"><path name="go" target="b" duration="0.5"/></state><state name="b" duration="0.2"/>)");
        // The fade is cut to the shorter of the path's 0.5 s and the target state's own 0.2 s.
        run.machine->followPath(id("go"), 1);
        EXPECT_FLOAT_EQ(run.front().segmentLength, 0.2f);
        EXPECT_EQ(run.front().segmentStart, 1);
    }
    {
        // SynchFade at 5 from a state entered at 3 (rate 1) into rate 2 starts its clips at 4;
        // into rate 0 at the switch.
        Driven run(R"(<state name="a"><path name="go" target="b" flags="synchfade"/><path name="stop" target="c" flags="synchfade"/></state>
            <state name="b" rate="2"/><state name="c" rate="0"/>)");
        // Entering a at 3 and updating at the same time makes it the current state before the path
        // is followed at 5.
        run.machine->goToState(id("a"), 3);
        run.machine->update(3);
        run.machine->followPath(id("go"), 5);
        // By clock 5, a has played 2 s at rate 1. At rate 2 that point is reached after 1 s, so
        // the start is 5 - 2 / 2 = 4.
        EXPECT_FLOAT_EQ(run.front().startTime, 4);
        EXPECT_EQ(run.front().flags, State::kSynchFade);
        run.machine->goToState(id("a"), 3);
        run.machine->update(3);
        run.machine->followPath(id("stop"), 5);
        // At rate 0 no start time could reach the same clip position, and the division would have
        // no result, so the switch time is used.
        EXPECT_EQ(run.front().startTime, 5);
    }
}

// The fixed trees give constant x values of 0, 10 and 20, so each expected number comes from the
// fade weights alone.
TEST(AnimationStateMachineTest, FadesBlendNewerOverOlder) {
    Driven run(R"(<state name="a"><blender type="fixed"/><path name="b" target="b" duration="1" easing="quadraticIn"/></state>
        <state name="b"><blender type="fixed" x="10"/><path name="c" target="c" duration="1"/></state>
        <state name="c"><blender type="fixed" x="20"/></state>)");
    run.machine->followPath(id("b"), 0);
    // c = 0.5: the older pose weighs 0.75.
    EXPECT_FLOAT_EQ(run.frame(0.5f), 2.5f);
    // The second switch comes while a is still fading into b. That fade goes on underneath, which
    // is why three entries are alive at 0.75.
    run.machine->followPath(id("c"), 0.5f);
    // b over a at 0.75 eased (x = 5.625), then c over that at 0.25.
    EXPECT_FLOAT_EQ(run.frame(0.75f), 5.625f + (20 - 5.625f) * 0.25f);
    EXPECT_EQ(run.machine->activeStates().size(), 3u);
    // The fade into c runs from 0.5 to 1.5, so at 1.6 only c is left and shows its plain 20.
    EXPECT_FLOAT_EQ(run.frame(1.6f), 20);
    EXPECT_EQ(run.machine->activeStates().size(), 1u);
}

// Completing a fade in evaluation drops the older entries and starts the state's own segment
// from its clips' start.
TEST(AnimationStateMachineTest, EvaluationCompletesAFade) {
    Driven run(R"(<state name="a"><blender type="fixed"/><path name="go" target="b" duration="1" flags="synchfade"/></state>
        <state name="b" duration="4" rate="2"><blender type="fixed" x="10"/></state>)");
    run.machine->goToState(id("a"), 2);
    run.machine->update(2);
    run.machine->followPath(id("go"), 3);
    // Evaluation runs without an update before it, so the fade, which ends at 4, has to be
    // completed here.
    run.machine->evaluate(0, 4.5f, 1, run.pose);
    ASSERT_EQ(run.machine->activeStates().size(), 1u);
    // The clips of b start at 3 - (3 - 2) / 2 = 2.5, because a had played 1 s at rate 1 and b runs
    // at rate 2. Its 4 s segment counts from there, not from the switch at 3 or the end of the
    // fade at 4.
    EXPECT_FLOAT_EQ(run.front().segmentStart, 2.5f);
    EXPECT_EQ(run.front().segmentLength, 4);
    EXPECT_EQ(run.pose.transforms[0].position.x, 10);
}

// The older pose sets the joint count of the result. With 2 and 5 joints both remaining ones are
// blended halfway to 5; with 5 and 1 only the first is, and the last keeps the older pose's 0.
TEST(AnimationStateMachineTest, FadesReadOnlyTheShorterPose) {
    for (const auto& [older, newer] : {std::pair{2, 5}, std::pair{5, 1}}) {
        Driven run("<state name=\"a\"><blender type=\"fixed\" joints=\"" + std::to_string(older) +
                   "\"/><path name=\"go\" target=\"b\" duration=\"1\"/></state><state name=\"b\"><blender type=\"fixed\" x=\"10\" joints=\"" +
                   std::to_string(newer) + "\"/></state>");
        run.machine->followPath(id("go"), 0);
        EXPECT_FLOAT_EQ(run.frame(0.5f), 5);
        ASSERT_EQ(run.pose.transforms.size(), static_cast<size_t>(older));
        EXPECT_EQ(run.pose.transforms.back().position.x, older > newer ? 0 : 5);
    }
}

TEST(AnimationStateMachineTest, ReenteringRestartsClipsUnlessSynchFade) {
    // The first joint's x equals the clip time, so the frame values below read directly as
    // playback positions.
    AnimationClip clip = test::makeTimeClip({"a"});
    ClipTable clips{{id("walk"), &clip}};
    Driven run(R"(<state name="a"><blender type="clip" source="walk" rate="1" name="legs"/>
        <path name="again" target="a"/><path name="along" target="a" flags="synchfade"/></state>)");
    // The source name walk is resolved from the table, as this machine is loaded without a
    // manager.
    run.machine->findBlenderNode(id("a"), id("legs"))->resolveClips(clips);
    EXPECT_NEAR(run.frame(1.5f), 1.5f, 1e-5f);
    // With equal rates the synchronised start works out as 1.5 - 1.5 = 0, so the clip plays on and
    // shows 1.75 at 1.75.
    run.machine->followPath(id("along"), 1.5f);
    EXPECT_NEAR(run.frame(1.75f), 1.75f, 1e-5f);
    // Without the flag the clip starts anew at 1.75, which leaves 0.25 at clock 2.
    run.machine->followPath(id("again"), 1.75f);
    EXPECT_NEAR(run.frame(2.0f), 0.25f, 1e-5f);
}

TEST(AnimationStateMachineTest, TimeToStateEnd) {
    // Without any state the answer is -1, the same value as for a lock that never opens.
    EXPECT_EQ(Machine().timeToStateEnd(3), -1);
    // The answer is the clock time at which the machine is free of locks. An unlocked state
    // without an end gives the asking time 10.5. Locked states add up: 10 + 2 = 12, and 10 + 2 + 3
    // = 15 through two of them. A loop of locked states must be noticed even when it never passes
    // the first state again, as in a, b, c, b.
    const struct {
        const char* name;
        const char* xml;
        float expected;  // with the first state entered at 10, asked at 10.5
    } cases[] = {
        {"a single unlocked state", R"(<state name="a"/>)", 10.5f},
        {"locked, its exit leading to an unlocked state", R"(<state name="a" duration="2" flags="lock"><exit target="b"/></state><state name="b"/>)", 12},
        {"locked, then locked for good", R"(<state name="a" duration="2" flags="lock"><exit target="b"/></state><state name="b" flags="lock"/>)", -1},
        {"locked without end", R"(<state name="a" flags="lock"/>)", -1},
        {"locked through two locked states", R"(<state name="a" duration="2" flags="lock"><exit target="b"/></state>
            <state name="b" duration="3" flags="lock"><exit target="c"/></state><state name="c" duration="1"/>)", 15},
        {"a locked loop back to the start", R"(<state name="a" duration="2" flags="lock"><exit target="b"/></state>
            <state name="b" duration="3" flags="lock"><exit target="a"/></state>)", -1},
        {"a locked loop that misses the start", R"(<state name="a" duration="2" flags="lock"><exit target="b"/></state>
            <state name="b" duration="1" flags="lock"><exit target="c"/></state><state name="c" duration="1" flags="lock"><exit target="b"/></state>)", -1},
        {"an unlocked state past its end with an exit", R"(<state name="a" duration="0.25"><exit target="b"/></state><state name="b"/>)", 10.25f},
        {"an exit without a target is no exit", R"(<state name="a" duration="2" flags="lock"><exit duration="1"/></state>)", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driven run(c.xml);
        // Loading enters the first state at clock 0, so it is entered again at 10. goToState works
        // on locked states too.
        run.machine->goToState(run.machine->activeStates().front().state->id, 10);
        // Updating at 10 and not at 10.5 keeps the exit due at 10.25 from being taken, so that row
        // can expect a time before the question.
        run.machine->update(10);
        EXPECT_FLOAT_EQ(run.machine->timeToStateEnd(10.5f), c.expected);
    }
}

// The state holds when its exit has no target.
TEST(AnimationStateMachineTest, AnExitWithoutTargetHolds) {
    Driven run(R"(<state name="a" duration="1"><exit duration="0.5"/></state>)");
    // The duration has passed by 5, but with nowhere to go the state stays and no change is
    // reported.
    EXPECT_FALSE(run.machine->update(5));
    // Id 0 matches no path of this state, so the nameless exit cannot be followed by hand.
    EXPECT_FALSE(run.machine->followPath(0, 5));
    EXPECT_EQ(run.machine->activeStates().size(), 1u);
}

TEST(AnimationStateMachineTest, BlenderNodesByStateAndName) {
    test::TempDir folder;
    AnimationClip clip = test::makeTimeClip({"a"});
    ASSERT_EQ(clip.saveToFile(folder.file("hit.anim"), false, nullptr), 1);
    ResourceManager manager;
    Driven run("<state name=\"idle\"><blender type=\"add\" name=\"damageAdd\"><input type=\"pose\"/>"
               "<input type=\"clip\" name=\"hitAddClip\" rate=\"1.5\" source=\"" + folder.file("hit.anim") +
                   "\"/></blender></state><state name=\"empty\"/>",
               &manager);
    EXPECT_EQ(run.machine->findBlenderNode(id("idle"), id("missing")), nullptr);
    EXPECT_EQ(run.machine->findBlenderNode(id("missing"), id("damageAdd")), nullptr);
    EXPECT_EQ(run.machine->findBlenderNode(id("empty"), id("damageAdd")), nullptr);
    // The node is given the address of this variable, so a later write to it changes the blend
    // without binding again. It has to live as long as frames are evaluated.
    float weight = 1;
    ASSERT_TRUE(run.machine->findBlenderNode(id("idle"), id("damageAdd"))->bindParameter(0, &weight));
    // Nodes are found by name at any depth of the tree: this one is an input of the add node.
    ClipSampler* hit = run.machine->findBlenderNode(id("idle"), id("hitAddClip"))->asClipSampler();
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->duration(), 2);
    EXPECT_FLOAT_EQ(hit->currentRate(), 1.5f);
    run.frame(19);
    // The clip is restarted at 20 whatever it played before, so at 20.5 it has run 0.5 * 1.5 =
    // 0.75 s.
    hit->restart(20);
    EXPECT_NEAR(run.frame(20.5f), 0.75f, 1e-5f);
    // The same clock time is evaluated again, so only the weight can account for the difference.
    // At 0 the clip adds nothing to the pose input.
    weight = 0;
    EXPECT_EQ(run.frame(20.5f), 0);
}

TEST(AnimationStateMachineTest, EmptyAndTreelessStates) {
    {
        // A state without a tree shows the rest pose.
        Driven run(R"(<state name="a"><blender type="unknown"/></state>)");
        // The odd values stand in for a stale pose, and evaluation has to overwrite them.
        run.pose.transforms[1].position = {9, 9, 9};
        run.frame(1);
        EXPECT_EQ(run.pose.transforms[1].position.y, test::kRestY);
    }
    {
        // An empty machine writes nothing.
        Machine empty;
        Skeleton skeleton = test::makeSkeleton({"a"});
        SkeletonPose pose;
        pose.setSkeleton(&skeleton);
        // The 9 marks the pose as untouched, and it must still be there after evaluating a machine
        // without entries.
        pose.transforms[0].position = {9, 9, 9};
        EXPECT_FALSE(empty.update(1));
        empty.evaluate(0, 1, 1, pose);
        EXPECT_EQ(pose.transforms[0].position.x, 9);
        EXPECT_FALSE(empty.followPath(0, 1));
    }
}

// Frames must not touch the heap once buffers have their size, neither during a fade nor after it.
TEST(AnimationStateMachineTest, SteadyFramesAllocateNothing) {
    AnimationClip clip = test::makeTimeClip({"a", "b"});
    ClipTable clips{{id("walk"), &clip}};
    Driven run(R"(<state name="a"><blender type="lerp" name="root"><input type="clip" source="walk" rate="1"/><input type="pose"/></blender>
        <path name="go" target="b" duration="1" easing="cubicInOut"/></state>
        <state name="b"><blender type="clip" source="walk" rate="2" name="root"/><path name="go" target="a" duration="1"/></state>)");
    // Both states name their tree root, and node names are looked up per state, so one id serves
    // for the two.
    for (const char* state : {"a", "b"})
        run.machine->findBlenderNode(id(state), id("root"))->resolveClips(clips);
    // The first fade sizes the scratch pose; the second is measured.
    run.machine->followPath(id("go"), 0);
    // The first fade is evaluated at its start and again at 2, after its end at 1, which leaves b
    // alone before the switch back.
    run.frame(0);
    run.frame(2);
    run.machine->followPath(id("go"), 2);
    // The second fade has its first frame before the count is taken, so the cost of the switch
    // itself stays out of the measurement.
    run.frame(2);
    const long before = test::allocations();
    // The 59 frames run from 2.05 to 4.95, covering the rest of the fade, which ends at 3, and
    // nearly 2 s of plain playback.
    for (int frame = 1; frame < 60; ++frame)
        run.frame(2 + 0.05f * static_cast<float>(frame));
    EXPECT_EQ(test::allocations() - before, 0);
    // A single entry left shows that the measured frames did include the end of the fade.
    EXPECT_EQ(run.machine->activeStates().size(), 1u);
}

} // namespace
} // namespace tq
