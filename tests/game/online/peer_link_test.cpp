/*
 * Checks the byte-level and text helpers behind online play, without opening a socket or building
 * a matchmaker. The packet tests pass raw byte vectors to the peer_packets functions and compare
 * what is recognised, decoded or printed. The matchmaker tests run tables of inputs through its
 * static rank and clock functions, mostly at the values where the result changes.
 */
#include "game/online/matchmaker.h"
#include "game/online/peer_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain literal converts to a view that stops at its first zero byte, so packets holding a zero
// are passed with an explicit length.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(PeerPacketsTest, OnlyTheExactGreetingIsOne) {
    EXPECT_TRUE(peer_packets::isGreeting(bytes(std::string_view("Hello!\0", 7))));
    for (const std::string_view other : {std::string_view("Hello!"), std::string_view("Hello!\0\0", 8),
                                         std::string_view("hello!\0", 7), std::string_view("", 0)})
        EXPECT_FALSE(peer_packets::isGreeting(bytes(other))) << other.size();
}

TEST(PeerPacketsTest, NoticesCarryANonZeroLittleEndianPort) {
    // The low byte comes first: 0x39, 0x30 is 0x3039, or 12345. A zero port or any length but two
    // gives no port.
    const struct {
        std::vector<uint8_t> packet;
        std::optional<uint16_t> port;
    } cases[] = {
        {{0x39, 0x30}, 12345},
        {{0xff, 0xff}, 65535},
        {{0x00, 0x00}, std::nullopt},
        {{0x39}, std::nullopt},
        {{0x39, 0x30, 0x00}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peer_packets::readPortNotice(c.packet), c.port) << c.packet.size();
    const auto notice = peer_packets::portNotice(40000);
    EXPECT_EQ(peer_packets::readPortNotice(notice), 40000);
}

TEST(PeerPacketsTest, PrintedTextStaysWithinTheBytesAndEscaped) {
    EXPECT_EQ(peer_packets::printable(bytes(std::string_view("Hello!\0", 7))), "Hello!");
    // No terminating zero: nothing past the received size is read.
    EXPECT_EQ(peer_packets::printable(bytes("Hi")), "Hi");
    EXPECT_EQ(peer_packets::printable(bytes("a\nforged line\x01")), "a\\nforged line\\x01");
    EXPECT_EQ(peer_packets::printable({}), "");
    EXPECT_EQ(peer_packets::dotted(0x0100007fu), "127.0.0.1");
}

TEST(MatchmakerTextTest, RankFollowsTheOnlinePoints) {
    const struct {
        uint32_t pvp;
        // The rank is 99 minus the points, held at 1: 97 gives 2, 98 gives 1, and 99 still gives 1
        // rather than 0.
        int32_t rank;
    } cases[] = {{0, 99}, {1, 98}, {50, 49}, {97, 2}, {98, 1}, {99, 1}, {5000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Matchmaker::rankOf(c.pvp), c.rank) << c.pvp;
}

TEST(MatchmakerTextTest, WaitingClockShowsMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.0, "0:00"}, {0.99, "0:00"}, {59.9, "0:59"}, {60.0, "1:00"}, {65.5, "1:05"}, {3599.0, "59:59"},
                 {3600.0, "60:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(Matchmaker::clockText(c.seconds), c.text) << c.seconds;
}

} // namespace
