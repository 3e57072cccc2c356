// Feeds arbitrary bytes to the store client's rendezvous side as messages of the service: each
// message is a length byte and that many bytes. The client is welcomed and waits for a lobby
// list, a lobby made and a lobby joined. Whatever comes, what it tells the game stays within the
// service's limits and every peer packet it hands out fits the buffer.
#include "engine/core/log.h"
#include "engine/platform/rendezvous_client.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tq::setLogSink([](std::string_view) {}), true);
    static_cast<void>(quiet);
    tq::StoreSettings settings;
    settings.userId = 11;
    settings.linkPort = 5000;
    settings.friends = {22};
    tq::RendezvousClient client(settings);
    client.connectionUp(0x7F000001);
    client.received(rv::encode(rv::ServiceMessage(rv::Welcome{11})));
    client.requestLobbyList();
    client.createLobby(2);
    client.joinLobby(1);
    client.acceptSession(22);

    size_t at = 0;
    while (at < size) {
        const size_t take = std::min<size_t>(data[at], size - at - 1);
        client.received({data + at + 1, take});
        at += 1 + take;
    }
    for (int32_t i = 0; client.lobbyByIndex(i) != 0; ++i)
        check(i < static_cast<int32_t>(rv::kMaxListedLobbies));
    const uint64_t lobby = client.currentLobby();
    check(client.lobbyMemberCount(lobby) <= static_cast<int32_t>(rv::kMaxLobbyMembers));
    check(client.personaName(22).size() <= rv::kMaxNameBytes);
    char buffer[8];
    uint32_t got = 0;
    uint64_t sender = 0;
    for (int reads = 0; client.readPacket(buffer, sizeof buffer, got, sender); ++reads)
        check(got <= sizeof buffer && sender != 0 && sender != 11 && reads < 64);
    client.connectionDown();
    for (const tq::StoreEvent& event : client.takeEvents())
        if (const auto* result = std::get_if<tq::StoreCallResultData>(&event))
            check(result->call != tq::kInvalidCallHandle);
    return 0;
}
