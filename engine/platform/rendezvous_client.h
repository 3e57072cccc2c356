#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/platform/rendezvous_messages.h"
#include "engine/platform/store_client.h"
#include "engine/platform/store_settings.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace tq {

// A UDP port that nothing is bound to now (the system's choice); 0 when none could be found.
uint16_t freeUdpPort();

// The store client's side of the rendezvous service: one ENet connection to qb-rendezvous, what
// the service told of lobbies, users and their names, and the peer packets relayed to and from
// other users. StoreClient forwards its online calls here and delivers the events it raises.
//
// The connection is made, serviced and retried only in pump (the game thread's callback run):
// ENet is asked to wait 0, a connection that does not come up within a few seconds is given up,
// and a new one is tried a few seconds later. Until the service has welcomed the user, every
// request fails at once (its result, an I/O failure, waits for the next delivery).
//
// The protocol itself (connectionUp, received, connectionDown) runs apart from the socket, so
// that tests and the fuzz target drive it with bytes of their own.
//
// Threads: the peer-to-peer calls (accept, send, read, session state, close) may come from any
// thread and take the lock; everything else is the game thread's.
class RendezvousClient {
public:
    // What the peer-to-peer session with a user answers.
    struct SessionState {
        bool accepted = false;
        // The user's IPv4 address in host order as the service sees it, and its link port with
        // its two bytes swapped.
        uint32_t remoteIp = 0;
        uint16_t remotePort = 0;
    };

    static constexpr double kConnectSeconds = 2.0;
    static constexpr double kRetrySeconds = 2.0;
    static constexpr double kHeartbeatSeconds = 2.0;
    static constexpr size_t kMaxWaitingPackets = 32;

    // A link port of 0 takes a free UDP port now.
    explicit RendezvousClient(const StoreSettings& settings);
    // Ends the connection at once (the service drops the user without waiting).
    ~RendezvousClient();
    RendezvousClient(const RendezvousClient&) = delete;
    RendezvousClient& operator=(const RendezvousClient&) = delete;

    // Connects, services the connection (the seconds are a steady clock's) and sends what waits.
    void pump(double seconds);
    // Ends the connection at once and connects no more; every waiting call fails.
    void disconnect();
    // Welcomed by the service.
    bool online() const { return online_.load(std::memory_order_relaxed); }
    const StoreSettings& settings() const { return settings_; }
    // Takes the callbacks and call results raised since the last take, in order.
    std::deque<StoreEvent> takeEvents();

    // The protocol: the connection came up (the hello goes out), a message arrived, it went down.
    void connectionUp(uint32_t serviceHost);
    void received(std::span<const uint8_t> bytes);
    void connectionDown();
    // Takes the messages waiting to go, in order.
    std::vector<rendezvous::Bytes> takeOutgoing() TQ_EXCLUDES(mutex_);

    StoreCallHandle requestLobbyList();
    uint64_t lobbyByIndex(int32_t index) const;
    uint64_t lobbyOwner(uint64_t lobby) const;
    int32_t lobbyMemberCount(uint64_t lobby) const;
    uint64_t lobbyMemberByIndex(uint64_t lobby, int32_t index) const;
    std::string lobbyData(uint64_t lobby, std::string_view key) const;
    bool setLobbyData(uint64_t lobby, std::string_view key, std::string_view value);
    StoreCallHandle joinLobby(uint64_t lobby);
    StoreCallHandle createLobby(int32_t maxMembers);
    void leaveLobby(uint64_t lobby);
    uint64_t currentLobby() const { return currentLobby_; }

    bool friendGamePlayed(uint64_t user, uint64_t& lobby) const;
    std::string personaName(uint64_t user) const;
    bool requestUserInformation(uint64_t user);
    bool userInLobby(uint64_t user, uint64_t lobby) const;

    bool acceptSession(uint64_t user) TQ_EXCLUDES(mutex_);
    bool sendPacket(uint64_t user, const void* bytes, uint32_t size) TQ_EXCLUDES(mutex_);
    bool readPacket(void* buffer, uint32_t size, uint32_t& messageSize, uint64_t& sender) TQ_EXCLUDES(mutex_);
    bool sessionState(uint64_t user, SessionState& state) const TQ_EXCLUDES(mutex_);
    bool closeSession(uint64_t user) TQ_EXCLUDES(mutex_);

private:
    enum class Link : uint8_t { Offline, Connecting, Greeting, Online };
    enum class RequestKind : uint8_t { LobbyList, LobbyCreated, LobbyEntered };

    struct Request {
        RequestKind kind;
        uint64_t lobby = 0;
    };
    struct Person {
        std::string name;
        bool online = false;
        uint64_t lobby = 0;
    };
    struct Session {
        bool accepted = false;
        bool requested = false;
        bool seen = false;
        uint32_t address = 0;
        uint16_t linkPort = 0;
        // With the order they arrived in among every session's packets.
        std::deque<std::pair<uint64_t, rendezvous::Bytes>> packets;
    };

    void startConnecting(double seconds);
    void serviceHost(double seconds);
    void sendWaiting(double seconds);
    void dropLink(double seconds);

    void queue(const rendezvous::ClientMessage& message) TQ_EXCLUDES(mutex_);
    StoreCallHandle newCall(RequestKind kind, uint64_t lobby);
    // The answer's request, taken from those waiting; false (one log line) when none waits.
    bool takeRequest(uint64_t request, RequestKind kind, Request& found, const char* answer);
    void failRequest(StoreCallHandle call, const Request& request);
    void raise(StoreEvent event);
    void handle(const rendezvous::ServiceMessage& message);
    void onWelcome(const rendezvous::Welcome& message);
    void onLobbyList(const rendezvous::LobbyList& message);
    void onLobbyCreated(const rendezvous::LobbyCreated& message);
    void onLobbyEntered(const rendezvous::LobbyEntered& message);
    void onLobbyUpdate(const rendezvous::LobbyUpdate& message);
    void onLobbyGone(const rendezvous::LobbyGone& message);
    void onChatUpdate(const rendezvous::ChatUpdate& message);
    void onUserInfo(const rendezvous::UserInfo& message);
    void onPacket(const rendezvous::Packet& message) TQ_EXCLUDES(mutex_);
    // Forgets lobbies that are neither listed, nor joined, nor a friend's.
    void forgetStaleLobbies();
    const rendezvous::Lobby* findLobby(uint64_t lobby) const;

    StoreSettings settings_;
    // Game thread only.
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    Link link_ = Link::Offline;
    double attemptAt_ = 0;
    double lastSent_ = 0;
    bool hostProblemLogged_ = false;
    bool refusalLogged_ = false;
    bool stopped_ = false;
    uint32_t serviceHost_ = 0;
    std::atomic<bool> online_{false};
    StoreCallHandle nextCall_ = 1;
    std::map<StoreCallHandle, Request> requests_;
    std::deque<StoreEvent> events_;
    std::map<uint64_t, rendezvous::Lobby> lobbies_;
    std::vector<uint64_t> listed_;
    uint64_t currentLobby_ = 0;
    uint64_t leftLobby_ = 0;
    std::map<uint64_t, Person> people_;

    mutable Mutex mutex_;
    std::vector<rendezvous::Bytes> outgoing_ TQ_GUARDED_BY(mutex_);
    std::map<uint64_t, Session> sessions_ TQ_GUARDED_BY(mutex_);
    uint64_t nextArrival_ TQ_GUARDED_BY(mutex_) = 0;
};

} // namespace tq
