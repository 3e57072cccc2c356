// The links' clock: a step of the wall clock, as a time service makes, while a reliable packet is
// on its way. The machine's own clock must not be set by a test, so this executable's
// gettimeofday, which ENet reads, is the real wall clock plus a step the test sets.
#include "tests/game/online/net_rig.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace {

std::atomic<int64_t> wallStepMicroseconds{0};

} // namespace

extern "C" int gettimeofday(struct timeval* __restrict out, void* __restrict) noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t micros = int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000 + wallStepMicroseconds.load();
    out->tv_sec = static_cast<time_t>(micros / 1'000'000);
    out->tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    return 0;
}

namespace tq::test {
namespace {

// Steps the wall clock while it lives, and takes the step back at its end.
class WallClockStep {
public:
    explicit WallClockStep(int64_t seconds) : micros_(seconds * 1'000'000) { wallStepMicroseconds += micros_; }
    ~WallClockStep() { wallStepMicroseconds -= micros_; }
    WallClockStep(const WallClockStep&) = delete;
    WallClockStep& operator=(const WallClockStep&) = delete;

private:
    int64_t micros_;
};

class LinkClockTest : public NetRig {
protected:
    NetMachine host;
    NetMachine guest;
};

// Without this the case below would prove nothing: ENet itself reads the stepped clock.
TEST_F(LinkClockTest, ENetReadsTheSteppedWallClock) {
    const enet_uint32 before = enet_time_get();
    const WallClockStep step(30);
    EXPECT_GE(enet_time_get() - before, 30'000u);
}

// By the wall clock the packet in flight goes ten seconds unanswered, and ENet by itself drops
// the link at its next service; the links are timed by the monotonic clock instead.
TEST_F(LinkClockTest, AWallClockStepWithAPacketInFlightKeepsTheLink) {
    ASSERT_NO_FATAL_FAILURE(pairMachines(host, guest));
    host.bus.send(Message("ClientGameReady"));
    guest.bus.send(Message("ClientGameReady"));
    // Sent, and not yet acknowledged: the host has not read it.
    guest.net.update();
    const WallClockStep step(10);
    EXPECT_TRUE(serviceUntil({&host, &guest}, {}, [&] { return host.net.gameRunning() && guest.net.gameRunning(); }));
    settle({&host, &guest}, {});
    EXPECT_EQ(host.count("PeerDisconected"), 0u);
    EXPECT_EQ(guest.count("PeerDisconected"), 0u);
    EXPECT_TRUE(host.net.linkConnected());
    EXPECT_TRUE(guest.net.linkConnected());
}

} // namespace
} // namespace tq::test
