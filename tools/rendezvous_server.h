#pragma once

#include "tools/rendezvous_service.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

typedef struct _ENetHost ENetHost;

// The rendezvous service on the network: one ENet host, every connection one user of the service,
// every message reliable on channel 0 (ENet resends what is lost; the service resends nothing).
namespace tq::tools {

struct ServerDefinition {
    // "host:port" to listen at; port 0 takes a free one.
    std::string listen = "127.0.0.1:27960";
    double timeoutSeconds = 10.0;
};

class RendezvousServer : private ServiceOutbox {
public:
    RendezvousServer();
    ~RendezvousServer() override;
    RendezvousServer(const RendezvousServer&) = delete;
    RendezvousServer& operator=(const RendezvousServer&) = delete;

    // Binds the address; false, with one log line, when it cannot (a port in use, a bad address).
    bool start(const ServerDefinition& definition);
    // Handles what the network brought, waiting at most the milliseconds for the first event.
    // False when the host failed.
    bool pump(uint32_t waitMilliseconds);
    // The bound port; 0 before start.
    uint16_t port() const;

    RendezvousService& service() { return *service_; }

private:
    void send(ConnectionId connection, rendezvous::Bytes bytes) override;
    void close(ConnectionId connection) override;

    ENetHost* host_ = nullptr;
    std::unique_ptr<RendezvousService> service_;
    // How long ENet keeps a peer that acknowledges nothing.
    uint32_t linkTimeoutMs_ = 0;
    ConnectionId nextConnection_ = 1;
};

// The program qb-rendezvous: "[--listen host:port] [--timeout seconds]". Serves until SIGINT or
// SIGTERM (status 0); 2 for bad arguments, 1 when it cannot listen.
int runRendezvous(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq::tools
