// Feeds arbitrary bytes to a rendezvous service holding users and a lobby, as messages of its
// users' connections: each message is a connection byte, a length byte and that many bytes; a
// connection byte of 255 instead steps the clock by the next byte's tenths of a second. Whatever
// comes, every lobby keeps its rules, every user is in the lobby it names, and everything the
// service sends is a message within the limits.
#include "tools/rendezvous_service.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace rv = tq::rendezvous;

void check(bool condition) {
    if (!condition)
        std::abort();
}

class CheckingOutbox : public tq::tools::ServiceOutbox {
public:
    void send(tq::tools::ConnectionId, rv::Bytes bytes) override {
        std::string refusal;
        check(rv::decodeServiceMessage(bytes, refusal).has_value());
    }
    void close(tq::tools::ConnectionId) override {}
};

constexpr tq::tools::ConnectionId kConnections = 4;

void checkRules(const tq::tools::RendezvousService& service) {
    for (const auto& [id, lobby] : service.lobbies()) {
        check(!lobby.members.empty() && lobby.members.size() <= lobby.maxMembers);
        check(std::find(lobby.members.begin(), lobby.members.end(), lobby.owner) != lobby.members.end());
        check(lobby.data.size() <= rv::kMaxDataKeys);
        for (uint64_t member : lobby.members) {
            const auto* user = service.user(member);
            check(user && user->lobby == id);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tq::setLogSink([](std::string_view) {}), true);
    static_cast<void>(quiet);
    CheckingOutbox outbox;
    tq::tools::RendezvousService service(outbox, {.timeoutSeconds = 10});
    // Users 11, 22 and 33; 11 owns a lobby of two with data, 22 is in it; connection 4 is nobody yet.
    for (tq::tools::ConnectionId c = 1; c <= kConnections; ++c) {
        service.connected(c, c == 3 ? 0xC0A80102 : 0x7F000001);
        if (c < kConnections)
            service.received(c, rv::encode(rv::ClientMessage(rv::Hello{.userId = c * 11u, .name = "U", .linkPort = 1,
                                                                       .friends = {11, 22}})));
    }
    service.received(1, rv::encode(rv::ClientMessage(rv::CreateLobby{.request = 1, .maxMembers = 2})));
    service.received(1, rv::encode(rv::ClientMessage(rv::SetLobbyData{.lobby = 1, .key = "type", .value = "public"})));
    service.received(2, rv::encode(rv::ClientMessage(rv::JoinLobby{.request = 1, .lobby = 1})));

    size_t at = 0;
    double clock = 0;
    while (at + 2 <= size) {
        const uint8_t connection = data[at];
        const size_t length = data[at + 1];
        at += 2;
        if (connection == 255) {
            clock += length / 10.0;
            service.setClock(clock);
        } else {
            const size_t take = std::min(length, size - at);
            service.received(connection % kConnections + 1, {data + at, take});
            at += take;
        }
        checkRules(service);
    }
    for (tq::tools::ConnectionId c = 1; c <= kConnections; ++c)
        service.disconnected(c);
    check(service.lobbies().empty() && service.connectionCount() == 0);
    return 0;
}
