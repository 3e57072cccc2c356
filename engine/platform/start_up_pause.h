#pragma once

namespace tq {

// Marks a step of start-up. When the platform settings name this step as the one to pause at,
// the process logs "Start-up paused at <step>" and stops itself (SIGSTOP) until it is
// continued; otherwise nothing happens. Tests use it to act at a chosen moment of start-up
// (losing the display there) without guessing the moment by time.
void startUpStep(const char* step);

} // namespace tq
