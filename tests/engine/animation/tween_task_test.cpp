/*
 * Steps tween tasks through a manager with the engine clock set by hand, so that expected values
 * are plain arithmetic on chosen times. The fixture resets the shared clock, and its launch helper
 * records update and finish callbacks in vectors that the assertions read. A typical test launches
 * a task, moves the clock with stepAt, then checks the value, the callbacks and whether the task
 * still has a manager. A task takes its start time from the clock at launch, so the time must be
 * set before launching. Tasks are locals of the test bodies and go away before the manager they
 * run in.
 */
#include "engine/animation/tween_task.h"

#include "engine/core/game_clock.h"

#include "tests/support/assert_death.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tq::LoopMode;
using FloatTask = tq::TweenTask<float>;

// One recorded finish callback. The defaulted equality lets a test compare a whole vector of calls
// at once, and it compares the progress exactly, without a tolerance.
struct FinishCall {
    float progress;
    bool finished;
    friend bool operator==(const FinishCall&, const FinishCall&) = default;
};

// Drives the engine clock's channels by hand and steps one manager owned by this thread.
class TweenTaskTest : public testing::Test {
protected:
    // The clock is one instance for the whole process, so it is reset to keep times set by one
    // test out of the next. The manager is then updated once on the test's own thread before
    // anything is launched, as is done for every other manager these tests make.
    void SetUp() override {
        tq::GameClock::instance().reset();
        manager.update();
    }

    // Every channel reads `seconds`; then the manager steps.
    void stepAt(double seconds) {
        // Both the double and its float copy are written, so that a reader of either sees the same
        // time. Writing all channels lets tests launch on channel 1, 5 or 6 without caring which
        // one is stepped.
        for (tq::ClockChannel& channel : tq::GameClock::instance().channels) {
            channel.time.store(seconds);
            channel.timeF = static_cast<float>(seconds);
        }
        manager.update();
    }

    // A float task from 0 to 10 on channel 1 that records its callbacks.
    void launchRecorded(FloatTask& task, float duration, float loopLimit, LoopMode mode, float delay = 0.0f,
                        const char* curve = "linear") {
        // No target is passed, so tests using this helper read task.value or the recorded updates.
        // The lambdas hold the fixture's this pointer, which stays valid because the tasks die
        // with the test body.
        tq::launchTween(&manager, task,
                        {.onUpdate = [this](const float& v, float p) { updates.push_back({v, p}); },
                         .from = 0.0f,
                         .to = 10.0f,
                         .duration = duration,
                         .loopLimit = loopLimit,
                         .loopMode = mode,
                         .easing = tq::getEasingCurve(curve),
                         .onFinish = [this](float p, bool f) { finishes.push_back({p, f}); },
                         .delay = delay});
    }

    tq::TweenManager manager;
    // Each pair is the tweened value and then the progress that came with it.
    std::vector<std::pair<float, float>> updates;
    std::vector<FinishCall> finishes;
};

// With a duration of 2, the step at 1.0 is at progress 0.5 and gives 5, and the step at 2.0 gives
// exactly 10. Finishing is a separate event: it comes with the next step, at 2.5, which leaves the
// value at 10.
TEST_F(TweenTaskTest, OneCycleRunsToItsEndAndFinishesAfterIt) {
    FloatTask task;
    stepAt(0.0);
    launchRecorded(task, 2.0f, 1.0f, LoopMode::None);
    const float expected[] = {0.0f, 5.0f, 10.0f, 10.0f};
    const double times[] = {0.0, 1.0, 2.0, 2.5};
    for (int i = 0; i < 4; ++i) {
        stepAt(times[i]);
        EXPECT_FLOAT_EQ(task.value, expected[i]) << "at " << times[i];
        // Landing exactly on the end is still an ordinary update with progress 1: no finish call
        // yet, and the task stays in its manager.
        if (i == 2) {
            EXPECT_EQ(updates.back(), std::make_pair(10.0f, 1.0f));
            EXPECT_TRUE(finishes.empty());
            EXPECT_EQ(task.getManager(), &manager);
        }
    }
    EXPECT_FLOAT_EQ(task.previous, 10.0f);
    EXPECT_EQ(finishes, (std::vector<FinishCall>{{1.0f, true}}));
    EXPECT_TRUE(task.finished);
    EXPECT_EQ(task.getManager(), nullptr);
}

// quadraticIn squares the progress: 0.5 becomes 0.25, and 0.25 of the way from 0 to 10 is 2.5. A
// linear curve would give 5.
TEST_F(TweenTaskTest, EasingShapesTheValue) {
    FloatTask task;
    launchRecorded(task, 1.0f, 1.0f, LoopMode::None, 0.0f, "quadraticIn");
    stepAt(0.5);
    EXPECT_FLOAT_EQ(task.value, 2.5f);
}

// Launched at 1.0 with a delay of 1, the task starts at 2.0, but the launch already writes the
// from value, 3. At 2.5 it is half a second in, and with the default duration that is halfway from
// 3 to 4.
TEST_F(TweenTaskTest, DelayedTaskWaitsButWritesItsTargetAtOnce) {
    FloatTask task;
    float target = -1.0f;
    stepAt(1.0);
    tq::launchTween(&manager, task, {.target = &target, .from = 3.0f, .to = 4.0f, .delay = 1.0f});
    EXPECT_FLOAT_EQ(target, 3.0f);
    EXPECT_FLOAT_EQ(task.startTime, 2.0f);
    // Overwrites the value written by the launch, so that a write made during the delay would
    // show. The step at 1.5 makes none, yet still moves lastTime on.
    target = -1.0f;
    stepAt(1.5);
    EXPECT_FLOAT_EQ(target, -1.0f);
    EXPECT_FLOAT_EQ(task.lastTime, 1.5f);
    stepAt(2.5);
    EXPECT_FLOAT_EQ(target, 3.5f);
}

// At 1.25 the task is a quarter into its second cycle, so the value is 2.5 and the finish callback
// reports one whole cycle with finished false. Those calls mark wraps; only the last one, past the
// limit of 3, carries true.
TEST_F(TweenTaskTest, RepeatWrapsOncePerStepAndEndsAtTheStart) {
    FloatTask task;
    launchRecorded(task, 1.0f, 3.0f, LoopMode::Repeat);
    stepAt(0.5);
    stepAt(1.25);
    EXPECT_FLOAT_EQ(task.value, 2.5f);
    EXPECT_EQ(finishes, (std::vector<FinishCall>{{1.0f, false}}));
    // Skipping a whole cycle still wraps once, with the whole cycles so far.
    stepAt(2.75);
    // 2.75 is two whole cycles and three quarters of the third, hence 7.5 and a reported count of
    // 2.
    EXPECT_FLOAT_EQ(task.value, 7.5f);
    EXPECT_EQ(finishes.back(), (FinishCall{2.0f, false}));
    stepAt(3.5);
    // The limit of 3 is a whole number of cycles, and the fraction left over is 0. The task
    // therefore ends on the from value, and the last call carries progress 0 instead of a cycle
    // count.
    EXPECT_FLOAT_EQ(task.value, 0.0f);
    EXPECT_EQ(finishes, (std::vector<FinishCall>{{1.0f, false}, {2.0f, false}, {0.0f, true}}));
    EXPECT_EQ(task.getManager(), nullptr);
}

// Odd legs run from 0 to 10 and even legs run back. A limit of 2 ends back at 0, a limit of 1 ends
// at 10, and 5.5 ends halfway through the sixth leg, a return, at 5.
TEST_F(TweenTaskTest, PingPongEndsWhereItsLoopLimitPoints) {
    struct Case {
        float loopLimit;
        float endValue;
    };
    for (const Case& c : {Case{2.0f, 0.0f}, Case{1.0f, 10.0f}, Case{5.5f, 5.0f}}) {
        FloatTask task;
        stepAt(0.0);
        launchRecorded(task, 1.0f, c.loopLimit, LoopMode::PingPong);
        stepAt(1.25);
        // With a limit of 1 the task is already over at 1.25 and holds 10, so only the longer
        // cases are checked on their second leg, where a quarter of the way back from 10 is 7.5.
        if (c.loopLimit > 1.25f) {
            // On the way back.
            EXPECT_FLOAT_EQ(task.value, 7.5f) << c.loopLimit;
        }
        stepAt(9.0);
        EXPECT_FLOAT_EQ(task.value, c.endValue) << c.loopLimit;
        EXPECT_TRUE(finishes.back().finished) << c.loopLimit;
        EXPECT_EQ(task.getManager(), nullptr) << c.loopLimit;
    }
}

// Zero and negative limits both mean endless. A thousand cycles later the task is still unfinished
// and still in its manager; it leaves only when it is destroyed at the end of each pass.
TEST_F(TweenTaskTest, LoopLimitOfZeroOrLessNeverEnds) {
    for (const LoopMode mode : {LoopMode::Repeat, LoopMode::PingPong}) {
        for (const float limit : {0.0f, -1.0f}) {
            FloatTask task;
            stepAt(0.0);
            launchRecorded(task, 1.0f, limit, mode);
            stepAt(1000.5);
            EXPECT_FALSE(task.finished);
            EXPECT_EQ(task.getManager(), &manager);
        }
    }
}

// Time spent paused doesn't count. The task has run 0.5 s when it is paused; the steps at 1.0 and
// 1.5 add nothing and make no update calls. The step at 2.0 adds the 0.5 s since the last step, so
// 1 s of 2 has run and the value is 5.
TEST_F(TweenTaskTest, PausedTaskHoldsItsValueAndResumesWhereItStood) {
    FloatTask task;
    launchRecorded(task, 2.0f, 1.0f, LoopMode::None);
    stepAt(0.5);
    task.paused = true;
    const size_t updatesBefore = updates.size();
    stepAt(1.0);
    stepAt(1.5);
    EXPECT_FLOAT_EQ(task.value, 2.5f);
    EXPECT_EQ(updates.size(), updatesBefore);
    task.paused = false;
    stepAt(2.0);
    EXPECT_FLOAT_EQ(task.value, 5.0f);
}

// A paused clock channel stops its tweens while the other channels run on.
TEST_F(TweenTaskTest, PausedChannelFreezesItsTweens) {
    tq::GameClock& clock = tq::GameClock::instance();
    FloatTask onFive, onOne;
    float five = 0.0f, one = 0.0f;
    // The range up to 1000 makes even the tiny real time between ticks visible as a value above 0.
    tq::launchTween(&manager, onFive, {.target = &five, .to = 1000.0f, .channel = 5});
    tq::launchTween(&manager, onOne, {.target = &one, .to = 1000.0f, .channel = 1});
    clock.channels[5].paused = true;
    for (int frame = 0; frame < 3; ++frame) {
        // Uses the clock's own tick in place of stepAt, because stepAt writes every channel
        // whether it is paused or not.
        clock.tick();
        manager.update();
    }
    // The flag sits on the shared clock, so it is cleared again for the tests that follow.
    clock.channels[5].paused = false;
    EXPECT_FLOAT_EQ(five, 0.0f);
    EXPECT_GT(one, 0.0f);
}

// The first finish, at 1.5, starts the task again from inside its own callback. The manager must
// not drop it after the callback returns, so it is still unfinished and still held. The second run
// covers 1.5 to 2.5, so the step at 3.0 finishes it for good.
TEST_F(TweenTaskTest, FinishCallbackMayRestartTheTask) {
    FloatTask task;
    int restarts = 0;
    // The lambda refers to the function object by reference so that it can pass itself on. The
    // counter stops the chain after one restart.
    std::function<void(float, bool)> again = [&](float, bool) {
        if (restarts++ == 0)
            task.start({.target = &task.value, .to = 1.0f, .onFinish = again});
    };
    tq::launchTween(&manager, task, {.target = &task.value, .to = 1.0f, .onFinish = again});
    stepAt(1.5);
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(task.finished);
    EXPECT_EQ(task.getManager(), &manager);
    stepAt(3.0);
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(task.getManager(), nullptr);
}

TEST_F(TweenTaskTest, EachValueTypeInterpolates) {
    // An int truncates toward zero: 0 to 3 at 0.9 holds 2, -3 at 0.9 holds -2.
    {
        tq::TweenTask<int> up, down;
        int a = 0, b = 0;
        tq::launchTween(&manager, up, {.target = &a, .from = 0, .to = 3});
        tq::launchTween(&manager, down, {.target = &b, .from = 0, .to = -3});
        stepAt(0.9);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, -2);
    }
    {
        // Each block puts the clock back to 0 before launching, so its step time is also the time
        // elapsed.
        stepAt(0.0);
        tq::TweenTask<tq::Vector2T<float>> task;
        tq::Vector2T<float> target;
        tq::launchTween(&manager, task, {.target = &target, .from = {0.0f, 2.0f}, .to = {4.0f, -2.0f}});
        stepAt(0.25);
        EXPECT_EQ(target, (tq::Vector2T<float>{1.0f, 1.0f}));
    }
    {
        stepAt(0.0);
        tq::TweenTask<tq::Vector3T<float>> task;
        tq::Vector3T<float> target;
        tq::launchTween(&manager, task, {.target = &target, .from = {0.0f, 0.0f, 8.0f}, .to = {4.0f, 2.0f, 0.0f}});
        stepAt(0.5);
        EXPECT_EQ(target, (tq::Vector3T<float>{2.0f, 1.0f, 4.0f}));
    }
    // A transform: position and scale linear, rotation spherical; the target sees a new version.
    {
        stepAt(0.0);
        tq::TweenTask<tq::Transform> task;
        tq::Transform target, from, to;
        to.position = {2.0f, 0.0f, 0.0f};
        to.scale = {3.0f, 3.0f, 3.0f};
        to.rotation = tq::Quaternion::fromAxisAngle(1.5707964f, {0.0f, 0.0f, 1.0f}, false);
        tq::launchTween(&manager, task, {.target = &target, .from = from, .to = to});
        // Read after the launch, which itself writes the from value to the target, so that the
        // increase checked below comes from the step.
        const uint64_t versionAtStart = target.version;
        stepAt(0.5);
        EXPECT_GT(target.version, versionAtStart);
        EXPECT_FLOAT_EQ(target.position.x, 1.0f);
        EXPECT_FLOAT_EQ(target.scale.y, 2.0f);
        // A quarter turn is 1.5707964 rad, so halfway is 0.7853982 rad. A quaternion holds the
        // sine of half its angle, hence 0.3926991.
        EXPECT_NEAR(target.rotation.z, std::sin(0.3926991f), 1e-6);
    }
}

// q and -q are one rotation: a tween between them stays put instead of passing through the
// identity, and a tween to a negated target turns the short way.
TEST_F(TweenTaskTest, QuaternionTakesTheShortWay) {
    const tq::Quaternion q = tq::Quaternion::fromAxisAngle(1.0f, {0.0f, 1.0f, 0.0f}, false);
    const tq::Quaternion minusQ{-q.w, -q.x, -q.y, -q.z};
    tq::TweenTask<tq::Quaternion> still, turning;
    tq::launchTween(&manager, still, {.target = &still.value, .from = q, .to = minusQ});
    // A quarter turn about z, written with a negative w.
    const tq::Quaternion quarter = tq::Quaternion::fromAxisAngle(1.5707964f, {0.0f, 0.0f, 1.0f}, false);
    const tq::Quaternion negatedQuarter{-quarter.w, -quarter.x, -quarter.y, -quarter.z};
    tq::launchTween(&manager, turning, {.target = &turning.value, .from = tq::Quaternion{}, .to = negatedQuarter});
    stepAt(0.5);
    EXPECT_NEAR(still.value.w, q.w, 1e-6);
    EXPECT_NEAR(still.value.y, q.y, 1e-6);
    // Halfway is an eighth of a turn, not three eighths the long way round.
    EXPECT_NEAR(std::fabs(turning.value.w), std::cos(0.3926991f), 1e-6);
    // Absolute values are compared because either sign stands for the same rotation.
    EXPECT_NEAR(std::fabs(turning.value.z), std::sin(0.3926991f), 1e-6);
}

// The first launch gives no easing, target or callbacks: a quarter of the way from 0 to 4 is still
// 1, and the finish at 2.0 passes without a callable to run.
TEST_F(TweenTaskTest, EmptyCurveAndCallablesAreHarmless) {
    FloatTask task;
    tq::launchTween(&manager, task, {.from = 0.0f, .to = 4.0f});
    stepAt(0.25);
    EXPECT_FLOAT_EQ(task.value, 1.0f);
    stepAt(2.0);
    EXPECT_EQ(task.getManager(), nullptr);

    // A null target: the task runs and tweens its own value, writing nowhere.
    FloatTask targetless;
    tq::launchTween(&manager, targetless, {.target = nullptr, .from = 0.0f, .to = 4.0f});
    // This task was launched with the clock at 2.0, so 2.25 is a quarter of its cycle.
    stepAt(2.25);
    EXPECT_FLOAT_EQ(targetless.value, 1.0f);
}

TEST_F(TweenTaskTest, StartUsesItsOwnManagerThenTheGlobalOne) {
    const tq::EasingCurve linear = tq::getEasingCurve("linear");
    // Without any manager the start is dropped and the task left idle.
    {
        FloatTask task;
        // The from value is 5, so the value of 0 checked below shows that the dropped start copied
        // nothing into the task.
        task.start(&task.value, 5.0f, 6.0f, 1.0f, 1.0f, LoopMode::None, linear, 0.0f, 1);
        EXPECT_TRUE(task.finished);
        EXPECT_EQ(task.getManager(), nullptr);
        EXPECT_FLOAT_EQ(task.value, 0.0f);
    }
    // The global manager takes tasks that have none.
    {
        tq::TweenManager::global = &manager;
        FloatTask task;
        task.startWithoutFinish(FloatTask::UpdateCallback{}, 0.0f, 1.0f, 1.0f, 1.0f, LoopMode::None, linear, 0.0f, 5);
        // Cleared straight after the start, which shows that the task keeps the manager it took.
        // It also keeps the process-wide pointer from outliving this fixture's manager.
        tq::TweenManager::global = nullptr;
        EXPECT_EQ(task.getManager(), &manager);
        EXPECT_EQ(task.channel, 5u);
    }
    // A task built with a manager records it and goes there when started.
    {
        // Building a task with a manager does not start it: the step to 0.5 leaves the value at 0.
        // The start then counts from 0.5, so 1.0 is halfway.
        FloatTask task(FloatTask::UpdateCallback{}, 0.0f, 1.0f, 1.0f, 1.0f, LoopMode::None, linear, 0.0f, 1, &manager);
        stepAt(0.5);
        EXPECT_FLOAT_EQ(task.value, 0.0f);
        task.start(FloatTask::UpdateCallback{}, 0.0f, 1.0f, 1.0f, 1.0f, LoopMode::None, linear, 0.0f, 1);
        stepAt(1.0);
        EXPECT_FLOAT_EQ(task.value, 0.5f);
    }
}

// Every named form puts each argument where the description form has it: from 2, to 3, duration 4, loop
// limit 5, ping-pong, delay 7 and channel 6 (the short launch: one cycle at once on channel 1).
TEST_F(TweenTaskTest, NamedFormsFillTheTaskAsTheSpecDoes) {
    stepAt(10.0);
    const tq::EasingCurve curve = tq::getEasingCurve("quadraticIn");
    float target = 0.0f;
    bool finishCalled = false;
    const FloatTask::FinishCallback finish = [&](float, bool) { finishCalled = true; };
    const FloatTask::UpdateCallback update = [](const float&, float) {};
    const LoopMode pp = LoopMode::PingPong;
    struct Case {
        const char* name;
        std::function<void(FloatTask&)> start;
        bool hasFinish;
        bool writesTarget;
    };
    const Case cases[] = {
        {"callback with finish", [&](FloatTask& t) { t.start(update, 2, 3, 4, 5, pp, curve, finish, 7, 6); }, true, false},
        {"callback", [&](FloatTask& t) { t.start(update, 2, 3, 4, 5, pp, curve, 7, 6); }, false, false},
        {"target with finish", [&](FloatTask& t) { t.start(&target, 2, 3, 4, 5, pp, curve, finish, 7, 6); }, true, true},
        {"target", [&](FloatTask& t) { t.start(&target, 2, 3, 4, 5, pp, curve, 7, 6); }, false, true},
        {"without finish", [&](FloatTask& t) { t.startWithoutFinish(update, 2, 3, 4, 5, pp, curve, 7, 6); }, false, false},
        {"launch callback with finish",
         [&](FloatTask& t) { tq::launchTween(&manager, t, update, 2, 3, 4, 5, pp, curve, finish, 7, 6); }, true, false},
        {"launch callback", [&](FloatTask& t) { tq::launchTween(&manager, t, update, 2, 3, 4, 5, pp, curve, 7, 6); },
         false, false},
        {"launch target with finish",
         [&](FloatTask& t) { tq::launchTween(&manager, t, &target, 2, 3, 4, 5, pp, curve, finish, 7, 6); }, true, true},
        {"launch target", [&](FloatTask& t) { tq::launchTween(&manager, t, &target, 2, 3, 4, 5, pp, curve, 7, 6); },
         false, true},
    };
    for (const Case& c : cases) {
        // Built with values that differ from the expected ones, so a form that skips an argument
        // is caught. It also begins with a finish callback, which the forms without one must
        // clear, and with a manager for the start forms to use.
        FloatTask task(update, 0, 0, 1, 1, LoopMode::None, curve, finish, 0, 1, &manager);
        target = 0.0f;
        finishCalled = false;
        c.start(task);
        EXPECT_EQ(task.getManager(), &manager) << c.name;
        EXPECT_EQ(std::vector<float>({task.from, task.to, task.duration, task.loopLimit}),
                  std::vector<float>({2, 3, 4, 5}))
            << c.name;
        EXPECT_EQ(task.loopMode, LoopMode::PingPong) << c.name;
        EXPECT_EQ(task.channel, 6u) << c.name;
        // The clock stands at 10 and the delay is 7.
        EXPECT_FLOAT_EQ(task.startTime, 17.0f) << c.name;
        EXPECT_FLOAT_EQ(task.easing(0.5f), 0.25f) << c.name;
        // The forms with a target write the from value, 2, at once, although the delay has not
        // passed. The callback forms leave the target alone.
        EXPECT_EQ(target, c.writesTarget ? 2.0f : 0.0f) << c.name;
        // Called directly to see which callback the form stored. onFinish must be callable even
        // when none was given.
        task.onFinish(1.0f, true);
        EXPECT_EQ(finishCalled, c.hasFinish) << c.name;
    }
    // The short launch and the float start: channel 1, no delay.
    FloatTask task;
    tq::launchTween(&manager, task, &target, 2.0f, 3.0f, 4.0f, curve, finish);
    EXPECT_EQ(std::vector<float>({task.from, task.to, task.duration, task.loopLimit, task.startTime}),
              std::vector<float>({2, 3, 4, 1, 10}));
    EXPECT_EQ(task.loopMode, LoopMode::None);
    // Relaunches the same task, so the limit of 5 and the start time of 17 must replace the 1 and
    // 10 of the launch before.
    tq::startFloatTween(&manager, task, &target, 2, 3, 4, 5, pp, curve, 7);
    EXPECT_EQ(std::vector<float>({task.loopLimit, task.startTime}), std::vector<float>({5, 17}));
    EXPECT_EQ(task.channel, 1u);
}

// A description gives a target or an update callable, never both.
TEST(TweenTaskDeathTest, ASpecWithATargetAndAnUpdateCallableIsAsserted) {
    FloatTask task;
    float target = 0.0f;
    TQ_EXPECT_ASSERT(task.assign({.target = &target, .onUpdate = [](const float&, float) {}}, nullptr),
                     "desc.target && desc.onUpdate");
}

TEST_F(TweenTaskTest, RestartMovesTheTaskOutOfItsPreviousManager) {
    tq::TweenManager other;
    other.update();
    FloatTask task;
    float target = 0.0f;
    tq::launchTween(&manager, task, {.target = &target, .to = 1.0f});
    // From here only the second manager may step the task. stepAt updates just the first one, so
    // the target keeps the 10 written at launch; updating the second at the same clock time then
    // brings it halfway to 20.
    tq::startFloatTween(&other, task, &target, 10.0f, 20.0f, 1.0f, 1.0f, LoopMode::None,
                        tq::getEasingCurve("linear"), 0.0f);
    EXPECT_EQ(task.getManager(), &other);
    stepAt(0.5);
    EXPECT_FLOAT_EQ(target, 10.0f);
    other.update();
    EXPECT_FLOAT_EQ(target, 15.0f);
}

TEST_F(TweenTaskTest, DestroyedTaskLeavesItsManager) {
    auto task = std::make_unique<FloatTask>();
    launchRecorded(*task, 1.0f, 1.0f, LoopMode::None);
    // Destroying a running task must take it out of the manager, or the next step would reach
    // freed memory. The empty list also shows that a launch with only a callback makes no update
    // call by itself.
    task.reset();
    stepAt(0.5);
    EXPECT_TRUE(updates.empty());
}

TEST(TweenTaskThreadsTest, TaskStartedOnALoaderThreadRunsFromTheNextUpdate) {
    tq::GameClock::instance().reset();
    tq::TweenManager manager;
    manager.update();
    FloatTask task;
    float target = -1.0f;
    std::thread loader([&] {
        tq::launchTween(&manager, task, {.target = &target, .to = 1.0f});
    });
    // The join comes before the update, so the two threads never touch the task at the same
    // moment. The clock is still at its reset time, and the update replaces the -1 with the
    // default from value, 0.
    loader.join();
    manager.update();
    EXPECT_EQ(task.getManager(), &manager);
    EXPECT_FLOAT_EQ(target, 0.0f);
    EXPECT_EQ(task.lastTime, 0.0f);
}

} // namespace
