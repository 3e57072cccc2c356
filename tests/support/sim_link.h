#pragma once

#include "game/match/net_protocol.h"
#include "game/match/net_snapshot.h"
#include "game/online/net_system.h"
#include "engine/core/random.h"
#include "tests/support/match_harness.h"
#include "tests/support/recording_presentation.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tq::test {

// The machine's part: the host decides and plays side 1, the guest replays and plays side 2.
enum class MachineRole : bool { Host, Guest };

// One computer of an online match: a whole match of its own (clock, bus, generator and id
// counters, so that both machines number their units from 1, as two computers do) and its
// network system, which the simulated link carries without sockets.
class SimulatedMachine {
public:
    explicit SimulatedMachine(MachineRole role) : role(role) {}

    // Reads the definition, makes it this machine's online copy (decider or not, which side is the
    // peer's) and starts it with the seed.
    bool load(const std::string& profilePath, uint32_t seed);
    bool isHost() const { return role == MachineRole::Host; }
    // The side this machine's player plays.
    int localSide() const { return isHost() ? 1 : 2; }
    GameModule& match() { return harness.match(); }

    const MachineRole role;
    // What recorders that live as long as the match write down (the screens' calls).
    std::vector<std::string> shown;
    RecordingPresentation presentation;
    MatchHarness harness{&presentation};
    // Draws the online map on the host's server (no match of these tests asks it).
    Random random{1};
    NetSystem net{{.bus = harness.bus, .clock = harness.clock, .random = random, .match = [this] { return &match(); }}};
    // The snapshot this machine last built or received.
    const NetSnapshot& snapshot = net.snapshot();
};

// The online link between two machines in one process. Each machine's network system handles the
// packets as it does over ENet (the host's runs the server and the host's own client, slot 0; the
// guest's is slot 1); this link only carries them: a client's packet reaches the host's server at
// once, and what the server sends arrives at its client after `latency` frames, in order.
// "HostGameEnd" counts on the host's server and re-pairs both machines, as over ENet.
//
// A frame of both: the host's frame, the link's update, the guest's frame.
class SimulatedLink {
public:
    SimulatedLink(SimulatedMachine& host, SimulatedMachine& guest, int latency);
    ~SimulatedLink();
    SimulatedLink(const SimulatedLink&) = delete;
    SimulatedLink& operator=(const SimulatedLink&) = delete;

    // Both machines hear "ServerGameReady" from the server; snapshots flow from then on.
    void gameReady();
    // Delivers the packets due, then the host's network update (its periodic snapshot).
    void update();
    void frame();
    // The link breaks: nothing more arrives, and both machines hear "PeerDisconected" {1}.
    void cut();
    // The machine leaves: the other hears "PeerDisconected" {0}.
    void leave(SimulatedMachine& leaver);

    bool gameRunning() const { return connected_ && host_.net.gameRunning(); }
    // Packets sent by either machine's client, by type (0 to 17).
    std::vector<int> sentOfType = std::vector<int>(18, 0);
    // Each packet a client sent, in order: its type and, for a snapshot, its reason (else -1).
    std::vector<std::pair<int, int32_t>> sent;

private:
    struct Packet {
        int due = 0;
        SimulatedMachine* to = nullptr;
        std::vector<uint8_t> bytes;
    };
    // One machine's end of the link.
    class End : public NetWire {
    public:
        End(SimulatedLink& link, SimulatedMachine& machine) : link_(link), machine_(machine) {}
        void toServer(std::span<const uint8_t> packet) override;
        void toClient(int slot, std::span<const uint8_t> packet) override;
        void disconnect(int slot) override;
        bool connected() const override { return link_.connected_; }

    private:
        SimulatedLink& link_;
        SimulatedMachine& machine_;
    };

    void deliverDue();
    void breakLink();

    SimulatedMachine& host_;
    SimulatedMachine& guest_;
    const int latency_;
    int frame_ = 0;
    bool connected_ = true;
    std::deque<Packet> inFlight_;
    End hostEnd_{*this, host_};
    End guestEnd_{*this, guest_};
};

} // namespace tq::test
