/*
 * Talks to the rendezvous service over one ENet connection and remembers the lobbies, people and
 * peer packets it tells of, so the game's questions are answered from memory. pump() drives the
 * link: it connects or reconnects, reads what came and sends what waits. The link goes from
 * Offline through Connecting and Greeting, when the hello goes out, to Online, when the welcome
 * arrives. Requests return a call handle at once, and their outcome follows as an event from
 * takeEvents(). mutex_ guards outgoing_ and the peer sessions; lobbies, people, requests and
 * events are touched without it, so they must stay on one thread.
 */
#include "engine/platform/rendezvous_client.h"

#include "engine/core/log.h"
#include "engine/platform/enet_clock.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <type_traits>

namespace tq {
namespace {

using namespace rendezvous;

// Result codes of a lobby-created answer: the service's answer is compared with the first, and the
// second marks failures raised on this side.
constexpr int32_t kCreateOK = 1;
constexpr int32_t kCreateFail = 2;
// A full lobby list is a few hundred kilobytes; nothing the service sends comes near this.
constexpr size_t kMaxServiceMessageBytes = size_t{1} << 20;
// Bounds the work of one pump, so a stream of events cannot keep the caller in serviceHost().
constexpr int kEventsPerPump = 1024;
// What the service tells of is bounded by what it serves: the last list, the lobby joined, the
// friends' lobbies, and the people met in them. Past these bounds it is no service of ours.
constexpr size_t kMaxKnownLobbies = kMaxListedLobbies + kMaxFriends + 1;
constexpr size_t kMaxKnownPeople = 4096;
// Sessions are a peer link's few users at a time; these many are a flood.
constexpr size_t kMaxSessions = 256;

bool holds(const std::vector<uint64_t>& ids, uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Swaps whatever the machine's own byte order is, unlike htons. For 0x1F90 the two shifts join to
// 0x1F901F, and the cast keeps the low 16 bits, 0x901F.
uint16_t swapBytes(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

} // namespace

// Binds a socket to port 0, which makes the system pick a port, and reads the choice back with
// getsockname. Gives 0 when any step fails.
uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // The socket is closed by now, since the port must be released before other code can bind it.
    return port;
}

RendezvousClient::RendezvousClient(const StoreSettings& settings) : settings_(settings) {
    // A port of 0 in the settings means "choose one". It is settled here because every hello
    // carries it; if none is found the client carries on with 0.
    if (settings_.linkPort == 0) {
        settings_.linkPort = freeUdpPort();
        if (settings_.linkPort == 0)
            logLine("Store: no free UDP port for the peer link");
    }
}

RendezvousClient::~RendezvousClient() {
    // The peer belongs to the host, so the connection has to end before the host is destroyed.
    disconnect();
    if (host_)
        enet_host_destroy(host_);
}

// Meant to be called again and again with a clock in seconds that moves forward. The order
// matters: a connection made in serviceHost() queues its hello, and sendWaiting() sends it in the
// same call.
void RendezvousClient::pump(double seconds) {
    if (stopped_)
        return;
    if (!host_) {
        // No address, as this host only calls out; one peer and one channel are enough for the
        // service, and the zeros leave bandwidth unlimited. A failure is tried again on the next
        // pump but logged once.
        host_ = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!host_) {
            if (!hostProblemLogged_)
                logLine("Store: no network host for the rendezvous service");
            hostProblemLogged_ = true;
            return;
        }
        // Set before the first connection, so ENet turns away a larger message before received()
        // could see it.
        host_->maximumPacketSize = kMaxServiceMessageBytes;
    }
    // attemptAt_ has two meanings: while Offline it is when the next attempt may start, while
    // Connecting it is when the current one is given up.
    if (link_ == Link::Offline && seconds >= attemptAt_)
        startConnecting(seconds);
    // An answer that came while the game was held up (a long load, a busy machine) is read before
    // the wait is judged: thrown away, it would leave the service a half-made connection whose
    // late answers spoil the next attempt.
    serviceHost(seconds);
    if (link_ == Link::Connecting && seconds >= attemptAt_) {
        // Not answered in time: the service is away. ENet's own time-out is far longer.
        enet_peer_reset(peer_);
        peer_ = nullptr;
        link_ = Link::Offline;
        attemptAt_ = seconds + kRetrySeconds;
    }
    sendWaiting(seconds);
}

void RendezvousClient::startConnecting(double seconds) {
    // Set before anything can fail, so each early return below waits out the retry time instead of
    // trying again on the next pump.
    attemptAt_ = seconds + kRetrySeconds;
    std::string hostText;
    ENetAddress address{};
    if (!splitHostPort(settings_.serviceAddress, hostText, address.port) ||
        enet_address_set_host(&address, hostText.c_str()) != 0) {
        if (!hostProblemLogged_)
            logLine("Store: the rendezvous service \"%s\" is no address", escapeForLog(settings_.serviceAddress).c_str());
        hostProblemLogged_ = true;
        return;
    }
    peer_ = enet_host_connect(host_, &address, 1, 0);
    if (!peer_)
        return;
    // ENet keeps the address in network byte order; connectionUp() later passes it on in the hello
    // in the machine's own order.
    serviceHost_ = ntohl(address.host);
    link_ = Link::Connecting;
    // Replaces the retry time set above with the deadline for this attempt. With a start at second
    // 100, pump() gives up once the clock reaches 100 + kConnectSeconds, then waits kRetrySeconds
    // more.
    attemptAt_ = seconds + kConnectSeconds;
}

void RendezvousClient::serviceHost(double seconds) {
    ENetEvent event;
    for (int handled = 0; handled < kEventsPerPump && serviceEnetHost(host_, &event, 0) > 0; ++handled) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // Here and below, an event of a peer already given up is ignored, because peer_ is
            // null or another by then.
            if (event.peer == peer_) {
                lastSent_ = seconds;
                connectionUp(serviceHost_);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (event.peer == peer_)
                received({event.packet->data, event.packet->dataLength});
            // A received packet is the receiver's to free, whichever peer sent it. received() only
            // borrows the bytes, so it has to be done with them before this line.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer == peer_)
                dropLink(seconds);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
    }
}

void RendezvousClient::sendWaiting(double seconds) {
    // Taken before the link is checked, so messages that wait while there is no link are thrown
    // away rather than sent over a later connection, where their request handles would mean
    // nothing.
    std::vector<Bytes> waiting = takeOutgoing();
    const bool linked = peer_ && (link_ == Link::Greeting || link_ == Link::Online);
    // Any message counts as a sign of life, so a heartbeat goes out only after kHeartbeatSeconds
    // without one. During Greeting none is sent.
    if (linked && link_ == Link::Online && waiting.empty() && seconds - lastSent_ >= kHeartbeatSeconds)
        waiting.push_back(encode(ClientMessage(Heartbeat{})));
    if (!linked || waiting.empty())
        return;
    for (const Bytes& bytes : waiting) {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        // ENet takes the packet over only when the send succeeds; after a failure it is still ours
        // to free.
        if (packet && enet_peer_send(peer_, 0, packet) != 0)
            enet_packet_destroy(packet);
    }
    lastSent_ = seconds;
    flushEnetHost(host_);
}

// Runs when ENet reports the disconnect, at which point it has already reset the peer; that is why
// peer_ is only forgotten here.
void RendezvousClient::dropLink(double seconds) {
    // Asked first, because connectionDown() ends the online state. An attempt that never got as
    // far as a welcome is therefore dropped without this line.
    if (online())
        logLine("Store: the rendezvous service went away");
    peer_ = nullptr;
    link_ = Link::Offline;
    attemptAt_ = seconds + kRetrySeconds;
    connectionDown();
}

// Final: stopped_ is never cleared, so pump() does nothing afterwards and a second call returns at
// once. Messages still waiting in outgoing_ are dropped, not sent.
void RendezvousClient::disconnect() {
    if (stopped_)
        return;
    stopped_ = true;
    if (peer_) {
        // A half-made connection is simply forgotten, while a made one tells the service. Neither
        // way raises a disconnect event, so connectionDown() is called by hand below.
        if (link_ == Link::Connecting)
            enet_peer_reset(peer_);
        else
            enet_peer_disconnect_now(peer_, 0);
        peer_ = nullptr;
    }
    link_ = Link::Offline;
    connectionDown();
}

std::deque<StoreEvent> RendezvousClient::takeEvents() { return std::exchange(events_, {}); }

void RendezvousClient::connectionUp(uint32_t serviceHost) {
    serviceHost_ = serviceHost;
    // Greeting lets sendWaiting() send the hello while online() is still false, which keeps the
    // game's own requests back until the welcome.
    link_ = Link::Greeting;
    queue(Hello{.userId = settings_.userId, .name = settings_.personaName, .linkPort = settings_.linkPort,
                .serviceHost = serviceHost, .friends = settings_.friends});
}

// Forgets what was true only of the lost connection. People keep their names but count as offline
// and in no lobby, and peer sessions stay with their waiting packets.
void RendezvousClient::connectionDown() {
    online_ = false;
    if (link_ != Link::Connecting && link_ != Link::Offline)
        link_ = Link::Offline;
    // Every open request gets a failed result, so no caller waits for an answer that cannot come.
    // The map is emptied first, which makes a late answer find no request.
    const std::map<StoreCallHandle, Request> waiting = std::exchange(requests_, {});
    for (const auto& [call, request] : waiting)
        failRequest(call, request);
    currentLobby_ = 0;
    lobbies_.clear();
    listed_.clear();
    for (auto& [id, person] : people_) {
        person.online = false;
        person.lobby = 0;
    }
    LockGuard lock(mutex_);
    outgoing_.clear();
}

std::vector<Bytes> RendezvousClient::takeOutgoing() {
    LockGuard lock(mutex_);
    return std::exchange(outgoing_, {});
}

void RendezvousClient::queue(const ClientMessage& message) {
    // Encoded before the lock is taken, to hold it only for the push.
    Bytes bytes = encode(message);
    LockGuard lock(mutex_);
    outgoing_.push_back(std::move(bytes));
}

void RendezvousClient::raise(StoreEvent event) { events_.push_back(std::move(event)); }

// Gives a handle in any case. Online, the request is remembered until its answer comes; otherwise
// its failure is raised at once. Callers look the handle up in requests_ to learn which happened,
// and send only a remembered request.
StoreCallHandle RendezvousClient::newCall(RequestKind kind, uint64_t lobby) {
    const StoreCallHandle call = nextCall_++;
    if (online())
        requests_[call] = Request{kind, lobby};
    else
        failRequest(call, Request{kind, lobby});
    return call;
}

// Shapes the failure like the answer the caller waits for: same kind and handle, with ioFailure
// set. A failed entry also names the lobby, which is why a Request stores it.
void RendezvousClient::failRequest(StoreCallHandle call, const Request& request) {
    StoreCallResultData result{.call = call, .ioFailure = true};
    switch (request.kind) {
    case RequestKind::LobbyList:
        result.kind = StoreCallResultKind::LobbyMatchList;
        break;
    case RequestKind::LobbyCreated:
        result.kind = StoreCallResultKind::LobbyCreated;
        result.result = kCreateFail;
        break;
    case RequestKind::LobbyEntered:
        result.kind = StoreCallResultKind::LobbyEnter;
        result.lobbyId = request.lobby;
        result.enterResponse = static_cast<uint32_t>(LobbyEnterResponse::Error);
        break;
    }
    raise(result);
}

// Pairs an answer with its open request by handle and kind. A match is removed, so a second answer
// to the same call is refused; a mismatch leaves the request open. The last parameter is only
// wording for the log.
bool RendezvousClient::takeRequest(uint64_t call, RequestKind kind, Request& found, const char* answer) {
    const auto at = requests_.find(call);
    if (at == requests_.end() || at->second.kind != kind) {
        logLine("Store: %s from the rendezvous service answers no request: refused", answer);
        return false;
    }
    found = at->second;
    requests_.erase(at);
    return true;
}

void RendezvousClient::received(std::span<const uint8_t> bytes) {
    std::string refusal;
    const std::optional<ServiceMessage> message = decodeServiceMessage(bytes, refusal);
    if (!message) {
        logLine("Store: a message from the rendezvous service refused: it %s", refusal.c_str());
        return;
    }
    handle(*message);
}

void RendezvousClient::handle(const ServiceMessage& message) {
    // A welcome and a refusal are looked at first because they may come before the client is
    // online; all other messages are refused until then.
    if (const auto* welcome = std::get_if<Welcome>(&message)) {
        onWelcome(*welcome);
        return;
    }
    if (const auto* refused = std::get_if<Refused>(&message)) {
        // A refusal makes sense only as the answer to a hello. It is logged once until a welcome
        // clears refusalLogged_, or each reconnect would repeat it. The link's state does not
        // change here; that waits for the disconnect.
        if (link_ != Link::Greeting) {
            logLine("Store: a refusal from the rendezvous service after its welcome: refused");
        } else if (!refusalLogged_) {
            refusalLogged_ = true;
            logLine("Store: the rendezvous service refused user %" PRIu64 ": %s", settings_.userId,
                    refused->reason == Refusal::IdInUse ? "the id is connected already" : "the hello");
        }
        return;
    }
    if (!online()) {
        logLine("Store: a message from the rendezvous service before its welcome: refused");
        return;
    }
    std::visit(
        [this](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // The branches are chosen at compile time for each message type. A type without a
            // branch compiles to nothing, so a newly added message would be ignored without a
            // sign.
            if constexpr (std::is_same_v<T, LobbyList>)
                onLobbyList(m);
            else if constexpr (std::is_same_v<T, LobbyCreated>)
                onLobbyCreated(m);
            else if constexpr (std::is_same_v<T, LobbyEntered>)
                onLobbyEntered(m);
            else if constexpr (std::is_same_v<T, LobbyUpdate>)
                onLobbyUpdate(m);
            else if constexpr (std::is_same_v<T, LobbyGone>)
                onLobbyGone(m);
            else if constexpr (std::is_same_v<T, ChatUpdate>)
                onChatUpdate(m);
            else if constexpr (std::is_same_v<T, UserInfo>)
                onUserInfo(m);
            else if constexpr (std::is_same_v<T, Packet>)
                onPacket(m);
            else if constexpr (std::is_same_v<T, PacketFailed>)
                raise(StoreCallbackData{.kind = StoreCallbackKind::P2PSessionConnectFail,
                                        .result = static_cast<int32_t>(m.reason),
                                        .userId = m.to});
        },
        message);
}

void RendezvousClient::onWelcome(const Welcome& message) {
    // Takes a welcome only in answer to a hello and only for this user's id, so a second one on
    // the same connection is refused.
    if (link_ != Link::Greeting || message.userId != settings_.userId) {
        logLine("Store: a welcome from the rendezvous service that no hello asked for: refused");
        return;
    }
    link_ = Link::Online;
    online_ = true;
    refusalLogged_ = false;
    logLine("Store: connected to the rendezvous service at %s as user %" PRIu64,
            escapeForLog(settings_.serviceAddress).c_str(), settings_.userId);
}

void RendezvousClient::onLobbyList(const LobbyList& message) {
    Request request{};
    if (!takeRequest(message.request, RequestKind::LobbyList, request, "a lobby list"))
        return;
    // The new list replaces listed_, while lobbies_ is merged, since it also holds the joined
    // lobby and friends' lobbies.
    listed_.clear();
    for (const Lobby& lobby : message.lobbies) {
        listed_.push_back(lobby.id);
        lobbies_[lobby.id] = lobby;
    }
    // Has to follow the loop: it keeps what listed_ names, so run earlier it would judge by the
    // old list.
    forgetStaleLobbies();
    raise(StoreCallResultData{.kind = StoreCallResultKind::LobbyMatchList, .call = message.request,
                              .lobbyCount = static_cast<uint32_t>(listed_.size())});
}

void RendezvousClient::onLobbyCreated(const LobbyCreated& message) {
    // 0 stands for "no lobby" in currentLobby_, so a success that names lobby 0 is refused before
    // it can use up the request.
    if (message.result == kCreateOK && message.lobby == 0) {
        logLine("Store: a lobby made from the rendezvous service names no lobby: refused");
        return;
    }
    Request request{};
    if (!takeRequest(message.request, RequestKind::LobbyCreated, request, "a lobby made"))
        return;
    if (message.result == kCreateOK)
        currentLobby_ = message.lobby;
    raise(StoreCallResultData{.kind = StoreCallResultKind::LobbyCreated, .call = message.request,
                              .result = message.result, .lobbyId = message.lobby});
}

void RendezvousClient::onLobbyEntered(const LobbyEntered& message) {
    const auto at = requests_.find(message.request);
    // Checked before takeRequest() removes the request: an answer naming the wrong lobby leaves it
    // open for the right one.
    if (at != requests_.end() && at->second.lobby != message.lobby) {
        logLine("Store: a lobby entry from the rendezvous service names another lobby: refused");
        return;
    }
    Request request{};
    if (!takeRequest(message.request, RequestKind::LobbyEntered, request, "a lobby entry"))
        return;
    // Only a success changes the current lobby, but the caller is told of any response.
    if (message.response == static_cast<uint32_t>(LobbyEnterResponse::Success))
        currentLobby_ = message.lobby;
    raise(StoreCallResultData{.kind = StoreCallResultKind::LobbyEnter, .call = message.request,
                              .lobbyId = message.lobby, .enterResponse = message.response});
}

void RendezvousClient::onLobbyUpdate(const LobbyUpdate& message) {
    // The bound applies to new lobbies only; a known one is always replaced as a whole, its
    // members and data included.
    if (!lobbies_.count(message.lobby.id) && lobbies_.size() >= kMaxKnownLobbies) {
        logLine("Store: a lobby from the rendezvous service past the %zu it can tell of: refused", kMaxKnownLobbies);
        return;
    }
    lobbies_[message.lobby.id] = message.lobby;
}

void RendezvousClient::onLobbyGone(const LobbyGone& message) {
    if (!lobbies_.erase(message.lobby)) {
        logLine("Store: the rendezvous service ended lobby %" PRIu64 ", never told of: refused", message.lobby);
        return;
    }
    std::erase(listed_, message.lobby);
    if (currentLobby_ == message.lobby)
        currentLobby_ = 0;
}

void RendezvousClient::onChatUpdate(const ChatUpdate& message) {
    // News of the lobby just left may still have been on its way.
    if (message.lobby == leftLobby_ && message.lobby != currentLobby_)
        return;
    if (message.lobby != currentLobby_) {
        logLine("Store: a member change of lobby %" PRIu64 ", not joined: refused", message.lobby);
        return;
    }
    // Only the event is raised; the stored member list changes when a lobby update or a new list
    // brings it.
    raise(StoreCallbackData{.kind = StoreCallbackKind::LobbyChatUpdate, .lobbyId = message.lobby,
                            .userId = message.changed, .makingChangeId = message.makingChange,
                            .stateChange = message.stateChange});
}

void RendezvousClient::onUserInfo(const UserInfo& message) {
    if (message.user == settings_.userId) {
        logLine("Store: the rendezvous service told of the user itself: refused");
        return;
    }
    const auto at = people_.find(message.user);
    if (at == people_.end() && people_.size() >= kMaxKnownPeople) {
        logLine("Store: a user from the rendezvous service past the %zu it can tell of: refused", kMaxKnownPeople);
        return;
    }
    const Person now{.name = message.name, .online = message.online, .lobby = message.lobby};
    // News that changes nothing raises no event, so the game sees a persona change only for a new
    // person or a real difference.
    if (at != people_.end() && at->second.name == now.name && at->second.online == now.online &&
        at->second.lobby == now.lobby)
        return;
    people_[message.user] = now;
    raise(StoreCallbackData{.kind = StoreCallbackKind::PersonaStateChange, .userId = message.user});
}

void RendezvousClient::onPacket(const Packet& message) {
    if (message.from == settings_.userId) {
        logLine("Store: a peer packet from the user itself: refused");
        return;
    }
    bool ask = false;
    {
        LockGuard lock(mutex_);
        // Only a new sender can hit the bound; packets of existing sessions still get through.
        if (!sessions_.count(message.from) && sessions_.size() >= kMaxSessions) {
            logLine("Store: a peer packet from user %" PRIu64 " past the %zu sessions: dropped", message.from,
                    kMaxSessions);
            return;
        }
        Session& session = sessions_[message.from];
        // Marks that the user has really sent something. acceptSession() can create a session
        // before that, and sessionState() has no address to report until then.
        session.seen = true;
        session.address = message.address;
        session.linkPort = message.linkPort;
        if (session.packets.size() >= kMaxWaitingPackets) {
            logLine("Store: a peer packet from user %" PRIu64 " past the %zu waiting: dropped", message.from,
                    kMaxWaitingPackets);
            return;
        }
        // Numbers run across all sessions, which lets readPacket() restore the overall order of
        // arrival.
        session.packets.emplace_back(nextArrival_++, message.bytes);
        // Asks the game once for each session: later packets wait without a new event. After
        // closeSession() the session starts anew, so the next packet asks again.
        ask = !session.accepted && !session.requested;
        session.requested = session.requested || ask;
    }
    // Raised after the lock is released, since events_ is not among the things it guards.
    if (ask)
        raise(StoreCallbackData{.kind = StoreCallbackKind::P2PSessionRequest, .userId = message.from});
}

// Keeps the current lobby, those of the last list and those a friend is known to be in. The rest
// would otherwise pile up with every list until onLobbyUpdate() refused new ones.
void RendezvousClient::forgetStaleLobbies() {
    std::erase_if(lobbies_, [this](const auto& entry) {
        const uint64_t id = entry.first;
        if (id == currentLobby_ || holds(listed_, id))
            return false;
        for (uint64_t friendId : settings_.friends) {
            const auto at = people_.find(friendId);
            if (at != people_.end() && at->second.lobby == id)
                return false;
        }
        return true;
    });
}

const Lobby* RendezvousClient::findLobby(uint64_t lobby) const {
    const auto at = lobbies_.find(lobby);
    return at == lobbies_.end() ? nullptr : &at->second;
}

StoreCallHandle RendezvousClient::requestLobbyList() {
    const StoreCallHandle call = newCall(RequestKind::LobbyList, 0);
    // Not found means newCall() has already raised the failure, so nothing is sent.
    if (requests_.count(call))
        queue(ListLobbies{call});
    return call;
}

uint64_t RendezvousClient::lobbyByIndex(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < listed_.size() ? listed_[static_cast<size_t>(index)] : 0;
}

uint64_t RendezvousClient::lobbyOwner(uint64_t lobby) const {
    const Lobby* found = findLobby(lobby);
    return found ? found->owner : 0;
}

int32_t RendezvousClient::lobbyMemberCount(uint64_t lobby) const {
    const Lobby* found = findLobby(lobby);
    return found ? static_cast<int32_t>(found->members.size()) : 0;
}

uint64_t RendezvousClient::lobbyMemberByIndex(uint64_t lobby, int32_t index) const {
    const Lobby* found = findLobby(lobby);
    if (!found || index < 0 || static_cast<size_t>(index) >= found->members.size())
        return 0;
    return found->members[static_cast<size_t>(index)];
}

// An unknown lobby and an unset key both give an empty string; the caller cannot tell them apart.
std::string RendezvousClient::lobbyData(uint64_t lobby, std::string_view key) const {
    const Lobby* found = findLobby(lobby);
    if (!found)
        return {};
    for (const auto& [each, value] : found->data)
        if (each == key)
            return value;
    return {};
}

bool RendezvousClient::setLobbyData(uint64_t lobby, std::string_view key, std::string_view value) {
    const auto at = lobbies_.find(lobby);
    // Only the owner may write, and only in the lobby joined now. The lookup result is tested
    // before it is used, so the order of these conditions matters.
    if (!online() || lobby == 0 || lobby != currentLobby_ || at == lobbies_.end() ||
        at->second.owner != settings_.userId || !validDataKey(key) || !validDataValue(value))
        return false;
    LobbyData& data = at->second.data;
    auto entry = std::find_if(data.begin(), data.end(), [&](const auto& pair) { return pair.first == key; });
    // The limit concerns new keys only: with kMaxDataKeys pairs stored, an existing key can still
    // be changed or cleared.
    if (entry == data.end() && !value.empty() && data.size() == kMaxDataKeys)
        return false;
    // An empty value removes the key. Our copy changes at once, so lobbyData() gives the new value
    // without waiting for the service.
    if (value.empty()) {
        if (entry != data.end())
            data.erase(entry);
    } else if (entry != data.end()) {
        entry->second = value;
    } else {
        data.emplace_back(key, value);
    }
    queue(SetLobbyData{.lobby = lobby, .key = std::string(key), .value = std::string(value)});
    return true;
}

StoreCallHandle RendezvousClient::joinLobby(uint64_t lobby) {
    const StoreCallHandle call = newCall(RequestKind::LobbyEntered, lobby);
    if (requests_.count(call))
        queue(JoinLobby{.request = call, .lobby = lobby});
    return call;
}

StoreCallHandle RendezvousClient::createLobby(int32_t maxMembers) {
    if (maxMembers < 1 || static_cast<uint32_t>(maxMembers) > kMaxLobbyMembers) {
        logLine("Store: a lobby of %d places: refused", maxMembers);
        // A bad size gets a handle and a failed result like any other call, without entering
        // requests_ or reaching the service.
        const StoreCallHandle call = nextCall_++;
        raise(StoreCallResultData{.kind = StoreCallResultKind::LobbyCreated, .call = call, .result = kCreateFail});
        return call;
    }
    const StoreCallHandle call = newCall(RequestKind::LobbyCreated, 0);
    if (requests_.count(call))
        queue(CreateLobby{.request = call, .maxMembers = static_cast<uint32_t>(maxMembers)});
    return call;
}

void RendezvousClient::leaveLobby(uint64_t lobby) {
    if (lobby == 0 || lobby != currentLobby_)
        return;
    // Left at once, with no answer awaited. The lobby's record stays readable until
    // forgetStaleLobbies() drops it.
    currentLobby_ = 0;
    leftLobby_ = lobby;
    if (online())
        queue(LeaveLobby{lobby});
}

// True only for an online person on the friends list. The lobby may then still be 0, for a friend
// in none; on false it is left untouched.
bool RendezvousClient::friendGamePlayed(uint64_t user, uint64_t& lobby) const {
    const auto at = people_.find(user);
    if (!holds(settings_.friends, user) || at == people_.end() || !at->second.online)
        return false;
    lobby = at->second.lobby;
    return true;
}

std::string RendezvousClient::personaName(uint64_t user) const {
    if (user == settings_.userId)
        return settings_.personaName;
    const auto at = people_.find(user);
    return at == people_.end() ? std::string() : at->second.name;
}

// True means the question was queued, and the answer comes as a persona change. A person already
// known gives false, as personaName() can answer now.
bool RendezvousClient::requestUserInformation(uint64_t user) {
    if (user == 0 || user == settings_.userId || people_.count(user) || !online())
        return false;
    queue(RequestUser{user});
    return true;
}

bool RendezvousClient::userInLobby(uint64_t user, uint64_t lobby) const {
    const Lobby* found = findLobby(lobby);
    return found && holds(found->members, user);
}

bool RendezvousClient::acceptSession(uint64_t user) {
    if (user == 0)
        return false;
    LockGuard lock(mutex_);
    // Creates the session if there is none, so a user can be accepted before their first packet;
    // that packet then raises no request.
    sessions_[user].accepted = true;
    return true;
}

bool RendezvousClient::sendPacket(uint64_t user, const void* bytes, uint32_t size) {
    if (size > kMaxPacketBytes) {
        logLine("Store: a peer packet of %u bytes, more than %zu: refused", size, kMaxPacketBytes);
        return false;
    }
    if (user == 0 || user == settings_.userId || !online())
        return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Copies the bytes, so the caller's buffer is free on return. True means queued, not
    // delivered: a failure reported by the service arrives as a P2PSessionConnectFail event.
    queue(SendPacket{.to = user, .bytes = Bytes(first, first + size)});
    return true;
}

bool RendezvousClient::readPacket(void* buffer, uint32_t size, uint32_t& messageSize, uint64_t& sender) {
    LockGuard lock(mutex_);
    Session* oldest = nullptr;
    uint64_t from = 0;
    for (auto& [user, session] : sessions_) {
        if (!session.accepted || session.packets.empty())
            continue;
        // Each queue is in order of arrival, so comparing the fronts finds the oldest packet. With
        // 5 and 9 waiting from one user and 7 from another, reads give 5, 7, 9. Sessions not yet
        // accepted are passed over and keep their packets.
        if (!oldest || session.packets.front().first < oldest->packets.front().first) {
            oldest = &session;
            from = user;
        }
    }
    if (!oldest)
        return false;
    const Bytes& bytes = oldest->packets.front().second;
    // A packet longer than the buffer is cut: of 100 bytes read into 64, 64 are copied and the
    // rest goes with the pop below.
    messageSize = std::min(size, static_cast<uint32_t>(bytes.size()));
    // Skips memcpy for an empty packet or a zero size, where the buffer may be null.
    if (messageSize > 0)
        std::memcpy(buffer, bytes.data(), messageSize);
    sender = from;
    oldest->packets.pop_front();
    return true;
}

bool RendezvousClient::sessionState(uint64_t user, SessionState& state) const {
    LockGuard lock(mutex_);
    const auto at = sessions_.find(user);
    if (at == sessions_.end() || !at->second.seen)
        return false;
    state = SessionState{.accepted = at->second.accepted, .remoteIp = at->second.address,
                         .remotePort = swapBytes(at->second.linkPort)};
    return true;
}

bool RendezvousClient::closeSession(uint64_t user) {
    LockGuard lock(mutex_);
    // Drops the acceptance and any unread packets along with the session; false when there was
    // none.
    return sessions_.erase(user) != 0;
}

} // namespace tq
