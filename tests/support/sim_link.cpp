/*
 * Joins two match harnesses in one process as host and guest, with latency counted in link frames.
 * Packets for the server reach the host's net at once, while packets for a client queue until due.
 * A frame runs the host, then the link, then the guest, so the guest plays its frame after that
 * frame's deliveries.
 */
#include "tests/support/sim_link.h"

#include "engine/core/assert.h"

#include <array>

namespace tq::test {
namespace {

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
    // These fields must be set after the read, which resets the profile, and before startMatch
    // uses it. Each machine marks the other's player remote: index 1 on the host, 0 on the guest.
    GameProfile& profile = harness.profile;
    profile.online = true;
    profile.authoritative = isHost();
    profile.players[0].remote = !isHost();
    profile.players[1].remote = isHost();
    return harness.startMatch(seed);
}

SimulatedLink::SimulatedLink(SimulatedMachine& host, SimulatedMachine& guest, int latency)
    : host_(host), guest_(guest), latency_(latency) {
    host_.net.attachWire(hostEnd_, NetWireEnd::Host);
    guest_.net.attachWire(guestEnd_, NetWireEnd::Guest);
    host_.match().netLink = &host_.net;
    guest_.match().netLink = &guest_.net;
}

SimulatedLink::~SimulatedLink() {
    host_.match().netLink = nullptr;
    guest_.match().netLink = nullptr;
}

void SimulatedLink::End::toServer(std::span<const uint8_t> packet) {
    if (!link_.connected_ || packet.empty())
        return;
    if (packet[0] < link_.sentOfType.size())
        ++link_.sentOfType[packet[0]];
    const bool snapshot = packet[0] == static_cast<uint8_t>(NetPacketType::Snapshot);
    link_.sent.emplace_back(packet[0], snapshot ? machine_.snapshot.reason : -1);
    link_.host_.net.receiveOnServer(machine_.isHost() ? 0 : 1, packet);
}

void SimulatedLink::End::toClient(int slot, std::span<const uint8_t> packet) {
    TQ_ASSERT(machine_.isHost());
    if (!link_.connected_)
        return;
    // With latency 0, a packet queued while frame_ is 10 is due at 11, the next update; with
    // latency 2, at 13.
    link_.inFlight_.push_back({.due = link_.frame_ + 1 + link_.latency_,
                               .to = slot == 0 ? &link_.host_ : &link_.guest_,
                               .bytes = {packet.begin(), packet.end()}});
}

void SimulatedLink::End::disconnect(int slot) { link_.leave(slot == 0 ? link_.host_ : link_.guest_); }

void SimulatedLink::gameReady() {
    constexpr std::array<uint8_t, 1> kReady{static_cast<uint8_t>(NetPacketType::AllGameReady)};
    host_.net.receiveOnClient(kReady);
    guest_.net.receiveOnClient(kReady);
}

void SimulatedLink::update() {
    ++frame_;
    deliverDue();
    host_.net.update();
}

void SimulatedLink::deliverDue() {
    while (!inFlight_.empty() && inFlight_.front().due <= frame_) {
        // Taken off the queue before delivery, so the packet's bytes outlive a breakLink that
        // clears the queue meanwhile.
        Packet packet = std::move(inFlight_.front());
        inFlight_.pop_front();
        packet.to->net.receiveOnClient(packet.bytes);
    }
}

void SimulatedLink::frame() {
    host_.harness.frame();
    update();
    guest_.harness.frame();
}

void SimulatedLink::breakLink() {
    connected_ = false;
    inFlight_.clear();
}

void SimulatedLink::cut() {
    breakLink();
    postDisconnected(host_, 1);
    postDisconnected(guest_, 1);
}

// Packets in flight are lost, and only the machine that stays is told, with reason 0; cut tells
// both, with 1.
void SimulatedLink::leave(SimulatedMachine& leaver) {
    breakLink();
    postDisconnected(leaver.isHost() ? guest_ : host_, 0);
}

} // namespace tq::test
