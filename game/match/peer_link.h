#pragma once

// The online link as the front end asks it when a match is entered and left: whether this machine
// is the host, whether the peers of the match are still connected, and the end of the link. The
// network system answers; without one a match is offline.
class PeerLink {
public:
    virtual ~PeerLink() = default;
    // The host decides the match.
    virtual bool isHost() const = 0;
    // The host: its server has at least two peers and the first two are connected. A guest: its
    // client has a peer and that first peer is connected.
    virtual bool peersConnected() const = 0;
    virtual void disconnectAll() = 0;
};
