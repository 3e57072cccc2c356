#pragma once

#include "engine/core/owner_thread.h"
#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tq {

// The kinds of callback the game registers for, by the store's numbers.
enum class StoreCallbackKind : int32_t {
    UserStatsReceived = 1101,
    UserStatsStored = 1102,
    UserAchievementStored = 1103,
    // Online: a member entered or left the lobby the user is in; a user's name or presence
    // changed; a user not accepted sent a peer packet; a peer packet could not be delivered.
    PersonaStateChange = 304,
    LobbyChatUpdate = 506,
    P2PSessionRequest = 1202,
    P2PSessionConnectFail = 1203,
};

// What a callback carries: its kind, the application it is for, and the result (the two stats
// callbacks) or the achievement's name (an achievement stored).
struct StoreCallbackData {
    StoreCallbackKind kind = StoreCallbackKind::UserStatsReceived;
    uint32_t gameId = 0;
    int32_t result = 0;
    std::string achievementName;
    // The online callbacks: the lobby (a chat update), the user changed or asking (every one),
    // the member making the change and its rendezvous::kMember* bits (a chat update).
    uint64_t lobbyId = 0;
    uint64_t userId = 0;
    uint64_t makingChangeId = 0;
    uint32_t stateChange = 0;
};

using StoreCallback = std::function<void(const StoreCallbackData&)>;

// A call that answers later names its answer with a handle, never 0.
using StoreCallHandle = uint64_t;
inline constexpr StoreCallHandle kInvalidCallHandle = 0;

enum class StoreCallResultKind : int32_t {
    LobbyEnter = 504,
    LobbyMatchList = 510,
    LobbyCreated = 513,
};

// A call's answer: with ioFailure the service was not reached (or went away) and nothing else
// holds. A lobby list gives its count; a creation its result code and the lobby; an entry the
// lobby and its response (rendezvous::LobbyEnterResponse, 1 success).
struct StoreCallResultData {
    StoreCallResultKind kind = StoreCallResultKind::LobbyMatchList;
    StoreCallHandle call = kInvalidCallHandle;
    bool ioFailure = false;
    uint32_t lobbyCount = 0;
    int32_t result = 0;
    uint64_t lobbyId = 0;
    uint32_t enterResponse = 0;
};

using StoreCallResult = std::function<void(const StoreCallResultData&)>;

// What waits for the callback run: a callback or a call's answer.
using StoreEvent = std::variant<StoreCallbackData, StoreCallResultData>;

class RendezvousClient;
struct StoreSettings;

// The store platform's client, which the game needs running for its whole life: initialised on
// the main thread before the window, its callbacks run once a frame on the game thread, shut
// down after the game thread has ended. This local stand-in always initialises and is logged on
// while it runs; its remote storage is a folder of this machine and its user stats a file of
// this user. Lobbies, friends, persona names and peer packets come from the rendezvous service
// (qb-rendezvous) through a RendezvousClient made by setOnlineSettings; without online settings,
// or while the service is not reached, every online call fails at once.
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
// Threads: the remote-storage calls may come from any thread (the saves run on their own), and
// so may the peer-to-peer calls (the link's negotiation runs on its own thread).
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

    StoreClient();
    ~StoreClient();

    // True when the client runs (always, here).
    bool init();
    // Delivers the queued callbacks; nothing while the client does not run.
    void runCallbacks();
    // Stops the client: queued callbacks are dropped and the stats are read again at the next
    // use; the game thread is forgotten; the online connection ends for good.
    void shutdown();
    // Whether the user is logged on to the store: while the client runs.
    bool loggedOn() const { return running_; }
    // The game's application id (platformSettings().storeAppId).
    uint32_t appId() const;

    // A registration's id, never 0.
    uint32_t registerCallback(StoreCallbackKind kind, StoreCallback callback);
    // Ids not registered (0, or removed already) are ignored.
    void unregisterCallback(uint32_t registration);
    // The call's answer goes to the callback, once, at a callback run; a registration's id, never
    // 0, is removed as the other registrations are. An answer with no registration then is lost.
    uint32_t registerCallResult(StoreCallHandle call, StoreCallResult callback);
    void unregisterCallResult(uint32_t registration);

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

    // Online: the settings of the user and of the service, before the first callback run (the
    // connection is made there). Without them every online call fails.
    void setOnlineSettings(const StoreSettings& settings);
    // Welcomed by the rendezvous service.
    bool onlineConnected() const;
    // The user's id; 0 without online settings.
    uint64_t userId() const;

    // Matchmaking, on the game thread. The calls answering later return kInvalidCallHandle while
    // the client does not run; else the answer comes (an I/O failure while the service is away).
    // The lobby list lists at most 50 lobbies with a free place, the oldest first.
    StoreCallHandle requestLobbyList();
    // Of the last list; 0 past its end.
    uint64_t getLobbyByIndex(int32_t index);
    // Of a lobby listed, joined or a friend's: its owner, members in join order and data (empty
    // text when absent); 0 or empty for any other.
    uint64_t getLobbyOwner(uint64_t lobby);
    int32_t getNumLobbyMembers(uint64_t lobby);
    uint64_t getLobbyMemberByIndex(uint64_t lobby, int32_t index);
    std::string getLobbyData(uint64_t lobby, std::string_view key);
    // Only the owner, while in the lobby: false for anyone else, an empty key, a key over 64 bytes,
    // a value over 256 or a 17th key (an empty value removes the key). The service checks again.
    bool setLobbyData(uint64_t lobby, std::string_view key, std::string_view value);
    StoreCallHandle joinLobby(uint64_t lobby);
    // A public lobby of 1 to 250 places, the user its owner; leaves the lobby the user was in.
    StoreCallHandle createLobby(int32_t maxMembers);
    void leaveLobby(uint64_t lobby);

    // Friends, on the game thread: those of the settings, in their order.
    int32_t getFriendCount();
    uint64_t getFriendByIndex(int32_t index);
    // True while the friend is connected to the service, with its lobby (0: none).
    bool getFriendGamePlayed(uint64_t user, uint64_t& lobby);
    std::string getPersonaName();
    // Empty while the name is not known.
    std::string getFriendPersonaName(uint64_t user);
    // True when the name is still to come: a PersonaStateChange will bring it.
    bool requestUserInformation(uint64_t user);
    // Whether the user is a member of the lobby, as far as the client knows.
    bool isUserInSource(uint64_t user, uint64_t lobby);

    // Peer-to-peer packets through the service, from any thread. A packet from a user not
    // accepted raises one P2PSessionRequest and waits (at most 32 per user) until accepted;
    // closing forgets the session with what waits, and the user's next packet asks again.
    bool acceptP2PSessionWithUser(uint64_t user);
    // At most 1,200 bytes; false while the service is away. Delivered reliably and in order; a
    // user not connected to the service raises P2PSessionConnectFail.
    bool sendP2PPacket(uint64_t user, const void* data, uint32_t size);
    // The oldest packet of an accepted user: copies at most size bytes of it, which are its size
    // here, and forgets it. False when none is there.
    bool readP2PPacket(void* buffer, uint32_t size, uint32_t& messageSize, uint64_t& remote);
    struct P2PSessionState {
        bool connectionActive = false;
        // The user's IPv4 address in host order as the service sees it; its link port with its two
        // bytes swapped (the peer-link set-up swaps both back).
        uint32_t remoteIP = 0;
        uint16_t remotePort = 0;
    };
    // False for a user no packet came from.
    bool getP2PSessionState(uint64_t user, P2PSessionState& state);
    bool closeP2PSessionWithUser(uint64_t user);

private:
    struct ResultRegistration {
        StoreCallHandle call;
        StoreCallResult callback;
    };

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
    void deliver(const StoreCallResultData& data);
    // Queues the answer of a call made without online settings, an I/O failure.
    StoreCallHandle failedCall(StoreCallResultData data);
    // The online client, on the game thread: null (asserting the thread) while the client does
    // not run or has no online settings.
    RendezvousClient* online();

    std::atomic<bool> running_{false};
    mutable Mutex mutex_;
    std::string folder_ TQ_GUARDED_BY(mutex_);
    std::string statsFile_ TQ_GUARDED_BY(mutex_);

    // Game thread only.
    OwnerThread gameThread_;
    std::map<uint32_t, Registration> registrations_;
    uint32_t nextRegistration_ = 1;
    std::deque<StoreEvent> queued_;
    std::map<uint32_t, ResultRegistration> resultRegistrations_;
    // Handles of calls failed here count down from the top, apart from the online client's.
    StoreCallHandle nextOfflineCall_ = ~StoreCallHandle{0};
    // Made before the callback runs begin; kept (disconnected by shutdown) until the object goes,
    // since other threads' peer-to-peer calls may still reach it.
    std::unique_ptr<RendezvousClient> online_;
    bool statsRead_ = false;
    std::vector<std::string> achievementNames_;
    // What the file holds, and what is set (stored or not).
    StatsByApp stored_;
    StatsByApp set_;
};

} // namespace tq
