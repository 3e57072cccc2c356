/*
 * Calls the pointer, focus, scroll and hot-key handlers of UIComponent directly, and checks both
 * the messages they put on the global bus and the press, hover and click state they leave behind.
 * The fixture subscribes to ten message ids for two named components and copies what arrives into
 * one list, which the tests then read by byte offset. Nothing here pumps the bus, so the tests
 * depend on each message being delivered before the handler returns. Double clicks are timed by
 * channel 5 of the shared game clock, which the tests set by hand.
 */
#include "engine/ui/ui_component.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "tests/support/scoped_global_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using tq::Message;
using tq::UIComponent;
using tq::UIPointer;
namespace msg = tq::ui_message;
namespace flags = tq::ui_interaction;

// Copies the bytes out, since a payload offset need not be aligned for T. T must be trivially
// copyable, and offset + sizeof(T) must stay within the payload.
template <class T>
T read(const Message& m, uint32_t offset) {
    T value;
    std::memcpy(&value, m.payload + offset, sizeof value);
    return value;
}

// A bus of this test published as the global one; every event of the components named "A" and
// "B" is kept.
class UIEventsTest : public testing::Test {
protected:
    void SetUp() override {
        a.nameId = tq::hashString("A");
        b.nameId = tq::hashString("B");
        // The names must be set before this loop: each subscription is bound to one message id and
        // one sender.
        for (const tq::NameId sender : {a.nameId, b.nameId})
            for (const tq::NameId id : {msg::kOnPointerDown, msg::kOnPointerUp, msg::kOnPointerIn, msg::kOnPointerOut,
                                        msg::kOnPointerOver, msg::kOnFocusGained, msg::kOnFocusLost,
                                        msg::kOnFocusPress, msg::kOnScroll, msg::kOnHScroll})
                subscriptions.push_back(bus.subscribe(id, sender, [this](const Message& m) {
                    received.push_back(m);
                    return true;
                }));
        // The clock is a singleton and keeps its time from one test to the next, so each test
        // starts again from 0.
        setInterfaceTime(0.0);
    }

    static void setInterfaceTime(double seconds) {
        tq::ClockChannel& channel = tq::GameClock::instance().channels[5];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    // A press and a release of the key over A at the given channel time; the release's record.
    Message click(double time, int key) {
        setInterfaceTime(time);
        a.onPointerDown(&pointer, key);
        a.onPointerUp(&pointer, key, true);
        return received.back();
    }

    tq::MessageBus bus;
    tq::test::ScopedGlobalBus published{&bus};
    // Declared after the bus, so the subscriptions are destroyed before it.
    std::vector<tq::Subscription> subscriptions;
    std::vector<Message> received;
    UIComponent a;
    UIComponent b;
    UIPointer pointer;
};

TEST_F(UIEventsTest, PayloadsByteByByte) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        tq::NameId id;
        uint32_t size;
    };
    // The cases run in order on one component: "down" leaves it pressed and "up" uses that press.
    // Each payload starts with two 8-byte pointers, 16 bytes; a key byte makes 17, and a float or
    // the four pointer-up bytes make 20.
    const Case cases[] = {
        {"down", [&] { a.onPointerDown(&pointer, 3); }, msg::kOnPointerDown, 17},
        {"up", [&] { a.onPointerUp(&pointer, 3, true); }, msg::kOnPointerUp, 20},
        {"in", [&] { a.onPointerIn(&pointer); }, msg::kOnPointerIn, 16},
        {"out", [&] { a.onPointerOut(&pointer); }, msg::kOnPointerOut, 16},
        {"over", [&] { a.onPointerOver(&pointer); }, msg::kOnPointerOver, 16},
        {"focus gained", [&] { a.onFocusGained(&pointer); }, msg::kOnFocusGained, 16},
        {"focus lost", [&] { a.onFocusLost(&pointer); }, msg::kOnFocusLost, 16},
        {"focus press", [&] { a.onFocusPress(&pointer, 3); }, msg::kOnFocusPress, 17},
        {"scroll", [&] { a.onScroll(&pointer, -2.5f); }, msg::kOnScroll, 20},
        {"horizontal scroll", [&] { a.onHScroll(&pointer, -2.5f); }, msg::kOnHScroll, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        c.raise();
        ASSERT_EQ(received.size(), 1u);
        const Message& m = received[0];
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.sender, a.nameId);
        EXPECT_EQ(m.size, c.size);
        EXPECT_EQ(m.due, 0.0);
        EXPECT_EQ(read<UIPointer*>(m, 0), &pointer);
        EXPECT_EQ(read<UIComponent*>(m, 8), &a);
        if (c.size == 17) {
            EXPECT_EQ(m.payload[16], 3);
        }
        // Chosen by id, because a pointer-up payload also has 20 bytes but holds no float.
        if (c.id == msg::kOnScroll || c.id == msg::kOnHScroll) {
            EXPECT_EQ(read<float>(m, 16), -2.5f);
        }
    }
    // The pointer-up bytes: key, inside, click (pressed before), double.
    received.clear();
    // The "up" case already used the only press, so this release finds none and its click byte is
    // 0.
    a.onPointerUp(&pointer, 1, false);
    EXPECT_EQ(received[0].payload[16], 1);
    EXPECT_EQ(received[0].payload[17], 0);
    EXPECT_EQ(received[0].payload[18], 0);
    EXPECT_EQ(received[0].payload[19], 0);
    // Only the component's own subscribers hear it.
    b.onPointerOver(&pointer);
    EXPECT_EQ(received.back().sender, b.nameId);
}

TEST_F(UIEventsTest, ClickSequences) {
    struct Click {
        double time;
        int key;
        bool doubleClick;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
    };
    // 0.25, 0.75 and 0.875 are exact in binary, so the gaps are exactly 0.5, which still counts as
    // double, and 0.625, which does not. In the third-click case the last gap is only 0.1, yet the
    // click is plain: a double click ends its pair.
    const Case cases[] = {
        {"one click", {{0.1, 0, false}}},
        {"a second within 0.5 s", {{0.1, 0, false}, {0.4, 0, true}}},
        {"a second exactly 0.5 s later", {{0.25, 0, false}, {0.75, 0, true}}},
        {"a second later than 0.5 s", {{0.25, 0, false}, {0.875, 0, false}}},
        {"a third is plain again", {{0.1, 0, false}, {0.2, 0, true}, {0.3, 0, false}}},
        {"key 1, then key 0", {{0.1, 1, false}, {0.2, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key -1 matches no click. With key 0 left here, the first click at 0.1 would lie within
        // 0.5 s of time 0.0 and count as double.
        a.lastClickKey = -1;
        a.lastClickTime = 0.0;
        for (const Click& k : c.clicks) {
            const Message up = click(k.time, k.key);
            EXPECT_EQ(up.payload[17], 1) << k.time;
            EXPECT_EQ(up.payload[18], 1) << k.time;
            EXPECT_EQ(up.payload[19], k.doubleClick) << k.time;
            // The second click of a pair has its click byte set like the first, but isUIClick
            // rejects it because of the double byte.
            EXPECT_EQ(tq::isUIClick(up, k.key), !k.doubleClick) << k.time;
            EXPECT_FALSE(tq::isUIClick(up, k.key + 1));
        }
    }
}

TEST_F(UIEventsTest, PressOnOneReleaseOnAnother) {
    a.onPointerDown(&pointer, 0);
    // The press is remembered per component: B was never pressed, so its release is inside but no
    // click, and A stays pressed until its own release.
    b.onPointerUp(&pointer, 0, true);
    EXPECT_EQ(received.back().sender, b.nameId);
    EXPECT_EQ(received.back().payload[17], 1);
    EXPECT_EQ(received.back().payload[18], 0);
    a.onPointerUp(&pointer, 0, false);
    EXPECT_EQ(received.back().payload[17], 0);
    EXPECT_EQ(received.back().payload[18], 1);
    EXPECT_FALSE(a.pressed);
    // A's release had a press before it but came outside, and isUIClick needs both.
    EXPECT_FALSE(tq::isUIClick(received.back(), 0));
}

TEST_F(UIEventsTest, HotKeys) {
    // With emulation: a press with the hot key's index, then a click of key 0.
    {
        a.interaction |= flags::kPointerEmulationHotKey;
        received.clear();
        EXPECT_TRUE(a.onHotKeyPress(&pointer, 3, true));
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].id, msg::kOnPointerDown);
        EXPECT_EQ(received[0].payload[16], 3);
        // The hot key's index 3 appears in the press only; the release carries key 0.
        EXPECT_EQ(received[1].id, msg::kOnPointerUp);
        EXPECT_TRUE(tq::isUIClick(received[1], 0));
    }
    // Without: a pointer-up record that is never a click, whatever the last event left behind.
    {
        a.interaction &= ~flags::kPointerEmulationHotKey;
        setInterfaceTime(5.0);
        // Leaves a real click as the last event, with its inside and click bytes at 1, so the
        // zeros expected below cannot be leftovers.
        click(5.0, 0);
        const double lastClick = a.lastClickTime;
        received.clear();
        a.onHotKeyPress(&pointer, 4, false);
        ASSERT_EQ(received.size(), 1u);
        const Message& m = received[0];
        EXPECT_EQ(m.id, msg::kOnPointerUp);
        EXPECT_EQ(m.size, 20u);
        EXPECT_EQ(m.payload[16], 4);
        EXPECT_EQ(m.payload[17], 0);
        EXPECT_EQ(m.payload[18], 0);
        EXPECT_EQ(m.payload[19], 0);
        EXPECT_EQ(a.lastClickTime, lastClick);
        // Even key 0, the key of the click just before, gives no click without emulation.
        a.onHotKeyPress(&pointer, 0, true);
        EXPECT_FALSE(tq::isUIClick(received.back(), 0));
    }
}

TEST_F(UIEventsTest, FocusPressWithEmulationIsAClick) {
    a.interaction |= flags::kPointerEmulationFocus;
    received.clear();
    a.onFocusPress(&pointer, 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].id, msg::kOnPointerDown);
    // Unlike the hot key's release, this one keeps the key it was given, 2.
    EXPECT_TRUE(tq::isUIClick(received[1], 2));
}

TEST_F(UIEventsTest, CursorSwapNeedsPointerAndSwap) {
    pointer.cursorId = 7;
    // Assigned rather than or-ed, so that no other interaction bit is set.
    a.interaction = flags::kPointerSwap;
    a.onPointerIn(&pointer);
    EXPECT_EQ(pointer.cursorId, 7u);
    a.onPointerOut(&pointer);
    EXPECT_EQ(pointer.cursorId, 7u);
    a.interaction = flags::kPointerSwap | flags::kPointer;
    a.onPointerIn(&pointer);
    EXPECT_TRUE(a.hovered);
    EXPECT_EQ(pointer.cursorId, tq::hashString("pointer"));
    a.onPointerOut(&pointer);
    EXPECT_FALSE(a.hovered);
    // Leaving sets the default cursor; it does not bring back the 7 from before the pointer came
    // in.
    EXPECT_EQ(pointer.cursorId, tq::hashString("default"));
}

TEST_F(UIEventsTest, WithoutABusTheStateStillChanges) {
    // The fixture's bus and subscriptions live on but are no longer global, so the empty list at
    // the end shows that nothing reached them.
    tq::test::ScopedGlobalBus none(nullptr);
    EXPECT_TRUE(a.onPointerDown(&pointer, 0));
    EXPECT_TRUE(a.pressed);
    // A time other than the 0.0 of the press shows that the click time is taken at the release.
    setInterfaceTime(2.0);
    EXPECT_TRUE(a.onPointerUp(&pointer, 0, true));
    EXPECT_FALSE(a.pressed);
    EXPECT_EQ(a.lastClickKey, 0);
    EXPECT_EQ(a.lastClickTime, 2.0);
    EXPECT_TRUE(a.onPointerIn(&pointer));
    EXPECT_TRUE(a.hovered);
    EXPECT_TRUE(received.empty());
}

} // namespace
