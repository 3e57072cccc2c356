#include "tests/support/sim_link.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"

#include <array>
#include <cstring>

namespace tq::test {
namespace {

constexpr uint8_t kCastType = 7;
constexpr uint8_t kRelayOffset = 20;
constexpr uint8_t kRelayedCast = 26;
constexpr uint8_t kRelayedSnapshot = 28;
constexpr uint8_t kGameEndType = 17;
constexpr uint8_t kCombatRelay = 29;
constexpr uint8_t kAutoCastRelay = 34;
constexpr uint32_t kBit31 = 0x8000'0000u;
constexpr uint32_t kSnapshotChannel = 6;
constexpr size_t kCombatBytes = 16;
constexpr size_t kCastBytes = 12;

struct ClientMessage {
    const char* name;
    uint8_t type;
};
constexpr std::array<ClientMessage, 10> kClientMessages{{{"ClientSkillUsed", 7},
                                                         {"HostCombatEvent", 9},
                                                         {"HostTowerHitEvent", 10},
                                                         {"HostCheckpointCapture", 11},
                                                         {"HostCreateElemental", 12},
                                                         {"HostGraveyardSpawn", 13},
                                                         {"HostGEAutoCast", 14},
                                                         {"HostCreateFlag", 15},
                                                         {"HostFlagInteract", 16},
                                                         {"HostGameEnd", 17}}};
// The messages of the relayed Host* packets, types 29 to 36.
constexpr std::array<const char*, 8> kServerMessages{
    "ServerCombatEvent",     "ServerTowerHitEvent", "ServerCheckpointCapture", "ServerCreateElemental",
    "ServerGraveyardSpawn", "ServerGEAutoCast",    "ServerCreateFlag",        "ServerFlagInteract"};

void putWord(std::vector<uint8_t>& out, uint32_t word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    out.insert(out.end(), bytes, bytes + sizeof word);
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

void SimulatedLink::listen(SimulatedMachine& machine) {
    for (const ClientMessage& each : kClientMessages) {
        subscriptions_.push_back(machine.harness.bus.subscribe(each.name, [this, &machine, each](const Message& message) {
            onClientMessage(machine, each.type, message);
            return true;
        }));
    }
}

void SimulatedLink::onClientMessage(SimulatedMachine& from, uint8_t type, const Message& message) {
    if (type == kGameEndType)
        return;
    sendSnapshot(from, 1);
    std::vector<uint8_t> bytes{type};
    bytes.insert(bytes.end(), message.payload, message.payload + message.size);
    // The server knows which player sent a cast: the packet's own claim is not taken.
    if (type == kCastType && bytes.size() >= 1 + sizeof(uint32_t)) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 1, sizeof word);
        word = (word & ~kBit31) | (from.localSide() == 2 ? kBit31 : 0);
        std::memcpy(bytes.data() + 1, &word, sizeof word);
    }
    send(from, std::move(bytes));
}

void SimulatedLink::send(SimulatedMachine& from, std::vector<uint8_t> bytes) {
    if (!connected_)
        return;
    ++sentOfType[bytes[0]];
    bytes[0] = bytes[0] == kCastType ? kRelayedCast : static_cast<uint8_t>(bytes[0] + kRelayOffset);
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
    const uint8_t type = bytes[0];
    if (type == kRelayedCast) {
        deliverCast(to, bytes);
        return;
    }
    if (type == kRelayedSnapshot) {
        deliverSnapshot(to, bytes);
        return;
    }
    TQ_ASSERT(type >= kCombatRelay && type < kCombatRelay + kServerMessages.size());
    Message message(kServerMessages[type - kCombatRelay]);
    size_t size = bytes.size() - 1;
    if (type == kCombatRelay)
        size = std::min(size, kCombatBytes);
    if (type == kAutoCastRelay)
        size = 0;
    size = std::min<size_t>(size, Message::kPayloadCapacity);
    std::memcpy(message.payload, bytes.data() + 1, size);
    message.size = static_cast<uint32_t>(size);
    to.harness.bus.enqueue(message);
}

void SimulatedLink::deliverCast(SimulatedMachine& to, const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 1 + kCastBytes) {
        logLine("Relayed cast ignored: %zu bytes", bytes.size());
        return;
    }
    std::array<uint32_t, 3> fields{};
    std::memcpy(fields.data(), bytes.data() + 1, sizeof fields);
    if (to.isHost()) {
        sendSnapshot(to, 1);
        std::vector<uint8_t> echo{kCastType};
        for (uint32_t word : {fields[0], fields[2], fields[1]})
            putWord(echo, word);
        send(to, std::move(echo));
    }
    const std::array<uint32_t, 4> execute{(fields[0] & kBit31) ? 2u : 1u, fields[0] & ~kBit31, fields[1], fields[2]};
    Message message("Player_SkillExecute");
    std::memcpy(message.payload, execute.data(), sizeof execute);
    message.size = sizeof execute;
    to.harness.bus.send(message);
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
