// The online link's cost. "snapshot-stream": a host and a guest over ENet's loopback, the host's
// match holding 200 units a side; a frame is both machines' network updates, the host sending its
// periodic snapshot through its own client and its server to the guest. The baseline moves the
// same packets through three bare ENet hosts (a client, a relaying server, a client). The idle
// update of a paired host (its client and its server) is set against two bare service calls.
// Run from the repository's root (scripts/bench does), where the match's data is.
#include "bench/bench_compare.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/platform/enet_clock.h"
#include "game/match/game_module.h"
#include "game/online/net_system.h"
#include "tests/support/match_harness.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSnapshotChannel = 6;
constexpr double kFramesPerSecond = 60.0;

// Services until done answers true; aborts after five seconds.
template <class Done>
void serviceUntil(const std::vector<NetSystem*>& systems, const std::vector<tq::MessageBus*>& buses, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        for (NetSystem* each : systems)
            each->update();
        for (tq::MessageBus* bus : buses)
            bus->pump();
        if (std::chrono::steady_clock::now() > end)
            std::abort();
    }
}

// The guest's side of a machine: a clock, a bus, a generator and its network system, no match.
struct GuestMachine {
    int64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    tq::Random random{2};
    NetSystem net{{.bus = bus, .clock = clock, .random = random, .match = [] { return nullptr; }}};
};

// The host (its match of `units` a side online, its server and own client) paired with a guest,
// the match's link running and the periodic snapshot due every update.
struct StreamScene {
    explicit StreamScene(int64_t units) {
        enet_initialize();
        if (!harness.readProfile("data/bralls/online/combat.xml"))
            std::abort();
        harness.profile.online = harness.profile.authoritative = true;
        harness.profile.players[1].remote = true;
        if (!harness.startMatch(3) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        for (int side = 1; side <= 2; ++side)
            for (int64_t i = 0; i < units; ++i)
                if (!match.world().createElemental(1, 2, false, 0, match.player(side), false))
                    std::abort();
        host.startServer("127.0.0.1", 0);
        host.startLoopbackClient(host.serverPort());
        guest.net.startClient("127.0.0.1", host.serverPort(), 0);
        serviceUntil({&host, &guest.net}, {&harness.bus, &guest.bus}, [&] { return host.isConnected() && guest.net.isConnected(); });
        harness.bus.send(tq::Message("ClientGameReady"));
        guest.bus.send(tq::Message("ClientGameReady"));
        serviceUntil({&host, &guest.net}, {&harness.bus, &guest.bus}, [&] { return host.gameRunning() && guest.net.gameRunning(); });
        tq::ClockChannel& channel = harness.clock.channels[kSnapshotChannel];
        channel.time.store(channel.time.load() + 2.0);
    }
    ~StreamScene() {
        host.shutDown();
        guest.net.shutDown();
    }

    tq::test::MatchHarness harness;
    tq::Random random{1};
    NetSystem host{{.bus = harness.bus, .clock = harness.clock, .random = random, .match = [this] { return &harness.match(); }}};
    GuestMachine guest;
};

void BM_SnapshotStream(benchmark::State& state) {
    StreamScene scene(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        scene.host.update();
        scene.guest.net.update();
        bytes += scene.host.snapshot().bytes.size();
    }
    if (bytes == 0)
        state.SkipWithError("no snapshot was sent");
    state.counters["bytes_per_s_at_60fps"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations()) * kFramesPerSecond;
}
BENCHMARK(BM_SnapshotStream)->Arg(200)->Unit(benchmark::kMicrosecond);

// Three bare hosts: a client, a server relaying what it receives to its other peer, a client.
struct BareRelay {
    BareRelay() {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        server = enet_host_create(&address, 2, 2, 0, 0);
        ENetAddress bound{};
        enet_socket_get_address(server->socket, &bound);
        for (ENetHost** client : {&sender, &receiver}) {
            *client = enet_host_create(nullptr, 1, 2, 0, 0);
            enet_host_connect(*client, &bound, 2, 0);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server->connectedPeers < 2 || sender->connectedPeers < 1 || receiver->connectedPeers < 1) {
            frame();
            if (std::chrono::steady_clock::now() > end)
                std::abort();
        }
    }
    ~BareRelay() {
        for (ENetHost* host : {sender, server, receiver})
            enet_host_destroy(host);
    }
    void service(ENetHost* host) {
        ENetEvent event{};
        while (tq::serviceEnetHost(host, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            if (host == server) {
                ENetPeer* other = event.peer == &server->peers[0] ? &server->peers[1] : &server->peers[0];
                enet_peer_send(other, 0, enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
            }
            enet_packet_destroy(event.packet);
        }
    }
    void frame() {
        service(sender);
        service(server);
        service(receiver);
    }

    ENetHost* sender = nullptr;
    ENetHost* server = nullptr;
    ENetHost* receiver = nullptr;
};

void BM_SnapshotStreamBareBaseline(benchmark::State& state) {
    // A packet of the snapshot's size: 110 bytes and 48 a unit.
    const std::vector<uint8_t> packet(110 + 48 * 2 * static_cast<size_t>(state.range(0)), 28);
    BareRelay relay;
    for (auto _ : state) {
        enet_peer_send(&relay.sender->peers[0], 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
        relay.frame();
    }
}
BENCHMARK(BM_SnapshotStreamBareBaseline)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_IdleHostUpdate(benchmark::State& state) {
    enet_initialize();
    int64_t ticks = 0;
    tq::GameClock clock{{[&ticks] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    tq::Random random{1};
    NetSystem host{{.bus = bus, .clock = clock, .random = random, .match = [] { return nullptr; }}};
    GuestMachine guest;
    host.startServer("127.0.0.1", 0);
    host.startLoopbackClient(host.serverPort());
    guest.net.startClient("127.0.0.1", host.serverPort(), 0);
    serviceUntil({&host, &guest.net}, {&bus, &guest.bus}, [&] { return host.isConnected() && guest.net.isConnected(); });
    for (auto _ : state)
        host.update();
    host.shutDown();
    guest.net.shutDown();
}
BENCHMARK(BM_IdleHostUpdate)->Unit(benchmark::kMicrosecond);

void BM_IdleBareServiceBaseline(benchmark::State& state) {
    BareRelay relay;
    ENetEvent event{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::serviceEnetHost(relay.sender, &event, 0));
        benchmark::DoNotOptimize(tq::serviceEnetHost(relay.server, &event, 0));
    }
}
BENCHMARK(BM_IdleBareServiceBaseline)->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("BM_SnapshotStream/200", "BM_SnapshotStreamBareBaseline/200");
TQ_BENCH_COMPARE("BM_IdleHostUpdate", "BM_IdleBareServiceBaseline");

} // namespace

TQ_BENCH_MAIN()
