/*
 * Drives an input manager with scripted presses, axis values and context changes, and checks both
 * results of each change: the record in the manager's table and the actions that reach the
 * subscribers. The fixture pushes one context that maps A, W, the wheel and the left stick to
 * actions. Records change at once, while actions wait until fired() dispatches them and empties
 * the list, so each call to fired() reports only what came since the previous one. The last test
 * offers its keys from a second thread and dispatches after joining it.
 */
#include "engine/input/input_manager.h"

#include "tests/engine/input/input_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using tq::test::Actions;
using tq::test::kKeyboard0;
using tq::test::kMouse0;

// Every change of A, the wheel and the left stick of the first devices fires an action.
constexpr const char* kEveryChange = R"(<kctx>
    <action name="A"><input device="Keyboard0" key="A"/></action>
    <action name="W"><input device="Keyboard0" key="W"/></action>
    <action name="Wheel"><input device="Mouse0" key="Wheel"/></action>
    <action name="Stick"><input device="Mouse0" key="Lstick"/></action>
</kctx>)";

class InputManagerTest : public tq::test::InputScript {
protected:
    void SetUp() override {
        // load() appends to contexts, so this one is contexts[0]. The priority test removes it by
        // that index, and the thread test counts it as the one context left at the end.
        manager.pushContext(load(kEveryChange), 0);
        watch({"A", "W", "Wheel", "Stick"});
    }

    const tq::KeyRecord& key(const char* name, uint16_t device = kKeyboard0) {
        return *manager.keyRecord(device, tq::keyFromName(name));
    }
};

TEST_F(InputManagerTest, RecordsKnowTheirPlaceAndStartAtRest) {
    // Device 48 and key 156 are the highest ids the table holds; one past either gives null below.
    const tq::KeyRecord* record = manager.keyRecord(48, 156);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->device, 48);
    EXPECT_EQ(record->key, 156u);
    EXPECT_EQ(record->state, tq::kStateUp);
    EXPECT_EQ(record->scale, 1);
    // Axis ids run from 1 to 6, so unlike devices they have no entry 0.
    const tq::AxisRecord* axis = manager.axisRecord(5, 6);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->device, 5);
    EXPECT_EQ(axis->axis, 6u);
    EXPECT_EQ(axis->scale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(axis->value, (std::array<float, 3>{0, 0, 0}));
    // Ids outside the table.
    EXPECT_EQ(manager.keyRecord(49, 0), nullptr);
    EXPECT_EQ(manager.keyRecord(0, 157), nullptr);
    EXPECT_EQ(manager.keyRecord(0, -1), nullptr);
    EXPECT_EQ(manager.axisRecord(0, 0), nullptr);
    EXPECT_EQ(manager.axisRecord(0, 7), nullptr);
}

TEST_F(InputManagerTest, PressAndReleaseFollowTheKeyRule) {
    // The rows are one running sequence on the same key, so each starts from the state the row
    // before left. A repeated press goes from Down to Hold and still notifies, while releasing a
    // key that is already up sets the previous state to Up and notifies nobody.
    const struct {
        bool press;
        int state;
        int previous;
        bool notifies;
    } steps[] = {
        {true, tq::kStateDown, tq::kStateUp, true},    {true, tq::kStateHold, tq::kStateDown, true},
        {true, tq::kStateHold, tq::kStateHold, true},  {false, tq::kStateUp, tq::kStateHold, true},
        {false, tq::kStateUp, tq::kStateUp, false},
    };
    for (const auto& s : steps) {
        s.press ? press("Key_A") : release("Key_A");
        EXPECT_EQ(key("Key_A").state, s.state);
        EXPECT_EQ(key("Key_A").previousState, s.previous);
        EXPECT_EQ(fired().size(), s.notifies ? 1u : 0u);
    }
}

TEST_F(InputManagerTest, AxesNotifyOnlyWhenTheyChange) {
    const int32_t stick = tq::keyFromName("Key_Lstick");
    manager.setAxis(0.5f, 1, 0, stick, kMouse0);
    // The second call repeats the stored value, so the two calls give one action.
    manager.setAxis(0.5f, 1, 0, stick, kMouse0);
    EXPECT_EQ(fired(), Actions{"Stick"});
    const tq::AxisRecord& axis = *manager.axisRecord(kMouse0, stick);
    // From (0.5, 1, 0) to (1, 1, 0) only the first component moves, which gives the delta (0.5, 0,
    // 0).
    manager.setAxis(1, 1, 0, stick, kMouse0);
    EXPECT_EQ(axis.previousValue, (std::array<float, 3>{0.5f, 1, 0}));
    EXPECT_EQ(axis.delta, (std::array<float, 3>{0.5f, 0, 0}));
    // With extras the caller's delta is taken and the same value still notifies.
    manager.setAxisWithExtras(1, 1, 0, 9, 8, 7, stick, kMouse0);
    EXPECT_EQ(axis.delta, (std::array<float, 3>{9, 8, 7}));
    EXPECT_EQ(fired(), (Actions{"Stick", "Stick"}));
}

TEST_F(InputManagerTest, WheelMotionAccumulates) {
    const tq::AxisRecord& wheel = *manager.axisRecord(kMouse0, tq::kKeyWheel);
    // The value is the running sum, 1 - 3 = -2, while the delta holds just the latest motion, -3.
    manager.addRelativeMotion(1, 0, 0, kMouse0);
    manager.addRelativeMotion(-3, 0, 0, kMouse0);
    EXPECT_EQ(wheel.value, (std::array<float, 3>{-2, 0, 0}));
    EXPECT_EQ(wheel.previousValue, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(wheel.delta, (std::array<float, 3>{-3, 0, 0}));
    // No motion: nothing changes and nobody hears of it.
    manager.addRelativeMotion(0, 0, 0, kMouse0);
    EXPECT_EQ(wheel.delta, (std::array<float, 3>{-3, 0, 0}));
    EXPECT_EQ(fired(), (Actions{"Wheel", "Wheel"}));
}

TEST_F(InputManagerTest, ClearingTransientKeysReleasesPressedKeysInKeyOrder) {
    press("Key_W");
    press("Key_A");
    press("Key_A");
    press("Key_B");
    // Drops the actions of the presses, so the next call shows those of the clearing alone.
    fired();
    manager.clearTransientKeys(kKeyboard0);
    // W was pressed first, but A has the lower id (54 against 76) and is released first. B is
    // released too, without an action, because the context does not map it.
    EXPECT_EQ(fired(), (Actions{"A", "W"}));
    EXPECT_EQ(key("Key_A").state, tq::kStateUp);
    EXPECT_EQ(key("Key_A").previousState, tq::kStateHold);
    EXPECT_EQ(key("Key_B").state, tq::kStateUp);
    manager.clearTransientKeys(kKeyboard0);
    EXPECT_EQ(fired(), Actions{});
}

TEST_F(InputManagerTest, ContextsAreKeptInPriorityOrder) {
    // Takes out the fixture's context so that the list starts empty.
    manager.removeContext(contexts[0]);
    tq::InputContext* firstOne = load("<kctx></kctx>");
    tq::InputContext* two = load("<kctx></kctx>");
    tq::InputContext* secondOne = load("<kctx></kctx>");
    manager.pushContext(firstOne, 1);
    manager.pushContext(two, 2);
    manager.pushContext(secondOne, 1);
    manager.pushContext(nullptr, 5);
    using List = std::vector<tq::InputContext*>;
    // Higher priorities come first, contexts of equal priority keep the order they were pushed in,
    // and the null one is not listed.
    EXPECT_EQ(manager.activeContexts(), (List{two, firstOne, secondOne}));
    EXPECT_EQ(two->owner(), &manager);

    // Pushing again only changes the priority; the place follows at the next change.
    manager.pushContext(secondOne, 3);
    EXPECT_EQ(secondOne->priority(), 3);
    EXPECT_EQ(manager.activeContexts(), (List{two, firstOne, secondOne}));
    manager.removeContext(firstOne);
    EXPECT_EQ(firstOne->owner(), nullptr);
    EXPECT_EQ(manager.activeContexts(), (List{secondOne, two}));
    // A context that is not in the list changes nothing.
    manager.removeContext(firstOne);
    EXPECT_EQ(manager.activeContexts(), (List{secondOne, two}));
}

class InputManagerThreadsTest : public InputManagerTest {};

// The game thread pushes and removes a context while the window thread offers key changes.
TEST_F(InputManagerThreadsTest, ContextsChangeWhileKeysAreOffered) {
    // This context takes W alone, so wherever it stands in the list it must not cost the fixture's
    // context a change of A.
    tq::InputContext* upper = load(R"(<kctx>
        <action name="W" bubble="false"><input device="Keyboard0" key="W"/></action>
    </kctx>)");
    std::atomic<bool> done = false;
    std::thread window([&] {
        for (int i = 0; i < 2000; ++i) {
            press("Key_A");
            release("Key_A");
        }
        done = true;
    });
    int pushes = 0;
    while (!done) {
        // The priority cycles through -1, 0 and 1, which puts the context below, level with and
        // above the fixture's, whose priority is 0.
        manager.pushContext(upper, pushes % 3 - 1);
        manager.removeContext(upper);
        ++pushes;
    }
    window.join();
    // 2000 presses and 2000 releases are each a change of state, so a total other than 4000 means
    // an action was lost or doubled.
    EXPECT_EQ(fired().size(), 4000u);
    EXPECT_EQ(manager.activeContexts().size(), 1u);
}

} // namespace
