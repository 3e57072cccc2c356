/*
 * Checks an animator that reads scripts of waypoints from XML and plays them on a target
 * transform. A waypoint without a time is applied at once, while a timed one registers the tasks
 * its filter selects, and their completion moves the script on to its next waypoint. The tests
 * read a script, play it, step the clock and then compare the target and the script's index. That
 * index names the waypoint in progress, or equals the number of waypoints once the script has
 * ended. A target must be set before a script will play, and scripts read later join those already
 * there.
 */
#include "engine/animation/tween_animator.h"

#include "tests/engine/animation/driven_tweens.h"
#include "tests/support/allocation_count.h"
#include "tests/support/log_capture.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

using tq::Quaternion;
using tq::Transform;
using tq::TweenAnimator;
using tq::TweenWaypoint;
using tq::Vector3;
using tq::test::isNear;
using tq::test::isSameRotation;

class TweenAnimatorTest : public tq::test::DrivenTweens {
protected:
    void SetUp() override {
        DrivenTweens::SetUp();
        animator.target = &target;
    }

    // Reads the scripts of an "animation" element.
    void read(const std::string& xml) {
        // The document and its strings are gone when this function returns, so the scripts must
        // not keep pointers into it. A failed ASSERT leaves only this helper, not the test that
        // called it.
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        animator.readXml(doc.RootElement());
    }

    // Finds the first script with the hash of the name. A miss is reported as a failure but still
    // has to return something, so the list must not be empty. Callers look the script up afresh
    // each time, since reading more scripts can move the list.
    const tq::TweenScript& script(const char* name) {
        for (const tq::TweenScript& s : animator.scripts)
            if (s.id == tq::hashString(name))
                return s;
        ADD_FAILURE() << "no script " << name;
        return animator.scripts.front();
    }

    Transform target;
    TweenAnimator animator;
};

// Positions along x: each waypoint "x" moves to (x, 0, 0) with rotation 0 and scale 1.
TEST_F(TweenAnimatorTest, ScriptsFollowTheirWaypointsOnTheClock) {
    // Expected state at one moment. A tween reaches its end value one step before its script moves
    // on, so the index can still name the old waypoint while x is already final.
    struct Probe {
        double time;
        float x;
        int64_t index;
    };
    struct Case {
        const char* name;
        const char* scripts;
        std::vector<Probe> probes;
    };
    // In the looping case the first tween is finished in the step at 1.1 s. The second runs 2 s
    // from there, so at 2.1 s it is halfway from 4 to 0. It is finished in the step at 3.2 s,
    // where the index returns to 0, and at 3.7 s x is halfway to 4 again.
    const Case cases[] = {
        {"leading instant waypoints apply within play, then the first timed one tweens",
         R"(<script name="S"><waypoint type="euler" time="0">1</waypoint><waypoint type="euler">2</waypoint>
            <waypoint type="euler" time="1">4</waypoint></script>)",
         {{0.0, 2.0f, 2}, {0.5, 3.0f, 2}, {1.0, 4.0f, 2}, {1.5, 4.0f, 3}}},
        {"an ending script of instant waypoints ends within play at its last",
         R"(<script name="S"><waypoint type="euler">1</waypoint><waypoint type="euler">3</waypoint>
            <waypoint type="euler">2</waypoint></script>)",
         {{0.0, 2.0f, 3}, {1.0, 2.0f, 3}}},
        // Each tween starts at the step in which the previous finished (1.1 s), so the second
        // waypoint is reached at 2.1 s and kept.
        {"two waypoints of 1 s reach the second after about 2 s and stay",
         R"(<script name="S"><waypoint type="euler" time="1">1</waypoint>
            <waypoint type="euler" time="1">3</waypoint></script>)",
         {{0.5, 0.5f, 0}, {1.0, 1.0f, 0}, {1.6, 2.0f, 1}, {2.1, 3.0f, 1}, {2.2, 3.0f, 2}, {4.0, 3.0f, 2}}},
        {"a looping script goes from its last waypoint back to its first",
         R"(<script name="S" loop="1"><waypoint type="euler" time="1">4</waypoint>
            <waypoint type="euler" time="2">0</waypoint></script>)",
         {{0.5, 2.0f, 0}, {1.1, 4.0f, 1}, {2.1, 2.0f, 1}, {3.2, 0.0f, 0}, {3.7, 2.0f, 0}, {4.3, 4.0f, 1}}},
        {"scripts of one name merge, the second loop flag ignored",
         R"(<script name="S" loop="0"><waypoint type="euler" time="1">1</waypoint></script>
            <script name="Other"><waypoint type="euler" time="1">9</waypoint></script>
            <script name="S" loop="1"><waypoint type="euler" time="1">2</waypoint></script>)",
         {{1.6, 1.5f, 1}, {2.2, 2.0f, 2}, {5.0, 2.0f, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The looping case leaves its tween running. It has to be stopped before its script is
        // removed and the target reset, or it would go on moving the target during the next case.
        animator.stop();
        animator.scripts.clear();
        setTime(0.0);
        target = Transform{};
        read(std::string("<animation>") + c.scripts + "</animation>");
        ASSERT_TRUE(animator.playScript("S", 1));
        EXPECT_EQ(animator.currentScript, tq::hashString("S"));
        for (const Probe& p : c.probes) {
            // A probe at time 0 is checked straight after playScript(), with no step in between,
            // which shows what play itself applies.
            if (p.time > now)
                runTo(p.time);
            EXPECT_NEAR(target.position.x, p.x, 1e-4f) << "at " << p.time;
            EXPECT_EQ(script("S").index, p.index) << "at " << p.time;
        }
    }
}

TEST_F(TweenAnimatorTest, FilterChoosesTheTasksAndTheChangedParts) {
    // The start pose differs from the waypoint in position, rotation and scale, so a part that was
    // wrongly changed or wrongly left alone shows up.
    const Quaternion startRotation = tq::test::turn(0.5f, {0, 0, 1});
    const Vector3 startScale{2, 2, 2};
    const Quaternion wayRotation = Quaternion::fromEuler(0, 1, 0);
    struct Case {
        const char* filter;
        uint8_t bits;
        tq::TweenTaskBase* task;
    };
    // Position is bit 1, rotation 2 and scale 4. Spaces, commas and tabs all separate words, and
    // an unknown word adds no bit. All three bits together use the single transform task instead
    // of three separate ones.
    const Case cases[] = {
        {"position", 1, &animator.positionTask},
        {"rotation", 2, &animator.rotationTask},
        {"scale", 4, &animator.scaleTask},
        {" position,rotation\tscale ", 7, &animator.transformTask},
        {"spin", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // No stop() is needed here, because the previous case's 1 s tween was over by 1.5 s and
        // none of its tasks is still registered.
        animator.scripts.clear();
        read(std::string(R"(<animation><script name="S"><waypoint type="euler" time="1" filter=")") + c.filter +
             R"(">5 6 7 0 1 0 3 3 3</waypoint></script></animation>)");
        ASSERT_EQ(animator.scripts[0].waypoints[0].filter, c.bits);
        target.position = {1, 1, 1};
        target.rotation = startRotation;
        target.scale = startScale;
        setTime(0.0);
        ASSERT_TRUE(animator.playScript("S", 1));
        // The casts give the list one element type and make the pointers comparable with the
        // expected task. Exactly that task may be registered, and for the unknown word, where it
        // is null, none.
        for (tq::TweenTaskBase* task : {static_cast<tq::TweenTaskBase*>(&animator.transformTask),
                                        static_cast<tq::TweenTaskBase*>(&animator.positionTask),
                                        static_cast<tq::TweenTaskBase*>(&animator.rotationTask),
                                        static_cast<tq::TweenTaskBase*>(&animator.scaleTask)})
            EXPECT_EQ(task->getManager() != nullptr, task == c.task);
        runTo(1.5);
        EXPECT_TRUE(isNear(target.position, c.bits & 1 ? Vector3{5, 6, 7} : Vector3{1, 1, 1}));
        EXPECT_TRUE(isSameRotation(target.rotation, c.bits & 2 ? wayRotation : startRotation));
        EXPECT_TRUE(isNear(target.scale, c.bits & 4 ? Vector3{3, 3, 3} : startScale));
        // A timed waypoint that changes nothing stops its script there.
        EXPECT_EQ(animator.scripts[0].index, c.bits ? 1 : 0);
    }
}

TEST_F(TweenAnimatorTest, TwoChannelWaypointAdvancesItsScriptOnce) {
    read(R"(<animation><script name="S">
        <waypoint type="euler" time="1" filter="position,scale">1 0 0 0 0 0 2 2 2</waypoint>
        <waypoint type="euler" time="2">5</waypoint>
        <waypoint type="euler" time="1">9</waypoint></script></animation>)");
    ASSERT_TRUE(animator.playScript("S", 1));
    // Both tasks finish in the step at 1.1 s: the second one must not skip the 2 s waypoint.
    runTo(1.1);
    // The position and scale tasks share one waypoint. If each of them advanced the script, the
    // index would be 2 here and the move to 5 would be lost.
    EXPECT_EQ(script("S").index, 1);
    runTo(2.1);
    EXPECT_EQ(script("S").index, 1);
    // The 2 s tween started at 1.1 s from x = 1, so one second later it is halfway to 5: 1 + 0.5 *
    // 4 = 3.
    EXPECT_NEAR(target.position.x, 3.0f, 1e-4f);
    runTo(5.0);
    EXPECT_EQ(script("S").index, 3);
    EXPECT_NEAR(target.position.x, 9.0f, 1e-4f);
}

TEST_F(TweenAnimatorTest, ScriptPlayedOverAnotherKeepsTheTasksItDoesNotRestart) {
    read(R"(<animation>
        <script name="A"><waypoint type="euler" time="1" filter="position rotation">5 0 0 0 0 1</waypoint>
                         <waypoint type="euler" time="1" filter="scale">0 0 0 0 0 0 2 2 2</waypoint></script>
        <script name="B"><waypoint type="euler" time="2" filter="position">-5</waypoint></script>
        </animation>)");
    ASSERT_TRUE(animator.playScript("A", 1));
    runTo(0.5);
    // B needs only the position task and takes it over from A halfway through, so x ends at -5 and
    // not at A's 5. currentScript names the script played last, although A has not ended.
    ASSERT_TRUE(animator.playScript("B", 1));
    EXPECT_EQ(animator.currentScript, tq::hashString("B"));
    // The rotation task still runs for A: when it finishes, A moves on to its scale waypoint.
    runTo(1.2);
    EXPECT_EQ(script("A").index, 1);
    EXPECT_NE(animator.scaleTask.getManager(), nullptr);
    // B's 2 s from 0.5 s and A's scale tween from 1.1 s are both over by now, so each script's
    // index equals its number of waypoints.
    runTo(3.0);
    EXPECT_TRUE(isNear(target.position, Vector3{-5, 0, 0}));
    EXPECT_TRUE(isSameRotation(target.rotation, Quaternion::fromEuler(0, 0, 1)));
    EXPECT_TRUE(isNear(target.scale, Vector3{2, 2, 2}));
    EXPECT_EQ(script("A").index, 2);
    EXPECT_EQ(script("B").index, 1);
}

TEST_F(TweenAnimatorTest, PlayRefusals) {
    read(R"(<animation><script name="S"><waypoint type="euler" time="1">4</waypoint></script></animation>)");
    // A name no script has.
    {
        EXPECT_FALSE(animator.playScript("Missing"));
        EXPECT_EQ(animator.currentScript, 0u);
        // An index of -1 means the script has not been played, and a refused play must leave it
        // so.
        EXPECT_EQ(script("S").index, -1);
    }
    // No target.
    {
        animator.target = nullptr;
        EXPECT_FALSE(animator.playScript("S"));
        EXPECT_EQ(animator.currentScript, 0u);
        EXPECT_EQ(animator.transformTask.getManager(), nullptr);
    }
    // The interface's channel by default.
    {
        animator.target = &target;
        // The same call succeeds once the target is back, so the missing target alone caused the
        // refusal above.
        EXPECT_TRUE(animator.playScript("S"));
        EXPECT_EQ(animator.transformTask.channel, 5u);
    }
}

TEST_F(TweenAnimatorTest, LoopingScriptWithoutTimedWaypointStopsAfterOnePass) {
    tq::test::LogCapture log;
    read(R"(<animation><script name="Blink" loop="true"><waypoint type="euler">1</waypoint>
        <waypoint type="euler" filter="scale">0 0 0 0 0 0 2 2 2</waypoint></script></animation>)");
    const uint64_t version = target.version;
    // Both waypoints are instant, so going round the loop would keep playScript() from ever
    // returning. The script must end after one pass in spite of its loop flag.
    ASSERT_TRUE(animator.playScript("Blink", 1));
    EXPECT_TRUE(isNear(target.position, Vector3{1, 0, 0}));
    EXPECT_TRUE(isNear(target.scale, Vector3{2, 2, 2}));
    // One change for each of the two waypoints. A second pass would leave the same position and
    // scale, and only the version would give it away.
    EXPECT_EQ(target.version, version + 2);
    EXPECT_EQ(script("Blink").index, 2);
    EXPECT_EQ(log.text(), "\nTween script \"Blink\" loops without a timed waypoint; stopped at its last waypoint");
}

TEST_F(TweenAnimatorTest, ReadsScriptAttributes) {
    read(R"(<animation>
        <script name="one" loop="1"/><script name="zero" loop="0"/><script name="yes" loop="true"/>
        <script name="no" loop="false"/><script name="junk" loop="often"/><script name="absent"/>
        <script><waypoint/></script>
        <ignored name="x"/></animation>)");
    struct LoopCase {
        const char* name;
        bool loop;
    };
    // Besides 1 and true, the values tried here give no loop: neither an unknown word nor a
    // missing attribute turns it on.
    const LoopCase loops[] = {{"one", true},   {"zero", false}, {"yes", true},
                              {"no", false},   {"junk", false}, {"absent", false}};
    // Six named scripts and the one without a name. The element that is not a script is skipped.
    ASSERT_EQ(animator.scripts.size(), 7u);
    for (const LoopCase& c : loops)
        EXPECT_EQ(script(c.name).loop, c.loop) << c.name;
    EXPECT_EQ(animator.scripts[6].id, tq::hashString(""));

    // A waypoint with nothing given.
    const TweenWaypoint& bare = script("").waypoints.at(0);
    // A missing filter attribute selects all three parts, unlike an empty one, which selects none.
    // The other defaults are an instant waypoint, linear easing and a scale of 1.
    EXPECT_EQ(bare.filter, 7);
    EXPECT_EQ(bare.time, 0.0f);
    EXPECT_EQ(bare.easing(0.25f), 0.25f);
    EXPECT_TRUE(isNear(bare.transform.position, Vector3{}));
    EXPECT_TRUE(isNear(bare.transform.scale, Vector3{1, 1, 1}));
}

TEST_F(TweenAnimatorTest, ReadsWaypoints) {
    struct Case {
        const char* xml;
        uint8_t filter;
        float time;
        // The easing at 0.5 tells the curves apart: quadraticIn gives 0.25 and the linear default
        // 0.5.
        float easedHalf;
        Vector3 position;
        Vector3 scale;
    };
    // The euler text lists position, rotation and scale in that order. The matrix has its
    // translation in the last four numbers and a diagonal of 2 that becomes the scale, and its
    // filter is 1 + 4 = 5. Naming a part twice sets its bit once, and names are case sensitive.
    // Numbers in a waypoint without a type are ignored, so the position stays zero.
    const Case cases[] = {
        {R"(<waypoint type="euler" time="0.25" easing="quadraticIn">1, 2, 3, 0, 0, 0, 4, 5, 6</waypoint>)", 7, 0.25f,
         0.25f, {1, 2, 3}, {4, 5, 6}},
        {R"(<waypoint type="matrix" time="2" filter="scale,position">2 0 0 0 0 2 0 0 0 0 2 0 7 8 9 1</waypoint>)", 5,
         2.0f, 0.5f, {7, 8, 9}, {2, 2, 2}},
        {R"(<waypoint filter="rotation, rotation">1 2 3</waypoint>)", 2, 0.0f, 0.5f, {}, {1, 1, 1}},
        {R"(<waypoint filter="Position">1</waypoint>)", 0, 0.0f, 0.5f, {}, {1, 1, 1}},
        {R"(<waypoint filter="">1</waypoint>)", 0, 0.0f, 0.5f, {}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Scripts of one name merge, so without this the first waypoint of "W" would still be the
        // one from the first case.
        animator.scripts.clear();
        read(std::string(R"(<animation><script name="W">)") + c.xml + "</script></animation>");
        const TweenWaypoint& w = script("W").waypoints.at(0);
        EXPECT_EQ(w.filter, c.filter);
        EXPECT_EQ(w.time, c.time);
        EXPECT_EQ(w.easing(0.5f), c.easedHalf);
        EXPECT_TRUE(isNear(w.transform.position, c.position));
        EXPECT_TRUE(isNear(w.transform.scale, c.scale));
    }
}

TEST_F(TweenAnimatorTest, StopUnregistersEveryTaskAndKeepsTheIndices) {
    // Played one over the other, A takes the transform task, B the position and rotation tasks,
    // and C the scale task once its instant waypoint is done. Together they have all four tasks
    // running when stop() is called.
    read(R"(<animation>
        <script name="A"><waypoint type="euler" time="2">4</waypoint></script>
        <script name="B"><waypoint type="euler" time="2" filter="position,rotation">4</waypoint></script>
        <script name="C"><waypoint type="euler" time="0">1</waypoint>
                         <waypoint type="euler" time="2" filter="scale">0 0 0 0 0 0 3 3 3</waypoint></script>
        </animation>)");
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(animator.playScript(name, 1));
    runTo(0.5);
    animator.stop();
    for (const tq::TweenTaskBase* task : {static_cast<tq::TweenTaskBase*>(&animator.transformTask),
                                          static_cast<tq::TweenTaskBase*>(&animator.positionTask),
                                          static_cast<tq::TweenTaskBase*>(&animator.rotationTask),
                                          static_cast<tq::TweenTaskBase*>(&animator.scaleTask)})
        EXPECT_EQ(task->getManager(), nullptr);
    EXPECT_EQ(script("A").index, 0);
    EXPECT_EQ(script("B").index, 0);
    // C passed its instant waypoint within playScript(), so it was already on its second one.
    EXPECT_EQ(script("C").index, 1);
    // Taken after stop() and compared well past the 2 s the tweens would have needed, so a task
    // still running would show.
    const Transform stopped = target;
    runTo(3.0);
    EXPECT_TRUE(isNear(target.position, stopped.position));
    EXPECT_TRUE(isNear(target.scale, stopped.scale));
}

TEST_F(TweenAnimatorTest, ScriptsReadLaterLeaveNoStaleReference) {
    read(R"(<animation><script name="S"><waypoint type="euler" time="1">1</waypoint>
        <waypoint type="euler" time="1">2</waypoint></script></animation>)");
    ASSERT_TRUE(animator.playScript("S", 1));
    // Enough new scripts to move the list elsewhere in memory while S's tween runs.
    std::string more = "<animation>";
    for (int i = 0; i < 64; ++i)
        more += "<script name=\"More" + std::to_string(i) + "\"><waypoint time=\"1\"/></script>";
    read(more + "</animation>");
    // S's first tween ends at 1.1 s, after the list has grown, and the next waypoint has to be
    // found in the list's new place. Half a second into it, x is halfway from 1 to 2.
    runTo(1.6);
    EXPECT_EQ(script("S").index, 1);
    EXPECT_NEAR(target.position.x, 1.5f, 1e-4f);
}

TEST_F(TweenAnimatorTest, LoopingScriptAllocatesNothingWhilePlaying) {
    // The waypoints pass through the transform task, the separate tasks and an instant step, so
    // the allocation count covers each way of moving on, and the loop back as well.
    read(R"(<animation><script name="Pulse" loop="1">
        <waypoint type="euler" time="0.2" easing="quadraticOut">0 0 0 0 0 0 1.2 1.2 1.2</waypoint>
        <waypoint type="euler" time="0.2" filter="position,scale">1 0 0 0 0 0 1 1 1</waypoint>
        <waypoint type="euler" time="0.2" filter="rotation">0 0 0 0 0 1</waypoint>
        <waypoint type="euler" time="0">0</waypoint></script></animation>)");
    ASSERT_TRUE(animator.playScript("Pulse", 1));
    // The first pass lets the manager's list reach its size.
    runTo(1.0);
    const long before = tq::test::allocations();
    const uint64_t version = target.version;
    runTo(4.0);
    EXPECT_EQ(tq::test::allocations() - before, 0);
    // No allocations would prove little if the script had stopped, so the target must also have
    // kept changing over these three seconds.
    EXPECT_GT(target.version, version + 30);
}

} // namespace
