#pragma once

namespace tq {

// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does. The handler only
// records the request (an async-signal-safe atomic store); the window's quit flag reads it, so the
// frame loop ends, the engine shuts down in order and the process exits normally. The handler
// then steps aside: a second signal of the same kind ends the process at once, should the
// orderly quit hang.
void installQuitSignalHandlers();

// Whether one of those signals has arrived.
bool quitSignalled();

} // namespace tq
