#pragma once

#include <atomic>

namespace tq {

// The store platform's client, which the game needs running for its whole life: initialised on
// the main thread before the window, its callbacks run once a frame on the game thread, shut
// down after the game thread has ended. This local stand-in always initialises and is logged on
// while it runs; the services behind it (achievements, remote storage, lobbies) come with the
// parts of the game that use them.
class StoreClient {
public:
    static StoreClient& instance();

    // True when the client runs (always, here).
    bool init();
    // Delivers what the store's services have for the game; nothing while none is connected.
    void runCallbacks();
    void shutdown();
    // Whether the user is logged on to the store: while the client runs.
    bool loggedOn() const { return running_; }

private:
    std::atomic<bool> running_{false};
};

} // namespace tq
