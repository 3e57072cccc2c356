#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Elemental;
class GameModule;

// One unit as a snapshot names it: 48 bytes, sent as they lie in memory (little-endian).
struct NetElementalState {
    // How many effect keys a record holds; a unit with more is listed with its first five.
    static constexpr size_t kEffectKeys = 5;
    // Unmatched findings after which a guest drops the effects the host no longer lists.
    static constexpr int32_t kUnmatchedLimit = 20;

    int32_t id = 0;
    int32_t peerId = 0;
    int32_t typeKey = 0;
    uint8_t level = 0;
    std::array<uint8_t, 3> reserved{};
    float positionX = 0;
    float positionY = 0;
    std::array<int32_t, kEffectKeys> effectKeys{};
    uint32_t reservedTail = 0;

    // The unit learns the sender's id. With Full it also counts the snapshot, takes the position
    // and loses, past the unmatched limit, the effects the record does not list; a record whose
    // five keys are all set may be cut short, so its unit counts nothing unmatched.
    enum class Reach : bool { PeerIdOnly, Full };
    void apply(Elemental& unit, Reach reach) const;
    // Whether every key slot is taken (the sender may have had more).
    bool effectsFull() const;
};
static_assert(sizeof(NetElementalState) == 48, "a unit record travels as 48 bytes");

// One flag of the capture mode as a snapshot names it: 16 bytes.
struct NetFlagState {
    uint32_t id = 0;
    // The carrier's network id on the sender, 0 for a free flag.
    uint32_t carrier = 0;
    float x = 0;
    float y = 0;
};
static_assert(sizeof(NetFlagState) == 16, "a flag record travels as 16 bytes");

// One machine's picture of its running match, and its packet: both sides' units, the towers, the
// first five lanes, both sides' income rates, the capture mode's flags and the match time. The
// vectors are reused from snapshot to snapshot.
class NetSnapshot {
public:
    // Lanes a snapshot holds; later lanes are not synchronised.
    static constexpr size_t kLanes = 5;
    // The fixed part of a packet; each unit adds 48 bytes, each flag 16.
    static constexpr size_t kFixedBytes = 110;
    // The keys whose definitions take a lane's buff or enchant slot: the only lane effects a host
    // can report (a test keeps the list in step with the definitions).
    static constexpr std::array<int32_t, 26> kLaneEffectKeys{210,  305,  306,  308,  401,  404,  409,
                                                              410,  605,  608,  609,  611,  701,  709,
                                                              801,  806,  810,  1108, 1137, 9950, 9951,
                                                              9952, 9965, 9966, 9967, 9968};
    static bool isLaneEffectKey(int32_t key);
    // The most unit records of one side and flag records one snapshot may hold: a side of a real
    // match holds well under a hundred units at once, the capture mode a few flags. A larger
    // packet is refused before its records are read.
    static constexpr int32_t kMaxSideUnits = 512;
    static constexpr int32_t kMaxFlags = 16;

    // Fills the record from the match (reason kept): units in list order, towers, lanes, rates,
    // live flags, channel 7's time.
    void build(GameModule& match);
    // Counts one more packed snapshot and writes `bytes` (the snapshot's type byte).
    void pack();
    // Reads a received packet into the record. False, with one log line and the record as it was,
    // for a packet whose length does not match its counts, more than kMaxSideUnits records of a
    // side or kMaxFlags flags, a float that is no number, a negative income rate, a level or
    // reason other than 0 or 1, an owner outside 0 to 2, a unit key no unit has, or a lane effect
    // key that is no lane buff or enchant.
    bool unpack(std::span<const uint8_t> packet);

    // The packed size of the record as it stands.
    size_t packedSize() const;

    std::vector<NetElementalState> side1;
    std::vector<NetElementalState> side2;
    int16_t towerHp1 = 0;
    int16_t towerHp2 = 0;
    std::array<uint8_t, kLanes> checkpointOwner{};
    std::array<float, kLanes> checkpointValue{};
    std::array<int32_t, kLanes> checkpointEffect{};
    std::array<float, 4> resources1{};
    std::array<float, 4> resources2{};
    std::vector<NetFlagState> flags;
    double time = 0;
    int32_t sequence = 0;
    int32_t reason = 0;
    std::vector<uint8_t> bytes;

private:
    void buildSide(GameModule& match, int side, std::vector<NetElementalState>& out);
    void buildLanes(GameModule& match);
    void buildFlags(GameModule& match);
};
