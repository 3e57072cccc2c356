#pragma once

#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace tq {

// The store platform's client, which the game needs running for its whole life: initialised on
// the main thread before the window, its callbacks run once a frame on the game thread, shut
// down after the game thread has ended. This local stand-in always initialises and is logged on
// while it runs; its remote storage is a folder of this machine. The other services behind it
// (achievements, lobbies) come with the parts of the game that use them.
//
// Threads: the remote-storage calls may come from any thread (the saves run on their own).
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

    // Where the remote files are kept (the folder is made by the first write), after removing
    // the temporaries of writes that a crash interrupted there. Empty: no remote storage, so
    // every file is absent and every write refused.
    void setRemoteStorageFolder(const std::string& folder) TQ_EXCLUDES(mutex_);
    std::string remoteStorageFolder() const TQ_EXCLUDES(mutex_);

    // Remote files are named by plain file names: an empty name, one holding "/" or a zero byte,
    // "." and ".." are refused with a log line.
    // The remote file's size in bytes; 0 when there is none.
    size_t fileSize(std::string_view name) const TQ_EXCLUDES(mutex_);
    // Reads the remote file's first bytes, at most size of them, into the buffer and returns how
    // many it read: fewer than asked when the file is shorter, 0 when there is none.
    size_t fileRead(std::string_view name, void* buffer, size_t size) const TQ_EXCLUDES(mutex_);
    // Replaces the remote file with the bytes, whole or not at all (a crash leaves the previous
    // file). False, with a log line, when refused or failed.
    bool fileWrite(std::string_view name, const void* bytes, size_t size) TQ_EXCLUDES(mutex_);

private:
    // The remote file's path; empty when the name is refused or there is no folder.
    std::string pathOf(std::string_view name) const TQ_EXCLUDES(mutex_);

    std::atomic<bool> running_{false};
    mutable Mutex mutex_;
    std::string folder_ TQ_GUARDED_BY(mutex_);
};

} // namespace tq
