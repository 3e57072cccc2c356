// Feeds arbitrary bytes to the peer link's packet reader as one received packet. Whatever comes:
// a greeting is only the exact seven bytes, a notice only two bytes with a port that is not 0, and
// the printed text holds no control character and only what the packet's bytes give.
#include "game/online/peer_link.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    const bool greeting = peer_packets::isGreeting(packet);
    check(greeting == (size == 7 && std::equal(packet.begin(), packet.end(), peer_packets::kGreeting.begin())));
    if (const auto port = peer_packets::readPortNotice(packet)) {
        check(size == 2 && *port != 0);
        check(peer_packets::portNotice(*port)[0] == data[0] && peer_packets::portNotice(*port)[1] == data[1]);
    } else {
        check(size != 2 || (data[0] == 0 && data[1] == 0));
    }
    const std::string text = peer_packets::printable(packet);
    // Every byte becomes at most four ("\xNN").
    check(text.size() <= size * 4);
    check(std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
    return 0;
}
