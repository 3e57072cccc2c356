#include "game/online/link_keeper.h"

#include "tests/game/online/net_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tq::test {
namespace {

using namespace std::chrono_literals;

// The host runs on a thread of its own and services its link all along, as a game does frame
// after frame; the guest's game thread (the test's) is held up longer than the peers' time-out,
// as a screen loading on it holds it up.
class LinkKeeperThreadsTest : public NetRig {
protected:
    ~LinkKeeperThreadsTest() override {
        stopHost = true;
        if (hostThread.joinable())
            hostThread.join();
    }
    // The host's machine, made, serviced and ended on its thread; it says it is ready to draft
    // as soon as the pair is made.
    void runHost() {
        hostThread = std::thread([this] {
            NetMachine host;
            host.net.startServer("127.0.0.1", 0);
            host.net.startLoopbackClient(host.net.serverPort());
            hostPort = host.net.serverPort();
            bool ready = false;
            while (!stopHost) {
                host.net.update();
                host.bus.pump();
                if (!ready && host.count("SeverPlayersPaired") == 1) {
                    host.bus.send(Message("ClientDraftBegin"));
                    ready = true;
                }
                hostHeardGone = host.count("PeerDisconected");
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    static void holdUpGameThread() {
        std::this_thread::sleep_for(std::chrono::milliseconds(NetSystem::kPeerTimeoutMs) + 2 * LinkKeeper::kQuietBound);
    }

    NetMachine guest;
    std::thread hostThread;
    std::atomic<bool> stopHost{false};
    std::atomic<uint16_t> hostPort{0};
    std::atomic<size_t> hostHeardGone{0};
};

// Neither machine drops the other, and what the guest sent just before is heard afterwards: the
// server's answer to both players' readiness comes.
TEST_F(LinkKeeperThreadsTest, AGameThreadHeldUpBeyondThePeerTimeOutKeepsItsPeerAndItsMessages) {
    runHost();
    ASSERT_TRUE(pollUntil([&] { return hostPort != 0; }, 5s));
    guest.net.startClient("127.0.0.1", hostPort, 0);
    ASSERT_TRUE(serviceUntil({&guest}, {}, [&] { return guest.count("SeverPlayersPaired") == 1; }));
    guest.bus.send(Message("ClientDraftBegin"));
    holdUpGameThread();
    EXPECT_TRUE(serviceUntil({&guest}, {}, [&] { return guest.count("ServerDraftBegin") == 1; }));
    EXPECT_GT(guest.net.keptWhileHeldUp(), 0u);
    EXPECT_EQ(guest.count("PeerDisconected"), 0u);
    EXPECT_TRUE(guest.net.isConnected());
    EXPECT_EQ(hostHeardGone, 0u);
}

// The guest's game killed in the draft while the host's game thread is held up: the keeper's
// servicing notices the lost peer, and the host hears of it once when its thread comes back; its
// own leaving afterwards ends its link cleanly.
class KilledGuestThreadsTest : public NetRig {};

TEST_F(KilledGuestThreadsTest, AHostHeldUpWhenItsGuestIsKilledHearsOfItOnceAndLeaves) {
    NetMachine host;
    auto guest = std::make_unique<NetMachine>();
    startHost(host);
    guest->net.startClient("127.0.0.1", host.net.serverPort(), 0);
    for (NetMachine* machine : {&host, guest.get()}) {
        ASSERT_TRUE(serviceUntil({&host, guest.get()}, {}, [&] { return machine->count("SeverPlayersPaired") == 1; }));
        machine->bus.send(Message("ClientDraftBegin"));
    }
    ASSERT_TRUE(serviceUntil({&host, guest.get()}, {}, [&] {
        return host.count("ServerDraftBegin") == 1 && guest->count("ServerDraftBegin") == 1;
    }));
    // Its hosts go without a word, as a killed process's do.
    guest.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(NetSystem::kPeerTimeoutMs) + 2 * LinkKeeper::kQuietBound);
    EXPECT_GT(host.net.keptWhileHeldUp(), 0u);
    ASSERT_TRUE(serviceUntil({&host}, {}, [&] { return host.count("PeerDisconected") == 1; }));
    settle({&host}, {});
    EXPECT_EQ(host.count("PeerDisconected"), 1u);
    EXPECT_FALSE(host.net.isConnected());
    host.net.disconnectAll();
    EXPECT_TRUE(serviceUntil({&host}, {}, [&] { return host.net.idle() && host.count("PeerDisconected") >= 2; }));
}

} // namespace
} // namespace tq::test
