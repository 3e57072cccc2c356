/*
 * Sets up a direct ENet link between two paired players: it trades a greeting and a port notice
 * through the store's peer-to-peer packets, then opens a client or a server. The work is a chain
 * of steps; a step arms the one timer for the next, goes straight on to it, or ends in finish.
 * Both waits share poll, readAwaited and the polls_ counter. The opponent's address and port come
 * from the session state and this machine's port from the opponent's notice, so the hosts can be
 * made only after both packets are in.
 */
#include "game/online/peer_link.h"

#include "engine/core/log.h"
#include "engine/platform/store_client.h"
#include "game/online/net_system.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cinttypes>
#include <string_view>
#include <utility>

namespace peer_packets {

bool isGreeting(std::span<const uint8_t> bytes) {
    // The sizes are compared too, so a 6-byte "Hello!" without its zero byte is no greeting.
    return std::ranges::equal(bytes, kGreeting);
}

std::optional<uint16_t> readPortNotice(std::span<const uint8_t> bytes) {
    if (bytes.size() != 2)
        return std::nullopt;
    // The low byte comes first whatever the machine's own byte order: 0x39, 0x30 gives 0x3039,
    // port 12345, and portNotice turns 12345 back into the same two bytes.
    const uint16_t port = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    if (port == 0)
        return std::nullopt;
    return port;
}

std::array<uint8_t, 2> portNotice(uint16_t port) {
    return {static_cast<uint8_t>(port & 0xff), static_cast<uint8_t>(port >> 8)};
}

std::string printable(std::span<const uint8_t> bytes) {
    // back() needs a non-empty span, hence the first test. One zero byte at most is dropped;
    // others go on to the escaping.
    if (!bytes.empty() && bytes.back() == 0)
        bytes = bytes.first(bytes.size() - 1);
    return tq::escapeForLog({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string dotted(uint32_t networkOrderAddress) {
    char text[16] = {};
    ENetAddress address{};
    address.host = networkOrderAddress;
    enet_address_get_host_ip(&address, text, sizeof text);
    return text;
}

} // namespace peer_packets

namespace {

uint16_t swapBytes(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }
uint32_t swapBytes(uint32_t value) { return __builtin_bswap32(value); }

} // namespace

PeerLinkNegotiation::PeerLinkNegotiation(PeerLinkServices services) : services_(std::move(services)) {
    // The member is a reference, so the timer gets the caller's bus; bus, store and net must
    // outlive this object.
    timer_.setBus(&services_.bus);
}

// Waiting steps capture this, so they are cancelled before the members go.
PeerLinkNegotiation::~PeerLinkNegotiation() { stop(); }

void PeerLinkNegotiation::start(uint64_t opponent, LinkRole role, Finish finish) {
    // A negotiation cut short here loses its finish callback uncalled; the new one arrives by
    // value and is stored only afterwards.
    stop();
    opponent_ = opponent;
    role_ = role;
    finish_ = std::move(finish);
    running_ = true;
    remoteAddress_ = 0;
    remotePort_ = ownPort_ = 0;
    tq::logLine("Negotiating P2P connection with %" PRIu64, opponent);
    // Its packets may have come before this machine knew it as its opponent.
    services_.store.acceptP2PSessionWithUser(opponent);
    services_.store.sendP2PPacket(opponent, peer_packets::kGreeting.data(), peer_packets::kGreeting.size());
    polls_ = 0;
    poll(Awaited::Greeting);
}

void PeerLinkNegotiation::stop() {
    timer_.stop();
    running_ = false;
    finish_ = nullptr;
}

void PeerLinkNegotiation::after(double seconds, std::function<void()> step) {
    timer_.start(seconds, services_.channel, [step = std::move(step)](const tq::Message&) {
        step();
        return true;
    });
}

// One read a poll; the count bounds the wait whatever arrives, forged packets included.
void PeerLinkNegotiation::poll(Awaited awaited) {
    // True means that the packet's handler has already armed the timer for its own step or
    // finished, so this poll must not arm it again.
    if (readAwaited(awaited))
        return;
    // The first read is immediate and the 200th failed one gives up, so a wait has 199 pauses of
    // 0.1 s, about 19.9 s. The count is of polls, not of packets.
    if (++polls_ >= kMaxPolls) {
        tq::logLine("Peer link: no %s from the opponent after %d reads", awaited == Awaited::Greeting ? "greeting" : "port notice",
                    kMaxPolls);
        finish(Result::Failed);
        return;
    }
    after(kPollSeconds, [this, awaited] { poll(awaited); });
}

bool PeerLinkNegotiation::readAwaited(Awaited awaited) {
    uint8_t buffer[kReadBytes];
    uint32_t size = 0;
    uint64_t sender = 0;
    // Reads on past unwanted packets until the queue is empty or the awaited one is found. Packets
    // behind that one stay queued for the next wait.
    while (services_.store.readP2PPacket(buffer, sizeof buffer, size, sender)) {
        // The reported size is capped at the buffer, so the span cannot reach beyond the bytes on
        // the stack.
        const std::span<const uint8_t> bytes(buffer, std::min<uint32_t>(size, sizeof buffer));
        if (sender == opponent_ && awaited == Awaited::Greeting && peer_packets::isGreeting(bytes)) {
            onGreeting(bytes);
            return true;
        }
        if (sender == opponent_ && awaited == Awaited::PortNotice) {
            if (const std::optional<uint16_t> port = peer_packets::readPortNotice(bytes)) {
                onPortNotice(*port);
                return true;
            }
        }
        tq::logLine("Peer link: ignored a packet of %zu bytes from user %" PRIu64 " while waiting for the %s", bytes.size(),
                    sender, awaited == Awaited::Greeting ? "greeting" : "port notice");
    }
    return false;
}

// The service reports the address in host order and the port with its bytes swapped; both sides
// swap them back alike.
void PeerLinkNegotiation::onGreeting(std::span<const uint8_t> bytes) {
    tq::StoreClient::P2PSessionState session;
    if (!services_.store.getP2PSessionState(opponent_, session)) {
        tq::logLine("Peer link: no session state for user %" PRIu64, opponent_);
        finish(Result::Failed);
        return;
    }
    remoteAddress_ = swapBytes(session.remoteIP);
    remotePort_ = swapBytes(session.remotePort);
    tq::logLine("Remote: %s:%u", peer_packets::dotted(remoteAddress_).c_str(), remotePort_);
    tq::logLine("Steam ID: %" PRIu32, static_cast<uint32_t>(opponent_));
    tq::logLine("Msg: %s", peer_packets::printable(bytes).c_str());
    const std::array<uint8_t, 2> notice = peer_packets::portNotice(remotePort_);
    services_.store.sendP2PPacket(opponent_, notice.data(), notice.size());
    // The second wait gets its full number of reads, however many the greeting took.
    polls_ = 0;
    poll(Awaited::PortNotice);
}

void PeerLinkNegotiation::onPortNotice(uint16_t port) {
    ownPort_ = port;
    tq::logLine("Local: 127.0.0.1:%u", ownPort_);
    // Our own notice may still be on its way to the opponent, so the session stays open a little
    // longer.
    after(kSettleSeconds, [this] { closeSession(); });
}

void PeerLinkNegotiation::closeSession() {
    services_.store.closeP2PSessionWithUser(opponent_);
    const std::string name = services_.store.getFriendPersonaName(opponent_);
    if (!name.empty() && services_.showOpponentName)
        services_.showOpponentName(name);
    tq::logLine("User name: %s", tq::escapeForLog(name).c_str());
    after(kSettleSeconds, [this] { makeHosts(); });
}

void PeerLinkNegotiation::makeHosts() {
    if (role_ == LinkRole::Guest) {
        after(kConnectDelaySeconds, [this] {
            // Linked follows as soon as the client is started; nothing here waits for the
            // connection itself to come up.
            services_.net.startClient(peer_packets::dotted(remoteAddress_), remotePort_, ownPort_);
            finish(Result::Linked);
        });
        return;
    }
    makeServer();
}

void PeerLinkNegotiation::makeServer() {
    services_.net.startServer("", ownPort_);
    // A server port of 0 is how a failed start shows here. The test comes before the datagrams,
    // which need the server's socket.
    if (services_.net.serverPort() == 0) {
        tq::logLine("Peer link: no server at port %u", ownPort_);
        finish(Result::Failed);
        return;
    }
    sendOpeningDatagrams();
    after(kConnectDelaySeconds, [this] {
        services_.net.startLoopbackClient(ownPort_);
        finish(Result::Linked);
    });
}

// Short-lived datagrams open the way through the host's own router without reaching the guest's
// machine; the socket's usual time-to-live comes back for the match.
void PeerLinkNegotiation::sendOpeningDatagrams() {
    // The datagrams must leave from the server's own socket, since a router ties the opening to
    // the port they were sent from. With a time-to-live of 2 the first router lowers it to 1 and
    // the second drops the packet.
    const ENetSocket socket = services_.net.serverSocket();
    const int shortLived = kDatagramTimeToLive;
    setsockopt(socket, IPPROTO_IP, IP_TTL, &shortLived, sizeof shortLived);
    ENetAddress to{};
    // ENet wants the host in network order but the port in host order, which is how the two
    // members are kept.
    to.host = remoteAddress_;
    to.port = remotePort_;
    uint8_t zero = 0;
    ENetBuffer buffer{};
    buffer.data = &zero;
    buffer.dataLength = 1;
    for (int i = 0; i < kDatagrams; ++i)
        enet_socket_send(socket, &to, &buffer, 1);
    const int usual = kDefaultTimeToLive;
    setsockopt(socket, IPPROTO_IP, IP_TTL, &usual, sizeof usual);
}

void PeerLinkNegotiation::finish(Result result) {
    timer_.stop();
    running_ = false;
    // The callback is taken out of the member and called last, so it may call start again without
    // its new callback being wiped, and it hears one result at most for each start.
    Finish done = std::exchange(finish_, nullptr);
    if (done)
        done(result);
}
