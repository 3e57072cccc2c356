// Peer packets sent and read on a thread of their own while the game thread runs the store's
// callback runs, as the peer link's negotiation does.
#include "tests/tools/rendezvous_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RendezvousThreadsTest, PeerPacketsFromAnotherThread) {
    tq::test::RendezvousRig rig;
    ASSERT_TRUE(rig.started);
    tq::test::OnlineClient& ann = rig.connect(11, "Ann");
    tq::test::OnlineClient& bo = rig.connect(22, "Bo");
    // Fewer than the 32 a session holds unread, however the threads interleave.
    constexpr int kPackets = 30;

    std::atomic<bool> finished{false};
    std::vector<std::string> read;
    std::thread negotiation([&] {
        bo.store.acceptP2PSessionWithUser(11);
        for (int i = 0; i < kPackets; ++i) {
            const std::string text = std::to_string(i);
            EXPECT_TRUE(ann.store.sendP2PPacket(22, text.data(), static_cast<uint32_t>(text.size())));
        }
        tq::test::pollUntil([&] {
            char buffer[16];
            uint32_t size = 0;
            uint64_t sender = 0;
            while (bo.store.readP2PPacket(buffer, sizeof buffer, size, sender))
                read.emplace_back(buffer, size);
            tq::StoreClient::P2PSessionState state;
            bo.store.getP2PSessionState(11, state);
            return read.size() == kPackets;
        });
        bo.store.closeP2PSessionWithUser(11);
        finished = true;
    });
    rig.pumpUntil([&] { return finished.load(); });
    negotiation.join();
    ASSERT_EQ(read.size(), static_cast<size_t>(kPackets));
    for (int i = 0; i < kPackets; ++i)
        EXPECT_EQ(read[static_cast<size_t>(i)], std::to_string(i));
}

} // namespace
