// GoogleTest first: the X11 headers define None, which it uses as a name.
#include <gtest/gtest.h>

#include "engine/platform/crash_handler.h"
#include "engine/platform/exit_status.h"
#include "engine/platform/x11_display.h"

#include "tests/support/private_x_server.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using tq::test::PrivateXServer;
using tq::test::TempDir;

// In the child: logs to "out.log" in the folder, reports crashes there, watches a connection to
// the server (ended first when asked, and waited for until the connection is closed), and then
// faults.
[[noreturn]] void crashWithTheDisplay(const TempDir& dir, PrivateXServer& server, bool serverEnds) {
    const int out = open(dir.file("out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0)
        std::abort();
    tq::crashDumpMode = 0;
    tq::installCrashHandler();
    Display* display = XOpenDisplay(server.display().c_str());
    if (!display)
        std::abort();
    tq::x11::endCrashesOnClosedConnection(display);
    if (serverEnds) {
        server.stop();
        pollfd connection{ConnectionNumber(display), POLLRDHUP, 0};
        if (poll(&connection, 1, 20000) != 1)
            std::abort();
    }
    *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1;
    std::abort();
}

// A crash while the connection to the X server is closed (a driver crashing on the replies it
// never got) ends the process as a lost display does: its log line and status, no reports. With
// the server still there, a crash is reported as usual.
TEST(X11DisplayGlTest, CrashOnAClosedConnectionEndsAsALostDisplay) {
    const char* shared = std::getenv("DISPLAY");
    if (!shared || !*shared) {
        if (std::getenv("TQ_REQUIRE_GL"))
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }
    GTEST_FLAG_SET(death_test_style, "fast");
    {
        TempDir dir;
        PrivateXServer server;
        ASSERT_TRUE(server.started());
        EXPECT_EXIT(crashWithTheDisplay(dir, server, false), testing::KilledBySignal(SIGSEGV), "");
        EXPECT_TRUE(dir.exists("minidump.dmp"));
        EXPECT_EQ(dir.read("out.log"), "");
    }
    {
        TempDir dir;
        PrivateXServer server;
        ASSERT_TRUE(server.started());
        EXPECT_EXIT(crashWithTheDisplay(dir, server, true), testing::ExitedWithCode(tq::kExitDisplayLost), "");
        EXPECT_FALSE(dir.exists("minidump.dmp"));
        EXPECT_EQ(dir.read("out.log"), "\nDisplay connection lost");
    }
}

} // namespace
