/*
 * Compares the step with the configured one; the log line goes first, since SIGSTOP suspends the
 * whole process.
 */
#include "engine/platform/start_up_pause.h"

#include "engine/core/log.h"
#include "engine/core/platform_settings.h"

#include <csignal>

namespace tq {

void startUpStep(const char* step) {
    if (platformSettings().startUpPause != step)
        return;
    logLine("Start-up paused at %s", step);
    std::raise(SIGSTOP);
}

} // namespace tq
