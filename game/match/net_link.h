#pragma once

#include <cstdint>

// The online link as the match asks it: a snapshot sent at once (reason 1) so that the peer ends
// on this machine's state, and whether the link still runs, for the rematch after the end. A
// match without a link (offline, headless) skips the calls.
class NetLink {
public:
    virtual ~NetLink() = default;
    virtual void sendSnapshot(int32_t reason) = 0;
    // The match's link runs (both machines confirmed the match ready) and its peers are connected.
    virtual bool linkConnected() const = 0;
};
