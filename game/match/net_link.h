#pragma once

#include <cstdint>

// The online link as the match asks it: a snapshot sent at once (reason 1) so that the peer ends
// on this machine's state. A match without a link (offline, headless) skips the call.
class NetLink {
public:
    virtual ~NetLink() = default;
    virtual void sendSnapshot(int32_t reason) = 0;
};
