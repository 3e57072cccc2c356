/*
 * Runs one machine's end of an online match: an ENet client, plus a two-slot server when the
 * machine hosts. Bus messages become packets whose first byte is the type; the server validates
 * them, updates the match state and relays or answers, and the client turns the answers back into
 * bus messages. Servicing pulls events one at a time and hands them on by which host they came
 * from. With a wire attached, packets skip the sockets but pass through the same checks and
 * handlers. On the hosting machine the server must be started before the client, because the
 * client's role is copied from the server flag.
 */
#include "game/online/net_system.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/platform/enet_clock.h"
#include "game/match/game_module.h"
#include "game/match/game_profile_copy.h"
#include "game/match/net_protocol.h"
#include "game/player/quorvy_data.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

using enum NetPacketType;

// Channel 6 times the periodic snapshots, channel 7 stamps them.
constexpr uint32_t kSnapshotTimerChannel = 6;
constexpr enet_uint8 kChannel = 0;
constexpr size_t kChannelCount = 2;
// Sizes the server's peer array as well as the loops over slots, so slot numbers are 0 and 1.
constexpr uint8_t kPeerRecords = 2;
// A draft: tower HP and campfire, the count, n skills of 3 bytes, four rates; the type byte first.
constexpr size_t kDraftFixedPacket = 19;
// Two bytes of key, low byte first, then one whose low seven bits are the skin. With 5 skills a
// draft is 19 + 15 = 34 bytes, and its rates start at byte 18.
constexpr size_t kDraftSkillBytes = 3;
constexpr size_t kMaxDraftSkills = 12;
constexpr int32_t kLastDraftableCategory = 3;

uint8_t typeByte(NetPacketType type) { return static_cast<uint8_t>(type); }

// The exact packet length of a type, the type byte included; 0 for types whose length is
// checked elsewhere (a draft, a snapshot, a match definition's copy) or that are never taken.
size_t exactLength(uint8_t type) {
    // Indexed directly by the type byte, so entries must follow the enum's order. An entry left
    // off the end would be filled with 0, which switches the length check off for that type.
    static constexpr std::array<uint8_t, kLastNetPacketType + 1> kLengths{
        0, 0,
        1, 3, 2, 0, 1, 13, 0, 17, 13, 13, 9, 5, 1, 13, 13, 2,  // 2-17, client to server
        2, 2, 10, 3, 4, 1, 0, 1, 13, 0, 0, 17, 13, 13, 9, 5, 1, 13, 13};  // 18-36
    // The bound keeps an unknown type from reading past the table. It also yields 0, which callers
    // take as "not checked here", so they must refuse unknown types before relying on this.
    return type <= kLastNetPacketType ? kLengths[type] : 0;
}

// An effect counts as known when its definition file loads and has a root element; id 7 is looked
// up as data/geffects/0007/effect.xml. Id 0 passes without a lookup, and is the one id accepted
// when there is no resource manager.
bool isGlobalEffect(int32_t id) {
    if (id == 0)
        return true;
    char path[48];
    std::snprintf(path, sizeof path, "data/geffects/%04d/effect.xml", id);
    tq::ResourceManager* resources = tq::ResourceManager::global.load();
    const tinyxml2::XMLDocument* doc = resources ? resources->getXmlDocument(path, nullptr, 0, false, false) : nullptr;
    return doc && doc->RootElement();
}

// Copied rather than cast, because the rates follow a variable number of 3-byte skills and so may
// sit at an unaligned address.
float readFloat(const uint8_t* at) {
    float value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Why a draft packet must be refused; null when a player's draft screen could have made it
// within the side's cap.
const char* draftFault(std::span<const uint8_t> packet, const NetDraftCap& cap) {
    // Must come before the count at byte 2 is read.
    if (packet.size() < kDraftFixedPacket)
        return "too short";
    const size_t n = packet[2];
    if (n > kMaxDraftSkills)
        return "too many skills";
    // Once this holds, the skill and rate offsets computed from n below stay inside the packet.
    if (packet.size() != kDraftFixedPacket + kDraftSkillBytes * n)
        return "length does not match its skills";
    tq::ResourceManager* resources = tq::ResourceManager::global.load();
    const auto* recipes = resources ? tq::resourceCast<QuorvyData>(resources->find(QuorvyData::kResourceId)) : nullptr;
    // Without the recipe table no skill could be judged, so the draft is refused, which makes the
    // caller disconnect the sender.
    if (!recipes)
        return "no combination data to check it against";
    std::set<int32_t> seen;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* at = &packet[3 + kDraftSkillBytes * i];
        // Low byte first: the bytes 0x2C, 0x01 give key 300.
        const int32_t key = at[0] | (at[1] << 8);
        const int32_t category = recipes->record(key).categoryIndex;
        if (category < 0 || category > kLastDraftableCategory)
            return "a skill that cannot be drafted";
        if (!seen.insert(key).second)
            return "a skill listed twice";
        // The top bit is left out of the test, so 0x80 and 0x81 pass just as 0 and 1 do.
        if ((at[2] & 0x7F) > 1)
            return "a skin other than 0 or 1";
    }
    // The top bit of this byte is not part of the tower HP: 0x94 is compared as 20.
    if ((packet[1] & 0x7F) > cap.towerHp)
        return "tower HP above the match's";
    const uint8_t* rates = &packet[3 + kDraftSkillBytes * n];
    for (size_t i = 0; i < kResourceCount; ++i) {
        const float rate = readFloat(rates + 4 * i);
        // Tested before the cap, since a NaN compares false with everything and would slip through
        // the "greater than" test below.
        if (!std::isfinite(rate) || rate < 0)
            return "a rate that is negative or no number";
        if (rate > cap.resources[i])
            return "resources above the match's";
    }
    return nullptr;
}

// Values the server's answers must hold for the client to take them.
bool clientValuesInRange(uint8_t type, std::span<const uint8_t> packet) {
    // Indexes the packet without checking its size, so it must run after the exact length test in
    // onClientPacket. Types without a case here pass unexamined.
    switch (static_cast<NetPacketType>(type)) {
    case PlayerAck:
    case PlayersPaired:
        return packet[1] < kPeerRecords;
    case DraftBegun:
        return packet[1] < kPeerRecords;
    case DraftGameModeChosen:
        return packet[1] < kOnlineModeCount && packet[2] <= 1;
    case DraftSkillsBegin:
        return packet[1] < kOnlineModeCount && isGlobalEffect(packet[2]);
    default:
        return true;
    }
}

} // namespace

const size_t NetSystem::kMaximumPacketBytes = 1 + kMaxHostCopyBytes;

NetSystem::NetSystem(NetServices services) : services_(std::move(services)) {}

NetSystem::~NetSystem() {
    // The keeper's thread still runs at this point, since members are destroyed after this body.
    // Both calls take the hosts' lock and null their pointer, so a late round of servicing finds
    // no host.
    destroyClient();
    destroyServer();
}

void NetSystem::closeHosts() {
    // Lighter than shutDown: the bus handlers stay subscribed and the game thread's claim is kept.
    gameThread_.claim();
    destroyClient();
    destroyServer();
    runsServer_ = false;
    isHost_ = true;
}

void NetSystem::destroyClient() {
    tq::LockGuard lock(hostsMutex_);
    // Must precede the host's destruction. A kept event points at a peer inside the host's memory,
    // and a later host allocated at the same address would otherwise be handed the old host's
    // events.
    dropKeptEvents(clientHost_);
    if (clientHost_)
        enet_host_destroy(clientHost_);
    clientHost_ = nullptr;
    clientPeer_ = nullptr;
    // Zero makes isOwnClient refuse every peer until a new loopback client has been bound.
    ownClientPort_ = 0;
}

void NetSystem::destroyServer() {
    tq::LockGuard lock(hostsMutex_);
    dropKeptEvents(serverHost_);
    if (serverHost_)
        enet_host_destroy(serverHost_);
    serverHost_ = nullptr;
}

void NetSystem::dropKeptEvents(const ENetHost* host) {
    std::erase_if(kept_, [host](const KeptEvent& kept) {
        if (kept.host != host)
            return false;
        // Of the event types, only a received packet carries memory to free. An event already
        // handed out by nextEvent has left the list, so its packet is not freed twice.
        if (kept.event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(kept.event.packet);
        return true;
    });
}

void NetSystem::startServer(const std::string& host, uint16_t port) {
    gameThread_.claim();
    // Set before the bind is tried, so after a failed bind this stays true while serverHost_ is
    // null, and isConnected answers false. startClient and startLoopbackClient read it to decide
    // isHost_.
    runsServer_ = true;
    isHost_ = true;
    // Sends and the connection test prefer a wire whenever one is set, so it has to go before
    // sockets can be used.
    wire_ = nullptr;
    destroyServer();
    address_ = {};
    address_.host = ENET_HOST_ANY;
    address_.port = port;
    // An empty host name leaves ENET_HOST_ANY in place; a name that cannot be resolved ends in the
    // same message as a failed bind.
    if (!host.empty() && enet_address_set_host(&address_, host.c_str()) != 0) {
        std::fputs("eNet error, server could not bind\n", stdout);
    } else {
        tq::LockGuard lock(hostsMutex_);
        // Two peers leave no room for a third connection. The zeros set no bandwidth limit in
        // either direction.
        serverHost_ = enet_host_create(&address_, kPeerRecords, kChannelCount, 0, 0);
        if (!serverHost_)
            std::fputs("eNet error, server could not bind\n", stdout);
        else
            serverHost_->maximumPacketSize = kMaximumPacketBytes;
    }
    std::fflush(stdout);
    matchState_.reset();
}

bool NetSystem::createClient(uint16_t localPort, ClientBind bind, const std::string& remoteHost, uint16_t remotePort) {
    // Takes and releases the hosts' lock itself, so it is called before the lock is taken here. It
    // also leaves clientPeer_ null, which the failure test below depends on.
    destroyClient();
    wire_ = nullptr;
    tq::LockGuard lock(hostsMutex_);
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    local.port = localPort;
    // A null address leaves the socket unbound. An address with port 0 binds it at once to a port
    // the system picks, which is what AnyPort asks for.
    clientHost_ = enet_host_create(localPort || bind == ClientBind::AnyPort ? &local : nullptr, 1, kChannelCount, 0, 0);
    address_ = {};
    address_.port = remotePort;
    if (clientHost_ && enet_address_set_host(&address_, remoteHost.c_str()) == 0)
        clientPeer_ = enet_host_connect(clientHost_, &address_, kChannelCount, 0);
    // Covers a failed host, a failed name lookup and a failed connect alike. A client host that
    // was created stays without a peer until the next destroyClient.
    if (!clientPeer_) {
        std::fputs("eNet error, peer creation failed\n", stdout);
        std::fflush(stdout);
        return false;
    }
    clientHost_->maximumPacketSize = kMaximumPacketBytes;
    // The 0 keeps ENet's default for the retry limit. With the minimum equal to the maximum, the
    // drop comes at the same time however the round-trip estimate has grown.
    enet_peer_timeout(clientPeer_, 0, kPeerTimeoutMs, kPeerTimeoutMs);
    return true;
}

void NetSystem::startClient(const std::string& remoteHost, uint16_t remotePort, uint16_t localPort) {
    gameThread_.claim();
    // A machine without a server becomes a guest here, and its client then lets queued server
    // events through to its bus.
    isHost_ = runsServer_;
    createClient(localPort, ClientBind::LocalPortOnly, remoteHost, remotePort);
    registerHandlers();
}

void NetSystem::startLoopbackClient(uint16_t port) {
    gameThread_.claim();
    isHost_ = runsServer_;
    // Bound at once, so that its port is known before it first sends: the server tells it by that port.
    if (createClient(0, ClientBind::AnyPort, "127.0.0.1", port)) {
        ENetAddress bound{};
        // If the port cannot be read, ownClientPort_ stays 0 and the server will not recognise
        // this client as the host's own, so its event packets are dropped.
        if (enet_socket_get_address(clientHost_->socket, &bound) == 0)
            ownClientPort_ = bound.port;
    }
    registerHandlers();
}

void NetSystem::registerHandlers() {
    gameThread_.claim();
    // Earlier subscriptions go first; otherwise registering again, as each client start does,
    // would send one bus message as two packets.
    handlers_.clear();
    for (const NetClientMessage& each : kNetClientMessages) {
        handlers_.push_back(services_.bus.subscribe(each.name, [this, each](const tq::Message& message) {
            // Both packets are reliable and share one channel, so the receiver has the snapshot
            // before the event that follows it. Outside a running game sendSnapshot sends nothing
            // and the event goes alone.
            if (each.snapshotFirst)
                sendSnapshot(1);
            std::vector<uint8_t> bytes{typeByte(each.type)};
            // The minimum keeps the copy inside the message's fixed payload array even if its size
            // field claims more.
            bytes.insert(bytes.end(), message.payload, message.payload + std::min(message.size, tq::Message::kPayloadCapacity));
            sendFromClient(bytes);
            return true;
        }));
    }
}

void NetSystem::shutDown() {
    gameThread_.claim();
    handlers_.clear();
    destroyClient();
    destroyServer();
    wire_ = nullptr;
    runsServer_ = gameRunning_ = onlineReady_ = false;
    isHost_ = true;
    gameThread_.release();
}

// Asks the socket rather than address_, since a server started on port 0 learns its real port only
// from the bind.
uint16_t NetSystem::serverPort() const {
    ENetAddress bound{};
    if (!serverHost_ || enet_socket_get_address(serverHost_->socket, &bound) != 0)
        return 0;
    return bound.port;
}

ENetSocket NetSystem::serverSocket() const {
    gameThread_.check();
    return serverHost_ ? serverHost_->socket : ENET_SOCKET_NULL;
}

// Echoes come after servicing, so casts that arrived this time are included, and so are ones the
// match decided since the last update.
void NetSystem::update() {
    serviceHosts();
    if (isHost_)
        echoDecidedCasts();
    periodicSnapshot();
}

void NetSystem::serviceHosts() {
    gameThread_.claim();
    // Tells the keeper that the game thread is doing the servicing itself.
    keeper_.serviced();
    if (clientHost_)
        service(clientHost_);
    if (serverHost_)
        service(serverHost_);
}

void NetSystem::service(ENetHost* host) {
    ENetEvent event{};
    while (host && nextEvent(host, event)) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // The client host's own connect event needs no handling: its state is read from
            // clientPeer_ when asked for.
            if (host == serverHost_)
                onConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            onDisconnect(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            // Only borrows the packet's bytes, which are freed right after the handler returns.
            // Nothing the handler calls may keep the span.
            const std::span<const uint8_t> packet(event.packet->data, event.packet->dataLength);
            if (host == serverHost_)
                onServerPacket(event.peer, packet);
            else
                onClientPacket(packet);
            // ENet gives up ownership of a packet with its receive event, so it is freed here even
            // if the handler destroyed the host it came from.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
        }
        // A packet's handling may have replaced the hosts (a disconnect from a handler does not).
        if (host != clientHost_ && host != serverHost_)
            return;
    }
}

// Kept events are older than what ENet still holds, so they must run out first to preserve arrival
// order. The lock covers fetching the event, not handling it, which leaves handlers free to call
// the senders that take it.
bool NetSystem::nextEvent(ENetHost* host, ENetEvent& event) {
    tq::LockGuard lock(hostsMutex_);
    const auto kept = std::ranges::find(kept_, host, &KeptEvent::host);
    if (kept == kept_.end())
        return tq::serviceEnetHost(host, &event, 0) > 0;
    event = kept->event;
    kept_.erase(kept);
    return true;
}

void NetSystem::keepLinkServiced() {
    tq::LockGuard lock(hostsMutex_);
    for (ENetHost* host : {clientHost_, serverHost_}) {
        ENetEvent event{};
        while (host && tq::serviceEnetHost(host, &event, 0) > 0)
            kept_.push_back({.host = host, .event = event});
    }
}

bool NetSystem::isConnected() const {
    gameThread_.check();
    if (wire_)
        return wire_->connected();
    tq::LockGuard lock(hostsMutex_);
    // The server end needs both slots connected, its own loopback client among them, so a host
    // waiting alone reports false. A guest looks only at its single peer.
    if (runsServer_) {
        return serverHost_ && serverHost_->peerCount > 1 &&
               serverHost_->peers[0].state == ENET_PEER_STATE_CONNECTED &&
               serverHost_->peers[1].state == ENET_PEER_STATE_CONNECTED;
    }
    return clientPeer_ && clientPeer_->state == ENET_PEER_STATE_CONNECTED;
}

// Sent reliable commands are those still awaiting acknowledgement, outgoing ones have not left
// yet. Peers that are not connected are passed over, and with a wire attached there are no hosts,
// so the answer is true.
bool NetSystem::idle() const {
    tq::LockGuard lock(hostsMutex_);
    for (const ENetHost* host : {clientHost_, serverHost_}) {
        for (size_t i = 0; host && i < host->peerCount; ++i) {
            const ENetPeer& peer = host->peers[i];
            if (peer.state == ENET_PEER_STATE_CONNECTED &&
                (!enet_list_empty(&peer.sentReliableCommands) || !enet_list_empty(&peer.outgoingCommands)))
                return false;
        }
    }
    return true;
}

void NetSystem::disconnectAll() {
    gameThread_.claim();
    tq::LockGuard lock(hostsMutex_);
    for (ENetHost* host : {clientHost_, serverHost_}) {
        if (!host)
            continue;
        for (size_t i = 0; i < host->peerCount; ++i)
            if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect(&host->peers[i], 0);
    }
    runsServer_ = false;
    isHost_ = true;
}

void NetSystem::attachWire(NetWire& wire, NetWireEnd end) {
    gameThread_.claim();
    destroyClient();
    destroyServer();
    wire_ = &wire;
    runsServer_ = isHost_ = end == NetWireEnd::Host;
    if (runsServer_) {
        // No connect event occurs on a wire, so the slots get here the numbers onConnect would
        // have given them. No acknowledgement or pairing packet is sent.
        matchState_.reset();
        for (int slot = 0; slot < kPeerRecords; ++slot)
            matchState_.peers[static_cast<size_t>(slot)].index = slot;
    }
    registerHandlers();
}

void NetSystem::receiveOnServer(int slot, std::span<const uint8_t> packet) {
    gameThread_.claim();
    TQ_ASSERT(wire_ && runsServer_ && (slot == 0 || slot == 1));
    // Slot 0 stands in for the port and address test that isOwnClient makes on a real socket.
    checkServerPacket({.record = matchState_.peers[static_cast<size_t>(slot)], .ownClient = slot == 0}, packet);
}

void NetSystem::receiveOnClient(std::span<const uint8_t> packet) {
    gameThread_.claim();
    TQ_ASSERT(wire_);
    onClientPacket(packet);
}

void NetSystem::onConnect(ENetPeer* peer) {
    // The slot is the peer's position in the server's array, not its order of arrival, so a player
    // who joins after slot 0 was freed can receive slot 0.
    const int slot = peer == &serverHost_->peers[0] ? 0 : 1;
    NetPeerRecord& record = matchState_.peers[static_cast<size_t>(slot)];
    record.index = slot;
    record.clearFlags();
    // From here slotPeer can find this peer and onServerPacket accepts its packets. The pointer
    // leads into matchState_, so the records must stay where they are.
    peer->data = &record;
    bool paired = false;
    {
        tq::LockGuard lock(hostsMutex_);
        enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
        sendToPeer(peer, std::array<uint8_t, 2>{typeByte(PlayerAck), static_cast<uint8_t>(slot)});
        // The keeper's servicing counts connections too.
        paired = serverHost_->connectedPeers >= 2;
    }
    if (paired) {
        for (uint8_t each = 0; each < kPeerRecords; ++each)
            sendToSlot(each, std::array<uint8_t, 2>{typeByte(PlayersPaired), each});
    }
}

void NetSystem::onDisconnect(ENetPeer* peer) {
    // ENet leaves this field to its user, so it is cleared here. Otherwise the peer would still
    // look like a known player to bothPeersKnown and onServerPacket.
    peer->data = nullptr;
    if (peer == clientPeer_)
        clientPeer_ = nullptr;
    gameRunning_ = false;
    onlineReady_ = false;
    services_.bus.enqueue(tq::Message("PeerDisconected"));
}

bool NetSystem::isOwnClient(const ENetPeer* peer) const {
    // Needs both the loopback address and the exact port, so another process on this machine does
    // not match. ENet stores the address in network byte order, hence htonl.
    return ownClientPort_ != 0 && peer->address.port == ownClientPort_ &&
           peer->address.host == htonl(INADDR_LOOPBACK);
}

ENetPeer* NetSystem::slotPeer(int slot) const {
    for (size_t i = 0; serverHost_ && i < serverHost_->peerCount; ++i) {
        ENetPeer* peer = &serverHost_->peers[i];
        const auto* record = static_cast<const NetPeerRecord*>(peer->data);
        // A peer that is disconnecting or whose connect is still unhandled does not match. The
        // null that results makes sendToPeer drop the packet quietly.
        if (record && record->index == slot && peer->state == ENET_PEER_STATE_CONNECTED)
            return peer;
    }
    return nullptr;
}

void NetSystem::onServerPacket(ENetPeer* from, std::span<const uint8_t> packet) {
    auto* sender = static_cast<NetPeerRecord*>(from->data);
    // No record means the connect is not yet handled or the disconnect already was; the packet is
    // ignored.
    if (sender)
        checkServerPacket({.record = *sender, .ownClient = isOwnClient(from)}, packet);
}

void NetSystem::checkServerPacket(ServerSender sender, std::span<const uint8_t> packet) {
    if (packet.empty())
        return;
    const int slot = sender.record.index;
    const uint8_t type = packet[0];
    // Lets through only the types a client may send, which also makes the table lookup below
    // meaningful.
    if (type < kFirstNetPacketType || type >= kFirstServerPacketType) {
        tq::logLine("Player %d: packet of type %u dropped", slot, type);
        return;
    }
    const size_t length = exactLength(type);
    // After this the handlers index fixed-length packets freely. Types with length 0 pass and are
    // checked further on: a draft by draftFault, a snapshot by unpack.
    if (length != 0 && packet.size() != length) {
        tq::logLine("Player %d: packet of type %u dropped: %zu bytes, %zu expected", slot, type, packet.size(), length);
        return;
    }
    // Relies on the enum's order: the types from CombatEvent up to the first server type are the
    // host's events.
    if (type >= typeByte(CombatEvent) && !sender.ownClient) {
        tq::logLine("Player %d: host's event of type %u dropped: not the host's own client", slot, type);
        return;
    }
    handleServerPacket(sender, packet);
}

// The game and its global effect are the chooser's to pick once a draft has begun: another pick
// (a waiting player's click, or a peer speaking out of turn) would start the skills phase over
// under both.
bool NetSystem::fromDraftChooser(const NetPeerRecord& sender, uint8_t type) const {
    if (sender.index == matchState_.draftChooser)
        return true;
    tq::logLine("Player %d: packet of type %u dropped: not this draft's chooser", sender.index, type);
    return false;
}

void NetSystem::handleServerPacket(ServerSender from, std::span<const uint8_t> packet) {
    NetPeerRecord& sender = from.record;
    const int other = sender.index == 0 ? 1 : 0;
    switch (static_cast<NetPacketType>(packet[0])) {
    case DraftBegin: {
        sender.readyToDraft = 1;
        tq::logLine("Player %d Ready to Draft", sender.index);
        // The first player to be ready just waits; the second one's packet starts the draft for
        // both.
        if (!matchState_.peers[0].readyToDraft || !matchState_.peers[1].readyToDraft)
            break;
        matchState_.draftChooser = matchState_.chooser;
        // Ten bytes in all: the type, the chooser's slot and two 4-byte victory counts in slot
        // order.
        std::vector<uint8_t> begin{typeByte(DraftBegun), static_cast<uint8_t>(matchState_.chooser)};
        for (const NetPeerRecord& peer : matchState_.peers) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&peer.victories);
            begin.insert(begin.end(), bytes, bytes + sizeof peer.victories);
        }
        // Prepares the next draft, while draftChooser keeps the current one's answer: with chooser
        // 0, slot 0 picks now and slot 1 next time.
        matchState_.chooser = (matchState_.chooser + 1) % 2;
        sendToBoth(begin);
        break;
    }
    case DraftGameMode:
        if (!fromDraftChooser(sender, packet[0]))
            break;
        if (packet[1] >= kOnlineModeCount || packet[2] > 1) {
            tq::logLine("Player %d: game mode %u (keep %u) dropped", sender.index, packet[1], packet[2]);
            break;
        }
        tq::logLine("Player %d requests game mode: %u", sender.index, packet[1]);
        matchState_.mode = packet[1];
        // Only the other player is told, as the sender made the choice itself.
        sendToSlot(other, std::array<uint8_t, 3>{typeByte(DraftGameModeChosen), packet[1], packet[2]});
        break;
    case DraftGlobalEffect:
        if (!fromDraftChooser(sender, packet[0]))
            break;
        if (!isGlobalEffect(packet[1])) {
            tq::logLine("Player %d: global effect %u dropped: no definition", sender.index, packet[1]);
            break;
        }
        tq::logLine("Player %d requests GE: %u", sender.index, packet[1]);
        matchState_.globalEffect = packet[1];
        if (!matchState_.chooseOnlineMatch(services_.random))
            break;
        // The caps must be in place before the packet below lets the players draft, because
        // onDraft measures each draft against them.
        matchState_.capDrafts(services_.draftBonus ? services_.draftBonus(matchState_.profile.gameMode) : NetDraftCap{});
        sendToBoth(std::array<uint8_t, 4>{typeByte(DraftSkillsBegin), static_cast<uint8_t>(matchState_.mode),
                                          static_cast<uint8_t>(matchState_.globalEffect),
                                          static_cast<uint8_t>(std::clamp(matchState_.zones, 0, 255))});
        break;
    case PlayerDraft:
        onDraft(from, packet);
        break;
    case GameReady:
        sender.gameReady = 1;
        tq::logLine("Player %d OK", sender.index);
        if (bothPeersKnown() && matchState_.peers[0].gameReady && matchState_.peers[1].gameReady)
            sendToBoth(std::array<uint8_t, 1>{typeByte(AllGameReady)});
        break;
    case SkillUsed: {
        const std::optional<NetCast> cast = NetCast::read(packet.subspan(1));
        // Holds because the exact length was checked before the handler was reached.
        TQ_ASSERT(cast);
        // The guest's cast is its slot's side; the host's own client sends echoes of the guest's casts.
        const NetCast relayed = from.ownClient ? *cast : cast->claimedFor(sender.index + 1);
        tq::logLine("Player %d sending skill:  %u", sender.index, relayed.key & ~NetCast::kSideTwoBit);
        std::vector<uint8_t> bytes{typeByte(SkillRelayed)};
        relayed.write(bytes);
        sendToSlot(other, bytes);
        break;
    }
    case Snapshot:
        // Unpacked only to see whether it is well formed; the original bytes are what gets
        // relayed. The separate record keeps snapshot_, which this machine's client builds and
        // applies, from being overwritten.
        if (!relayCheck_.unpack(packet))
            break;
        [[fallthrough]];
    case CombatEvent:
    case TowerHitEvent:
    case CheckpointCapture:
    case CreateElemental:
    case GraveyardSpawn:
    case GEAutoCast:
    case CreateFlag:
    case FlagInteract: {
        std::vector<uint8_t> bytes(packet.begin(), packet.end());
        // Only the type byte changes, from the client's type to the server's matching one. The
        // result is dereferenced unchecked, so every type listed above needs a relay type.
        bytes[0] = typeByte(*netRelayOf(static_cast<NetPacketType>(packet[0])));
        sendToSlot(other, bytes);
        break;
    }
    case GameEnd:
        onGameEnd(packet);
        break;
    default:
        break;
    }
    std::fflush(stdout);
}

void NetSystem::onDraft(ServerSender from, std::span<const uint8_t> packet) {
    NetPeerRecord& sender = from.record;
    PlayerSetup& setup = matchState_.profile.players[static_cast<size_t>(sender.index)];
    // Judged before decoding, so a refused draft does not touch the player's setup in the profile.
    if (const char* fault = draftFault(packet, matchState_.draftCaps[static_cast<size_t>(sender.index)])) {
        tq::logLine("Player %d: draft refused (%s); disconnecting it", sender.index, fault);
        disconnectSlot(sender.index);
        return;
    }
    if (!GameProfile::decodePlayerDraft(packet.subspan(1), setup)) {
        disconnectSlot(sender.index);
        return;
    }
    sender.draftReceived = 1;
    tq::logLine("Player %d Draft OK", sender.index);
    if (!matchState_.peers[0].draftReceived || !matchState_.peers[1].draftReceived) {
        // The first accepted draft starts the countdown for the player who is still drafting. The
        // second one falls through to the full match definition.
        sendToSlot(sender.index == 0 ? 1 : 0, std::array<uint8_t, 1>{typeByte(DraftCountdown)});
        return;
    }
    std::vector<uint8_t> copy;
    if (!matchState_.profile.writeServerCopy(copy))
        return;
    copy.insert(copy.begin(), typeByte(GameDraft));
    sendToBoth(copy);
}

void NetSystem::disconnectSlot(int slot) {
    if (wire_) {
        wire_->disconnect(slot);
        return;
    }
    tq::LockGuard lock(hostsMutex_);
    if (ENetPeer* peer = slotPeer(slot))
        enet_peer_disconnect(peer, 0);
}

// Asks whether both connect events were handled, whereas isConnected looks at ENet's state, which
// the keeper may have advanced already. On a wire the slots are known from the start.
bool NetSystem::bothPeersKnown() const {
    if (wire_)
        return runsServer_;
    return serverHost_ && serverHost_->peerCount > 1 && serverHost_->peers[0].data && serverHost_->peers[1].data;
}

void NetSystem::onGameEnd(std::span<const uint8_t> packet) {
    matchState_.clearDraft();
    const uint8_t winner = packet[1];
    // Winners are sides, counted from 1: winner 2 does not match slot 0's side 1, so slot 1 gets
    // the victory. Any other value ends the game without one.
    if (winner == 1 || winner == 2) {
        const size_t slot = winner == matchState_.peers[0].index + 1 ? 0 : 1;
        ++matchState_.peers[slot].victories;
    }
    // The same packet that announced the pairing on connect, sent again once the draft record is
    // cleared.
    for (uint8_t each = 0; each < kPeerRecords; ++each)
        sendToSlot(each, std::array<uint8_t, 2>{typeByte(PlayersPaired), each});
}

void NetSystem::onClientPacket(std::span<const uint8_t> packet) {
    if (packet.empty())
        return;
    const uint8_t type = packet[0];
    const NetServerMessage* server = netServerMessage(type);
    if (!server || server->delivery == NetDelivery::Ignored)
        return;
    const size_t length = exactLength(type);
    // A match definition has no exact length, so it gets an upper bound instead. This matters on a
    // wire, where ENet's own limit does not apply.
    const bool tooLong = type == typeByte(GameDraft) && packet.size() > kMaximumPacketBytes;
    if ((length != 0 && packet.size() != length) || tooLong) {
        tq::logLine("Server packet of type %u dropped: %zu bytes", type, packet.size());
        return;
    }
    if (!clientValuesInRange(type, packet)) {
        tq::logLine("Server packet of type %u dropped: a value out of range", type);
        return;
    }
    // Snapshots go straight to the match and do not pass through the bus.
    if (server->delivery == NetDelivery::SnapshotApplied) {
        applySnapshot(packet);
        return;
    }
    // The host's own match makes its events; it hears the guest only through casts and snapshots.
    if (server->delivery == NetDelivery::Queued && isHost_)
        return;
    if (server->payload == NetPayload::Cast) {
        deliverCast(packet);
        return;
    }
    deliver(packet);
}

void NetSystem::deliver(std::span<const uint8_t> packet) {
    const NetServerMessage& server = *netServerMessage(packet[0]);
    tq::Message message(server.name);
    const std::span<const uint8_t> payload = packet.subspan(1);
    // A payload of this kind is handed over as a pointer and a size instead of being copied into
    // the message's fixed array. It points into the packet, so it must be consumed before service
    // frees that.
    if (server.payload == NetPayload::ByReference) {
        const NetBytesReference reference{payload.data(), payload.size()};
        std::memcpy(message.payload, &reference, sizeof reference);
        message.size = sizeof reference;
    } else {
        const std::vector<uint8_t> carried = netDeliveredPayload(server, payload);
        TQ_ASSERT(carried.size() <= tq::Message::kPayloadCapacity);
        if (!carried.empty())
            std::memcpy(message.payload, carried.data(), carried.size());
        message.size = static_cast<uint32_t>(carried.size());
    }
    // Set before the message goes out, so a listener that asks linkConnected or sends a snapshot
    // finds the game running. The first periodic snapshot falls due 1.0 later on the timer
    // channel.
    if (server.type == AllGameReady) {
        nextSnapshotTime_ = channelTime(kSnapshotTimerChannel) + 1.0;
        gameRunning_ = true;
    }
    if (server.delivery == NetDelivery::Queued)
        services_.bus.enqueue(message);
    else
        services_.bus.send(message);
}

void NetSystem::deliverCast(std::span<const uint8_t> packet) {
    deliver(packet);
    // A cast the match decided during delivery is echoed right away; one it holds back is picked
    // up by a later update.
    if (isHost_)
        echoDecidedCasts();
}

// The guest's casts the host's match ran, at once or held until ready, go back to the guest to
// run there, each after a snapshot; one the host refused is never echoed, so that the guest runs
// only what the host did.
void NetSystem::echoDecidedCasts() {
    GameModule* match = services_.match ? services_.match() : nullptr;
    if (!match)
        return;
    // Takes the list and leaves an empty one, so a cast is echoed once even if the match adds more
    // while this loop runs.
    for (const DecidedRelayedCast& decided : std::exchange(match->context.castsToEcho, {})) {
        const uint32_t sideBit = decided.side == 2 ? NetCast::kSideTwoBit : 0;
        const NetCast cast{static_cast<uint32_t>(decided.key) | sideBit, decided.a, decided.b};
        sendSnapshot(1);
        std::vector<uint8_t> echo{typeByte(SkillUsed)};
        cast.echo().write(echo);
        // Travels through the host's own client to its server, which relays it to the guest with
        // its side bit intact because the sender is the own client.
        sendFromClient(echo);
    }
}

void NetSystem::applySnapshot(std::span<const uint8_t> packet) {
    GameModule* match = runningMatch();
    if (!match || !snapshot_.unpack(packet))
        return;
    // The host's match is the authority, so it takes only part of a guest's snapshot, while a
    // guest takes all of the host's.
    match->applySnapshot(snapshot_, isHost_ ? GameModule::SnapshotScope::Partial : GameModule::SnapshotScope::Whole);
}

void NetSystem::sendSnapshot(int32_t reason) {
    gameThread_.claim();
    GameModule* match = runningMatch();
    if (!gameRunning_ || !match)
        return;
    // Periodic snapshots carry 0; those sent ahead of an event or an echoed cast carry 1.
    snapshot_.reason = reason;
    snapshot_.build(*match);
    snapshot_.pack();
    std::vector<uint8_t> bytes = snapshot_.bytes;
    // The first byte of the packed form is reserved for the type. It is filled in on a copy,
    // leaving snapshot_.bytes as packed.
    bytes[0] = typeByte(Snapshot);
    sendFromClient(bytes);
}

void NetSystem::periodicSnapshot() {
    // The match is looked at only while hosting: a match of this machine alone may be loading on
    // its task meanwhile.
    if (!isConnected() || !isHost_)
        return;
    GameModule* match = runningMatch();
    if (!match || !match->profile->online)
        return;
    const double now = channelTime(kSnapshotTimerChannel);
    // Zero means no game has started on this system yet, so nothing is due.
    if (nextSnapshotTime_ > 0 && nextSnapshotTime_ <= now) {
        sendSnapshot(0);
        nextSnapshotTime_ = snapshotInterval_ * 20 + now;
    }
}

// Gives null unless the match is running and has a profile, so callers can use the profile without
// testing it.
GameModule* NetSystem::runningMatch() const {
    GameModule* match = services_.match ? services_.match() : nullptr;
    return match && match->running && match->profile ? match : nullptr;
}

double NetSystem::channelTime(uint32_t channel) const { return services_.clock.channelTime(channel); }

void NetSystem::sendToPeer(ENetPeer* peer, std::span<const uint8_t> bytes) {
    if (!peer)
        return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // On success ENet owns the packet and frees it after delivery; on failure it still belongs to
    // the caller and would leak without the destroy.
    if (packet && enet_peer_send(peer, kChannel, packet) != 0)
        enet_packet_destroy(packet);
}

void NetSystem::sendToSlot(int slot, std::span<const uint8_t> bytes) {
    if (wire_) {
        wire_->toClient(slot, bytes);
        return;
    }
    // Held across both the lookup and the send, so the keeper's thread cannot change the peer's
    // state in between.
    tq::LockGuard lock(hostsMutex_);
    sendToPeer(slotPeer(slot), bytes);
}

void NetSystem::sendToBoth(std::span<const uint8_t> bytes) {
    sendToSlot(0, bytes);
    sendToSlot(1, bytes);
}

void NetSystem::sendFromClient(std::span<const uint8_t> bytes) {
    gameThread_.claim();
    if (wire_) {
        wire_->toServer(bytes);
        return;
    }
    tq::LockGuard lock(hostsMutex_);
    // What is sent before the connection stands or after it is lost is dropped, not queued.
    if (clientPeer_ && clientPeer_->state == ENET_PEER_STATE_CONNECTED)
        sendToPeer(clientPeer_, bytes);
}
