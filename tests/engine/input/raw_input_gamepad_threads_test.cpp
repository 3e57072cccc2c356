/*
 * Runs the gamepad feed from two threads at once: one applies reports while the other swaps the
 * pads' numbers, toggles merging and reads a layout. The log capture is in place before the second
 * thread starts, and that thread is joined before the records are read. The checks hold for
 * whatever interleaving happens.
 */
#include "engine/input/raw_input_gamepad.h"

#include "engine/input/input_manager.h"
#include "tests/engine/input/fake_hid_input.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The window thread applies reports while the game thread hands out player slots, merges the pads
// and reads their layouts, as the control-selection menu and the match do.
TEST(RawInputGamepadThreadsTest, GameThreadChangesDoNotRaceTheReports) {
    tq::test::FakeHidInput system;
    system.plug(1, tq::test::kDualShock4);
    system.plug(2, tq::test::kXbox360, tq::test::kXbox360Product);
    tq::RawInputGamepad gamepads(system);
    ASSERT_EQ(gamepads.enumerate(0), 2u);
    tq::InputManager manager;
    tq::test::LogCapture log;  // the trigger lines
    std::atomic<bool> done{false};

    std::thread game([&] {
        for (int i = 0; !done; ++i) {
            gamepads.swapPlayerSlots(33, 34);
            gamepads.singleGamepad = (i % 2) == 0;
            // The pads have layouts 2 and 3 and trade numbers, so 1 can belong to neither.
            EXPECT_NE(gamepads.layoutOf(33), 1);
        }
    });
    // Taken in turn by i % 4, these press and then release on both pads, so the reports go on
    // changing state.
    const tq::HidInput reports[] = {
        {1, tq::test::dualShock4Report({.lx = 0, .hat = 2, .buttons = 1})},
        {2, tq::test::xbox360Report({.x = 0, .z = 65535, .buttons = 3})},
        {1, tq::test::dualShock4Report({})},
        {2, tq::test::xbox360Report({})},
    };
    for (int i = 0; i < 2000; ++i)
        gamepads.handleWindowMessage(tq::WindowMessage::HidInput, 0, tq::test::carrying(reports[i % 4]), manager);
    done = true;
    game.join();

    std::vector<uint16_t> numbers;
    for (const tq::GamepadRecord& record : gamepads.records())
        numbers.push_back(record.deviceNumber);
    // The order depends on how many swaps ran; the pair of numbers does not.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint16_t>{33, 34}));
}

} // namespace
