#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The packets of online play. A packet is its type byte and the bytes after it (little-endian).
// Game code never sees one: it posts and hears bus messages, and a transport (the online system,
// the test link) turns them into packets and back with the tables below, so that every transport
// carries the same bytes.
enum class NetPacketType : uint8_t {
    // A client to the server.
    DraftBegin = 2,
    DraftGameMode = 3,
    DraftGlobalEffect = 4,
    PlayerDraft = 5,
    GameReady = 6,
    SkillUsed = 7,
    Snapshot = 8,
    CombatEvent = 9,
    TowerHitEvent = 10,
    CheckpointCapture = 11,
    CreateElemental = 12,
    GraveyardSpawn = 13,
    GEAutoCast = 14,
    CreateFlag = 15,
    FlagInteract = 16,
    GameEnd = 17,
    // The server to a client.
    PlayerAck = 18,
    PlayersPaired = 19,
    DraftBegun = 20,
    DraftGameModeChosen = 21,
    DraftSkillsBegin = 22,
    DraftCountdown = 23,
    GameDraft = 24,
    AllGameReady = 25,
    SkillRelayed = 26,
    Unused = 27,
    SnapshotRelayed = 28,
    CombatEventRelayed = 29,
    TowerHitEventRelayed = 30,
    CheckpointCaptureRelayed = 31,
    CreateElementalRelayed = 32,
    GraveyardSpawnRelayed = 33,
    GEAutoCastRelayed = 34,
    CreateFlagRelayed = 35,
    FlagInteractRelayed = 36,
};

inline constexpr uint8_t kFirstNetPacketType = 2;
inline constexpr uint8_t kLastNetPacketType = 36;
// Types below this a client sends; from it up, the server.
inline constexpr uint8_t kFirstServerPacketType = 18;

// A bus message a client sends as a packet of the type, its payload unchanged after the type
// byte. With snapshotFirst, the sender's snapshot (reason 1) goes out just before it.
struct NetClientMessage {
    std::string_view name;
    NetPacketType type;
    bool snapshotFirst;
};

// In the order the online system subscribes them.
inline constexpr std::array<NetClientMessage, 15> kNetClientMessages{{
    {"ClientDraftBegin", NetPacketType::DraftBegin, false},
    {"ClientDraftGameMode", NetPacketType::DraftGameMode, false},
    {"ClientDraftGE", NetPacketType::DraftGlobalEffect, false},
    {"ClientPlayerDraft", NetPacketType::PlayerDraft, false},
    {"ClientGameReady", NetPacketType::GameReady, false},
    {"ClientSkillUsed", NetPacketType::SkillUsed, true},
    {"HostGameEnd", NetPacketType::GameEnd, false},
    {"HostCombatEvent", NetPacketType::CombatEvent, true},
    {"HostTowerHitEvent", NetPacketType::TowerHitEvent, true},
    {"HostCreateElemental", NetPacketType::CreateElemental, true},
    {"HostCheckpointCapture", NetPacketType::CheckpointCapture, true},
    {"HostGraveyardSpawn", NetPacketType::GraveyardSpawn, true},
    {"HostGEAutoCast", NetPacketType::GEAutoCast, true},
    {"HostCreateFlag", NetPacketType::CreateFlag, true},
    {"HostFlagInteract", NetPacketType::FlagInteract, true},
}};

// How a client hands on a packet from the server: a bus message sent at once, one queued for the
// next pump, a snapshot applied without a message, or nothing.
enum class NetDelivery : uint8_t { AtOnce, Queued, SnapshotApplied, Ignored };

// What the message carries of the packet's payload.
enum class NetPayload : uint8_t {
    // Every byte after the type byte.
    AllBytes,
    // At most the first 16 bytes.
    First16Bytes,
    // Nothing.
    None,
    // Each field (of the widths listed) widened to an int32.
    WidenedFields,
    // The received bytes themselves, by reference, valid only while the message is delivered.
    ByReference,
    // The cast's four fields of "Player_SkillExecute" (NetCast::skillExecute).
    Cast,
};

struct NetServerMessage {
    NetPacketType type;
    // Empty for a packet that becomes no message.
    std::string_view name;
    NetDelivery delivery;
    NetPayload payload;
    // Widths in bytes of the fields of a widened payload; 0 ends the list.
    std::array<uint8_t, 3> fieldWidths{};
};

// What each type from 18 to 36 becomes on a client; null for any other type.
const NetServerMessage* netServerMessage(NetPacketType type);
const NetServerMessage* netServerMessage(uint8_t type);

// The type the server relays a client's packet as (a cast as 26, types 8 to 16 as t + 20); none for
// the packets the server answers itself (the draft, the readiness, the end of a match).
std::optional<NetPacketType> netRelayOf(NetPacketType sent);

// The bytes the message carries of the packet's payload (for a message that carries copies).
std::vector<uint8_t> netDeliveredPayload(const NetServerMessage& message, std::span<const uint8_t> payload);

// A skill's cast (types 7 and 26): the key, with bit 31 for side 2, and two targets, each -1, a
// checkpoint's index, or, for a unit, ids with bit 31 set: the sending machine's first, the
// receiving machine's second.
struct NetCast {
    static constexpr uint32_t kSideTwoBit = 0x8000'0000u;
    static constexpr size_t kBytes = 12;

    uint32_t key = 0;
    uint32_t first = 0;
    uint32_t second = 0;

    int side() const { return (key & kSideTwoBit) ? 2 : 1; }
    // The cast claimed for a side, whatever its key said.
    NetCast claimedFor(int side) const;
    // The host's echo of a relayed cast: the targets exchanged.
    NetCast echo() const { return {key, second, first}; }
    // "Player_SkillExecute": side, key without the side bit, first target, second target.
    std::array<uint32_t, 4> skillExecute() const { return {static_cast<uint32_t>(side()), key & ~kSideTwoBit, first, second}; }

    // None for a payload shorter than a cast.
    static std::optional<NetCast> read(std::span<const uint8_t> payload);
    void write(std::vector<uint8_t>& out) const;
};
