#include "tests/support/sim_link.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace tq::test {
namespace {

// The channel of the online system's periodic snapshot timer.
constexpr uint32_t kSnapshotChannel = 6;

uint8_t typeByte(NetPacketType type) { return static_cast<uint8_t>(type); }

Message messageOf(const NetServerMessage& server, std::span<const uint8_t> payload) {
    Message message(server.name);
    const std::vector<uint8_t> carried = netDeliveredPayload(server, payload);
    const size_t size = std::min<size_t>(carried.size(), Message::kPayloadCapacity);
    if (size > 0)
        std::memcpy(message.payload, carried.data(), size);
    message.size = static_cast<uint32_t>(size);
    return message;
}

void postDisconnected(SimulatedMachine& machine, uint8_t reason) {
    Message message("PeerDisconected");
    message.payload[0] = reason;
    message.size = 1;
    machine.harness.bus.enqueue(message);
}

} // namespace

bool SimulatedMachine::load(const std::string& profilePath, uint32_t seed) {
    if (!harness.readProfile(profilePath))
        return false;
    GameProfile& profile = harness.profile;
    profile.online = true;
    profile.authoritative = isHost();
    profile.players[0].remote = !isHost();
    profile.players[1].remote = isHost();
    return harness.startMatch(seed);
}

SimulatedLink::SimulatedLink(SimulatedMachine& host, SimulatedMachine& guest, int latency)
    : host_(host), guest_(guest), latency_(latency) {
    host_.match().netLink = &hostEnd_;
    guest_.match().netLink = &guestEnd_;
    listen(host_);
    listen(guest_);
}

SimulatedLink::~SimulatedLink() {
    host_.match().netLink = nullptr;
    guest_.match().netLink = nullptr;
}

// The messages of a running match: the cast and the host's events.
void SimulatedLink::listen(SimulatedMachine& machine) {
    for (const NetClientMessage& each : kNetClientMessages) {
        if (each.type < NetPacketType::SkillUsed)
            continue;
        subscriptions_.push_back(
            machine.harness.bus.subscribe(each.name, [this, &machine, each](const Message& message) {
                onClientMessage(machine, each, message);
                return true;
            }));
    }
}

void SimulatedLink::onClientMessage(SimulatedMachine& from, const NetClientMessage& sent, const Message& message) {
    if (!netRelayOf(sent.type))
        return;
    if (sent.snapshotFirst)
        sendSnapshot(from, 1);
    std::vector<uint8_t> bytes{typeByte(sent.type)};
    const std::span<const uint8_t> payload(message.payload, message.size);
    // The server knows which player sent a cast: the packet's own claim is not taken.
    if (std::optional<NetCast> cast = sent.type == NetPacketType::SkillUsed ? NetCast::read(payload) : std::nullopt)
        cast->claimedFor(from.localSide()).write(bytes);
    else
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    send(from, std::move(bytes));
}

void SimulatedLink::send(SimulatedMachine& from, std::vector<uint8_t> bytes) {
    if (!connected_)
        return;
    ++sentOfType[bytes[0]];
    const std::optional<NetPacketType> relayed = netRelayOf(static_cast<NetPacketType>(bytes[0]));
    TQ_ASSERT(relayed);
    bytes[0] = typeByte(*relayed);
    inFlight_.push_back({.due = frame_ + 1 + latency_, .to = &other(from), .bytes = std::move(bytes)});
}

void SimulatedLink::sendSnapshot(SimulatedMachine& from, int32_t reason) {
    if (!running_)
        return;
    NetSnapshot& snapshot = from.snapshot;
    snapshot.reason = reason;
    snapshot.build(from.match());
    snapshot.pack();
    send(from, snapshot.bytes);
}

void SimulatedLink::gameReady() {
    running_ = true;
    const Message ready("ServerGameReady");
    host_.harness.bus.send(ready);
    guest_.harness.bus.send(ready);
    nextSnapshotTime_ = host_.harness.clock.channels[kSnapshotChannel].time + 1.0;
}

void SimulatedLink::update() {
    ++frame_;
    while (!inFlight_.empty() && inFlight_.front().due <= frame_) {
        Packet packet = std::move(inFlight_.front());
        inFlight_.pop_front();
        deliver(*packet.to, packet.bytes);
    }
    periodicSnapshot();
}

void SimulatedLink::frame() {
    host_.harness.frame();
    update();
    guest_.harness.frame();
}

void SimulatedLink::deliver(SimulatedMachine& to, const std::vector<uint8_t>& bytes) {
    const NetServerMessage* server = netServerMessage(bytes[0]);
    TQ_ASSERT(server);
    const std::span<const uint8_t> payload(bytes.data() + 1, bytes.size() - 1);
    if (server->delivery == NetDelivery::SnapshotApplied) {
        deliverSnapshot(to, bytes);
        return;
    }
    if (server->payload == NetPayload::Cast) {
        deliverCast(to, *server, payload);
        return;
    }
    TQ_ASSERT(server->delivery == NetDelivery::Queued);
    to.harness.bus.enqueue(messageOf(*server, payload));
}

void SimulatedLink::deliverCast(SimulatedMachine& to, const NetServerMessage& server, std::span<const uint8_t> payload) {
    const std::optional<NetCast> cast = NetCast::read(payload);
    if (!cast) {
        logLine("Relayed cast ignored: %zu bytes", payload.size());
        return;
    }
    if (to.isHost()) {
        sendSnapshot(to, 1);
        std::vector<uint8_t> echo{typeByte(NetPacketType::SkillUsed)};
        cast->echo().write(echo);
        send(to, std::move(echo));
    }
    to.harness.bus.send(messageOf(server, payload));
}

void SimulatedLink::deliverSnapshot(SimulatedMachine& to, const std::vector<uint8_t>& bytes) {
    if (!to.snapshot.unpack(bytes)) {
        ++to.snapshotsRefused;
        return;
    }
    ++to.snapshotsApplied;
    to.match().applySnapshot(to.snapshot, to.isHost() ? GameModule::SnapshotScope::Partial
                                                      : GameModule::SnapshotScope::Whole);
}

void SimulatedLink::periodicSnapshot() {
    GameModule& match = host_.match();
    if (!running_ || !connected_ || !match.running || !match.profile || !match.profile->online)
        return;
    const double now = host_.harness.clock.channels[kSnapshotChannel].time;
    if (nextSnapshotTime_ > 0 && nextSnapshotTime_ <= now) {
        sendSnapshot(host_, 0);
        nextSnapshotTime_ = now;
    }
}

void SimulatedLink::cut() {
    connected_ = running_ = false;
    inFlight_.clear();
    postDisconnected(host_, 1);
    postDisconnected(guest_, 1);
}

void SimulatedLink::leave(SimulatedMachine& leaver) {
    connected_ = running_ = false;
    inFlight_.clear();
    postDisconnected(other(leaver), 0);
}

} // namespace tq::test
