#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The messages between the store client and the rendezvous service (qb-rendezvous), one ENet
// packet each, every one sent reliable on channel 0. A message is its type byte and its fields,
// integers little-endian, a text as its length (one byte, two for lobby values) and its bytes,
// a list as its count and its items. A decoded message holds every field within the limits
// below and nothing after its last field; anything else is refused with the reason.
namespace tq::rendezvous {

inline constexpr uint16_t kProtocolVersion = 1;

inline constexpr size_t kMaxNameBytes = 32;
inline constexpr size_t kMaxDataKeys = 16;
inline constexpr size_t kMaxKeyBytes = 64;
inline constexpr size_t kMaxValueBytes = 256;
inline constexpr size_t kMaxFriends = 100;
inline constexpr size_t kMaxPacketBytes = 1200;
inline constexpr size_t kMaxListedLobbies = 50;
inline constexpr uint32_t kMaxLobbyMembers = 250;

// Why a connection is refused.
enum class Refusal : uint8_t {
    IdInUse = 1,    // another connection holds the id
    BadHello = 2,   // no hello first, another version, or a field the service refuses
};

// Why a relayed packet was not delivered.
enum class PacketFailure : uint32_t {
    NotConnected = 1,  // no user of that id is connected
};

// The answers to a lobby entry.
enum class LobbyEnterResponse : uint32_t {
    Success = 1,
    DoesNotExist = 2,
    Full = 4,
    // The service was not reached.
    Error = 5,
};

// A lobby's key and value, in the order the keys were first set.
using LobbyData = std::vector<std::pair<std::string, std::string>>;

struct Lobby {
    uint64_t id = 0;
    uint64_t owner = 0;
    uint32_t maxMembers = 0;
    // In join order; the owner is one of them.
    std::vector<uint64_t> members;
    LobbyData data;
};

// Client to service. Every request carries the client's call handle, answered back with it.
struct Hello {
    uint16_t version = kProtocolVersion;
    uint64_t userId = 0;
    std::string name;
    // The UDP port the user's peer link listens on.
    uint16_t linkPort = 0;
    // The IPv4 address (host order) at which the user reached the service.
    uint32_t serviceHost = 0;
    std::vector<uint64_t> friends;
};
struct Heartbeat {};
struct ListLobbies {
    uint64_t request = 0;
};
struct CreateLobby {
    uint64_t request = 0;
    uint32_t maxMembers = 0;
};
struct JoinLobby {
    uint64_t request = 0;
    uint64_t lobby = 0;
};
struct LeaveLobby {
    uint64_t lobby = 0;
};
struct SetLobbyData {
    uint64_t lobby = 0;
    std::string key;
    // Empty removes the key.
    std::string value;
};
struct RequestUser {
    uint64_t user = 0;
};
struct SendPacket {
    uint64_t to = 0;
    std::vector<uint8_t> bytes;
};

// Service to client.
struct Welcome {
    uint64_t userId = 0;
};
struct Refused {
    Refusal reason = Refusal::BadHello;
};
struct LobbyList {
    uint64_t request = 0;
    std::vector<Lobby> lobbies;
};
struct LobbyCreated {
    uint64_t request = 0;
    int32_t result = 0;
    uint64_t lobby = 0;
};
struct LobbyEntered {
    uint64_t request = 0;
    uint64_t lobby = 0;
    uint32_t response = 0;
};
// A lobby the user is in, or a friend of the user is in, as it is now.
struct LobbyUpdate {
    Lobby lobby;
};
struct LobbyGone {
    uint64_t lobby = 0;
};
// Member state changes, as bits.
inline constexpr uint32_t kMemberEntered = 1;
inline constexpr uint32_t kMemberLeft = 2;
inline constexpr uint32_t kMemberDisconnected = 4;
struct ChatUpdate {
    uint64_t lobby = 0;
    uint64_t changed = 0;
    uint64_t makingChange = 0;
    uint32_t stateChange = 0;
};
// A user's name and presence: a friend's whenever it changes, a lobby member's, an asked one's.
struct UserInfo {
    uint64_t user = 0;
    std::string name;
    bool online = false;
    uint64_t lobby = 0;
};
struct Packet {
    uint64_t from = 0;
    // Where the sender is seen from the receiver: IPv4 in host order, and its link port.
    uint32_t address = 0;
    uint16_t linkPort = 0;
    std::vector<uint8_t> bytes;
};
struct PacketFailed {
    uint64_t to = 0;
    PacketFailure reason = PacketFailure::NotConnected;
};

using ClientMessage = std::variant<Hello, Heartbeat, ListLobbies, CreateLobby, JoinLobby, LeaveLobby, SetLobbyData,
                                   RequestUser, SendPacket>;
using ServiceMessage = std::variant<Welcome, Refused, LobbyList, LobbyCreated, LobbyEntered, LobbyUpdate, LobbyGone,
                                    ChatUpdate, UserInfo, Packet, PacketFailed>;

using Bytes = std::vector<uint8_t>;

Bytes encode(const ClientMessage& message);
Bytes encode(const ServiceMessage& message);

// The message, or nullopt with the reason in refusal.
std::optional<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes, std::string& refusal);
std::optional<ServiceMessage> decodeServiceMessage(std::span<const uint8_t> bytes, std::string& refusal);

// Whether the texts fit the limits above (keys must not be empty).
bool validName(std::string_view name);
bool validDataKey(std::string_view key);
bool validDataValue(std::string_view value);

// Splits "host:port": a host that is not empty, a port of decimal digits up to 65535; false for
// any other text.
bool splitHostPort(std::string_view text, std::string& host, uint16_t& port);

} // namespace tq::rendezvous
