// The built qb-rendezvous and two players of the test driver, each a process of its own with its
// own user folder, over loopback.
#include "engine/platform/rendezvous_client.h"

#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using tq::test::Process;

// Bounds only the wait for the service's first log line; the waits for processes to exit are not
// given it.
constexpr auto kTimeout = std::chrono::seconds(40);

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RendezvousProcessNetTest, TwoPlayersMeetThroughTheService) {
    const tq::test::TempDir dir;
    const std::string address = "127.0.0.1:" + std::to_string(tq::freeUdpPort());
    Process service({TQ_RENDEZVOUS_BINARY, "--listen", address}, {}, dir.file("service.log"));
    // The port was picked before anything was bound to it, so the test goes on only once the log
    // shows this service listening. Otherwise the second service could bind the port first, or a
    // player could call before anyone answers.
    ASSERT_TRUE(tq::test::pollUntil([&] { return holds(dir.read("service.log"), "listening"); }, kTimeout));

    // A second service cannot have the port.
    Process second({TQ_RENDEZVOUS_BINARY, "--listen", address}, {}, dir.file("second.log"));
    EXPECT_NE(second.wait(), 0);
    EXPECT_TRUE(holds(dir.read("second.log"), "cannot listen")) << dir.read("second.log");

    // Builds a player's environment. The role names the folder, so player("host", "Ann") keeps its
    // files in host/ of the temporary directory, where the store.xml checks look.
    const auto player = [&](const char* role, const char* name) {
        return std::vector<std::string>{"TQ_USER_FOLDER=" + dir.file(role), "TQ_RENDEZVOUS=" + address,
                                        std::string("TQ_STORE_NAME=") + name};
    };
    Process host({TQ_RENDEZVOUS_DRIVER, "host"}, player("host", "Ann"), dir.file("host.log"));
    Process guest({TQ_RENDEZVOUS_DRIVER, "guest"}, player("guest", "Bo"), dir.file("guest.log"));
    // Both players already run, so the order of these two waits does not order them. The logs are
    // read into strings only after both have exited, when nothing more can be written.
    EXPECT_EQ(guest.wait(), 0) << dir.read("guest.log");
    EXPECT_EQ(host.wait(), 0) << dir.read("host.log");
    const std::string hostLog = dir.read("host.log");
    const std::string guestLog = dir.read("guest.log");
    EXPECT_TRUE(holds(guestLog, "entered Ann's lobby of Ann")) << guestLog;
    EXPECT_TRUE(holds(hostLog, "packet Hello! from")) << hostLog;
    EXPECT_TRUE(holds(guestLog, "packet Welcome! from")) << guestLog;
    // Two folders, two users, each id kept in its folder.
    EXPECT_TRUE(dir.exists("host/store.xml"));
    EXPECT_TRUE(dir.exists("guest/store.xml"));
    EXPECT_NE(dir.read("host/store.xml"), dir.read("guest/store.xml"));

    // The service has to turn the signal into an orderly end with status 0. Its log is read after
    // the exit because the "stopped" line comes last.
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(), 0);
    const std::string serviceLog = dir.read("service.log");
    EXPECT_TRUE(holds(serviceLog, "\"Bo\" joined lobby")) << serviceLog;
    EXPECT_TRUE(holds(serviceLog, "Rendezvous: stopped")) << serviceLog;
}

} // namespace
