/*
 * Runs the rendezvous service over an ENet host. The pump turns network events into calls on the
 * service, naming each client by a connection id kept in its peer's data pointer; the service
 * answers through send and close, which look the peer up by that id. start must succeed before the
 * first pump, and runRendezvous sets the service's clock before each pump until a quit signal or a
 * network failure ends the loop.
 */
#include "tools/rendezvous_server.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/platform/enet_clock.h"
#include "engine/platform/quit_signal.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tq::tools {
namespace {

// The host has this many peer slots, and ENet turns away clients beyond them.
constexpr size_t kMaxConnections = 256;
// The largest message a client sends is a hello with every friend, or a peer packet.
constexpr size_t kMaxClientMessageBytes = 4096;
// Events handled in one pump at most, so that a flood cannot hold the loop.
constexpr int kEventsPerPump = 4096;
// Also bounds how long an idle loop takes to notice a quit signal and to move the service's clock
// on.
constexpr uint32_t kLoopWaitMilliseconds = 100;
// ENet gives up on a peer that acknowledges nothing for five seconds, and a game acknowledges only
// between its frames: one long frame (a load on a busy machine) would cost its player the service.
// The service's own time-out, which hears the games' heartbeats and logs its drops, decides
// instead: ENet's limit lies this much past it.
constexpr double kLinkTimeoutMarginSeconds = 5.0;
// ENet counts its time-out in 32-bit milliseconds.
constexpr double kLongestLinkTimeoutSeconds = 24.0 * 60 * 60;

// The pointer is never followed: it holds the id itself as a number. Null means the peer has no
// connection the service knows, so an id must not be 0.
ConnectionId connectionOf(const ENetPeer* peer) {
    return static_cast<ConnectionId>(reinterpret_cast<uintptr_t>(peer->data));
}

// Skips slots with null data, so a connection that was closed or has gone is not found.
ENetPeer* findPeer(ENetHost* host, ConnectionId connection) {
    for (size_t i = 0; i < host->peerCount; ++i)
        if (host->peers[i].data && connectionOf(&host->peers[i]) == connection)
            return &host->peers[i];
    return nullptr;
}

// A service time-out of 30 seconds gives 35000 milliseconds. One of 100000 seconds is cut to a
// day, 86400000 milliseconds, which still fits 32 bits.
uint32_t linkTimeoutMilliseconds(double serviceTimeoutSeconds) {
    TQ_ASSERT(std::isfinite(serviceTimeoutSeconds) && serviceTimeoutSeconds > 0);
    const double seconds = std::min(serviceTimeoutSeconds + kLinkTimeoutMarginSeconds, kLongestLinkTimeoutSeconds);
    return static_cast<uint32_t>(seconds * 1000);
}

// Takes the whole text or nothing: "30s", an empty text, "inf", 0 and negative numbers are
// refused, and seconds then keeps its value.
bool parseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0)
        return false;
    seconds = value;
    return true;
}

} // namespace

RendezvousServer::RendezvousServer() = default;

RendezvousServer::~RendezvousServer() {
    if (host_)
        enet_host_destroy(host_);
}

bool RendezvousServer::start(const ServerDefinition& definition) {
    std::string hostText;
    ENetAddress address{};
    if (!rendezvous::splitHostPort(definition.listen, hostText, address.port) ||
        enet_address_set_host(&address, hostText.c_str()) != 0) {
        logLine("Rendezvous: cannot listen at \"%s\": no host:port", escapeForLog(definition.listen).c_str());
        return false;
    }
    // One channel, the channel 0 that send uses, and no bandwidth limit in either direction.
    host_ = enet_host_create(&address, kMaxConnections, 1, 0, 0);
    if (!host_) {
        logLine("Rendezvous: cannot listen at %s (is the port in use?)", escapeForLog(definition.listen).c_str());
        return false;
    }
    // ENet applies this limit to outgoing packets as well, so it also bounds what send can
    // deliver.
    host_->maximumPacketSize = kMaxClientMessageBytes;
    ServiceOutbox& outbox = *this;
    service_ = std::make_unique<RendezvousService>(outbox, ServiceDefinition{.timeoutSeconds = definition.timeoutSeconds});
    linkTimeoutMs_ = linkTimeoutMilliseconds(definition.timeoutSeconds);
    logLine("Rendezvous: listening at %s:%u", hostText.c_str(), unsigned{port()});
    return true;
}

// Asks the socket rather than the definition, so that listening at port 0 yields the port the
// system picked. Returns 0 before a successful start.
uint16_t RendezvousServer::port() const {
    ENetAddress bound{};
    if (!host_ || enet_socket_get_address(host_->socket, &bound) != 0)
        return 0;
    return bound.port;
}

bool RendezvousServer::pump(uint32_t waitMilliseconds) {
    ENetEvent event;
    // Only this first call waits; the calls in the loop take what is already there.
    int result = tq::serviceEnetHost(host_, &event, waitMilliseconds);
    for (int handled = 0; result > 0 && handled < kEventsPerPump; ++handled) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            const ConnectionId id = nextConnection_++;
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
            // The 0 keeps ENet's default retry limit. With the minimum and maximum equal, that
            // limit cannot drop a peer earlier than linkTimeoutMs_.
            enet_peer_timeout(event.peer, 0, linkTimeoutMs_, linkTimeoutMs_);
            // ENet keeps the host in network byte order; the service gets it in the machine's
            // order.
            service_->connected(id, ntohl(event.peer->address.host));
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            // Null after close: packets still arriving from that peer are thrown away unread.
            if (event.peer->data)
                service_->received(connectionOf(event.peer), {event.packet->data, event.packet->dataLength});
            // The bytes given to the service lie in this packet, so it is destroyed only after
            // received has returned.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer->data)
                service_->disconnected(connectionOf(event.peer));
            // Cleared after the service has heard of it, so that findPeer no longer matches this
            // slot.
            event.peer->data = nullptr;
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
        result = tq::serviceEnetHost(host_, &event, 0);
    }
    // enet_peer_send only queues; this sends the answers now instead of at the next pump.
    tq::flushEnetHost(host_);
    if (result < 0)
        logLine("Rendezvous: the network host failed");
    return result >= 0;
}

void RendezvousServer::send(ConnectionId connection, rendezvous::Bytes bytes) {
    ENetPeer* peer = findPeer(host_, connection);
    if (!peer)
        return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once it is queued; when queuing fails it is still ours to destroy.
    if (packet && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void RendezvousServer::close(ConnectionId connection) {
    if (ENetPeer* peer = findPeer(host_, connection)) {
        // Cutting the id first means the service gets no further calls for this connection, not
        // even disconnected. The later disconnect lets packets already queued go out before the
        // link ends.
        peer->data = nullptr;
        enet_peer_disconnect_later(peer, 0);
    }
}

int runRendezvous(int argc, const char* const* argv, std::ostream& errors) {
    ServerDefinition definition;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--listen" && i + 1 < argc) {
            // The value is consumed here, while a time-out is parsed in the condition first, so a
            // bad one falls through to the usage message.
            definition.listen = argv[++i];
        } else if (word == "--timeout" && i + 1 < argc && parseSeconds(argv[i + 1], definition.timeoutSeconds)) {
            ++i;
        } else {
            errors << "usage: qb-rendezvous [--listen host:port] [--timeout seconds]\n";
            return 2;
        }
    }
    if (enet_initialize() != 0) {
        errors << "qb-rendezvous: the network library could not be initialised\n";
        return 1;
    }
    int status = 0;
    {
        // The server lives in its own block so that its destructor destroys the host before
        // enet_deinitialize.
        RendezvousServer server;
        installQuitSignalHandlers();
        if (!server.start(definition)) {
            errors << "qb-rendezvous: cannot listen at " << definition.listen << "\n";
            status = 1;
        } else {
            // A steady clock, so that changes to the system's time cannot make clients time out;
            // the service sees seconds since this moment.
            const auto start = std::chrono::steady_clock::now();
            while (!quitSignalled() && status == 0) {
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                server.service().setClock(elapsed.count());
                if (!server.pump(kLoopWaitMilliseconds))
                    status = 1;
            }
            logLine("Rendezvous: stopped");
        }
    }
    enet_deinitialize();
    return status;
}

} // namespace tq::tools
