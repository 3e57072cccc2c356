/*
 * Carries the state of a running match between two machines: units, towers, lanes, resources,
 * flags and time. To send, build copies the match into the record and pack then turns the record
 * into bytes; without a new build, pack sends the old values again. To receive, unpack checks
 * lengths and counts, reads into a scratch Incoming, checks the values and only then takes them
 * over, so a refused packet leaves the record as it was. Applying a unit's record to the unit is a
 * separate step. The field order in pack and read and the offsets in countsFault must change
 * together.
 */
#include "game/match/net_snapshot.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "game/match/game_module.h"
#include "game/match/net_protocol.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_capture.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "packets are written as they lie in memory");

namespace {

// Appends the value's bytes.
template <class T>
void put(std::vector<uint8_t>& out, const T& value) {
    // Copies raw memory, so T must be plain data without pointers, laid out alike on both
    // machines.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Reads field after field from a packet whose length was checked first.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    template <class T>
    T take() {
        T value{};
        // countsFault has already compared the packet's length with its counts; the assert would
        // show that the two disagree on the layout.
        TQ_ASSERT(at_ + sizeof(T) <= bytes_.size());
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    template <class T>
    void takeInto(std::vector<T>& out, size_t count) {
        out.resize(count);
        TQ_ASSERT(at_ + sizeof(T) * count <= bytes_.size());
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (count > 0)
            std::memcpy(out.data(), bytes_.data() + at_, sizeof(T) * count);
        at_ += sizeof(T) * count;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

int16_t towerHp(GamePlayer* side) {
    if (!side || !side->tower)
        return 0;
    // Saturates instead of wrapping: 40000 hitpoints go out as 32767, where a bare cast would give
    // -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(side->tower->hitpoints, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

int32_t laneEffectKey(const BoardLane& lane) {
    // The packet has room for one key per lane, so an enchant hides a buff on the same lane.
    const Effect* effect = lane.laneEnchant ? lane.laneEnchant : lane.laneBuff;
    return effect ? effect->key() : 0;
}

uint8_t ownerSide(const BoardLane& lane) { return lane.owner ? static_cast<uint8_t>(lane.owner->side) : 0; }

bool finite(float value) { return std::isfinite(value); }

// Why a unit record is refused; null when it may be used.
const char* recordFault(const NetElementalState& record) {
    // apply hands the position straight to moveTo, so a NaN or an infinity has to be stopped
    // before.
    if (!finite(record.positionX) || !finite(record.positionY))
        return "a position that is no number";
    if (record.level > 1)
        return "a level other than 0 or 1";
    if (!ElementalFactoryRegistry::instance().contains(record.typeKey))
        return "a unit key no unit has";
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One unit

bool NetElementalState::effectsFull() const {
    // With no slot free the sender may have had more effects than it could list, so a key's
    // absence proves nothing; apply then leaves the unit's effects alone.
    return std::ranges::all_of(effectKeys, [](int32_t key) { return key != 0; });
}

void NetElementalState::apply(Elemental& unit, Reach reach) const {
    // Stored for either reach, so that the unit is tied to the peer's id even when nothing else of
    // the record is used.
    unit.peerNetId = static_cast<uint32_t>(id);
    if (reach == Reach::PeerIdOnly)
        return;
    ++unit.appliedSnapshots;
    // The record has no z, so the unit keeps its own.
    tq::Vector3 at = unit.transform.position;
    at.x = positionX;
    at.y = positionY;
    unit.moveTo(at);
    if (effectsFull())
        return;
    bool unmatched = false;
    // The index stays where it is after a detach, so the loop relies on detachEffect taking the
    // effect out of the list.
    for (size_t i = 0; i < unit.effects().size();) {
        Effect* effect = unit.effects()[i];
        if (!effect || std::ranges::find(effectKeys, effect->key()) != effectKeys.end()) {
            ++i;
            continue;
        }
        unmatched = true;
        // The tally belongs to the unit, not to one effect: two unmatched effects add 2 per
        // snapshot. Until it passes the limit the effect stays, and once past it each further
        // unmatched effect in the same pass is removed too.
        if (++unit.unmatchedEffects <= kUnmatchedLimit) {
            ++i;
            continue;
        }
        tq::logLine("FX WARNING: Effect found on elemental %u not matched by the server. Removing.", unit.netId);
        unit.detachEffect(effect, EffectDetach::TellEffect);
    }
    // One snapshot that matches throughout starts the tally afresh. A snapshot with full slots
    // returned earlier and neither adds to it nor clears it.
    if (!unmatched)
        unit.unmatchedEffects = 0;
}

// ---------------------------------------------------------------------------------------------
// Building and packing

void NetSnapshot::build(GameModule& match) {
    // Both players must exist, as their units and resources are read straight through the
    // pointers. The sequence and the reason are not set here: pack advances the first, and the
    // second stays as it was.
    buildSide(match, 1, side1);
    buildSide(match, 2, side2);
    towerHp1 = towerHp(match.player(1));
    towerHp2 = towerHp(match.player(2));
    buildLanes(match);
    for (size_t i = 0; i < 4; ++i) {
        resources1[i] = match.player(1)->resources[i].value;
        resources2[i] = match.player(2)->resources[i].value;
    }
    buildFlags(match);
    time = match.context.matchTime();
}

void NetSnapshot::buildSide(GameModule& match, int side, std::vector<NetElementalState>& out) {
    const std::vector<std::unique_ptr<Elemental>>& units = match.player(side)->units();
    // Records of an earlier build may survive the resize, but each is then assigned whole, and the
    // fields not named there return to their defaults.
    out.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const Elemental& unit = *units[i];
        NetElementalState& record = out[i];
        record = {.id = static_cast<int32_t>(unit.netId),
                  .peerId = static_cast<int32_t>(unit.peerNetId),
                  .typeKey = makeSkillKey(unit.category, unit.index),
                  .level = static_cast<uint8_t>(unit.upgraded ? 1 : 0),
                  .positionX = unit.transform.position.x,
                  .positionY = unit.transform.position.y};
        size_t slot = 0;
        for (const Effect* effect : unit.effects()) {
            // Null effects take no slot, so the keys lie packed at the front; effects beyond the
            // last slot are left out.
            if (effect && slot < NetElementalState::kEffectKeys)
                record.effectKeys[slot++] = effect->key();
        }
    }
}

void NetSnapshot::buildLanes(GameModule& match) {
    // Cleared first, so lanes beyond the synced ones go out as zeros. The synced count must not
    // exceed kLanes, the size of these arrays.
    checkpointOwner = {};
    checkpointValue = {};
    checkpointEffect = {};
    const size_t synced = match.syncedLanes();
    for (size_t i = 0; i < synced; ++i) {
        const BoardLane& lane = match.board.lanes[i];
        checkpointOwner[i] = ownerSide(lane);
        checkpointValue[i] = lane.captureValue;
        checkpointEffect[i] = laneEffectKey(lane);
    }
}

void NetSnapshot::buildFlags(GameModule& match) {
    flags.clear();
    // In another game mode the cast gives null and the flag list stays empty.
    const auto* capture = dynamic_cast<const GameCapture*>(match.gameMode.get());
    if (!capture)
        return;
    for (const std::unique_ptr<CaptureModeFlag>& flag : capture->flags) {
        if (flag->dead)
            continue;
        // Looked up instead of copied from the flag, so a carrier that is no longer in the world
        // goes out as 0, the same as no carrier.
        const Elemental* carrier = flag->carrier != 0 ? match.world().findElementalById(flag->carrier) : nullptr;
        flags.push_back({.id = static_cast<uint32_t>(flag->id),
                         .carrier = carrier ? carrier->netId : 0,
                         .x = flag->transform().position.x,
                         .y = flag->transform().position.y});
    }
}

bool NetSnapshot::isLaneEffectKey(int32_t key) {
    return std::ranges::find(kLaneEffectKeys, key) != kLaneEffectKeys.end();
}

size_t NetSnapshot::packedSize() const {
    // Used to reserve the buffer and to check the finished packet, so a field added to pack must
    // be counted in kFixedBytes as well.
    return kFixedBytes + sizeof(NetElementalState) * (side1.size() + side2.size()) + sizeof(NetFlagState) * flags.size();
}

void NetSnapshot::pack() {
    // Advances at every pack, even when the state has not changed.
    ++sequence;
    bytes.clear();
    bytes.reserve(packedSize());
    put(bytes, static_cast<uint8_t>(NetPacketType::Snapshot));
    put(bytes, sequence);
    put(bytes, reason);
    // Both counts come before the first unit, so the receiver can work out the packet's length
    // before it reads a record.
    put(bytes, static_cast<int32_t>(side1.size()));
    put(bytes, static_cast<int32_t>(side2.size()));
    for (const NetElementalState& record : side1)
        put(bytes, record);
    for (const NetElementalState& record : side2)
        put(bytes, record);
    put(bytes, towerHp1);
    put(bytes, towerHp2);
    put(bytes, checkpointOwner);
    put(bytes, checkpointValue);
    put(bytes, checkpointEffect);
    put(bytes, resources1);
    put(bytes, resources2);
    put(bytes, static_cast<int32_t>(flags.size()));
    for (const NetFlagState& flag : flags)
        put(bytes, flag);
    put(bytes, time);
    TQ_ASSERT(bytes.size() == packedSize());
}

// ---------------------------------------------------------------------------------------------
// Unpacking a peer's packet

namespace {

// What a packet says once read; checked whole before the record takes it.
struct Incoming {
    int32_t sequence = 0;
    int32_t reason = 0;
    std::vector<NetElementalState> side1;
    std::vector<NetElementalState> side2;
    int16_t towerHp1 = 0;
    int16_t towerHp2 = 0;
    std::array<uint8_t, NetSnapshot::kLanes> owner{};
    std::array<float, NetSnapshot::kLanes> value{};
    std::array<int32_t, NetSnapshot::kLanes> effect{};
    std::array<float, 4> resources1{};
    std::array<float, 4> resources2{};
    std::vector<NetFlagState> flags;
    double time = 0;
};

// The type byte, then sequence, reason and two unit counts of 4 bytes each: 1 + 4 * 4 = 17.
constexpr size_t kHeaderBytes = 17;
// Distance from the end of the units to the flag count: 4 bytes of tower hitpoints, 9 per lane
// (owner 1, value 4, effect 4) and 32 of resources. With 5 lanes that is 4 + 45 + 32 = 81.
constexpr size_t kFlagCountAt = 81;

// Why the counts cannot be read: more units or flags than a match holds, or bytes that do not
// hold what they say (no field is read past the packet's end); null when they fit.
const char* countsFault(std::span<const uint8_t> packet, int32_t& a, int32_t& b, int32_t& f) {
    // Comes first because the fixed part covers both unit counts, which are read next.
    if (packet.size() < NetSnapshot::kFixedBytes)
        return "fewer bytes than the fixed part";
    // Offset 9 skips the type byte, the sequence and the reason; the second count follows 4 bytes
    // later.
    std::memcpy(&a, packet.data() + 9, sizeof a);
    std::memcpy(&b, packet.data() + 13, sizeof b);
    if (a < 0 || b < 0)
        return "a negative unit count";
    if (a > NetSnapshot::kMaxSideUnits || b > NetSnapshot::kMaxSideUnits)
        return "more units on a side than a match holds";
    const uint64_t units = uint64_t(uint32_t(a)) + uint64_t(uint32_t(b));
    const uint64_t flagAt = kHeaderBytes + sizeof(NetElementalState) * units + kFlagCountAt;
    // The units push the flag count back, so a packet longer than the fixed part can still end
    // before it.
    if (flagAt + sizeof f > packet.size())
        return "bytes that do not hold what its counts say";
    std::memcpy(&f, packet.data() + flagAt, sizeof f);
    if (f < 0)
        return "a negative flag count";
    if (f > NetSnapshot::kMaxFlags)
        return "more flags than a match holds";
    // The length must match exactly: spare bytes at the end are refused just like missing ones.
    const uint64_t expected =
        NetSnapshot::kFixedBytes + sizeof(NetElementalState) * units + sizeof(NetFlagState) * uint64_t(uint32_t(f));
    return expected == packet.size() ? nullptr : "bytes that do not hold what its counts say";
}

void read(std::span<const uint8_t> packet, int32_t a, int32_t b, int32_t f, Incoming& in) {
    // Starts behind the type byte. The counts must be those countsFault accepted for this same
    // packet, since the vectors are sized from them.
    Reader reader(packet.subspan(1));
    in.sequence = reader.take<int32_t>();
    in.reason = reader.take<int32_t>();
    // The two unit counts are already known; they are taken again only to move the reader past
    // them.
    reader.take<int32_t>();
    reader.take<int32_t>();
    reader.takeInto(in.side1, static_cast<size_t>(a));
    reader.takeInto(in.side2, static_cast<size_t>(b));
    in.towerHp1 = reader.take<int16_t>();
    in.towerHp2 = reader.take<int16_t>();
    in.owner = reader.take<decltype(in.owner)>();
    in.value = reader.take<decltype(in.value)>();
    in.effect = reader.take<decltype(in.effect)>();
    in.resources1 = reader.take<decltype(in.resources1)>();
    in.resources2 = reader.take<decltype(in.resources2)>();
    // Steps over the flag count in the same way.
    reader.take<int32_t>();
    reader.takeInto(in.flags, static_cast<size_t>(f));
    in.time = reader.take<double>();
}

const char* laneFault(const Incoming& in) {
    for (size_t i = 0; i < NetSnapshot::kLanes; ++i) {
        // 0 stands for no owner, as ownerSide writes it.
        if (in.owner[i] > 2)
            return "a lane owner outside 0 to 2";
        // A lane held for good (its maximum raised to infinity) carries an infinite value.
        if (std::isnan(in.value[i]))
            return "a capture value that is no number";
        // 0 means a lane without an effect; other keys must be in the fixed list of lane effects.
        if (in.effect[i] != 0 && !NetSnapshot::isLaneEffectKey(in.effect[i]))
            return "a lane effect key that is no lane buff or enchant";
    }
    return nullptr;
}

const char* incomingFault(const Incoming& in) {
    // Runs on values already copied out of the packet and returns the first fault it meets, so the
    // log names one reason even if several apply.
    if (in.reason != 0 && in.reason != 1)
        return "a reason other than 0 or 1";
    for (const auto* side : {&in.side1, &in.side2}) {
        for (const NetElementalState& record : *side) {
            if (const char* fault = recordFault(record))
                return fault;
        }
    }
    if (const char* fault = laneFault(in))
        return fault;
    // The finite test also turns away NaN and infinity; a rate of 0 is accepted.
    const auto rate = [](float value) { return finite(value) && value >= 0; };
    if (!std::ranges::all_of(in.resources1, rate) || !std::ranges::all_of(in.resources2, rate))
        return "an income rate that is negative or no number";
    for (const NetFlagState& flag : in.flags) {
        if (!finite(flag.x) || !finite(flag.y))
            return "a flag position that is no number";
    }
    return std::isfinite(in.time) ? nullptr : "a match time that is no number";
}

} // namespace

bool NetSnapshot::unpack(std::span<const uint8_t> packet) {
    int32_t a = 0;
    int32_t b = 0;
    int32_t f = 0;
    if (const char* fault = countsFault(packet, a, b, f)) {
        tq::logLine("Snapshot refused: %zu bytes with %s", packet.size(), fault);
        return false;
    }
    // Lives only for this call; on a refusal it is dropped with all that was read.
    Incoming in;
    read(packet, a, b, f, in);
    if (const char* fault = incomingFault(in)) {
        tq::logLine("Snapshot refused: %s", fault);
        return false;
    }
    // The peer's number replaces the record's own, so a later pack of this same record would count
    // on from it.
    sequence = in.sequence;
    reason = in.reason;
    // Swapping hands over the lists without copying them; the old ones go away with the scratch
    // value.
    side1.swap(in.side1);
    side2.swap(in.side2);
    // Reserved bytes are zero on the wire; a peer's stray bytes are never kept or sent back.
    for (std::vector<NetElementalState>* side : {&side1, &side2})
        for (NetElementalState& record : *side) {
            record.reserved = {};
            record.reservedTail = 0;
        }
    towerHp1 = in.towerHp1;
    towerHp2 = in.towerHp2;
    checkpointOwner = in.owner;
    checkpointValue = in.value;
    checkpointEffect = in.effect;
    resources1 = in.resources1;
    resources2 = in.resources2;
    flags.swap(in.flags);
    time = in.time;
    return true;
}
