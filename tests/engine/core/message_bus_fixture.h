#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "tests/support/scoped_global_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

// A bus on a clock whose counter the test moves, published as the global bus for the test.
class MessageBusFixture : public ::testing::Test {
protected:
    MessageBusFixture() { clock.tick(); }

    // One frame of `seconds` (whole milliseconds) on every running channel.
    void advance(double seconds) {
        ticks += std::llround(seconds * 1e9);
        clock.tick();
    }

    static Message named(std::string_view name, uint64_t sender = 0) {
        Message message(name);
        message.sender = sender;
        return message;
    }

    // A handler that notes its label in `calls` and answers `result`.
    MessageHandler recorder(std::string label, bool result = true) {
        return [this, label, result](const Message&) {
            calls.push_back(label);
            return result;
        };
    }

    int64_t ticks = 0;
    GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    MessageBus bus{clock};
    ScopedGlobalBus published_{&bus};
    std::vector<std::string> calls;
};

} // namespace tq::test
