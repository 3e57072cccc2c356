// The built qb-rendezvous and two matchmaking games of the test driver, each a process with its
// own user folder and id, clicking "anyone" in the same second: both make a lobby, one finds the
// other's at its repeat and becomes the guest, and the host's server pairs the two.
#include "engine/platform/rendezvous_client.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tq::test::Process;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of the text in order, each after the one before.
bool inOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return false;
        at += line.size();
    }
    return true;
}

TEST(MatchmakingProcessGlTest, TwoGamesClickingAtOnceEndAsOneHostAndOneGuest) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const tq::test::TempDir dir;
    const std::string address = "127.0.0.1:" + std::to_string(tq::freeUdpPort());
    Process service({TQ_RENDEZVOUS_BINARY, "--listen", address}, {}, dir.file("service.log"));
    ASSERT_TRUE(tq::test::pollUntil([&] { return holds(dir.read("service.log"), "listening"); }, std::chrono::seconds(40)));

    const std::string clickAt = std::to_string(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 3.0);
    const auto player = [&](const char* folder, const char* id, const char* name) {
        return std::vector<std::string>{"TQ_USER_FOLDER=" + dir.file(folder), "TQ_RENDEZVOUS=" + address,
                                        std::string("TQ_STORE_USER=") + id, std::string("TQ_STORE_NAME=") + name,
                                        "TQ_CLICK_AT=" + clickAt};
    };
    Process ann({TQ_MATCHMAKING_DRIVER}, player("ann", "101", "Ann"), dir.file("ann.log"));
    Process bo({TQ_MATCHMAKING_DRIVER}, player("bo", "202", "Bo"), dir.file("bo.log"));
    EXPECT_EQ(ann.wait(std::chrono::seconds(270)), 0) << dir.read("ann.log");
    EXPECT_EQ(bo.wait(std::chrono::seconds(270)), 0) << dir.read("bo.log");
    // Each line of a driver's log ends with its new line: one more in front makes every line
    // begin with one.
    const std::string logs[] = {"\n" + dir.read("ann.log"), "\n" + dir.read("bo.log")};
    const std::string opponents[] = {"202", "101"};

    int servers = 0;
    std::vector<std::string> slots;
    for (int i = 0; i < 2; ++i) {
        const std::string& log = logs[i];
        servers += holds(log, "runs server: 1");
        EXPECT_TRUE(holds(log, "runs server: 1") || holds(log, "runs server: 0")) << log;
        EXPECT_TRUE(inOrder(log, {"\nNegotiating P2P connection with " + opponents[i], "\nRemote: 127.0.0.1:",
                                  "\nSteam ID: " + opponents[i], "\nMsg: Hello!", "\nLocal: 127.0.0.1:", "\nUser name: ",
                                  "\nConnected to server.", "\nOpponent player found. Player ID assigned: "}))
            << log;
        const size_t at = log.find("Player ID assigned: ");
        if (at != std::string::npos)
            slots.push_back(log.substr(at + 20, 1));
    }
    EXPECT_EQ(servers, 1) << logs[0] << logs[1];
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_TRUE((slots[0] == "0" || slots[0] == "1") && (slots[1] == "0" || slots[1] == "1"));
    // The guest left its own lobby for the host's.
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(), 0);
}

} // namespace
