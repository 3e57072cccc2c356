#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/rules/match_context.h"

#include <cstdint>

namespace tq::test {

// A match context on a driven clock and a bus of its own, for tests without a fixture class and
// for fuzz targets. Channel times move only when the test moves `ticks` (nanoseconds) and ticks
// the clock.
struct OwnMatchContext {
    explicit OwnMatchContext(ResourceManager* resources = nullptr, MatchPresentation* presentation = nullptr)
        : context({.clock = clock, .bus = bus, .resources = resources, .presentation = presentation}) {}

    int64_t ticks = 0;
    GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    MessageBus bus{clock};
    MatchContext context;
};

} // namespace tq::test
