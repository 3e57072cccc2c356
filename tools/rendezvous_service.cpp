/*
 * Turns connection events and decoded client messages into changes of three tables, connections,
 * users and lobbies, and into messages handed to the outbox. A message is stamped, decoded and
 * routed by handle; until hello has tied a connection to a user, no other message gets through.
 * The handlers change the tables first and then announce the new state to the lobby's members and
 * to the users who list them as friends. The tables refer to each other by id, so a user's lobby
 * field and that lobby's member list must change together. A lost and a timed-out connection both
 * end in drop, which undoes the connection, the lobby place and the user in that order.
 */
#include "tools/rendezvous_service.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cinttypes>

namespace tq::tools {
namespace {

using namespace rendezvous;

// createLobby has no failing path, so this is the one result it answers with.
constexpr int32_t kCreateOK = 1;

// Host order puts the first dotted number in the top byte, so the whole 127 block counts:
// 0x7F000001 >> 24 is 127.
bool isLoopback(uint32_t address) { return (address >> 24) == 127; }

bool holds(const std::vector<uint64_t>& ids, uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Names, lobby keys and values are text chosen by clients, so they pass through escapeForLog
// before they join a log line.
std::string quoted(const std::string& text) { return "\"" + escapeForLog(text) + "\""; }

} // namespace

std::string dottedAddress(uint32_t address) {
    // The top byte comes first: 0x7F000001 gives 127, 0, 0 and 1. The first part needs no mask,
    // since the shift leaves eight bits.
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

RendezvousService::RendezvousService(ServiceOutbox& outbox, const ServiceDefinition& definition)
    : outbox_(outbox), definition_(definition) {}

void RendezvousService::connected(ConnectionId connection, uint32_t address) {
    TQ_ASSERT(!connections_.count(connection));
    // The user stays 0, which marks a connection that has not said hello. Starting lastSeen at the
    // present clock lets the time-out also catch a connection that never sends anything.
    connections_[connection] = Connection{.address = address, .lastSeen = now_};
}

void RendezvousService::received(ConnectionId id, std::span<const uint8_t> bytes) {
    const auto at = connections_.find(id);
    if (at == connections_.end())
        return;
    Connection& connection = at->second;
    // Stamped before decoding, so even a message that is then refused counts as a sign of life.
    connection.lastSeen = now_;
    std::string refusal;
    const std::optional<ClientMessage> message = decodeClientMessage(bytes, refusal);
    if (!message) {
        logLine("Rendezvous: a message from %s refused: it %s", dottedAddress(connection.address).c_str(),
                refusal.c_str());
        return;
    }
    // A refused hello erases this connection's entry, so the reference may be dead once handle
    // returns; nothing after this call may use it.
    handle(connection, id, *message);
}

void RendezvousService::handle(Connection& connection, ConnectionId id, const ClientMessage& message) {
    // Hello is taken first because it is the one message that needs no user; everything below
    // works on a User.
    if (const auto* m = std::get_if<Hello>(&message)) {
        hello(connection, id, *m);
        return;
    }
    if (connection.user == 0) {
        logLine("Rendezvous: a message from %s before its hello refused", dottedAddress(connection.address).c_str());
        return;
    }
    // hello sets connection.user and adds the users_ entry together, and drop removes both, so a
    // user that is not 0 is found here.
    User& user = users_.at(connection.user);
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // A type without a branch compiles and is ignored, as Hello is, having been handled
            // above. A new client message therefore needs its own branch here.
            if constexpr (std::is_same_v<T, ListLobbies>)
                listLobbies(user, m);
            else if constexpr (std::is_same_v<T, CreateLobby>)
                createLobby(user, m);
            else if constexpr (std::is_same_v<T, JoinLobby>)
                joinLobby(user, m);
            else if constexpr (std::is_same_v<T, LeaveLobby>)
                leaveLobby(user, m);
            else if constexpr (std::is_same_v<T, SetLobbyData>)
                setLobbyData(user, m);
            else if constexpr (std::is_same_v<T, RequestUser>)
                requestUser(user, m);
            else if constexpr (std::is_same_v<T, SendPacket>)
                sendPacket(user, m);
        },
        message);
}

void RendezvousService::hello(Connection& connection, ConnectionId id, const Hello& message) {
    const std::string from = dottedAddress(connection.address);
    if (connection.user != 0) {
        logLine("Rendezvous: a second hello from %s refused", describe(users_.at(connection.user)).c_str());
        return;
    }
    if (message.version != kProtocolVersion) {
        logLine("Rendezvous: a hello of version %u from %s refused", unsigned{message.version}, from.c_str());
        // The order matters: the refusal is queued before close, which lets sent messages go out
        // first. The erase comes last and ends the life of the connection reference, so the
        // function must return without touching it.
        outbox_.send(id, encode(ServiceMessage(Refused{Refusal::BadHello})));
        outbox_.close(id);
        connections_.erase(id);
        return;
    }
    // The first holder keeps the id. A client that reconnects while its old connection still
    // stands is refused until that one disconnects or times out.
    if (users_.count(message.userId)) {
        logLine("Rendezvous: user %" PRIu64 " from %s refused: the id is connected already", message.userId,
                from.c_str());
        outbox_.send(id, encode(ServiceMessage(Refused{Refusal::IdInUse})));
        outbox_.close(id);
        connections_.erase(id);
        return;
    }
    connection.user = message.userId;
    // A map keeps references valid while other entries come and go, so user stays good through the
    // sends below.
    User& user = users_[message.userId];
    user = User{.id = message.userId, .connection = id, .name = message.name, .linkPort = message.linkPort,
                .address = connection.address, .serviceHost = message.serviceHost, .friends = message.friends};
    logLine("Rendezvous: %s joined from %s, link port %u", describe(user).c_str(), from.c_str(),
            unsigned{user.linkPort});
    send(user, Welcome{user.id});
    // Friend lists are one-way. This loop tells the newcomer about the users it lists;
    // announcePresence below tells those who list the newcomer, who may be others.
    for (uint64_t friendId : user.friends) {
        const auto other = users_.find(friendId);
        // The newcomer is already in users_, so its own id in its friend list would be found and
        // has to be skipped.
        if (other == users_.end() || friendId == user.id)
            continue;
        sendUserInfo(user, other->second);
        if (other->second.lobby != 0)
            send(user, LobbyUpdate{lobbies_.at(other->second.lobby)});
    }
    announcePresence(user);
}

void RendezvousService::listLobbies(User& user, const ListLobbies& message) {
    LobbyList list{.request = message.request};
    for (const auto& [id, lobby] : lobbies_) {
        // Only lobbies with a free place count towards the limit. The map runs by id, so the
        // oldest open lobbies are the ones listed.
        if (list.lobbies.size() == kMaxListedLobbies)
            break;
        if (lobby.members.size() < lobby.maxMembers)
            list.lobbies.push_back(lobby);
    }
    send(user, list);
}

void RendezvousService::createLobby(User& user, const CreateLobby& message) {
    // The old lobby is left first, so its members and watchers hear of it while user.lobby still
    // names it.
    leaveCurrentLobby(user, kMemberLeft);
    // The counter starts at 1 and is not wound back, so 0 can mean "no lobby" and a removed
    // lobby's id does not return with the next one made.
    const uint64_t id = nextLobby_++;
    Lobby& lobby = lobbies_[id];
    lobby = Lobby{.id = id, .owner = user.id, .maxMembers = message.maxMembers, .members = {user.id}};
    user.lobby = id;
    logLine("Rendezvous: %s made lobby %" PRIu64 " of %u places", describe(user).c_str(), id,
            unsigned{message.maxMembers});
    // The lobby's state reaches the client before the answer that sends its code to read it.
    announceLobby(lobby);
    send(user, LobbyCreated{.request = message.request, .result = kCreateOK, .lobby = id});
    announcePresence(user);
}

// Each way out sends an answer carrying the request number. Both refusals come before the user
// leaves its present lobby, so a failed join costs it nothing.
void RendezvousService::joinLobby(User& user, const JoinLobby& message) {
    LobbyEntered answer{.request = message.request, .lobby = message.lobby};
    const auto at = lobbies_.find(message.lobby);
    if (at == lobbies_.end()) {
        answer.response = static_cast<uint32_t>(LobbyEnterResponse::DoesNotExist);
        send(user, answer);
        return;
    }
    // Tested before the places are counted, so a member of a full lobby that joins it again hears
    // Success and not Full.
    if (user.lobby == message.lobby) {
        answer.response = static_cast<uint32_t>(LobbyEnterResponse::Success);
        send(user, answer);
        return;
    }
    if (at->second.members.size() >= at->second.maxMembers) {
        logLine("Rendezvous: %s could not join lobby %" PRIu64 ": it is full", describe(user).c_str(), message.lobby);
        answer.response = static_cast<uint32_t>(LobbyEnterResponse::Full);
        send(user, answer);
        return;
    }
    // This may erase the user's old lobby, but that is a different entry from the one joined, and
    // erasing from a map leaves other iterators valid, so at can still be used.
    leaveCurrentLobby(user, kMemberLeft);
    Lobby& lobby = at->second;
    lobby.members.push_back(user.id);
    user.lobby = lobby.id;
    // Members need not be friends, so the newcomer and each member are sent each other's name
    // before the lobby update that lists their ids. user.lobby is set by now, so the info already
    // names the new lobby.
    for (uint64_t member : lobby.members) {
        if (member == user.id)
            continue;
        sendUserInfo(user, users_.at(member));
        sendUserInfo(users_.at(member), user);
    }
    logLine("Rendezvous: %s joined lobby %" PRIu64, describe(user).c_str(), lobby.id);
    // Every member holds the lobby as it now is before it hears of the change.
    announceLobby(lobby);
    announceMemberChange(lobby, user, kMemberEntered);
    answer.response = static_cast<uint32_t>(LobbyEnterResponse::Success);
    // The answer follows the lobby update, which reached the newcomer too since it is already a
    // member.
    send(user, answer);
    announcePresence(user);
}

void RendezvousService::leaveLobby(User& user, const LeaveLobby& message) {
    // The message must name the present lobby, so a late request to leave an earlier one does not
    // take the user out of the one it has since joined.
    if (user.lobby != message.lobby) {
        logLine("Rendezvous: %s left lobby %" PRIu64 " it is not in: refused", describe(user).c_str(), message.lobby);
        return;
    }
    leaveCurrentLobby(user, kMemberLeft);
    // Sent after the leaving, so the watchers are told of a user in no lobby.
    announcePresence(user);
}

void RendezvousService::setLobbyData(User& user, const SetLobbyData& message) {
    if (user.lobby != message.lobby) {
        logLine("Rendezvous: %s set data of lobby %" PRIu64 " it is not in: refused", describe(user).c_str(),
                message.lobby);
        return;
    }
    Lobby& lobby = lobbies_.at(message.lobby);
    if (lobby.owner != user.id) {
        logLine("Rendezvous: %s set data of lobby %" PRIu64 " it does not own: refused", describe(user).c_str(),
                lobby.id);
        // Its copy was wrong to let it try: it gets the lobby as it is.
        send(user, LobbyUpdate{lobby});
        return;
    }
    auto entry = std::find_if(lobby.data.begin(), lobby.data.end(),
                              [&](const auto& pair) { return pair.first == message.key; });
    // The limit stops only a new key with a value: in a full lobby, existing keys can still be
    // changed or removed.
    if (entry == lobby.data.end() && !message.value.empty() && lobby.data.size() == kMaxDataKeys) {
        logLine("Rendezvous: %s set a key past the %zu of lobby %" PRIu64 ": refused", describe(user).c_str(),
                kMaxDataKeys, lobby.id);
        return;
    }
    // An empty value removes the key. For a key that was not set nothing changes, yet the lobby is
    // still announced below.
    if (message.value.empty()) {
        if (entry != lobby.data.end())
            lobby.data.erase(entry);
    } else if (entry != lobby.data.end()) {
        entry->second = message.value;
    } else {
        lobby.data.emplace_back(message.key, message.value);
    }
    logLine("Rendezvous: lobby %" PRIu64 " data %s = %s", lobby.id, quoted(message.key).c_str(),
            quoted(message.value).c_str());
    // The whole lobby goes out, not just the changed pair, and the owner who set it receives it as
    // well.
    announceLobby(lobby);
}

void RendezvousService::requestUser(User& user, const RequestUser& message) {
    // An id that is not connected gets no answer.
    const auto other = users_.find(message.user);
    if (other != users_.end())
        sendUserInfo(user, other->second);
}

void RendezvousService::sendPacket(User& user, const SendPacket& message) {
    if (message.to == user.id) {
        logLine("Rendezvous: %s sent a packet to itself: refused", describe(user).c_str());
        return;
    }
    const auto other = users_.find(message.to);
    if (other == users_.end()) {
        logLine("Rendezvous: %s sent a packet to user %" PRIu64 ", not connected", describe(user).c_str(), message.to);
        send(user, PacketFailed{.to = message.to, .reason = PacketFailure::NotConnected});
        return;
    }
    const User& receiver = other->second;
    // The sender's id and link port come from its User entry and not from the message, so a client
    // cannot choose whom a packet appears to come from.
    send(receiver, Packet{.from = user.id, .address = addressSeenBy(user, receiver), .linkPort = user.linkPort,
                          .bytes = message.bytes});
}

// Does nothing for a user in no lobby. It does not announce the user's own presence: callers do
// that once user.lobby has its final value, so moving between lobbies tells the watchers once.
void RendezvousService::leaveCurrentLobby(User& user, uint32_t stateChange) {
    if (user.lobby == 0)
        return;
    const auto at = lobbies_.find(user.lobby);
    TQ_ASSERT(at != lobbies_.end());
    user.lobby = 0;
    Lobby& lobby = at->second;
    std::erase(lobby.members, user.id);
    // With no members left, only the leaver's watchers are told. The entry is erased after the
    // sends because lobby refers into it.
    if (lobby.members.empty()) {
        logLine("Rendezvous: %s left lobby %" PRIu64 ", which goes", describe(user).c_str(), lobby.id);
        for (const User* each : watchersOf(user))
            send(*each, LobbyGone{lobby.id});
        lobbies_.erase(at);
        return;
    }
    if (lobby.owner == user.id) {
        // Members stand in join order, so the longest-standing one takes over: of members 7, 9 and
        // 12 with owner 7, the lobby passes to 9 when 7 leaves.
        lobby.owner = lobby.members.front();
        logLine("Rendezvous: %s left lobby %" PRIu64 ", now owned by %s", describe(user).c_str(), lobby.id,
                describe(users_.at(lobby.owner)).c_str());
    } else {
        logLine("Rendezvous: %s left lobby %" PRIu64, describe(user).c_str(), lobby.id);
    }
    announceLobby(lobby);
    announceMemberChange(lobby, user, stateChange);
}

// The user who changed is also given as the one making the change, as no message here lets one
// user remove another. It is skipped itself, since on entering it is already in the list.
void RendezvousService::announceMemberChange(const Lobby& lobby, const User& changed, uint32_t stateChange) {
    for (uint64_t member : lobby.members)
        if (member != changed.id)
            send(users_.at(member), ChatUpdate{.lobby = lobby.id, .changed = changed.id, .makingChange = changed.id,
                                               .stateChange = stateChange});
}

void RendezvousService::disconnected(ConnectionId connection) { drop(connection, "disconnected"); }

void RendezvousService::setClock(double seconds) {
    // An earlier time leaves the clock as it is, so the silence measured below cannot shrink.
    now_ = std::max(now_, seconds);
    // The ids are gathered first because drop erases from connections_, which would break the loop
    // running over it.
    std::vector<ConnectionId> silent;
    // Silence of exactly the time-out is still allowed: with 10 seconds and a last message at 5,
    // the clock at 15 keeps the connection and at 15.5 drops it.
    for (const auto& [id, connection] : connections_)
        if (now_ - connection.lastSeen > definition_.timeoutSeconds)
            silent.push_back(id);
    for (ConnectionId id : silent) {
        outbox_.close(id);
        drop(id, "silent past the time-out");
    }
}

// An unknown id is ignored, so a connection reported twice is dropped once. The user id is copied
// out before the erase destroys the entry holding it.
void RendezvousService::drop(ConnectionId id, const char* reason) {
    const auto at = connections_.find(id);
    if (at == connections_.end())
        return;
    const uint64_t user = at->second.user;
    connections_.erase(at);
    if (user != 0)
        dropUser(user, reason);
}

void RendezvousService::dropUser(uint64_t id, const char* reason) {
    User& user = users_.at(id);
    logLine("Rendezvous: %s dropped: %s", describe(user).c_str(), reason);
    leaveCurrentLobby(user, kMemberDisconnected);
    // The copy outlives the erase that ends the user reference. The erase must precede the
    // announcement: sendUserInfo looks the id up in users_, and only when it is missing does it
    // report the user offline and in no lobby.
    const User gone = user;
    users_.erase(id);
    for (const User* each : watchersOf(gone))
        sendUserInfo(*each, gone);
}

void RendezvousService::send(const User& user, const ServiceMessage& message) {
    outbox_.send(user.connection, encode(message));
}

void RendezvousService::sendUserInfo(const User& to, const User& about) {
    const bool online = users_.count(about.id) != 0;
    send(to, UserInfo{.user = about.id, .name = about.name, .online = online, .lobby = online ? about.lobby : 0});
}

// Looks through every user's friend list, so the cost grows with all users and not with this one's
// friends. The pointers lead into users_ and hold until the user they point at is erased.
std::vector<const RendezvousService::User*> RendezvousService::watchersOf(const User& user) const {
    std::vector<const User*> watchers;
    for (const auto& [id, other] : users_)
        if (id != user.id && holds(other.friends, user.id))
            watchers.push_back(&other);
    return watchers;
}

std::vector<const RendezvousService::User*> RendezvousService::interestedIn(const Lobby& lobby) const {
    std::vector<const User*> interested;
    const auto add = [&interested](const User* user) {
        // Members who are friends would otherwise appear twice: if A and B share a lobby and list
        // each other, each is added once as a member and found again as a watcher.
        if (std::find(interested.begin(), interested.end(), user) == interested.end())
            interested.push_back(user);
    };
    for (uint64_t member : lobby.members) {
        const User& user = users_.at(member);
        add(&user);
        for (const User* watcher : watchersOf(user))
            add(watcher);
    }
    return interested;
}

// Call it after user.lobby has changed, as the info sent carries the lobby of that moment.
void RendezvousService::announcePresence(const User& user) {
    for (const User* each : watchersOf(user))
        sendUserInfo(*each, user);
}

void RendezvousService::announceLobby(const Lobby& lobby) {
    for (const User* each : interestedIn(lobby))
        send(*each, LobbyUpdate{lobby});
}

uint32_t RendezvousService::addressSeenBy(const User& sender, const User& receiver) const {
    // A sender on the service's own machine is reached at the address the receiver used for the
    // service, not at its loopback address.
    if (isLoopback(sender.address) && !isLoopback(receiver.address))
        return receiver.serviceHost;
    // Two users on the service's machine fall through to here as well: the loopback address works
    // between them.
    return sender.address;
}

std::string RendezvousService::describe(const User& user) const {
    return "user " + std::to_string(user.id) + " " + quoted(user.name);
}

// Null for an id not connected. The pointer holds only until that user is dropped.
const RendezvousService::User* RendezvousService::user(uint64_t id) const {
    const auto at = users_.find(id);
    return at == users_.end() ? nullptr : &at->second;
}

const Lobby* RendezvousService::lobby(uint64_t id) const {
    const auto at = lobbies_.find(id);
    return at == lobbies_.end() ? nullptr : &at->second;
}

std::optional<double> RendezvousService::lastSeen(uint64_t id) const {
    const User* found = user(id);
    if (!found)
        return std::nullopt;
    // A user and its connection are dropped in the same call, so between calls a user that is
    // found has its connection entry.
    return connections_.at(found->connection).lastSeen;
}

} // namespace tq::tools
