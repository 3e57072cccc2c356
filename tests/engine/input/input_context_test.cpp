/*
 * Checks how a context's XML decides which key and axis changes fire which actions, and with which
 * floats. A test loads one or more contexts, pushes them on the manager with a number that puts
 * the higher one first, and watches the action names. It then plays presses, releases or axis
 * changes and compares fired() with the expected names in order. Each fired() gives only what came
 * since the previous one, so a test can go through several steps.
 */
#include "engine/input/input_context.h"

#include "tests/engine/input/input_script.h"

#include <gtest/gtest.h>

namespace {

using tq::test::Actions;
using tq::test::kGamepad0;
using tq::test::kKeyboard0;
using tq::test::kMouse0;

class InputContextTest : public tq::test::InputScript {};

TEST_F(InputContextTest, ContextFilesLoadUnderEitherName) {
    for (const char* rid : {"KCTX", "InputContext"}) {
        tq::InputContext* context = load(std::string("<kctx rid=\"") + rid +
                                         R"("><action name="Go"><input device="Keyboard0" key="G"/></action></kctx>)");
        ASSERT_NE(context, nullptr) << rid;
        EXPECT_EQ(context->typeId(), tq::hashTypeName("InputContext"));
        // Bindings are found by device and key. A pair that no action uses has no bucket at all,
        // so the null after unload shows that the binding is gone.
        EXPECT_NE(context->bucket(kKeyboard0, tq::keyFromName("Key_G")), nullptr);
        // Unloading frees the bindings.
        context->unload();
        EXPECT_EQ(context->bucket(kKeyboard0, tq::keyFromName("Key_G")), nullptr);
        EXPECT_EQ(context->actionName(tq::hashString("Go")), "");
    }
}

TEST_F(InputContextTest, MasterChordFiresOnlyFromItsMasterKey) {
    manager.pushContext(load(R"(<kctx rid="KCTX">
        <action name="Save">
            <input device="Keyboard0" key="Control" state="down hold"/>
            <input device="Keyboard0" key="S" state="down" master="true"/>
        </action>
    </kctx>)"), 1);
    watch({"Save"});

    press("Key_Control");
    // The second press without a release turns Down into Hold. The chord accepts both states for
    // this key, so it still fires when S follows.
    press("Key_Control");  // repeat: Hold
    press("Key_S");
    EXPECT_EQ(fired(), Actions{"Save"});

    release("Key_S");
    release("Key_Control");
    // The same keys in the wrong order: S finds Control up, and when Control follows it can't fire
    // the chord because it is not the master.
    press("Key_S");
    press("Key_Control");
    EXPECT_EQ(fired(), Actions{});
    // A chord with a master is filed under the master key alone, so a change of Control doesn't
    // even look at it.
    EXPECT_EQ(contexts[0]->bucket(kKeyboard0, tq::keyFromName("Key_Control")), nullptr);
}

// Ctrl+S and S share the bucket of S, and a lower context also listens to S.
TEST_F(InputContextTest, LongerChordHidesShorterOnesAndConsumesTheChange) {
    manager.pushContext(load(R"(<kctx>
        <action name="Plain"><input device="Keyboard0" key="S" state="down"/></action>
        <action name="Chord">
            <input device="Keyboard0" key="Ctrl" state="down,hold"/>
            <input device="Keyboard0" key="S" state="down"/>
        </action>
    </kctx>)"), 2);
    manager.pushContext(load(R"(<kctx>
        <action name="Below"><input device="Keyboard0" key="S" state="down"/></action>
    </kctx>)"), 1);
    watch({"Plain", "Chord", "Below"});

    press("Key_Ctrl");
    press("Key_S");
    // Plain matches S too, but the chord has two inputs against its one and hides it. The change
    // is then used up, so the lower context doesn't see it.
    EXPECT_EQ(fired(), Actions{"Chord"});

    release("Key_S");
    release("Key_Ctrl");
    press("Key_S");
    // With Ctrl up the chord no longer matches, so the shorter action fires and the change goes on
    // to the context below.
    EXPECT_EQ(fired(), (Actions{"Plain", "Below"}));
}

TEST_F(InputContextTest, NonBubblingActionConsumesTheChange) {
    manager.pushContext(load(R"(<kctx>
        <action name="First" bubble="false"><input device="Keyboard0" key="Space"/></action>
        <action name="Second"><input device="Keyboard0" key="Space"/></action>
        <action name="Jump"><input device="Keyboard0" key="J"/></action>
        <action name="Duck"><input device="Keyboard0" key="J"/></action>
    </kctx>)"), 2);
    manager.pushContext(load(R"(<kctx>
        <action name="Below"><input device="Keyboard0" key="Space"/></action>
        <action name="Below"><input device="Keyboard0" key="J"/></action>
    </kctx>)"), 1);
    watch({"First", "Second", "Jump", "Duck", "Below"});

    press("Key_Space");
    // First keeps the change both from Second in its own context and from the context below.
    EXPECT_EQ(fired(), Actions{"First"});
    // Bubbling actions of equal length all fire and leave the change to the contexts below.
    press("Key_J");
    EXPECT_EQ(fired(), (Actions{"Jump", "Duck", "Below"}));
}

TEST_F(InputContextTest, StatesAndPreviousStatesSelectTheChanges) {
    // State words may be separated by spaces or commas, and their case doesn't matter.
    manager.pushContext(load(R"(<kctx>
        <action name="Held"><input device="Keyboard0" key="A" state="Down,HOLD"/></action>
        <action name="Repeat"><input device="Keyboard0" key="B" state="hold" prevstate="down hold"/></action>
        <action name="Lifted"><input device="Keyboard0" key="C" state="up" prevstate="down,hold"/></action>
        <action name="Twice"><input device="Keyboard0" key="D" state="double"/></action>
        <action name="Unknown"><input device="Keyboard0" key="E" state="pressed"/></action>
    </kctx>)"), 1);
    watch({"Held", "Repeat", "Lifted", "Twice", "Unknown"});

    const struct {
        const char* key;
        Actions expected;
    } cases[] = {
        {"Key_A", {"Held", "Held"}},
        {"Key_B", {"Repeat"}},
        {"Key_C", {"Lifted"}},
        {"Key_D", {}},
        // An unknown state word means Up: only the release matches.
        {"Key_E", {"Unknown"}},
    };
    // Each key goes through Down, Hold and Up, then a release that changes nothing. Key_A
    // therefore fires on the first two steps, Key_B only on the second, where Hold follows Down,
    // and Key_C only on the third, where Up follows Hold. Two plain presses don't count as double,
    // so Key_D stays silent.
    for (const auto& c : cases) {
        press(c.key);
        press(c.key);
        release(c.key);
        release(c.key);  // already up: no change
        EXPECT_EQ(fired(), c.expected) << c.key;
    }
}

TEST_F(InputContextTest, DisabledContextPassesEverythingOn) {
    manager.pushContext(load(R"(<kctx>
        <action name="Debug" bubble="false"><input device="Keyboard0" key="F1"/></action>
    </kctx>)"), -1);
    manager.pushContext(load(R"(<kctx>
        <action name="Help"><input device="Keyboard0" key="F1"/></action>
    </kctx>)"), 0);
    watch({"Debug", "Help"});
    press("Key_F1");
    release("Key_F1");
    // Help names no state, so both the press and the release match it. Debug would match them as
    // well, and stays out because its context was pushed with -1.
    EXPECT_EQ(fired(), (Actions{"Help", "Help"}));
}

TEST_F(InputContextTest, AxisActionsCarryPositionMotionAndScale) {
    manager.pushContext(load(R"(<kctx>
        <action name="Cursor0_Move"><input device="Mouse0" key="Cursor"/></action>
    </kctx>)"), 2);
    watch({"Cursor0_Move"});
    manager.axisRecord(kMouse0, tq::kKeyCursor)->scale = {0.5f, 0.25f, 1};
    manager.setAxis(10, 20, 0, tq::kKeyCursor, kMouse0);
    // setAxis works out the motion from the last position, here 10 and 20 from zero. This call is
    // given the motion instead: the position moves by 2 and 0, yet the event carries 7 and -1.
    manager.setAxisWithExtras(12, 20, 0, 7, -1, 0, tq::kKeyCursor, kMouse0);
    EXPECT_EQ(fired(), (Actions{"Cursor0_Move", "Cursor0_Move"}));
    const std::vector<std::vector<float>> expected = {
        {10, 20, 0, 10, 20, 0, 0.5f, 0.25f, 1},
        {12, 20, 0, 7, -1, 0, 0.5f, 0.25f, 1},
    };
    // Nine floats for each event: the position, the motion and the scale of the axis record, three
    // each.
    EXPECT_EQ(values(), expected);
}

TEST_F(InputContextTest, FeedbackElementChoosesTheValues) {
    manager.pushContext(load(R"(<kctx>
        <action name="Pad"><input device="Gamepad0" key="Button0"/></action>
        <action name="Silent">
            <input device="Gamepad0" key="Button1"/>
            <feedback/>
        </action>
        <action name="Asked">
            <input device="Gamepad0" key="Button2"/>
            <feedback>
                <other key="Button9" device="Gamepad0"/>
                <request key="Button3" device="Gamepad0"/>
                <request key="Button4"/>
                <anything key="Wheel" device="Mouse0"/>
            </feedback>
        </action>
        <action name="Both">
            <input device="Gamepad0" key="Stick0"/>
            <input device="Gamepad0" key="Button5" master="true"/>
            <input device="Keyboard0" key="Q"/>
            <feedback default="true"><request key="Q" device="Keyboard0"/></feedback>
        </action>
    </kctx>)"), 1);
    watch({"Pad", "Silent", "Asked", "Both"});
    tq::KeyRecord* button3 = manager.keyRecord(kGamepad0, tq::keyFromName("Key_Button3"));
    // Set directly on the record, without a press, so no action fires for it. The values only show
    // up through the request for Button3.
    button3->value = 0.75f;
    button3->value2 = -2;
    // Shows up in the request for Wheel as position and motion alike: 3, 0, 0 twice, then the
    // scale of 1, 1, 1.
    manager.addRelativeMotion(3, 0, 0, kMouse0);
    // Sent before the presses, and fires nothing, because Both waits for its master, Button5.
    manager.setAxis(0.5f, -0.5f, 0, tq::keyFromName("Key_Stick0"), kGamepad0);

    for (const char* button : {"Key_Button0", "Key_Button1", "Key_Button2", "Key_Button5"})
        press(button, kGamepad0);
    EXPECT_EQ(fired(), (Actions{"Pad", "Silent", "Asked", "Both"}));
    const std::vector<std::vector<float>> expected = {
        // A pad button by default: value, value2 and scale of its key record.
        {0, 0, 1},
        {},
        // Requests from the first "request" on, whatever their element name; one without a
        // device is skipped.
        {0.75f, -2, 1, 3, 0, 0, 3, 0, 0, 1, 1, 1},
        // Defaults (the stick, then the pad button) before the requests.
        {0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1},
    };
    // The last row has fifteen floats: nine for the stick, three for Button5 and three for the
    // requested Q. The keyboard input adds none by default.
    EXPECT_EQ(values(), expected);
}

TEST_F(InputContextTest, ReadingNeverFails) {
    tq::InputContext* context = load(R"(<kctx>
        <action><input device="Keyboard0" key="A"/></action>
        <action name="NoNames"><input/></action>
        <action name="Click"><input device="Mouse0" key="Click_Left"/></action>
        <action name="Odd" bubble="maybe"><input device="Mouse16" key="Leftclick" state="down"/></action>
        <notanaction name="Other"><input device="Keyboard0" key="B"/></notanaction>
    </kctx>)");
    // Without a name the action is dropped.
    EXPECT_EQ(context->bucket(kKeyboard0, tq::keyFromName("Key_A")), nullptr);
    // Missing or unknown names give device 0 and key 0.
    const auto* none = context->bucket(0, 0);
    ASSERT_NE(none, nullptr);
    // Only NoNames ends up here. Click has a known device and an unknown key, so it lands under
    // the mouse with key 0, and Odd has an unknown device and a known key, so it lands under
    // device 0 with that key.
    EXPECT_EQ(none->size(), 1u);
    EXPECT_EQ(context->bucket(kMouse0, 0)->size(), 1u);
    // An attribute that is not a boolean leaves the default.
    const auto* odd = context->bucket(0, tq::keyFromName("Key_Leftclick"));
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(odd->front().bubble);
    EXPECT_EQ(odd->front().inputs.front().states, std::vector<int32_t>{tq::kStateDown});
    // Elements with another name than action are passed over, so neither the binding nor the name
    // of Other is recorded.
    EXPECT_EQ(context->bucket(kKeyboard0, tq::keyFromName("Key_B")), nullptr);
    EXPECT_EQ(context->actionName(tq::hashString("Odd")), "Odd");
    EXPECT_EQ(context->actionName(tq::hashString("Other")), "");
}

TEST_F(InputContextTest, MatchedActionsAreDroppedWithoutADispatcher) {
    manager.pushContext(load(R"(<kctx>
        <action name="Fire" bubble="false"><input device="Keyboard0" key="F"/></action>
    </kctx>)"), 1);
    manager.pushContext(load(R"(<kctx>
        <action name="Below"><input device="Keyboard0" key="F"/></action>
    </kctx>)"), 0);
    watch({"Fire", "Below"});
    manager.setDispatcher(nullptr);
    press("Key_F");
    // Matches made while there was no dispatcher are not kept for later: putting it back brings
    // nothing.
    manager.setDispatcher(&dispatcher);
    // Still consumed by the first context.
    EXPECT_EQ(fired(), Actions{});
}

} // namespace
