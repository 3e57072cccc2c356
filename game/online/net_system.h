#pragma once

#include "engine/core/message_bus.h"
#include "engine/core/owner_thread.h"
#include "engine/core/thread_annotations.h"
#include "game/match/net_link.h"
#include "game/match/net_snapshot.h"
#include "game/match/peer_link.h"
#include "game/online/link_keeper.h"
#include "game/online/net_match_state.h"

#include <enet/enet.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

class GameModule;

namespace tq {
class GameClock;
class Random;
}

// What a network system works with: its bus, its clock (channel 6 times the snapshots, channel 7
// stamps them), the generator that draws the online map, the running match (null: none), and
// what every bonus passive together adds to a side in a game mode (none: nothing), which caps
// the drafts the server takes.
struct NetServices {
    tq::MessageBus& bus;
    tq::GameClock& clock;
    tq::Random& random;
    std::function<GameModule*()> match;
    std::function<NetDraftCap(int32_t gameMode)> draftBonus;
};

// What carries a network system's packets where no socket does: a link between two systems in one
// process that decides when each packet arrives (frame-exact tests of the rules). The host's own
// client is slot 0, the guest's slot 1.
class NetWire {
public:
    virtual ~NetWire() = default;
    // A packet of this machine's client, for the host's server.
    virtual void toServer(std::span<const uint8_t> packet) = 0;
    // A packet of the host's server, for the client of the slot.
    virtual void toClient(int slot, std::span<const uint8_t> packet) = 0;
    // The server ends the slot's link (its draft was refused).
    virtual void disconnect(int slot) = 0;
    virtual bool connected() const = 0;
};

// Which end of a wire a network system is: the host runs the server and its own client.
enum class NetWireEnd : bool { Host, Guest };

// "ServerGameDraft" carries the received copy by reference, valid only while it is delivered.
struct NetBytesReference {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

// The online match between two machines over ENet. The host runs a two-peer server and its own
// client through the loopback address; the guest runs a client. Game code posts named bus
// messages that become packets (game/match/net_protocol.h) and hears the server's answers as bus
// messages. The server trusts a peer only as far as its slot: the host's events (types 9 to 17)
// come only from the host's own client, every packet must have its type's exact length and
// values in range, and a draft that a player could not have made disconnects its sender.
//
// Game thread only: every operation asserts it. The hosts are made by the caller (after the
// peer link's negotiation) on that thread too; ENet is initialised by the system provider. While
// the game thread is held up the link keeper's thread services the hosts in its stead, under the
// hosts' lock, and keeps the events it takes for the game thread, which handles them in order.
class NetSystem : public NetLink, public PeerLink {
public:
    // A peer silent this long (milliseconds) is dropped.
    static constexpr enet_uint32 kPeerTimeoutMs = 5000;
    // The largest packet of the set: a match definition's copy after its type byte.
    static const size_t kMaximumPacketBytes;

    explicit NetSystem(NetServices services);
    ~NetSystem() override;
    NetSystem(const NetSystem&) = delete;
    NetSystem& operator=(const NetSystem&) = delete;

    // The two-peer server on the host (empty: any address) and port (0: any free one). Resets
    // the draft record; the chooser stays. A bind failure leaves no server, one line written.
    void startServer(const std::string& host, uint16_t port);
    // A client connecting to the remote host, bound to the local port unless it is 0.
    void startClient(const std::string& remoteHost, uint16_t remotePort, uint16_t localPort);
    // The host's own client, connecting to its server through 127.0.0.1 at the port.
    void startLoopbackClient(uint16_t port);
    void registerHandlers();
    // Both hosts go (at once, no disconnect sent) with the handlers; the system is offline, as
    // before ENet shuts down. The game thread is forgotten: the next start records it again.
    void shutDown();
    // Services both hosts without waiting until each has no event, then the periodic snapshot.
    void update();
    // Only the servicing of update: what arrived is handled and what waits is sent.
    void serviceHosts();
    // Times the link keeper serviced the hosts in the game thread's stead.
    uint64_t keptWhileHeldUp() const { return keeper_.kept(); }
    bool isConnected() const;
    void disconnectAll() override;

    // The matchmaker's opening: both hosts go at once, and the machine is offline (no server,
    // authoritative).
    void closeHosts();

    void sendSnapshot(int32_t reason) override;
    // The match's link runs ("ServerGameReady" was heard) and its peers are connected.
    bool linkConnected() const override { return gameRunning_ && isConnected(); }

    // The socket-free entry: the wire carries this system's packets from now on, and the server
    // (the host's end) has both slots paired. The packets the wire brings are handled as ENet's.
    void attachWire(NetWire& wire, NetWireEnd end);
    // A packet from the client of the slot, on the host's server.
    void receiveOnServer(int slot, std::span<const uint8_t> packet);
    // A packet from the server, on this machine's client.
    void receiveOnClient(std::span<const uint8_t> packet);

    bool isHost() const override { return isHost_; }
    bool peersConnected() const override { return isConnected(); }

    // Nothing this machine sent waits to leave or to be acknowledged.
    bool idle() const;

    bool runsServer() const { return runsServer_; }
    bool gameRunning() const { return gameRunning_; }
    bool onlineReady() const { return onlineReady_; }
    void setOnlineReady(bool ready) { onlineReady_ = ready; }
    // The server's bound port (0 without a server) and its socket, for the negotiation's datagrams.
    uint16_t serverPort() const;
    ENetSocket serverSocket() const;
    const NetMatchState& matchState() const { return matchState_; }
    NetMatchState& matchState() { return matchState_; }
    const NetSnapshot& snapshot() const { return snapshot_; }

private:
    void destroyClient();
    void destroyServer();
    // Unbound until it first sends unless a local port is given, or any port is asked for.
    enum class ClientBind : bool { LocalPortOnly, AnyPort };
    bool createClient(uint16_t localPort, ClientBind bind, const std::string& remoteHost, uint16_t remotePort);
    void service(ENetHost* host);
    // The host's next event: one the keeper took first, else ENet's.
    bool nextEvent(ENetHost* host, ENetEvent& event);
    // The keeper's work: the hosts serviced, their events kept for the game thread.
    void keepLinkServiced();
    // The events kept from a host that is going: their packets are freed.
    void dropKeptEvents(const ENetHost* host) TQ_REQUIRES(hostsMutex_);
    void onConnect(ENetPeer* peer);
    void onDisconnect(ENetPeer* peer);
    void onClientPacket(std::span<const uint8_t> packet);
    // Who sent a packet to the server: its record, and whether it is this process's own client.
    struct ServerSender {
        NetPeerRecord& record;
        bool ownClient = false;
    };
    void onServerPacket(ENetPeer* from, std::span<const uint8_t> packet);
    void checkServerPacket(ServerSender sender, std::span<const uint8_t> packet);
    void handleServerPacket(ServerSender sender, std::span<const uint8_t> packet);
    void onDraft(ServerSender sender, std::span<const uint8_t> packet);
    bool fromDraftChooser(const NetPeerRecord& sender, uint8_t type) const;
    void disconnectSlot(int slot);
    bool bothPeersKnown() const;
    void onGameEnd(std::span<const uint8_t> packet);
    void deliver(std::span<const uint8_t> packet);
    void deliverCast(std::span<const uint8_t> packet);
    void echoDecidedCasts();
    void applySnapshot(std::span<const uint8_t> packet);
    void periodicSnapshot();
    void sendToPeer(ENetPeer* peer, std::span<const uint8_t> bytes) TQ_REQUIRES(hostsMutex_);
    void sendToSlot(int slot, std::span<const uint8_t> bytes);
    void sendToBoth(std::span<const uint8_t> bytes);
    void sendFromClient(std::span<const uint8_t> bytes);
    bool isOwnClient(const ENetPeer* peer) const;
    ENetPeer* slotPeer(int slot) const TQ_REQUIRES(hostsMutex_);
    GameModule* runningMatch() const;
    double channelTime(uint32_t channel) const;

    NetServices services_;
    tq::OwnerThread gameThread_;
    NetWire* wire_ = nullptr;
    ENetHost* clientHost_ = nullptr;
    ENetPeer* clientPeer_ = nullptr;
    ENetHost* serverHost_ = nullptr;
    ENetAddress address_{};
    // The local port of this process's own loopback client, the host's authority on its server.
    uint16_t ownClientPort_ = 0;
    bool runsServer_ = false;
    bool isHost_ = true;
    bool gameRunning_ = false;
    bool onlineReady_ = false;
    NetSnapshot snapshot_;
    // A relayed snapshot is checked in this record before it is passed on.
    NetSnapshot relayCheck_;
    double nextSnapshotTime_ = 0;
    double snapshotInterval_ = 0;
    NetMatchState matchState_;
    std::vector<tq::Subscription> handlers_;
    // ENet's calls on the hosts, and the hosts' pointers where they change, are made under this
    // lock: the keeper's thread services them too. Only the game thread changes the pointers, so
    // it reads them without the lock.
    mutable tq::Mutex hostsMutex_;
    struct KeptEvent {
        ENetHost* host = nullptr;
        ENetEvent event{};
    };
    std::deque<KeptEvent> kept_ TQ_GUARDED_BY(hostsMutex_);
    // Last: its thread stops before the rest goes.
    LinkKeeper keeper_{[this] { keepLinkServiced(); }};
};
