/*
 * Turns the client's and the service's messages into bytes and back, and checks what arrives.
 * Encoding starts a Writer with the type byte, then the write overload of the held alternative
 * adds the fields. Decoding picks the alternative from the type byte, and its read overload pulls
 * the same fields through a Reader, which keeps the first failure. The limits are enforced on
 * reading only, so senders must keep to them beforehand. A write and its read must list the same
 * fields in the same order and widths, since nothing in the bytes names a field.
 */
#include "engine/platform/rendezvous_messages.h"

#include <string_view>
#include <type_traits>

namespace tq::rendezvous {
namespace {

// The first type byte of each direction's messages; the variant's index follows.
constexpr uint8_t kFirstClientType = 1;
// The two directions use separate ranges, 1 to 9 for the client and 64 to 74 for the service, so a
// message decoded for the wrong direction is refused as an unknown type.
constexpr uint8_t kFirstServiceType = 64;

// Appends fields to one growing buffer without checking any limit; lengths and counts are cut to
// their prefix's width, so callers pass values that fit it.
class Writer {
public:
    explicit Writer(uint8_t type) { bytes_.push_back(type); }

    template <class T>
    void number(T value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<T>;
        // Shifting the unsigned form keeps negative values well defined: an int32_t of -1 goes out
        // as four bytes of 0xFF.
        const U bits = static_cast<U>(value);
        // Lowest byte first whatever the machine's own byte order: a uint16_t of 1200 (0x04B0)
        // becomes B0 04.
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void text(std::string_view value) {
        number(static_cast<uint8_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    // Lobby values may have 256 bytes, one more than a one-byte length can tell, hence the
    // two-byte prefix.
    void longText(std::string_view value) {
        number(static_cast<uint16_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void blob(const Bytes& value) {
        number(static_cast<uint16_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    // One byte of count is enough for the limits in use, 100 friends and 250 lobby members.
    void ids(const std::vector<uint64_t>& values) {
        number(static_cast<uint8_t>(values.size()));
        for (uint64_t value : values)
            number(value);
    }
    // The field order here is the one Reader::lobby expects; change both together.
    void lobby(const Lobby& value) {
        number(value.id);
        number(value.owner);
        number(static_cast<uint8_t>(value.maxMembers));
        ids(value.members);
        number(static_cast<uint8_t>(value.data.size()));
        for (const auto& [key, data] : value.data) {
            text(key);
            longText(data);
        }
    }
    // Moves the buffer out, so this is the last call on a writer.
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads fields in order; the first one that does not fit (too few bytes, over a limit) fails the
// reader with its reason, and every later read answers zero.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }
    // Keeps the first reason only, since later failures merely follow from it. The reason must not
    // be empty, because an empty one means success.
    void fail(std::string reason) {
        if (ok())
            reason_ = std::move(reason);
    }
    // Fails unless every byte was read.
    void finish() {
        if (ok() && at_ != bytes_.size())
            fail("has " + std::to_string(bytes_.size() - at_) + " bytes after its last field");
    }

    template <class T>
    T number() {
        using U = std::make_unsigned_t<T>;
        if (!have(sizeof(T)))
            return 0;
        // Gathers the bytes in the unsigned type, lowest first, and converts to T only at the end,
        // so signed fields get back their exact bits.
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(static_cast<U>(bytes_[at_ + i]) << (8 * i));
        at_ += sizeof(T);
        return static_cast<T>(bits);
    }
    // If the length itself cannot be read it counts as zero, and textOf then returns an empty text
    // because the reader has already failed.
    std::string text(size_t limit, const char* what) { return textOf(number<uint8_t>(), limit, what); }
    std::string longText(size_t limit, const char* what) { return textOf(number<uint16_t>(), limit, what); }
    Bytes blob(size_t limit, const char* what) {
        const size_t size = number<uint16_t>();
        // The limit and the remaining bytes are both checked before anything is copied, so a false
        // length cannot cause a large allocation or a read past the end.
        if (!within(size, limit, what) || !have(size))
            return {};
        Bytes value(bytes_.begin() + static_cast<ptrdiff_t>(at_), bytes_.begin() + static_cast<ptrdiff_t>(at_ + size));
        at_ += size;
        return value;
    }
    std::vector<uint64_t> ids(size_t limit, const char* what) {
        const size_t count = number<uint8_t>();
        std::vector<uint64_t> values;
        // Asks for all the ids at once: a count of 3 needs 24 bytes left, otherwise the list stays
        // empty instead of partly filled.
        if (!within(count, limit, what) || !have(count * sizeof(uint64_t)))
            return values;
        for (size_t i = 0; i < count; ++i)
            values.push_back(number<uint64_t>());
        return values;
    }
    // For ids that must be present: zero is refused. Fields where zero is allowed are read with
    // number instead.
    uint64_t id(const char* what) {
        const uint64_t value = number<uint64_t>();
        if (ok() && value == 0)
            fail(std::string("has no ") + what);
        return value;
    }
    Lobby lobby() {
        Lobby value;
        value.id = id("lobby id");
        value.owner = id("lobby owner");
        value.maxMembers = number<uint8_t>();
        if (ok() && value.maxMembers == 0)
            fail("has a lobby of no places");
        // The lobby's own size is the limit here, so a lobby of 4 places listing 5 members is
        // refused.
        value.members = ids(value.maxMembers, "lobby members");
        // An empty member list fails here too, so a decoded lobby has at least its owner in it.
        if (ok() && !holds(value.members, value.owner))
            fail("has a lobby whose owner is no member");
        const size_t count = number<uint8_t>();
        if (!within(count, kMaxDataKeys, "lobby data keys"))
            return value;
        for (size_t i = 0; i < count && ok(); ++i) {
            std::string key = text(kMaxKeyBytes, "lobby data key");
            std::string data = longText(kMaxValueBytes, "lobby data value");
            // The length was limited by text already, so only an empty key can fail here.
            if (ok() && !validDataKey(key))
                fail("has an empty lobby data key");
            value.data.emplace_back(std::move(key), std::move(data));
        }
        return value;
    }

private:
    static bool holds(const std::vector<uint64_t>& ids, uint64_t id) {
        for (uint64_t each : ids)
            if (each == id)
                return true;
        return false;
    }
    // The subtraction cannot wrap, because at_ moves forward only after this check has passed and
    // so never exceeds the size.
    bool have(size_t count) {
        if (ok() && bytes_.size() - at_ < count)
            fail("ends before its last field");
        return ok();
    }
    // A count equal to the limit passes. Callers test this before have, so an oversized field is
    // reported as such and not as a short message.
    bool within(size_t count, size_t limit, const char* what) {
        if (ok() && count > limit)
            fail("has " + std::to_string(count) + " " + what + ", more than " + std::to_string(limit));
        return ok();
    }
    std::string textOf(size_t size, size_t limit, const char* what) {
        if (!within(size, limit, what) || !have(size))
            return {};
        std::string value(reinterpret_cast<const char*>(bytes_.data()) + at_, size);
        at_ += size;
        return value;
    }

    // A view only: the caller's bytes must outlive the reader.
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    std::string reason_;
};

void write(Writer& out, const Hello& m) {
    out.number(m.version);
    out.number(m.userId);
    out.text(m.name);
    out.number(m.linkPort);
    out.number(m.serviceHost);
    out.ids(m.friends);
}
// A heartbeat is its type byte alone, one byte in all.
void write(Writer&, const Heartbeat&) {}
void write(Writer& out, const ListLobbies& m) { out.number(m.request); }
// The places travel as one byte, which holds the largest permitted lobby of 250.
void write(Writer& out, const CreateLobby& m) {
    out.number(m.request);
    out.number(static_cast<uint8_t>(m.maxMembers));
}
void write(Writer& out, const JoinLobby& m) {
    out.number(m.request);
    out.number(m.lobby);
}
void write(Writer& out, const LeaveLobby& m) { out.number(m.lobby); }
void write(Writer& out, const SetLobbyData& m) {
    out.number(m.lobby);
    out.text(m.key);
    out.longText(m.value);
}
void write(Writer& out, const RequestUser& m) { out.number(m.user); }
void write(Writer& out, const SendPacket& m) {
    out.number(m.to);
    out.blob(m.bytes);
}
void write(Writer& out, const Welcome& m) { out.number(m.userId); }
void write(Writer& out, const Refused& m) { out.number(static_cast<uint8_t>(m.reason)); }
void write(Writer& out, const LobbyList& m) {
    out.number(m.request);
    out.number(static_cast<uint8_t>(m.lobbies.size()));
    for (const Lobby& lobby : m.lobbies)
        out.lobby(lobby);
}
void write(Writer& out, const LobbyCreated& m) {
    out.number(m.request);
    out.number(m.result);
    out.number(m.lobby);
}
void write(Writer& out, const LobbyEntered& m) {
    out.number(m.request);
    out.number(m.lobby);
    out.number(m.response);
}
void write(Writer& out, const LobbyUpdate& m) { out.lobby(m.lobby); }
void write(Writer& out, const LobbyGone& m) { out.number(m.lobby); }
void write(Writer& out, const ChatUpdate& m) {
    out.number(m.lobby);
    out.number(m.changed);
    out.number(m.makingChange);
    out.number(m.stateChange);
}
void write(Writer& out, const UserInfo& m) {
    out.number(m.user);
    out.text(m.name);
    out.number(static_cast<uint8_t>(m.online ? 1 : 0));
    out.number(m.lobby);
}
void write(Writer& out, const Packet& m) {
    out.number(m.from);
    out.number(m.address);
    out.number(m.linkPort);
    out.blob(m.bytes);
}
void write(Writer& out, const PacketFailed& m) {
    out.number(m.to);
    out.number(static_cast<uint32_t>(m.reason));
}

// The type is the first type plus the variant's index, so UserInfo, at index 8 of the service's
// messages, is sent as 72. The order of the alternatives is therefore part of the protocol:
// inserting one in the middle renumbers those after it.
template <class Variant>
Bytes encodeVariant(const Variant& message, uint8_t firstType) {
    Writer out(static_cast<uint8_t>(firstType + message.index()));
    // Overload resolution picks the write for the held alternative; a new message type needs its
    // own write and read, or this does not compile.
    std::visit([&out](const auto& m) { write(out, m); }, message);
    return out.take();
}

// The version is read but not compared here, so a hello of another version decodes as long as its
// fields fit this layout.
void read(Reader& in, Hello& m) {
    m.version = in.number<uint16_t>();
    m.userId = in.id("user id");
    m.name = in.text(kMaxNameBytes, "name bytes");
    m.linkPort = in.number<uint16_t>();
    m.serviceHost = in.number<uint32_t>();
    m.friends = in.ids(kMaxFriends, "friends");
}
void read(Reader&, Heartbeat&) {}
void read(Reader& in, ListLobbies& m) { m.request = in.id("request"); }
void read(Reader& in, CreateLobby& m) {
    m.request = in.id("request");
    m.maxMembers = in.number<uint8_t>();
    // The byte could say up to 255, so 251 to 255 are refused along with 0.
    if (in.ok() && (m.maxMembers == 0 || m.maxMembers > kMaxLobbyMembers))
        in.fail("asks for a lobby of " + std::to_string(m.maxMembers) + " places");
}
void read(Reader& in, JoinLobby& m) {
    m.request = in.id("request");
    m.lobby = in.id("lobby id");
}
void read(Reader& in, LeaveLobby& m) { m.lobby = in.id("lobby id"); }
// An empty value is accepted, since it removes the key; an empty key is not.
void read(Reader& in, SetLobbyData& m) {
    m.lobby = in.id("lobby id");
    m.key = in.text(kMaxKeyBytes, "key bytes");
    m.value = in.longText(kMaxValueBytes, "value bytes");
    if (in.ok() && m.key.empty())
        in.fail("has an empty key");
}
void read(Reader& in, RequestUser& m) { m.user = in.id("user id"); }
void read(Reader& in, SendPacket& m) {
    m.to = in.id("receiver");
    m.bytes = in.blob(kMaxPacketBytes, "packet bytes");
}
void read(Reader& in, Welcome& m) { m.userId = in.id("user id"); }
void read(Reader& in, Refused& m) {
    const uint8_t reason = in.number<uint8_t>();
    // Checked before the cast below, so a message that decodes holds one of the named reasons.
    if (in.ok() && reason != static_cast<uint8_t>(Refusal::IdInUse) && reason != static_cast<uint8_t>(Refusal::BadHello))
        in.fail("has an unknown refusal " + std::to_string(reason));
    m.reason = static_cast<Refusal>(reason);
}
void read(Reader& in, LobbyList& m) {
    m.request = in.id("request");
    const size_t count = in.number<uint8_t>();
    if (in.ok() && count > kMaxListedLobbies)
        in.fail("lists " + std::to_string(count) + " lobbies, more than " + std::to_string(kMaxListedLobbies));
    // Stops at the first bad lobby; it may still be appended, but readAlternative then drops the
    // whole message.
    for (size_t i = 0; i < count && in.ok(); ++i)
        m.lobbies.push_back(in.lobby());
}
// The lobby is read as a plain number, so an answer may carry zero there.
void read(Reader& in, LobbyCreated& m) {
    m.request = in.id("request");
    m.result = in.number<int32_t>();
    m.lobby = in.number<uint64_t>();
}
void read(Reader& in, LobbyEntered& m) {
    m.request = in.id("request");
    m.lobby = in.number<uint64_t>();
    m.response = in.number<uint32_t>();
}
void read(Reader& in, LobbyUpdate& m) { m.lobby = in.lobby(); }
void read(Reader& in, LobbyGone& m) { m.lobby = in.id("lobby id"); }
// Only the lobby and the changed user must be nonzero; makingChange may be zero, and stateChange
// is taken as it comes, unknown bits included.
void read(Reader& in, ChatUpdate& m) {
    m.lobby = in.id("lobby id");
    m.changed = in.id("changed user");
    m.makingChange = in.number<uint64_t>();
    m.stateChange = in.number<uint32_t>();
}
void read(Reader& in, UserInfo& m) {
    m.user = in.id("user id");
    m.name = in.text(kMaxNameBytes, "name bytes");
    const uint8_t online = in.number<uint8_t>();
    // Only 0 and 1 are valid, so each presence has exactly one encoding.
    if (in.ok() && online > 1)
        in.fail("has a presence of " + std::to_string(online));
    m.online = online == 1;
    m.lobby = in.number<uint64_t>();
}
void read(Reader& in, Packet& m) {
    m.from = in.id("sender");
    m.address = in.number<uint32_t>();
    m.linkPort = in.number<uint16_t>();
    m.bytes = in.blob(kMaxPacketBytes, "packet bytes");
}
void read(Reader& in, PacketFailed& m) {
    m.to = in.id("receiver");
    const uint32_t reason = in.number<uint32_t>();
    if (in.ok() && reason != static_cast<uint32_t>(PacketFailure::NotConnected))
        in.fail("has an unknown failure " + std::to_string(reason));
    m.reason = static_cast<PacketFailure>(reason);
}

// Builds the variant's alternative of the index and reads its fields.
template <class Variant, size_t I = 0>
std::optional<Variant> readAlternative(size_t index, Reader& in) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index != I)
            return readAlternative<Variant, I + 1>(index, in);
        std::variant_alternative_t<I, Variant> message;
        read(in, message);
        // Leftover bytes count as a failure, so this must come after the read and before the check
        // of ok.
        in.finish();
        if (!in.ok())
            return std::nullopt;
        return Variant(std::move(message));
    } else {
        in.fail("has the unknown type " + std::to_string(index));
        return std::nullopt;
    }
}

template <class Variant>
std::optional<Variant> decodeVariant(std::span<const uint8_t> bytes, uint8_t firstType, std::string& refusal) {
    Reader in(bytes);
    if (bytes.empty())
        in.fail("is empty");
    // For empty input this returns zero without replacing the reason, and both branches below are
    // skipped.
    const uint8_t type = in.number<uint8_t>();
    std::optional<Variant> message;
    // The lower bound is tested first, so the difference is not negative when it is converted to
    // size_t. For the service, 74 gives index 10 and passes, while 75 is refused.
    if (in.ok() && (type < firstType || static_cast<size_t>(type - firstType) >= std::variant_size_v<Variant>))
        in.fail("has the unknown type " + std::to_string(type));
    else if (in.ok())
        message = readAlternative<Variant>(type - firstType, in);
    // Set on every call, so a success clears whatever the caller's string held before.
    refusal = in.reason();
    return message;
}

} // namespace

Bytes encode(const ClientMessage& message) { return encodeVariant(message, kFirstClientType); }
Bytes encode(const ServiceMessage& message) { return encodeVariant(message, kFirstServiceType); }

std::optional<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes, std::string& refusal) {
    return decodeVariant<ClientMessage>(bytes, kFirstClientType, refusal);
}

std::optional<ServiceMessage> decodeServiceMessage(std::span<const uint8_t> bytes, std::string& refusal) {
    return decodeVariant<ServiceMessage>(bytes, kFirstServiceType, refusal);
}

bool validName(std::string_view name) { return name.size() <= kMaxNameBytes; }
bool validDataKey(std::string_view key) { return !key.empty() && key.size() <= kMaxKeyBytes; }
bool validDataValue(std::string_view value) { return value.size() <= kMaxValueBytes; }

// Writes host and port only on success. Port 0 is accepted.
bool splitHostPort(std::string_view text, std::string& host, uint16_t& port) {
    // Splitting at the last colon lets the host contain colons itself: "::1:7000" gives "::1" and
    // 7000.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return false;
    const std::string_view digits = text.substr(colon + 1);
    uint32_t value = 0;
    for (char c : digits) {
        // Testing the value before each further digit keeps it below 655360, so a long run of
        // digits cannot overflow.
        if (c < '0' || c > '9' || value > 65535)
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Catches a last digit that went over: "65536" leaves the loop as 65536 and is refused here.
    if (value > 65535)
        return false;
    host.assign(text.substr(0, colon));
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace tq::rendezvous
