#pragma once

#include "engine/core/owner_thread.h"
#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

// The kinds of callback the game registers for, by the store's numbers.
enum class StoreCallbackKind : int32_t {
    UserStatsReceived = 1101,
    UserStatsStored = 1102,
    UserAchievementStored = 1103,
};

// What a callback carries: its kind, the application it is for, and the result (the two stats
// callbacks) or the achievement's name (an achievement stored).
struct StoreCallbackData {
    StoreCallbackKind kind = StoreCallbackKind::UserStatsReceived;
    uint32_t gameId = 0;
    int32_t result = 0;
    std::string achievementName;
};

using StoreCallback = std::function<void(const StoreCallbackData&)>;

// The store platform's client, which the game needs running for its whole life: initialised on
// the main thread before the window, its callbacks run once a frame on the game thread, shut
// down after the game thread has ended. This local stand-in always initialises and is logged on
// while it runs; its remote storage is a folder of this machine and its user stats a file of
// this user. The other services behind it (lobbies, friends) come with online play.
//
// Callbacks: a stats call queues its results, and only runCallbacks delivers them, to the
// registrations of their kind at that moment (so removing a registration drops what was queued
// for it); results queued by a callback wait for the next run.
//
// User stats: the achievements set for the application, by name. requestCurrentStats reads the
// stats file; getAchievement and setAchievement work in memory; storeStats writes the file
// whole. The file ("stats" root, an "app" element with an "id" per application, holding an
// "achievement" element with a "name" per achievement) keeps every application's stats.
//
// Threads: the remote-storage calls may come from any thread (the saves run on their own).
// Registration, the stats calls and runCallbacks are game-thread calls: the first stats call or
// callback run records its thread until shutdown (asserted); registration is also allowed before
// that, while the game thread has not started.
class StoreClient {
public:
    // Result codes of the stats callbacks.
    static constexpr int32_t kResultOK = 1;
    static constexpr int32_t kResultFail = 2;
    // A stats file of the game's 39 achievements is about 2 KB; these bounds leave room for a
    // few applications' stats, and every file the client writes within them reads back.
    static constexpr size_t kMaxStatsBytes = 64 * 1024;
    static constexpr size_t kMaxStatsApps = 16;

    static StoreClient& instance();

    // True when the client runs (always, here).
    bool init();
    // Delivers the queued callbacks; nothing while the client does not run.
    void runCallbacks();
    // Stops the client: queued callbacks are dropped and the stats are read again at the next
    // use; the game thread is forgotten.
    void shutdown();
    // Whether the user is logged on to the store: while the client runs.
    bool loggedOn() const { return running_; }
    // The game's application id (platformSettings().storeAppId).
    uint32_t appId() const;

    // A registration's id, never 0.
    uint32_t registerCallback(StoreCallbackKind kind, StoreCallback callback);
    // Ids not registered (0, or removed already) are ignored.
    void unregisterCallback(uint32_t registration);

    // The achievements the application defines on the store, by name, given before the first
    // stats call. Once given, getAchievement and setAchievement refuse other names (false), and
    // reading the stats file keeps only these names, for every application in it (one log line
    // when it drops any). Without them every name is taken.
    void setAchievementNames(std::vector<std::string> names);

    // The user's stats file; empty: none, so the stats start empty and every store fails.
    void setStatsFile(const std::string& path) TQ_EXCLUDES(mutex_);
    std::string statsFile() const TQ_EXCLUDES(mutex_);

    // Each is false, doing nothing, while the client does not run.
    // Reads the stats file and queues UserStatsReceived: kResultOK with what it holds (nothing
    // when there is no file), kResultFail when it cannot be read, after keeping it as
    // "<file>.bad" (one log line): larger than kMaxStatsBytes (not read at all), not the stats
    // format, or naming more than kMaxStatsApps applications. Achievements set in memory stay
    // set either way.
    bool requestCurrentStats();
    // Whether the achievement is set; false for an empty name.
    bool getAchievement(std::string_view name, bool& achieved);
    // Sets the achievement in memory; false for an empty name.
    bool setAchievement(std::string_view name);
    // Writes every application's stats to the file, replacing it whole, and queues
    // UserStatsStored with kResultOK and one UserAchievementStored per achievement the file did
    // not hold, in the order they were set; a failed write queues UserStatsStored with
    // kResultFail (one log line) and stores nothing.
    bool storeStats();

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
    // An application's achievement names, in the order they were set.
    using StatsByApp = std::map<uint32_t, std::vector<std::string>>;

    struct Registration {
        StoreCallbackKind kind;
        StoreCallback callback;
    };

    // The remote file's path; empty when the name is refused or there is no folder.
    std::string pathOf(std::string_view name) const TQ_EXCLUDES(mutex_);
    // The stats calls' common start: running, on the game thread, the file read once.
    bool beginStatsCall();
    // Reads the stats file into stored_ and merges it into the set stats; the result code.
    int32_t readStats();
    // Whether the application defines the achievement (any name while none are given).
    bool isAchievement(std::string_view name) const;
    bool writeStats(const StatsByApp& stats) const;
    void queue(StoreCallbackData data);
    void deliver(const StoreCallbackData& data);

    std::atomic<bool> running_{false};
    mutable Mutex mutex_;
    std::string folder_ TQ_GUARDED_BY(mutex_);
    std::string statsFile_ TQ_GUARDED_BY(mutex_);

    // Game thread only.
    OwnerThread gameThread_;
    std::map<uint32_t, Registration> registrations_;
    uint32_t nextRegistration_ = 1;
    std::deque<StoreCallbackData> queued_;
    bool statsRead_ = false;
    std::vector<std::string> achievementNames_;
    // What the file holds, and what is set (stored or not).
    StatsByApp stored_;
    StatsByApp set_;
};

} // namespace tq
