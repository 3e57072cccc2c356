/*
 * Checks in child processes that a first SIGTERM, SIGINT or SIGHUP only sets the quit flag, and
 * that a second SIGTERM kills.
 */
#include "engine/platform/quit_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// Each case runs in a child process of its own: the handlers and the flag are process-wide.
class QuitSignalDeathTest : public testing::Test {
protected:
    // In this style GoogleTest starts the test binary afresh for the child instead of carrying on
    // from a plain fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QuitSignalDeathTest, EachSignalOnlyRequestsTheQuit) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                tq::installQuitSignalHandlers();
                const bool before = tq::quitSignalled();
                std::raise(signal);
                std::exit(!before && tq::quitSignalled() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << signal;
    }
}

TEST_F(QuitSignalDeathTest, ASecondSignalEndsTheProcess) {
    // The exit with 0 is reached only if the second signal is survived, and that fails the
    // expected death by SIGTERM.
    EXPECT_EXIT(
        {
            tq::installQuitSignalHandlers();
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
