/*
 * Runs two threads against one RawInputMouseFeed: one keeps swapping numbers and changing flags
 * while the other feeds it 2000 reports. Afterwards the two mice must still hold numbers 1 and 2
 * between them.
 */
#include "engine/input/raw_input_mouse_feed.h"

#include "engine/input/input_manager.h"
#include "tests/engine/input/fake_raw_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using tq::RawDeviceKind;

// The window thread feeds reports while the game thread hands out player slots and changes the
// flags, as menus and the match do.
TEST(RawInputMouseFeedThreadsTest, GameThreadChangesDoNotRaceTheReports) {
    tq::test::FakeRawInput system;
    system.plug(10, RawDeviceKind::Mouse, "One");
    system.plug(11, RawDeviceKind::Mouse, "Two");
    tq::RawInputMouseFeed mouse(system);
    mouse.enumerate(7);
    // Only the feeding thread uses the manager, so the feed is the one object both threads work
    // on.
    tq::InputManager manager;
    std::atomic<bool> done{false};

    std::thread game([&] {
        // The periods 2, 3 and 5 differ, so the settings run through 30 combinations before they
        // repeat.
        for (int i = 0; !done; ++i) {
            mouse.swapPlayerSlots(1, 2);
            mouse.singleMouse = (i % 2) == 0;
            mouse.attachWindow(7, i % 3 == 0 ? tq::CursorClip::ToClient : tq::CursorClip::Unclipped, tq::CursorTrap::Free);
            mouse.hideCursor = (i % 5) == 0;
        }
    });
    const tq::RawInput reports[] = {tq::test::mouseReport(10, 1, 0, tq::kRawMouseLeftDown, 0),
                                    tq::test::mouseReport(11, 0, 1, tq::kRawMouseLeftUp, 0)};
    for (int i = 0; i < 2000; ++i)
        mouse.handleWindowMessage(tq::WindowMessage::Input, 0, tq::test::carrying(reports[i % 2]), manager);
    done = true;
    // The records are read below without a lock, so the other thread must have ended first.
    game.join();

    std::vector<uint16_t> numbers;
    for (const tq::InputDeviceRecord& record : mouse.devices.records())
        numbers.push_back(record.deviceNumber);
    // How many swaps ran is unknown, so either order is right. Sorting leaves just the question
    // whether a number was lost or doubled.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint16_t>{1, 2}));
}

} // namespace
