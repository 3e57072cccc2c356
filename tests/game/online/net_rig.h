#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/platform/enet_clock.h"
#include "game/online/net_system.h"
#include "game/player/quorvy_data.h"
#include "tests/support/poll_until.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// One message a machine heard: its name and payload.
struct Heard {
    std::string name;
    std::vector<uint8_t> payload;
};

// The names a client hears from the server, and the disconnect.
inline const std::vector<std::string> kHeardNames{
    "ServerPlayerAck",      "SeverPlayersPaired",   "ServerDraftBegin",      "ServerDraftGameMode",
    "ServerDraftBeginSkills", "ServerDraftCountdown", "ServerGameDraft",     "ServerGameReady",
    "Player_SkillExecute",  "ServerCombatEvent",    "ServerTowerHitEvent",   "ServerCheckpointCapture",
    "ServerCreateElemental", "ServerGraveyardSpawn", "ServerGEAutoCast",     "ServerCreateFlag",
    "ServerFlagInteract",   "PeerDisconected"};

// A machine's services and its network system, recording what its bus delivers.
struct NetMachine {
    NetMachine() {
        for (const std::string& name : kHeardNames)
            subscriptions.push_back(bus.subscribe(name, [this, name](const Message& message) {
                Heard heard{name, {message.payload, message.payload + message.size}};
                if (name == "ServerGameDraft") {
                    NetBytesReference reference;
                    std::memcpy(&reference, message.payload, sizeof reference);
                    heard.payload.assign(reference.data, reference.data + reference.size);
                }
                this->heard.push_back(std::move(heard));
                return true;
            }));
    }
    size_t count(const std::string& name) const {
        return static_cast<size_t>(std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.name == name; }));
    }
    const Heard* last(const std::string& name) const {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }

    int64_t ticks = 0;
    GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    MessageBus bus{clock};
    Random random{7};
    GameModule* match = nullptr;
    // What the passives add to a side's draft, as the server asks it.
    NetDraftCap bonus;
    NetSystem net{{.bus = bus,
                   .clock = clock,
                   .random = random,
                   .match = [this] { return match; },
                   .draftBonus = [this](int32_t) { return bonus; }}};
    std::vector<Heard> heard;
    std::vector<Subscription> subscriptions;
};

// A bare ENet client or server, for crafted packets and for hearing exactly what arrives.
struct BareHost {
    ~BareHost() {
        if (host)
            enet_host_destroy(host);
    }
    void connect(uint16_t port) {
        if (host)
            enet_host_destroy(host);
        disconnected = false;
        host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer = enet_host_connect(host, &address, 2, 0);
    }
    void listen() {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        host = enet_host_create(&address, 1, 2, 0, 0);
    }
    uint16_t port() const {
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        return bound.port;
    }
    void service() {
        ENetEvent event{};
        while (tq::serviceEnetHost(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                peer = event.peer;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                disconnected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
    }
    void send(const std::vector<uint8_t>& bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    bool connected() const { return peer && peer->state == ENET_PEER_STATE_CONNECTED; }

    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool disconnected = false;
    std::vector<std::vector<uint8_t>> received;
};

// ENet, the game's data folder as working directory and a resource manager with the combination
// data, as the system provider sets them up.
class NetRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(enet_initialize(), 0); }
    static void TearDownTestSuite() { enet_deinitialize(); }

    NetRig() : previous_(ResourceManager::global.exchange(&resources)) {
        resources.registerResource(recipes.get(), QuorvyData::kResourceId, ResourceOwnership::Caller);
    }
    ~NetRig() override { ResourceManager::global = previous_; }

    // Services every network system and bare host given, and pumps the machines' buses, until done
    // answers true (bounded: ENet's loopback needs a few milliseconds of real time).
    bool serviceUntil(std::vector<NetMachine*> machines, std::vector<BareHost*> bare, const std::function<bool()>& done) {
        return pollUntil([&] {
            for (NetMachine* machine : machines) {
                machine->net.update();
                machine->bus.pump();
            }
            for (BareHost* each : bare)
                each->service();
            return done();
        }, std::chrono::seconds(5));
    }
    // Services for a while with nothing awaited: what was going to arrive has arrived.
    void settle(std::vector<NetMachine*> machines, std::vector<BareHost*> bare) {
        int rounds = 0;
        serviceUntil(machines, bare, [&] { return ++rounds > 50; });
    }
    // The host's server and its own client, paired first as slot 0.
    void startHost(NetMachine& host) {
        host.net.startServer("127.0.0.1", 0);
        ASSERT_NE(host.net.serverPort(), 0);
        host.net.startLoopbackClient(host.net.serverPort());
        ASSERT_TRUE(serviceUntil({&host}, {}, [&] { return host.count("ServerPlayerAck") == 1; }));
    }
    // The host started and the guest's client connected, both paired (the guest in slot 1).
    void pairMachines(NetMachine& host, NetMachine& guest) {
        startHost(host);
        guest.net.startClient("127.0.0.1", host.net.serverPort(), 0);
        ASSERT_TRUE(serviceUntil({&host, &guest}, {}, [&] {
            return host.count("SeverPlayersPaired") == 1 && guest.count("SeverPlayersPaired") == 1;
        }));
    }

    WorkingDirectory cwd{sourceDir()};
    ResourceManager resources;
    std::unique_ptr<QuorvyData> recipes = std::make_unique<QuorvyData>();

private:
    ResourceManager* previous_;
};

} // namespace tq::test
