/*
 * Feeds raw keyboard reports, device changes and focus changes to the keyboard feed as window
 * messages, and checks the key states and the actions that fire. Keyboards found by enumerate()
 * get rows of their own from 17 on; a report from a handle that is not listed goes to the default
 * device, row 17. Tests name their actions with listen() first and collect them with fired(),
 * which also empties the list, so each count covers the time since the previous call. The last
 * test splits feeding and collecting between two threads.
 */
#include "engine/input/raw_input_keyboard_feed.h"

#include "engine/platform/virtual_keys.h"
#include "tests/engine/input/feed_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using tq::RawDeviceKind;
using tq::WindowMessage;
using tq::test::Actions;
using tq::test::carrying;
using tq::test::deviceArrival;
using tq::test::deviceRemoval;
using tq::test::keyReport;
using tq::test::kKeyboard0;
namespace vk = tq::vk;

constexpr tq::WindowHandle kWindow = 7;
// No test plugs this handle in, so its reports stand for a keyboard the feed has not listed.
constexpr tq::RawInputHandle kUnlisted = 99;

class RawInputKeyboardFeedTest : public tq::test::FeedScript {
protected:
    tq::LResult feed(const tq::RawInput& raw) {
        return keyboard.handleWindowMessage(WindowMessage::Input, 0, carrying(raw), manager);
    }
    tq::LResult activate(bool active) {
        return keyboard.handleWindowMessage(WindowMessage::Activate, active ? 1 : 0, 0, manager);
    }
    std::vector<uint16_t> numbers() {
        std::vector<uint16_t> out;
        for (const tq::InputDeviceRecord& record : keyboard.devices.records())
            out.push_back(record.deviceNumber);
        return out;
    }

    // The fake system belongs to the base class and so exists before this constructor, which
    // already registers with it.
    tq::RawInputKeyboardFeed keyboard{system};
};

TEST_F(RawInputKeyboardFeedTest, ConstructionRegistersKeyboardsWithoutAWindow) {
    ASSERT_EQ(system.registrations.size(), 1u);
    EXPECT_EQ(system.registrations[0].kind, RawDeviceKind::Keyboard);
    EXPECT_EQ(system.registrations[0].window, 0u);
    EXPECT_EQ(system.registrations[0].flags, 0u);
    EXPECT_EQ(keyboard.defaultDevice, kKeyboard0);
    {
        // The registration ends with the feed's lifetime; the fixture's feed lives on, so the one
        // entry below is this feed's.
        tq::RawInputKeyboardFeed other(system);
    }
    EXPECT_EQ(system.unregistered, std::vector<RawDeviceKind>{RawDeviceKind::Keyboard});
}

TEST_F(RawInputKeyboardFeedTest, HeldKeyGoesDownThenHoldsAndComesUpOnce) {
    listen({{"Keyboard0", "A"}});
    // Repeats of a held key keep firing, once per report, with the state at Hold. The first break
    // fires once more; a second break finds the key already up and fires nothing.
    const struct {
        uint16_t flags;
        int state;
        size_t notifications;
    } steps[] = {
        {0, tq::kStateDown, 1}, {0, tq::kStateHold, 1}, {0, tq::kStateHold, 1},
        {tq::kRawKeyBreak, tq::kStateUp, 1}, {tq::kRawKeyBreak, tq::kStateUp, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(feed(keyReport(kUnlisted, 'A', s.flags, 0x1E)), 1);
        EXPECT_EQ(key(kKeyboard0, "Key_A").state, s.state);
        EXPECT_EQ(fired().size(), s.notifications);
    }
}

TEST_F(RawInputKeyboardFeedTest, SideKeysChangeBeforeTheirGenericKey) {
    listen({{"Keyboard0", "Control"}, {"Keyboard0", "Lcontrol"}, {"Keyboard0", "Rcontrol"}, {"Keyboard0", "Shift"},
            {"Keyboard0", "Lshift"}, {"Keyboard0", "Rshift"}, {"Keyboard0", "Alt"}, {"Keyboard0", "Altgr"}});
    // The report carries the generic virtual key, and the side has to be worked out. Control and
    // Alt go by the E0 flag, set for the right-hand key. Shift goes by its make code, 0x36 for
    // right and 0x2A for left. Control and Shift change two keys, the side first; Alt and Altgr
    // change one.
    const struct {
        uint32_t virtualKey;
        uint16_t flags;
        uint16_t makeCode;
        Actions changes;
    } cases[] = {
        {vk::kControl, tq::kRawKeyE0, 0x1D, {"Keyboard0.Rcontrol", "Keyboard0.Control"}},
        {vk::kControl, 0, 0x1D, {"Keyboard0.Lcontrol", "Keyboard0.Control"}},
        {vk::kShift, 0, 0x36, {"Keyboard0.Rshift", "Keyboard0.Shift"}},
        {vk::kShift, 0, 0x2A, {"Keyboard0.Lshift", "Keyboard0.Shift"}},
        {vk::kMenu, tq::kRawKeyE0, 0x38, {"Keyboard0.Altgr"}},
        {vk::kMenu, 0, 0x38, {"Keyboard0.Alt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.front());
        EXPECT_EQ(feed(keyReport(kUnlisted, c.virtualKey, c.flags, c.makeCode)), 1);
        EXPECT_EQ(fired(), c.changes);
        EXPECT_EQ(feed(keyReport(kUnlisted, c.virtualKey, c.flags | tq::kRawKeyBreak, c.makeCode)), 1);
        // Release keeps the order of the press: the side key first, then the generic one.
        EXPECT_EQ(fired(), c.changes);
    }
}

TEST_F(RawInputKeyboardFeedTest, MessagesWithoutAKeyAreLeftAlone) {
    listen({{"Keyboard0", "A"}});
    {
        // a mouse report
        EXPECT_EQ(feed(tq::test::mouseReport(kUnlisted, 1, 1, tq::kRawMouseLeftDown)), 0);
    }
    {
        // a virtual key that names no key
        EXPECT_EQ(feed(keyReport(kUnlisted, 0xFF)), 0);
        EXPECT_EQ(feed(keyReport(kUnlisted, 0)), 0);
    }
    {
        // a report that cannot be read
        EXPECT_EQ(keyboard.handleWindowMessage(WindowMessage::Input, 0, 0, manager), 0);
    }
    {
        // other messages, even with a report behind the parameter
        const tq::RawInput raw = keyReport(kUnlisted, 'A');
        EXPECT_EQ(keyboard.handleWindowMessage(WindowMessage::KeyDown, 0, carrying(raw), manager), 0);
    }
    // Checked once for all the blocks: besides returning 0, none of them may have fired anything.
    EXPECT_EQ(fired(), Actions{});
}

TEST_F(RawInputKeyboardFeedTest, ListedKeyboardsReportOnRowsOfTheirOwn) {
    system.plug(10, RawDeviceKind::Keyboard, "Board A");
    system.plug(11, RawDeviceKind::Mouse, "Mouse");
    system.plug(12, RawDeviceKind::Keyboard);
    listen({{"Keyboard0", "A"}, {"Keyboard1", "A"}});
    // The mouse is skipped, and numbers follow the listing order: handle 10 gets 17 and handle 12
    // gets 18.
    EXPECT_EQ(keyboard.enumerate(kWindow), 2u);
    ASSERT_EQ(system.registrations.size(), 2u);
    EXPECT_EQ(system.registrations[1].window, kWindow);
    EXPECT_EQ(system.registrations[1].flags, tq::kRawInputDeviceNotify | tq::kRawInputNoLegacy);
    const std::vector<tq::InputDeviceRecord> records = keyboard.devices.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Board A");
    EXPECT_EQ(records[1].name, "");  // a keyboard without a product name stays unnamed
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{17, 18}));

    feed(keyReport(12, 'A'));
    feed(keyReport(kUnlisted, 'A'));
    feed(keyReport(10, 'A'));
    // The unlisted handle and handle 10 both show up as Keyboard0, because the default device
    // shares row 17 with the first listed keyboard.
    EXPECT_EQ(fired(), (Actions{"Keyboard1.A", "Keyboard0.A", "Keyboard0.A"}));
    // Listing again adds nothing twice.
    EXPECT_EQ(keyboard.enumerate(0), 2u);
}

TEST_F(RawInputKeyboardFeedTest, DeviceChangesRenumberOnlyOnceKeyboardsWereListed) {
    system.plug(10, RawDeviceKind::Keyboard);
    system.plug(11, RawDeviceKind::Keyboard);
    const tq::RawInput arrival = deviceArrival();
    const tq::RawInput removal = deviceRemoval();
    // An arrival before the first enumeration is ignored, although two keyboards are plugged in.
    EXPECT_EQ(feed(arrival), 0);
    EXPECT_TRUE(keyboard.devices.records().empty());

    keyboard.enumerate(kWindow);
    EXPECT_FALSE(keyboard.notEnumerated);
    system.unplug(10);
    EXPECT_EQ(feed(removal), 0);
    EXPECT_EQ(numbers(), std::vector<uint16_t>{18});
    // The freed number goes to the next keyboard that comes.
    system.plug(13, RawDeviceKind::Keyboard);
    system.plug(14, RawDeviceKind::Keyboard);
    EXPECT_EQ(feed(arrival), 0);
    // Handle 13 takes the freed 17 and handle 14 the next unused number, 19. New records go to the
    // end, so the list is not sorted by number.
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{18, 17, 19}));
    keyboard.swapPlayerSlots(17, 18);
    // The swap exchanges the numbers and leaves the records where they are: 18, 17, 19 becomes 17,
    // 18, 19.
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{17, 18, 19}));
}

TEST_F(RawInputKeyboardFeedTest, AnEmptyListingLeavesDeviceChangesIgnored) {
    keyboard.enumerate(kWindow);
    // A listing that finds no keyboard does not count as one, so the arrival below adds nothing.
    EXPECT_TRUE(keyboard.notEnumerated);
    system.plug(10, RawDeviceKind::Keyboard);
    feed(deviceArrival());
    EXPECT_TRUE(keyboard.devices.records().empty());
}

TEST_F(RawInputKeyboardFeedTest, LosingTheFocusReleasesHeldKeysOfEveryKeyboard) {
    system.plug(10, RawDeviceKind::Keyboard);
    system.plug(11, RawDeviceKind::Keyboard);
    keyboard.enumerate(kWindow);
    listen({{"Keyboard0", "A"}, {"Keyboard0", "B"}, {"Keyboard1", "A"}});
    feed(keyReport(10, 'A'));
    feed(keyReport(10, 'B'));
    feed(keyReport(11, 'A'));
    fired();

    EXPECT_EQ(activate(false), 0);
    // The forced release fires an action for each held key, on both keyboards, just as letting go
    // would.
    EXPECT_EQ(fired(), (Actions{"Keyboard0.A", "Keyboard0.B", "Keyboard1.A"}));
    EXPECT_EQ(key(kKeyboard0, "Key_A").state, tq::kStateUp);
    EXPECT_EQ(key(18, "Key_A").state, tq::kStateUp);
    // While another window has the focus its keys are not the game's.
    EXPECT_EQ(feed(keyReport(10, 'A')), 0);
    EXPECT_EQ(fired(), Actions{});
    activate(true);
    EXPECT_EQ(feed(keyReport(10, 'A')), 1);
    EXPECT_EQ(fired(), Actions{"Keyboard0.A"});
}

TEST_F(RawInputKeyboardFeedTest, PollingReadsKeyLevelsOntoTheDefaultDevice) {
    listen({{"Keyboard0", "A"}, {"Keyboard0", "Space"}});
    // The high bit, 0x8000, means the key is down.
    system.keyLevels['A'] = 0x8000;
    EXPECT_EQ(keyboard.pollKey('A', manager), 0x8000);
    EXPECT_EQ(keyboard.pollKey('A', manager), 0x8000);
    EXPECT_EQ(key(kKeyboard0, "Key_A").state, tq::kStateHold);
    system.keyLevels['A'] = 0;
    EXPECT_EQ(keyboard.pollKey('A', manager), 0);
    // Three polls, three actions: the press, the hold from the second poll, and the release.
    EXPECT_EQ(fired(), (Actions{"Keyboard0.A", "Keyboard0.A", "Keyboard0.A"}));

    keyboard.polledKeys = {{vk::kSpace, tq::keyFromName("Key_Space")}, {'A', tq::keyFromName("Key_A")}};
    system.keyLevels[vk::kSpace] = 0x8001;
    // Reads the keys in polledKeys. A is up and was up before, so it fires nothing; Space has its
    // high bit set in 0x8001 and goes down.
    keyboard.poll(manager);
    EXPECT_EQ(fired(), Actions{"Keyboard0.Space"});
    EXPECT_EQ(key(kKeyboard0, "Key_Space").state, tq::kStateDown);
}

// The window thread feeds key reports while the game thread delivers the actions they fire, as
// in the game's two loops: every change arrives once.
class RawInputKeyboardFeedThreadsTest : public RawInputKeyboardFeedTest {};

TEST_F(RawInputKeyboardFeedThreadsTest, ReportsFromTheWindowThreadReachTheGameThreadOnce) {
    listen({{"Keyboard0", "A"}});
    constexpr int kPresses = 1000;
    std::atomic<bool> fed{false};
    std::thread window([&] {
        for (int i = 0; i < kPresses; ++i) {
            feed(keyReport(kUnlisted, 'A', 0, 0x1E));
            feed(keyReport(kUnlisted, 'A', tq::kRawKeyBreak, 0x1E));
        }
        // Set after the last report, so once the reader sees it, nothing more will be fed.
        fed = true;
    });
    size_t delivered = 0;
    while (!fed)
        delivered += fired().size();
    window.join();
    // Collects what was fed between the last pass of the loop and its end; without this the total
    // could fall short.
    delivered += fired().size();
    // Presses and releases alternate, so each report is a change: 1000 presses and 1000 releases
    // make 2000 actions, however they were split between calls.
    EXPECT_EQ(delivered, 2u * kPresses);
}

} // namespace
