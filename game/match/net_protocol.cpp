/*
 * Translates packets from the server into bus messages, by a table that says for each type its
 * message name, delivery and payload form. A transport looks a type up with netServerMessage and
 * then gets the message's bytes from netDeliveredPayload. In the other direction netRelayOf gives
 * the type under which a client's packet reaches the peer. NetCast holds a skill's cast, whose
 * fields are read and written here as three words in a row.
 */
#include "game/match/net_protocol.h"

#include <algorithm>
#include <cstring>

namespace {

using enum NetPacketType;

// Indexed by type minus 18, so the rows must keep the enum's order without a gap:
// CombatEventRelayed, 29, is row 11.
constexpr std::array<NetServerMessage, kLastNetPacketType - kFirstServerPacketType + 1> kServerMessages{{
    {PlayerAck, "ServerPlayerAck", NetDelivery::AtOnce, NetPayload::WidenedFields, {1}},
    {PlayersPaired, "SeverPlayersPaired", NetDelivery::AtOnce, NetPayload::WidenedFields, {1}},
    {DraftBegun, "ServerDraftBegin", NetDelivery::AtOnce, NetPayload::WidenedFields, {1, 4, 4}},
    {DraftGameModeChosen, "ServerDraftGameMode", NetDelivery::AtOnce, NetPayload::WidenedFields, {1, 1}},
    {DraftSkillsBegin, "ServerDraftBeginSkills", NetDelivery::AtOnce, NetPayload::WidenedFields, {1, 1, 1}},
    {DraftCountdown, "ServerDraftCountdown", NetDelivery::AtOnce, NetPayload::None},
    {GameDraft, "ServerGameDraft", NetDelivery::AtOnce, NetPayload::ByReference},
    {AllGameReady, "ServerGameReady", NetDelivery::AtOnce, NetPayload::None},
    {SkillRelayed, "Player_SkillExecute", NetDelivery::AtOnce, NetPayload::Cast},
    {Unused, "", NetDelivery::Ignored, NetPayload::None},
    {SnapshotRelayed, "", NetDelivery::SnapshotApplied, NetPayload::None},
    {CombatEventRelayed, "ServerCombatEvent", NetDelivery::Queued, NetPayload::First16Bytes},
    {TowerHitEventRelayed, "ServerTowerHitEvent", NetDelivery::Queued, NetPayload::AllBytes},
    {CheckpointCaptureRelayed, "ServerCheckpointCapture", NetDelivery::Queued, NetPayload::AllBytes},
    {CreateElementalRelayed, "ServerCreateElemental", NetDelivery::Queued, NetPayload::AllBytes},
    {GraveyardSpawnRelayed, "ServerGraveyardSpawn", NetDelivery::Queued, NetPayload::AllBytes},
    {GEAutoCastRelayed, "ServerGEAutoCast", NetDelivery::Queued, NetPayload::None},
    {CreateFlagRelayed, "ServerCreateFlag", NetDelivery::Queued, NetPayload::AllBytes},
    {FlagInteractRelayed, "ServerFlagInteract", NetDelivery::Queued, NetPayload::AllBytes},
}};

// The server relays types 8 to 16 this many types up.
constexpr uint8_t kRelayOffset = 20;

// The caller makes sure four bytes lie at the offset; memcpy allows for an offset that is not
// aligned.
uint32_t readWord(std::span<const uint8_t> bytes, size_t at) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

void putWord(std::vector<uint8_t>& out, uint32_t word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    out.insert(out.end(), bytes, bytes + sizeof word);
}

} // namespace

const NetServerMessage* netServerMessage(uint8_t type) {
    // A raw byte from a packet may hold a value outside the enum; this check keeps the index
    // inside the table.
    if (type < kFirstServerPacketType || type > kLastNetPacketType)
        return nullptr;
    return &kServerMessages[type - kFirstServerPacketType];
}

const NetServerMessage* netServerMessage(NetPacketType type) { return netServerMessage(static_cast<uint8_t>(type)); }

std::optional<NetPacketType> netRelayOf(NetPacketType sent) {
    if (sent == SkillUsed)
        return SkillRelayed;
    // Relies on the consecutive values 8 to 16: CombatEvent, 9, becomes 29. GameEnd, 17, must stay
    // out, as 37 lies past the last type.
    if (sent >= Snapshot && sent <= FlagInteract)
        return static_cast<NetPacketType>(static_cast<uint8_t>(sent) + kRelayOffset);
    return std::nullopt;
}

std::vector<uint8_t> netDeliveredPayload(const NetServerMessage& message, std::span<const uint8_t> payload) {
    switch (message.payload) {
    case NetPayload::AllBytes:
        return {payload.begin(), payload.end()};
    case NetPayload::First16Bytes:
        return {payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 16)};
    case NetPayload::WidenedFields: {
        std::vector<uint8_t> widened;
        size_t at = 0;
        for (uint8_t width : message.fieldWidths) {
            // A payload that ends early yields the complete fields before the cut and drops the
            // partial one.
            if (width == 0 || at + width > payload.size())
                break;
            // Zeroed first, so a narrow field is extended with zeros: a byte 0xFF becomes 255, not
            // -1. Widths 1, 4, 4 turn 9 bytes into 12.
            uint32_t field = 0;
            std::memcpy(&field, payload.data() + at, width);
            putWord(widened, field);
            at += width;
        }
        return widened;
    }
    case NetPayload::Cast:
        // A valid cast grows from 12 bytes to 16, as the side becomes a word of its own; one too
        // short gives an empty payload.
        if (std::optional<NetCast> cast = NetCast::read(payload)) {
            std::vector<uint8_t> fields;
            for (uint32_t word : cast->skillExecute())
                putWord(fields, word);
            return fields;
        }
        return {};
    case NetPayload::None:
    case NetPayload::ByReference:
        return {};
    }
    return {};
}

NetCast NetCast::claimedFor(int side) const {
    // The old side bit is cleared before the new one is set, so key 0x80000005 claimed for side 1
    // becomes 5. A side other than 2 counts as side 1.
    return {(key & ~kSideTwoBit) | (side == 2 ? kSideTwoBit : 0u), first, second};
}

std::optional<NetCast> NetCast::read(std::span<const uint8_t> payload) {
    if (payload.size() < kBytes)
        return std::nullopt;
    return NetCast{readWord(payload, 0), readWord(payload, 4), readWord(payload, 8)};
}

void NetCast::write(std::vector<uint8_t>& out) const {
    // Must keep the order of the offsets 0, 4 and 8 in read.
    for (uint32_t word : {key, first, second})
        putWord(out, word);
}
