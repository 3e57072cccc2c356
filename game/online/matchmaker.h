#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/message_timer.h"
#include "engine/core/owner_thread.h"
#include "engine/core/subscription.h"
#include "engine/input/input_subscription.h"
#include "game/online/peer_link.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tq {
class MessageBus;
class ResourceManager;
class StoreClient;
class UIComponent;
class UIManager;
struct Message;
struct StoreCallbackData;
struct StoreCallResultData;
} // namespace tq

class NetSystem;
class PlayerProfile;
struct GameProfile;

// What the matchmaker works with; all outlive it. Without a store client or a network system
// every search ends in the error state.
struct MatchmakerServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    // Clicks, the network's messages and the timers' delayed messages.
    tq::MessageBus& bus;
    // The holder of the current player profile (null: none).
    PlayerProfile* const& currentProfile;
    tq::StoreClient* store = nullptr;
    NetSystem* net = nullptr;
    // Unloads the match module when one is loaded; empty: there is none.
    std::function<void()> unloadMatch;
};

// The matchmaking popup over the play menu and the search behind it: the player chooses anyone
// or a friend, a lobby of the store's rendezvous service is joined or created, the pair is made
// once and the peer link is negotiated; the server's "SeverPlayersPaired" then starts the online
// draft. The popup also shows the online victories and rank, and takes the penalty of an online
// match left unfinished.
//
// The lobby's creator hosts the match; joining another's lobby makes this machine the guest and
// leaves its own lobby, so only one of two players runs a server. Every wait (the 1-second check,
// the search's repeat every 30 s, the negotiation's steps, the bound on the server's pairing)
// is timed on the interface's clock channel on the game thread: no thread of its own.
//
// Game thread only, except load, which the lobby's start-up task runs (it builds the tree and
// subscribes; it touches nothing of the store or the network).
class Matchmaker {
public:
    static constexpr const char* kLayoutPath = "data/ui/PlayMenu/PvPMatchmaker.xml";
    static constexpr uint32_t kChannel = 5;
    // The check of online play at each opening.
    static constexpr double kReadinessSeconds = 1.0;
    // The search repeats about this often, jittered by 0.1 of a normal draw.
    static constexpr double kResearchSeconds = 30.0;
    // The waiting clock runs up to 99 hours.
    static constexpr float kWaitClockSeconds = 356400.0f;
    // After its hosts are made a pairing fails unless the server pairs the two clients this soon.
    static constexpr double kPairingBoundSeconds = 15.0;
    // Search states of setSearchState.
    enum State : int32_t { kError = 0, kLocked = 1, kChecking = 2, kReady = 3, kClosed = 99 };
    // searchState's values; any other keeps the state texts hidden.
    static constexpr int32_t kIdle = -1;
    static constexpr int32_t kSearching = -2;
    static constexpr int32_t kIdleAfterError = -3;
    // What a component of the layout needs to be shown by the states.
    static constexpr const char* kStateParts[] = {"SearchErrorText", "PlayMenu_FindingOpponentText", "OnlineLockedText",
                                                  "OnlineCheckingText", "PlayMenu_PvPDifficultyBackground",
                                                  "PlayMenu_PvPFindingBackground"};

    Matchmaker();
    virtual ~Matchmaker();
    Matchmaker(const Matchmaker&) = delete;
    Matchmaker& operator=(const Matchmaker&) = delete;

    // Before load: what it works with, kept for its life; registers the store's callbacks.
    void attach(const MatchmakerServices& services);
    // Loads the screen hidden and subscribes (the lobby's start-up task: it builds only); the layout
    // missing a state's component loads nothing.
    void load(GameProfile& profile);
    // Game thread: the screen and the timers go, the handlers are dropped, a negotiation ends.
    void unload();
    // Game thread: opens the popup (the lobby's "PlayMenu_PvPBtn").
    void open();
    void showPopup(bool open);
    void setSearchState(int32_t state);
    void search(bool friends);
    // The work of the anyone (false) or friend (true) button: the search, shown with its waiting
    // clock from 0.
    void chooseOpponent(bool friends);
    void stopSearch();
    void pair(uint64_t user);

    bool screenOpen() const { return screenOpen_.load(); }
    int32_t searchState() const { return searchState_; }
    int32_t assignedIndex() const { return assignedIndex_; }
    uint64_t lobbyId() const { return lobbyId_; }
    uint64_t opponentId() const { return opponentId_; }
    bool lobbyCreated() const { return lobbyCreated_; }
    bool paired() const { return paired_.load(); }
    bool friendsSearch() const { return friendsSearch_; }
    // The last state set.
    int32_t shownState() const { return shownState_; }
    const PeerLinkNegotiation* negotiation() const { return negotiation_.get(); }
    // Times the popup was opened.
    uint32_t opened = 0;

    tq::UIComponent* screen = nullptr;
    tq::InputSubscriptionList inputs;

    // The rank shown for the online rank points: 1 at 98 and above, 99 at 0.
    static int32_t rankOf(uint32_t pvp);
    // The waiting clock's text of its value in seconds, "m:ss".
    static std::string clockText(double seconds);

private:
    void subscribe();
    void onClick(std::string_view component, std::function<void()> handler);
    void onMessage(std::string_view name, std::function<void(const tq::Message&)> handler);
    void registerStoreCallbacks();
    void unregisterStoreCallbacks();
    void watch(uint64_t call, std::function<void(const tq::StoreCallResultData&)> handler);

    void onLobbyMatchList(const tq::StoreCallResultData& result);
    bool joinFriendsLobby();
    bool joinAnyLobby();
    void onLobbyCreated(const tq::StoreCallResultData& result);
    void join(uint64_t lobby, uint64_t owner);
    void onLobbyEntered(const tq::StoreCallResultData& result, uint64_t owner);
    void onLobbyChatUpdate(const tq::StoreCallbackData& data);
    void onPersonaStateChange(const tq::StoreCallbackData& data);
    void onP2PSessionRequest(const tq::StoreCallbackData& data);
    void onNegotiated(PeerLinkNegotiation::Result result);

    void onPlayersPaired(const tq::Message& message);
    void onGameDraft(const tq::Message& message);
    void onPeerDisconnected();

    void resetPairing();
    void applyUnfinishedMatchPenalty();
    void publishStanding();
    void startWaitClock();
    void stopWaitClock();
    void onWaitClock(float seconds);
    void leaveLobby();
    void zeroVictories();
    void showPart(std::string_view name, bool shown);
    void publish(std::string_view token, const std::string& value);
    void refreshPart(std::string_view name);
    tq::UIComponent* part(std::string_view name) const;
    PlayerProfile* profile() const;

    std::unique_ptr<MatchmakerServices> services_;
    tq::OwnerThread gameThread_;
    GameProfile* profile_ = nullptr;
    std::vector<tq::Subscription> handlers_;
    std::vector<uint32_t> callbacks_;
    std::vector<uint32_t> callResults_;
    tq::TweenTask<float> waitTimer_;
    tq::MessageTimer readinessTimer_;
    tq::MessageTimer pairingTimer_;
    std::unique_ptr<PeerLinkNegotiation> negotiation_;
    std::atomic<bool> screenOpen_{false};
    int32_t searchState_ = kIdle;
    int32_t shownState_ = kClosed;
    int32_t assignedIndex_ = -1;
    uint64_t lobbyId_ = 0;
    uint64_t opponentId_ = 0;
    bool lobbyCreated_ = false;
    std::atomic<bool> paired_{false};
    bool friendsSearch_ = false;
    double researchAccumulator_ = 0.0;
    float lastClock_ = 0.0f;
};
