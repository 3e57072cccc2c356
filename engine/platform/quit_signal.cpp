/*
 * Turns quit signals into one atomic flag that the handler sets and quitSignalled() polls; nothing
 * here clears it again.
 */
#include "engine/platform/quit_signal.h"

#include <atomic>
#include <csignal>

namespace tq {
namespace {

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only store lock-free");

extern "C" void onQuitSignal(int) { signalled.store(true, std::memory_order_relaxed); }

} // namespace

void installQuitSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls that allow it, and SA_RESETHAND puts back the
    // default action once the handler has been entered.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool quitSignalled() { return signalled.load(std::memory_order_relaxed); }

} // namespace tq
