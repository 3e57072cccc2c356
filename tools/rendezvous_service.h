#pragma once

#include "engine/platform/rendezvous_messages.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What qb-rendezvous knows and decides, apart from its sockets: the users connected (one per
// connection, known by the id it said hello with), the lobbies they made and joined, and the
// messages each change sends to whom. The server (rendezvous_server.h) feeds it its connections'
// events and carries out what it asks of the outbox; tests and the fuzz target feed it directly.
//
// Rules it keeps, whatever a client asks: a connection is nobody until its hello, and an id that
// another connection holds is refused; one lobby per user (creating or joining leaves the last);
// a lobby holds at most its places, members in join order, its owner the first that stays; only
// the owner, while in it, sets its data; a packet goes from the connection's own user. A refused
// message changes nothing and logs one line.
//
// Time is the clock the owner sets (seconds): a connection silent for longer than the time-out is
// dropped at the next setClock.
namespace tq::tools {

using ConnectionId = uint32_t;

// What the service asks of its transport.
class ServiceOutbox {
public:
    virtual ~ServiceOutbox() = default;
    // Sends one message, reliable and in order with the connection's others.
    virtual void send(ConnectionId connection, rendezvous::Bytes bytes) = 0;
    // Ends the connection once what was sent on it has gone; no event of it follows.
    virtual void close(ConnectionId connection) = 0;
};

struct ServiceDefinition {
    double timeoutSeconds = 10.0;
};

class RendezvousService {
public:
    struct User {
        uint64_t id = 0;
        ConnectionId connection = 0;
        std::string name;
        uint16_t linkPort = 0;
        // IPv4, host order: where the service sees the user, and where the user sees the service.
        uint32_t address = 0;
        uint32_t serviceHost = 0;
        std::vector<uint64_t> friends;
        uint64_t lobby = 0;
    };

    RendezvousService(ServiceOutbox& outbox, const ServiceDefinition& definition);

    // A new connection from the IPv4 address (host order).
    void connected(ConnectionId connection, uint32_t address);
    // One message from the connection; a connection not known is ignored.
    void received(ConnectionId connection, std::span<const uint8_t> bytes);
    // The connection is gone: its user is dropped.
    void disconnected(ConnectionId connection);
    // Sets the clock (never backwards) and drops every connection silent past the time-out.
    void setClock(double seconds);
    double clock() const { return now_; }

    const User* user(uint64_t id) const;
    const rendezvous::Lobby* lobby(uint64_t id) const;
    const std::map<uint64_t, rendezvous::Lobby>& lobbies() const { return lobbies_; }
    size_t connectionCount() const { return connections_.size(); }
    // When the user's connection last sent anything; nullopt for a user not connected.
    std::optional<double> lastSeen(uint64_t id) const;

private:
    struct Connection {
        uint32_t address = 0;
        uint64_t user = 0;
        double lastSeen = 0;
    };

    void handle(Connection& connection, ConnectionId id, const rendezvous::ClientMessage& message);
    void hello(Connection& connection, ConnectionId id, const rendezvous::Hello& message);
    void listLobbies(User& user, const rendezvous::ListLobbies& message);
    void createLobby(User& user, const rendezvous::CreateLobby& message);
    void joinLobby(User& user, const rendezvous::JoinLobby& message);
    void leaveLobby(User& user, const rendezvous::LeaveLobby& message);
    void setLobbyData(User& user, const rendezvous::SetLobbyData& message);
    void requestUser(User& user, const rendezvous::RequestUser& message);
    void sendPacket(User& user, const rendezvous::SendPacket& message);

    // Takes the user out of its lobby, handing the lobby on or removing it; stateChange says why.
    void leaveCurrentLobby(User& user, uint32_t stateChange);
    void drop(ConnectionId id, const char* reason);
    void dropUser(uint64_t id, const char* reason);

    void send(const User& user, const rendezvous::ServiceMessage& message);
    void sendUserInfo(const User& to, const User& about);
    // The users who list the user among their friends.
    std::vector<const User*> watchersOf(const User& user) const;
    // The lobby's members and their watchers, each once.
    std::vector<const User*> interestedIn(const rendezvous::Lobby& lobby) const;
    // Tells the user's watchers its presence, and everyone interested the lobby's state.
    void announcePresence(const User& user);
    void announceLobby(const rendezvous::Lobby& lobby);
    // Tells the lobby's other members that the user entered or left.
    void announceMemberChange(const rendezvous::Lobby& lobby, const User& changed, uint32_t stateChange);
    // Where the sender is, as the receiver can reach it.
    uint32_t addressSeenBy(const User& sender, const User& receiver) const;
    std::string describe(const User& user) const;

    ServiceOutbox& outbox_;
    ServiceDefinition definition_;
    double now_ = 0;
    std::map<ConnectionId, Connection> connections_;
    std::map<uint64_t, User> users_;
    // Ids count up, so the map is in creation order.
    std::map<uint64_t, rendezvous::Lobby> lobbies_;
    uint64_t nextLobby_ = 1;
};

// Dotted text of an IPv4 address in host order.
std::string dottedAddress(uint32_t address);

} // namespace tq::tools
