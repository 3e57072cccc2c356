#pragma once

#include "game/match/net_link.h"
#include "game/match/net_protocol.h"
#include "game/match/net_snapshot.h"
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
// counters, so that both machines number their units from 1, as two computers do) and the
// snapshot record its link builds and receives.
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
    NetSnapshot snapshot;
    // Snapshots this machine applied, and those it refused.
    int snapshotsApplied = 0;
    int snapshotsRefused = 0;
};

// The online link between two machines in one process, as the online system carries it, by the
// tables of game/match/net_protocol.h: the bus messages of each machine ("ClientSkillUsed", the
// Host* events) become packets of types 7 to 17, which the server relays after `latency` frames, in
// order: a cast as type 26, the others as t + 20. Before a cast and before each Host* event but
// "HostGameEnd", the sender's snapshot goes first (reason 1). A type
// 26 reaching the host sends an urgent snapshot, echoes the cast with its targets exchanged and
// runs it there ("Player_SkillExecute"); on the guest it only runs. From one second (channel 6)
// after gameReady the host sends a periodic snapshot every update. A cast's side is the sender's
// own, whatever its packet says. "HostGameEnd" is the server's business and goes no further here.
//
// A frame of both: the host's frame, the link's update, the guest's frame.
class SimulatedLink {
public:
    SimulatedLink(SimulatedMachine& host, SimulatedMachine& guest, int latency);
    ~SimulatedLink();
    SimulatedLink(const SimulatedLink&) = delete;
    SimulatedLink& operator=(const SimulatedLink&) = delete;

    // Both machines hear "ServerGameReady"; snapshots flow from then on.
    void gameReady();
    // Delivers the packets due, then the host's periodic snapshot.
    void update();
    void frame();
    // The link breaks: nothing more arrives, and both machines hear "PeerDisconected" {1}.
    void cut();
    // The machine leaves: the other hears "PeerDisconected" {0}.
    void leave(SimulatedMachine& leaver);
    // The machine's snapshot with the reason (nothing unless the game runs).
    void sendSnapshot(SimulatedMachine& from, int32_t reason);

    bool gameRunning() const { return running_; }
    // Packets sent by either machine, by type (0 to 17).
    std::vector<int> sentOfType = std::vector<int>(18, 0);

private:
    struct Packet {
        int due = 0;
        SimulatedMachine* to = nullptr;
        std::vector<uint8_t> bytes;
    };
    // The link as one machine's match asks it.
    class Endpoint : public NetLink {
    public:
        Endpoint(SimulatedLink& link, SimulatedMachine& machine) : link_(link), machine_(machine) {}
        void sendSnapshot(int32_t reason) override { link_.sendSnapshot(machine_, reason); }

    private:
        SimulatedLink& link_;
        SimulatedMachine& machine_;
    };

    void listen(SimulatedMachine& machine);
    void onClientMessage(SimulatedMachine& from, const NetClientMessage& sent, const Message& message);
    void send(SimulatedMachine& from, std::vector<uint8_t> bytes);
    void deliver(SimulatedMachine& to, const std::vector<uint8_t>& bytes);
    void deliverCast(SimulatedMachine& to, const NetServerMessage& server, std::span<const uint8_t> payload);
    void deliverSnapshot(SimulatedMachine& to, const std::vector<uint8_t>& bytes);
    void periodicSnapshot();
    SimulatedMachine& other(const SimulatedMachine& machine) { return &machine == &host_ ? guest_ : host_; }

    SimulatedMachine& host_;
    SimulatedMachine& guest_;
    const int latency_;
    int frame_ = 0;
    bool running_ = false;
    bool connected_ = true;
    double nextSnapshotTime_ = 0;
    std::deque<Packet> inFlight_;
    Endpoint hostEnd_{*this, host_};
    Endpoint guestEnd_{*this, guest_};
    std::vector<Subscription> subscriptions_;
};

} // namespace tq::test
