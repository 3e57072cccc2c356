/*
 * Takes a player from the online popup to the draft. A click on a choice button starts a search;
 * the store's lobby list leads to entering another machine's lobby or making one, and a successful
 * entry or a membership update ends in pair, which settles host or guest and starts the
 * negotiation. The server's messages then assign a slot and deliver the profile to play. Store
 * answers can arrive late, so the handlers test them against shared state: paired_, searchState_,
 * lobbyId_, lobbyCreated_ and opponentId_. attach has to run before load, and load before open for
 * a screen to appear.
 */
#include "game/online/matchmaker.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/platform/rendezvous_messages.h"
#include "engine/platform/store_client.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "game/match/game_profile.h"
#include "game/online/net_system.h"
#include "game/player/player_profile.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAnyoneButton = "PlayMenu_AnyoneBtn";
constexpr const char* kFriendButton = "PlayMenu_FriendBtn";
constexpr const char* kCancelButton = "PlayMenu_CancelBtn";
constexpr const char* kMenuButton = "PvPLobby_MenuBtn";
constexpr const char* kWaitText = "PlayMenu_OnlineWaitTimerText";
constexpr const char* kChoice = "PlayMenu_PvPDifficultyBackground";
constexpr const char* kFinding = "PlayMenu_PvPFindingBackground";
constexpr int32_t kLobbyPlaces = 2;
constexpr int32_t kCombatMode = 1;
constexpr int32_t kKingMode = 4;
constexpr int32_t kCaptureMode = 5;

} // namespace

Matchmaker::Matchmaker() = default;

// What can call back into this object goes before what it would touch: the negotiation, the store
// registrations, the clock's tween and the bus handlers are dropped first, the screen last.
Matchmaker::~Matchmaker() {
    negotiation_.reset();
    unregisterStoreCallbacks();
    if (tq::TweenManager* manager = waitTimer_.getManager())
        manager->remove(&waitTimer_);
    handlers_.clear();
    if (screen) {
        screen->detach();
        delete screen;
    }
}

// May be called again. The old negotiation and store registrations are dropped while services_
// still names the store they belong to; replacing services_ first would unregister the ids from
// the wrong store. A negotiation exists only when there is both a store and a net system.
void Matchmaker::attach(const MatchmakerServices& services) {
    negotiation_.reset();
    unregisterStoreCallbacks();
    services_ = std::make_unique<MatchmakerServices>(services);
    readinessTimer_.setBus(&services.bus);
    pairingTimer_.setBus(&services.bus);
    if (services.store && services.net) {
        negotiation_ = std::make_unique<PeerLinkNegotiation>(PeerLinkServices{
            .store = *services.store,
            .net = *services.net,
            .bus = services.bus,
            .channel = kChannel,
            .showOpponentName = [this](const std::string& name) { publish("OnlineOpponentName", name); }});
    }
    registerStoreCallbacks();
}

// ---------------------------------------------------------------------------------------------
// The screen

void Matchmaker::load(GameProfile& profile) {
    TQ_ASSERT(services_);
    profile_ = &profile;
    profile.reset(KeepSkills::Yes);
    tq::UIComponent* loaded = tq::resourceCast<tq::UIComponent>(services_->resources.get(kLayoutPath));
    if (!loaded) {
        tq::logLine("Matchmaker: %s did not load; online play shows nothing", kLayoutPath);
        return;
    }
    // From here the matchmaker owns the component and deletes it itself, in unload, in the
    // destructor or just below when a part is missing.
    loaded->release();
    screen = loaded;
    // A layout lacking one of the state parts is given up whole. The early return also skips
    // subscribe, so this load connects no buttons or server messages to a screen that is not
    // there.
    for (const char* name : kStateParts) {
        if (!part(name)) {
            tq::logLine("Matchmaker: %s has no \"%s\"; online play shows nothing", kLayoutPath, name);
            delete screen;
            screen = nullptr;
            return;
        }
    }
    screen->setAlpha(0.0f, true);
    screen->setActive(false);
    for (const char* name : kStateParts)
        showPart(name, false);
    publishStanding();
    publish("PvPOnlineCountdown", "0:00");
    publish("OnlineOpponentName", "-");
    subscribe();
}

// Stops the timers and subscriptions before the screen is deleted. services_ and the store
// registrations stay, so a later load needs no new attach.
void Matchmaker::unload() {
    if (negotiation_)
        negotiation_->stop();
    readinessTimer_.stop();
    pairingTimer_.stop();
    stopWaitClock();
    handlers_.clear();
    inputs.clear();
    screenOpen_ = false;
    if (!screen)
        return;
    screen->detach();
    delete screen;
    screen = nullptr;
}

void Matchmaker::subscribe() {
    onClick(kAnyoneButton, [this] { chooseOpponent(false); });
    onClick(kFriendButton, [this] { chooseOpponent(true); });
    onClick(kCancelButton, [this] {
        stopSearch();
        showPopup(false);
    });
    // The menu button takes single clicks only.
    handlers_.push_back(services_->bus.subscribe(tq::ui_message::kOnPointerUp, tq::hashString(kMenuButton),
                                                 [this](const tq::Message& m) {
                                                     if (screenOpen() && tq::isUIClick(m, 0)) {
                                                         showPopup(false);
                                                         if (services_->net)
                                                             services_->net->disconnectAll();
                                                     }
                                                     return true;
                                                 }));
    onMessage("ServerPlayerAck", [](const tq::Message&) { tq::logLine("Connected to server."); });
    // Message names are matched as they are spelled, so "SeverPlayersPaired" and "PeerDisconected"
    // can change only together with whatever sends them.
    onMessage("SeverPlayersPaired", [this](const tq::Message& m) { onPlayersPaired(m); });
    onMessage("ServerGameDraft", [this](const tq::Message& m) { onGameDraft(m); });
    onMessage("PeerDisconected", [this](const tq::Message&) { onPeerDisconnected(); });
}

// A click of the first key, or a double click.
void Matchmaker::onClick(std::string_view component, std::function<void()> handler) {
    handlers_.push_back(services_->bus.subscribe(tq::ui_message::kOnPointerUp, tq::hashString(component),
                                                 [this, handler = std::move(handler)](const tq::Message& m) {
                                                     const uint8_t* p = m.payload;
                                                     const bool doubleClick = p[tq::ui_message::kKeyOffset] == 0 &&
                                                                              p[tq::ui_message::kDoubleOffset];
                                                     // The subscription outlives the popup, so the open
                                                     // test is what keeps clicks from acting while the
                                                     // screen is closed or still fading out.
                                                     if (screenOpen() && (tq::isUIClick(m, 0) || doubleClick))
                                                         handler();
                                                     return true;
                                                 }));
}

void Matchmaker::onMessage(std::string_view name, std::function<void(const tq::Message&)> handler) {
    handlers_.push_back(services_->bus.subscribe(name, [handler = std::move(handler)](const tq::Message& m) {
        handler(m);
        return true;
    }));
}

void Matchmaker::open() {
    gameThread_.claim();
    ++opened;
    if (services_->net)
        services_->net->closeHosts();
    stopSearch();
    // Comes before publishStanding, so that the rank shown already counts the lost point.
    applyUnfinishedMatchPenalty();
    publishStanding();
    publish("PvPOnlineCountdown", "0:00");
    // The last series' opponent is nobody's opponent in a new search.
    publish("OnlineOpponentName", "-");
    if (!screen)
        return;
    // Joined on the game thread, last, so that it lies over the screen it opens from.
    if (screen->parent)
        screen->detach();
    services_->ui.root.addChild(screen);
    screen->refresh();
    showPopup(true);
    // Without a profile, or with firstPvPAccess at 0, the popup shows the locked text and no timer
    // starts. Otherwise the checking text stands for kReadinessSeconds; only then is the net
    // system told that the player is ready, and kReady brings up the choice, since stopSearch has
    // left the search idle.
    const PlayerProfile* player = profile();
    if (player && player->firstPvPAccess != 0) {
        setSearchState(kChecking);
        resetPairing();
        readinessTimer_.start(kReadinessSeconds, kChannel, [this](const tq::Message&) {
            if (services_->net)
                services_->net->setOnlineReady(true);
            setSearchState(kReady);
            return true;
        });
    } else {
        setSearchState(kLocked);
    }
    showPart(kChoice, false);
}

// screenOpen_ changes at once, ahead of the fade, so a closing popup takes no more clicks. Closing
// also stops the waiting clock, and with it the repeated searches, but it leaves the lobby and the
// negotiation alone; ending those is up to stopSearch.
void Matchmaker::showPopup(bool open) {
    screenOpen_ = open;
    if (!screen)
        return;
    if (open) {
        screen->setActive(true);
        screen->fadeAlpha(screen->alphaFadeTime, true);
    } else {
        screen->fadeAlpha(screen->alphaFadeTime, false);
    }
    if (tq::UIComponent* popup = part("PvPMatchmaker_Popup"))
        popup->getTweenAnimator().playScript(open ? "Pop" : "Depop", kChannel);
    if (open)
        return;
    stopWaitClock();
    for (const char* name : kStateParts)
        showPart(name, false);
}

// Two states are in play: shownState_ is the picture asked for, searchState_ is what the search is
// doing. kReady chooses its picture by searchState_: the finding text while searching, the choice
// when idle. kError is the one case that also changes searchState_, to kIdleAfterError, from which
// a later kReady offers the choice again.
void Matchmaker::setSearchState(int32_t state) {
    shownState_ = state;
    for (const char* name : kStateParts)
        showPart(name, false);
    switch (state) {
    case kError:
        showPart(kFinding, true);
        showPart("SearchErrorText", true);
        // The clock stops before the dashes are published; a further tick would write the time
        // over them and could start another search.
        stopWaitClock();
        publish("PvPOnlineCountdown", "--:--");
        refreshPart(kWaitText);
        searchState_ = kIdleAfterError;
        if (services_->net)
            services_->net->setOnlineReady(false);
        return;
    case kLocked:
        showPart("OnlineLockedText", true);
        showPart(kFinding, true);
        return;
    case kChecking:
        showPart("OnlineCheckingText", true);
        showPart(kFinding, true);
        return;
    case kReady:
        if (searchState_ == kSearching) {
            showPart("PlayMenu_FindingOpponentText", true);
            showPart(kFinding, true);
        } else if (searchState_ == kIdle || searchState_ == kIdleAfterError) {
            showPart(kChoice, true);
        }
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------------------------
// The search

void Matchmaker::chooseOpponent(bool friends) {
    // The search runs first because kReady reads the state it leaves. A started search leaves
    // kSearching, which shows the finding text and starts the clock; one that failed at once
    // leaves kIdleAfterError, which brings back the choice and starts no clock.
    search(friends);
    setSearchState(kReady);
    if (searchState_ == kSearching)
        startWaitClock();
}

void Matchmaker::search(bool friends) {
    gameThread_.claim();
    if (paired_)
        return;
    searchState_ = kSearching;
    friendsSearch_ = friends;
    zeroVictories();
    tq::StoreClient* store = services_->store;
    // A missing store and a request the store turns down both end as an invalid handle, so one
    // test covers the two.
    const tq::StoreCallHandle call = store ? store->requestLobbyList() : tq::kInvalidCallHandle;
    if (call == tq::kInvalidCallHandle) {
        tq::logLine("Matchmaker: no store client; online play is not available");
        setSearchState(kError);
        return;
    }
    watch(call, [this](const tq::StoreCallResultData& result) { onLobbyMatchList(result); });
}

void Matchmaker::onLobbyMatchList(const tq::StoreCallResultData& result) {
    if (result.ioFailure) {
        tq::logLine("Matchmaker: the lobby list failed");
        setSearchState(kError);
        return;
    }
    // A repeat that pairing overtook has nothing left to do.
    if (paired_ || searchState_ != kSearching)
        return;
    // Joining is tried before making a lobby, on the first search and on the repeats. A machine
    // that already waits in its own lobby can thus still move to another's and become the guest.
    if (friendsSearch_ ? joinFriendsLobby() : joinAnyLobby())
        return;
    // The own lobby from an earlier round still stands: a repeat looks for others but makes no
    // second one.
    if (lobbyCreated_)
        return;
    const tq::StoreCallHandle call = services_->store->createLobby(kLobbyPlaces);
    watch(call, [this](const tq::StoreCallResultData& made) { onLobbyCreated(made); });
}

bool Matchmaker::joinFriendsLobby() {
    tq::StoreClient& store = *services_->store;
    for (int32_t i = 0, count = store.getFriendCount(); i < count; ++i) {
        uint64_t lobby = 0;
        if (!store.getFriendGamePlayed(store.getFriendByIndex(i), lobby) || lobby == 0)
            continue;
        // A friend may be sitting in this machine's own lobby, which is not one to join.
        if (lobbyCreated_ && lobby == lobbyId_)
            continue;
        // The first letter of the tag decides. onLobbyCreated writes "friends" or "public" and
        // pair writes "closed", so 'f' and 'p' keep the two kinds of search apart and a lobby that
        // has paired matches neither.
        if (store.getNumLobbyMembers(lobby) > 0 && store.getLobbyData(lobby, "type").starts_with('f')) {
            const uint64_t owner = store.getLobbyOwner(lobby);
            // When the store names no owner, the friend seen in the lobby is taken as the
            // opponent; an owner of 0 would make onLobbyEntered leave again.
            join(lobby, owner != 0 ? owner : store.getFriendByIndex(i));
            return true;
        }
    }
    return false;
}

bool Matchmaker::joinAnyLobby() {
    tq::StoreClient& store = *services_->store;
    const uint64_t self = store.userId();
    for (int32_t i = 0;; ++i) {
        const uint64_t lobby = store.getLobbyByIndex(i);
        if (lobby == 0)
            return false;
        // The list may hold this machine's own public lobby; the owner test passes over it.
        if (store.getLobbyOwner(lobby) != self && store.getNumLobbyMembers(lobby) > 0 &&
            store.getLobbyData(lobby, "type").starts_with('p')) {
            join(lobby, store.getLobbyOwner(lobby));
            return true;
        }
    }
}

void Matchmaker::onLobbyCreated(const tq::StoreCallResultData& result) {
    if (result.ioFailure || result.result != tq::StoreClient::kResultOK) {
        tq::logLine("Matchmaker: no lobby could be made");
        setSearchState(kError);
        return;
    }
    tq::StoreClient& store = *services_->store;
    // These two fields make this machine the host in waiting: membership updates are matched
    // against lobbyId_, and pair turns lobbyCreated_ into the host role.
    lobbyId_ = result.lobbyId;
    lobbyCreated_ = true;
    char name[96];
    std::snprintf(name, sizeof name, "%s's lobby", store.getPersonaName().c_str());
    store.setLobbyData(lobbyId_, "name", name);
    store.setLobbyData(lobbyId_, "type", friendsSearch_ ? "friends" : "public");
}

// A lobby that lets a player in holds only its maker, so the owner seen when joining is the host
// of the pairing. The lobby's state read at the entry may already be newer: the owner, paired by
// this entry, can have left it, which hands it to this machine.
void Matchmaker::join(uint64_t lobby, uint64_t owner) {
    watch(services_->store->joinLobby(lobby),
          [this, owner](const tq::StoreCallResultData& entered) { onLobbyEntered(entered, owner); });
}

// Entering another's lobby makes this machine its guest: its own lobby, left by the entry, no
// longer makes it a host.
void Matchmaker::onLobbyEntered(const tq::StoreCallResultData& result, uint64_t owner) {
    // A failed or refused entry asks for a fresh list at once, with the same kind of search,
    // instead of waiting for the clock. Once paired there is nothing left to look for.
    if (result.ioFailure || result.enterResponse != 1) {
        if (!paired_)
            search(friendsSearch_);
        return;
    }
    // Paired meanwhile in its own lobby: this entry came too late, and the machine stays the host.
    if (paired_ || owner == 0 || owner == services_->store->userId()) {
        // The id comes from the answer, not from lobbyId_, which may still name this machine's own
        // lobby.
        services_->store->leaveLobby(result.lobbyId);
        return;
    }
    // Both fields are set before pair reads them: lobbyCreated_ for the role, lobbyId_ for the
    // lobby to leave.
    lobbyCreated_ = false;
    lobbyId_ = result.lobbyId;
    pair(owner);
}

// A guest leaves the lobby as soon as it has paired, and the store's member list, newer than the
// update being delivered, may already tell of that: the user whose entry the update reports is
// then the opponent, or the guest would negotiate with an owner that never paired.
void Matchmaker::onLobbyChatUpdate(const tq::StoreCallbackData& data) {
    // pair sets lobbyId_ to 0, so updates that arrive after the pairing stop here, as do those of
    // a lobby this machine no longer waits in.
    if (lobbyId_ == 0 || data.lobbyId != lobbyId_)
        return;
    tq::StoreClient& store = *services_->store;
    const uint64_t self = store.userId();
    for (int32_t i = 0, count = store.getNumLobbyMembers(lobbyId_); i < count; ++i) {
        const uint64_t member = store.getLobbyMemberByIndex(lobbyId_, i);
        if (member != 0 && member != self) {
            pair(member);
            return;
        }
    }
    if ((data.stateChange & tq::rendezvous::kMemberEntered) && data.userId != 0 && data.userId != self)
        pair(data.userId);
}

void Matchmaker::pair(uint64_t user) {
    // A lobby entry and a membership update can each name an opponent. The exchange lets the first
    // one through and turns the later one away before it changes the opponent, the lobby or the
    // role.
    if (paired_.exchange(true))
        return;
    tq::StoreClient& store = *services_->store;
    opponentId_ = user;
    // A true answer means the name is still to come: the dash stands until onPersonaStateChange
    // publishes it. opponentId_ is already set by then, which that handler needs to recognise the
    // user.
    if (store.requestUserInformation(user)) {
        publish("OnlineOpponentName", "-");
    } else {
        const std::string name = store.getFriendPersonaName(user);
        publish("OnlineOpponentName", name);
        tq::logLine("User name know: %s", tq::escapeForLog(name).c_str());
    }
    if (lobbyId_ != 0) {
        // The host changes the tag while it is still in the lobby, so that other searches stop
        // matching it. After that neither side needs the lobby: the negotiation works from the
        // opponent's user id and the role.
        if (lobbyCreated_)
            store.setLobbyData(lobbyId_, "type", "closed");
        store.leaveLobby(lobbyId_);
        lobbyId_ = 0;
    }
    zeroVictories();
    negotiation_->start(opponentId_, lobbyCreated_ ? LinkRole::Host : LinkRole::Guest,
                        [this](PeerLinkNegotiation::Result result) { onNegotiated(result); });
}

void Matchmaker::onNegotiated(PeerLinkNegotiation::Result result) {
    if (result == PeerLinkNegotiation::Result::Failed) {
        setSearchState(kError);
        return;
    }
    // A finished negotiation is not yet a match, as the server still has to assign the slots. This
    // timer bounds that wait; onPlayersPaired stops it when a valid slot arrives, otherwise the
    // search ends in the error picture.
    pairingTimer_.start(kPairingBoundSeconds, kChannel, [this](const tq::Message&) {
        tq::logLine("Matchmaker: the server did not pair the players within %.0f s", kPairingBoundSeconds);
        setSearchState(kError);
        return true;
    });
}

// A stopped search is idle: the popup opens again on the choice, not on a search that no longer
// runs.
void Matchmaker::stopSearch() {
    if (negotiation_)
        negotiation_->stop();
    pairingTimer_.stop();
    stopWaitClock();
    if (searchState_ == kSearching)
        searchState_ = kIdle;
    // Without a slot, onGameDraft refuses a draft that was sent before the search stopped.
    assignedIndex_ = -1;
    if (services_->net)
        services_->net->setOnlineReady(false);
    leaveLobby();
    opponentId_ = 0;
    paired_ = false;
}

void Matchmaker::resetPairing() {
    // stopSearch does not touch this flag. Left true from an earlier search, it would keep the
    // next one from making a lobby and would give this machine the host role in a lobby it had not
    // made.
    lobbyCreated_ = false;
    paired_ = false;
    assignedIndex_ = -1;
    leaveLobby();
    opponentId_ = 0;
}

void Matchmaker::leaveLobby() {
    if (lobbyId_ != 0 && services_->store)
        services_->store->leaveLobby(lobbyId_);
    // With the id cleared a second call does nothing, so open can reach this through both
    // stopSearch and resetPairing and still leave the lobby once.
    lobbyId_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The store's callbacks

void Matchmaker::registerStoreCallbacks() {
    tq::StoreClient* store = services_->store;
    if (!store)
        return;
    using Kind = tq::StoreCallbackKind;
    callbacks_.push_back(store->registerCallback(Kind::LobbyChatUpdate, [this](const tq::StoreCallbackData& d) {
        onLobbyChatUpdate(d);
    }));
    callbacks_.push_back(store->registerCallback(Kind::PersonaStateChange, [this](const tq::StoreCallbackData& d) {
        onPersonaStateChange(d);
    }));
    callbacks_.push_back(store->registerCallback(Kind::P2PSessionRequest, [this](const tq::StoreCallbackData& d) {
        onP2PSessionRequest(d);
    }));
    // A failed session changes nothing here; the outcome of the link reaches the matchmaker
    // through onNegotiated.
    callbacks_.push_back(store->registerCallback(Kind::P2PSessionConnectFail, [](const tq::StoreCallbackData&) {}));
}

void Matchmaker::unregisterStoreCallbacks() {
    if (!services_ || !services_->store)
        return;
    for (uint32_t id : callbacks_)
        services_->store->unregisterCallback(id);
    // watch only ever adds to this list, so an id may belong to a call that has long been
    // answered.
    for (uint32_t id : callResults_)
        services_->store->unregisterCallResult(id);
    callbacks_.clear();
    callResults_.clear();
}

// For an invalid handle nothing is registered and the handler never runs. A lobby that could not
// be requested or entered this way leaves the search in kSearching, and the clock's next repeat
// tries again.
void Matchmaker::watch(uint64_t call, std::function<void(const tq::StoreCallResultData&)> handler) {
    if (call != tq::kInvalidCallHandle)
        callResults_.push_back(services_->store->registerCallResult(call, std::move(handler)));
}

void Matchmaker::onPersonaStateChange(const tq::StoreCallbackData& data) {
    if (data.userId == 0 || data.userId != opponentId_)
        return;
    tq::StoreClient& store = *services_->store;
    // While a lobby is held the user must belong to it. After pair the id is 0, and matching
    // opponentId_ is enough.
    if (lobbyId_ != 0 && !store.isUserInSource(data.userId, lobbyId_))
        return;
    const std::string name = store.getFriendPersonaName(data.userId);
    publish("OnlineOpponentName", name);
    tq::logLine("User name: %s", tq::escapeForLog(name).c_str());
}

void Matchmaker::onP2PSessionRequest(const tq::StoreCallbackData& data) {
    tq::StoreClient& store = *services_->store;
    // Before the pairing a fellow lobby member is accepted as well, because the request can arrive
    // ahead of the update that pairs the two machines. Once paired, the opponent alone is.
    const bool opponent = opponentId_ != 0 && data.userId == opponentId_;
    const bool member = !paired_ && lobbyId_ != 0 && store.isUserInSource(data.userId, lobbyId_);
    if (opponent || member)
        store.acceptP2PSessionWithUser(data.userId);
    else
        tq::logLine("Matchmaker: a peer session request of user %" PRIu64 " is not accepted", data.userId);
}

// ---------------------------------------------------------------------------------------------
// The server's messages

void Matchmaker::onPlayersPaired(const tq::Message& message) {
    // A payload too short for a slot leaves -1, which the range test refuses together with other
    // bad values. The pairing timer keeps running in that case, so the wait still ends.
    int32_t slot = -1;
    if (message.size >= sizeof slot)
        std::memcpy(&slot, message.payload, sizeof slot);
    if (slot != 0 && slot != 1) {
        tq::logLine("Matchmaker: the server paired this player in slot %d, which does not exist", slot);
        return;
    }
    pairingTimer_.stop();
    // The old match is unloaded before the draft message is queued, so the draft does not begin on
    // top of it.
    if (services_->unloadMatch)
        services_->unloadMatch();
    assignedIndex_ = slot;
    tq::Message start("PlayMenu_StartDraftPvP");
    std::memcpy(start.payload, &slot, sizeof slot);
    start.size = sizeof slot;
    services_->bus.enqueue(start);
    tq::logLine("Opponent player found. Player ID assigned: %d. Starting Draft. ", slot);
    showPopup(false);
}

void Matchmaker::onGameDraft(const tq::Message& message) {
    if (assignedIndex_ != 0 && assignedIndex_ != 1) {
        tq::logLine("Matchmaker: a game draft came while no slot is assigned; refused");
        return;
    }
    if (!profile_)
        return;
    NetBytesReference reference;
    std::memcpy(&reference, message.payload, sizeof reference);
    // The series score is kept by this machine: it is read before the load and written back after
    // it, so the received profile does not decide it. It returns to zero when a search starts or a
    // new opponent is paired.
    const int victories[2] = {profile_->players[0].victories, profile_->players[1].victories};
    if (!profile_->loadClientCopy(services_->resources, {reference.data, reference.data + reference.size}))
        return;
    // The received profile cannot know which machine reads it, so the remote flags are set here.
    // For slot 1, players[1] becomes local and players[(1 + 1) % 2], that is players[0], remote.
    profile_->players[assignedIndex_].remote = false;
    profile_->players[(assignedIndex_ + 1) % 2].remote = true;
    profile_->players[0].victories = victories[0];
    profile_->players[1].victories = victories[1];
    services_->bus.enqueue(tq::Message("DraftMenu_StartGame"));
    showPopup(false);
}

void Matchmaker::onPeerDisconnected() {
    showPart(kChoice, true);
    showPart(kFinding, false);
    stopSearch();
    showPopup(false);
    assignedIndex_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Standing and the waiting clock

int32_t Matchmaker::rankOf(uint32_t pvp) {
    // The count is raised by one and capped at 99, so a higher count means a lower, better rank: 0
    // gives 100 - 1 = 99, 10 gives 89, and 98 and 500 both give 1.
    return 100 - static_cast<int32_t>(std::min<uint32_t>(pvp + 1, 99));
}

// Both parts are floored before printing, because the format would round. For 59.7 seconds the
// minutes are 0 and the rest is 59, giving "0:59", where rounding would show "0:60"; 90.5 seconds
// give "1:30".
std::string Matchmaker::clockText(double seconds) {
    const double minutes = std::floor(seconds * (1.0 / 60.0));
    const double rest = std::floor((seconds * (1.0 / 60.0) - minutes) * 60.0);
    char text[32];
    std::snprintf(text, sizeof text, "%01.0lf:%02.0lf", minutes, rest);
    return text;
}

// An online match that began and never reached its end screen costs a rank point.
void Matchmaker::applyUnfinishedMatchPenalty() {
    PlayerProfile* player = profile();
    if (!player)
        return;
    const int32_t mode = player->lastPlayedOnlineBrall;
    // The test for a positive count keeps it from dropping below zero. Going from 11 to 10 moves
    // the published rank from 88 to 89. The mode is cleared afterwards in either case, so opening
    // the popup again charges nothing more.
    if ((mode == kCombatMode || mode == kKingMode || mode == kCaptureMode) && player->pvp > 0)
        --player->pvp;
    player->lastPlayedOnlineBrall = PlayerProfile::kNoOnlineMatch;
}

void Matchmaker::publishStanding() {
    const PlayerProfile* player = profile();
    publish("CombatVictories", std::to_string(player ? player->pvpCombat : 0));
    publish("KingVictories", std::to_string(player ? player->pvpKing : 0));
    publish("CaptureVictories", std::to_string(player ? player->pvpCapture : 0));
    publish("PvPRank", std::to_string(rankOf(player ? player->pvp : 0)));
}

void Matchmaker::startWaitClock() {
    // Both values restart with the tween, which counts from 0 again. A lastClock_ left from a
    // longer wait would make the differences negative, and the clamp in onWaitClock would hold the
    // repeats back until the old time was passed.
    researchAccumulator_ = 0.0;
    lastClock_ = 0.0f;
    publish("PvPOnlineCountdown", clockText(0.0));
    refreshPart(kWaitText);
    // The end value equals the duration, so the tween's value can be read as seconds waited.
    waitTimer_.start({.onUpdate = [this](const float& value, float) { onWaitClock(value); },
                      .from = 0.0f,
                      .to = kWaitClockSeconds,
                      .duration = kWaitClockSeconds,
                      .channel = kChannel});
}

void Matchmaker::stopWaitClock() {
    if (tq::TweenManager* manager = waitTimer_.getManager())
        manager->remove(&waitTimer_);
}

// The search repeats on time, whatever the frame rate: the accumulator grows by the seconds
// passed over the period.
void Matchmaker::onWaitClock(float seconds) {
    publish("PvPOnlineCountdown", clockText(seconds));
    refreshPart(kWaitText);
    // Ticks add fractions of a period: half a period passed adds 0.5, whether it came in one long
    // frame or in many short ones.
    researchAccumulator_ += std::max(0.0f, seconds - lastClock_) / kResearchSeconds;
    lastClock_ = seconds;
    // The threshold is drawn anew at each tick, around 1.0: a draw of -1 makes it 0.9, a draw of 2
    // makes it 1.2. Machines that began waiting together therefore do not keep repeating in step,
    // each in its own lobby.
    if (researchAccumulator_ > 1.0 + 0.1 * tq::randomGaussian()) {
        researchAccumulator_ = 0.0;
        search(friendsSearch_);
    }
}

void Matchmaker::zeroVictories() {
    if (!profile_)
        return;
    for (PlayerSetup& side : profile_->players)
        side.victories = 0;
}

// ---------------------------------------------------------------------------------------------
// Parts

tq::UIComponent* Matchmaker::part(std::string_view name) const {
    return screen ? screen->findByName<tq::UIComponent>(name) : nullptr;
}

void Matchmaker::showPart(std::string_view name, bool shown) {
    tq::UIComponent* c = part(name);
    if (!c)
        return;
    // Showing activates the part before fading it in. Hiding only starts a fade, and skips a part
    // that is not active, so setSearchState can hide the whole list without caring what was
    // visible.
    if (shown) {
        c->setActive(true);
        c->fadeAlpha(c->alphaFadeTime, true);
    } else if (c->isActive()) {
        c->fadeAlpha(c->alphaFadeTime, false);
    }
}

// The value goes into the shared string table under its token, and is dropped when there is no
// current table. The clock's callers follow up with refreshPart so that the text on screen takes
// up the new value.
void Matchmaker::publish(std::string_view token, const std::string& value) {
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set(token, value);
}

// Every component of the name: the clock shows in more than one place.
void Matchmaker::refreshPart(std::string_view name) {
    if (!screen)
        return;
    const tq::NameId id = tq::hashString(name);
    // part returns a single component, so the whole tree is walked here instead. The lambda is
    // held in a std::function because it has to call itself by name.
    std::function<void(tq::UIComponent*)> visit = [&](tq::UIComponent* c) {
        if (c->nameId == id)
            c->refresh();
        for (tq::UIComponent* child : c->children)
            visit(child);
    };
    visit(screen);
}

PlayerProfile* Matchmaker::profile() const {
    // Null before attach and while no profile is current; open, applyUnfinishedMatchPenalty and
    // publishStanding each test for that.
    return services_ ? services_->currentProfile : nullptr;
}
