#pragma once

#include "engine/core/message_timer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tq {
class MessageBus;
class StoreClient;
} // namespace tq

class NetSystem;

// The two packets the paired players trade through the store's peer-to-peer messages before they
// open their ENet link: the greeting, exactly "Hello!" and its zero byte, and the port notice, the
// 2-byte little-endian port at which the sender sees the receiver. Anything else is no packet of
// the set, whoever sends it.
namespace peer_packets {

inline constexpr std::array<uint8_t, 7> kGreeting{'H', 'e', 'l', 'l', 'o', '!', 0};

bool isGreeting(std::span<const uint8_t> bytes);
// The port a notice carries; nothing for another size or the port 0.
std::optional<uint16_t> readPortNotice(std::span<const uint8_t> bytes);
std::array<uint8_t, 2> portNotice(uint16_t port);
// The received bytes as a log may quote them: within their size, the zero byte that ends a
// greeting dropped, control characters escaped.
std::string printable(std::span<const uint8_t> bytes);
// The dotted form of an IPv4 address in network order (as an ENet address holds it).
std::string dotted(uint32_t networkOrderAddress);

} // namespace peer_packets

// Which end of the link this machine opens: the lobby's creator hosts the match.
enum class LinkRole : uint8_t { Guest, Host };

struct PeerLinkServices {
    tq::StoreClient& store;
    NetSystem& net;
    // The waits are delayed messages of this bus on the clock channel.
    tq::MessageBus& bus;
    uint32_t channel = 5;
    // Shows the opponent's persona name.
    std::function<void(const std::string&)> showOpponentName;
};

// The set-up of the direct link after a pairing, one timed step after another on the game thread
// (no thread of its own): greet the opponent; wait for its greeting (a read every 0.1 s, at most
// 200 reads); tell it the port at which it is seen; wait the same way for its notice of ours; after
// 1 s close the peer session and show the opponent's name; after 1 s more make the hosts. The
// guest, 2 s later, connects a client bound at its own port to the host's address and port; the
// host binds its server at its own port, sends 20 one-byte datagrams with a time-to-live of 2 to
// the guest's address (so that a home router lets the guest's packets in), and 2 s later connects
// its own client through 127.0.0.1.
//
// Packets that are not the expected one from the opponent are logged and the wait goes on. The
// finish callback hears Failed when a wait runs out or the server cannot bind (no host is then
// left), Linked once the last host is made. stop, and the destructor, end a negotiation at once.
// Progress lines go to the log.
class PeerLinkNegotiation {
public:
    static constexpr double kPollSeconds = 0.1;
    static constexpr int kMaxPolls = 200;
    static constexpr double kSettleSeconds = 1.0;
    static constexpr double kConnectDelaySeconds = 2.0;
    static constexpr int kDatagrams = 20;
    static constexpr int kDatagramTimeToLive = 2;
    static constexpr int kDefaultTimeToLive = 255;
    // The buffer of a read: what the peer-to-peer layer gives beyond it is cut.
    static constexpr uint32_t kReadBytes = 256;

    enum class Result : uint8_t { Linked, Failed };
    using Finish = std::function<void(Result)>;

    explicit PeerLinkNegotiation(PeerLinkServices services);
    ~PeerLinkNegotiation();
    PeerLinkNegotiation(const PeerLinkNegotiation&) = delete;
    PeerLinkNegotiation& operator=(const PeerLinkNegotiation&) = delete;

    // Game thread: a negotiation still running is stopped first.
    void start(uint64_t opponent, LinkRole role, Finish finish);
    void stop();
    bool running() const { return running_; }

    // Learnt on the way: the opponent's address (network order) and port as the service sees it,
    // and this machine's port as the opponent sees it.
    uint32_t remoteAddress() const { return remoteAddress_; }
    uint16_t remotePort() const { return remotePort_; }
    uint16_t ownPort() const { return ownPort_; }

private:
    enum class Awaited : uint8_t { Greeting, PortNotice };

    void poll(Awaited awaited);
    // The opponent's packet awaited, if one came; others are logged and dropped.
    bool readAwaited(Awaited awaited);
    void onGreeting(std::span<const uint8_t> bytes);
    void onPortNotice(uint16_t port);
    void closeSession();
    void makeHosts();
    void makeServer();
    void sendOpeningDatagrams();
    void after(double seconds, std::function<void()> step);
    void finish(Result result);

    PeerLinkServices services_;
    tq::MessageTimer timer_;
    Finish finish_;
    uint64_t opponent_ = 0;
    LinkRole role_ = LinkRole::Guest;
    bool running_ = false;
    int polls_ = 0;
    uint32_t remoteAddress_ = 0;
    uint16_t remotePort_ = 0;
    uint16_t ownPort_ = 0;
};
