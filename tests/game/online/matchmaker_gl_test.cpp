// The matchmaker's popup over the real interface, searching on a rendezvous service of the test
// process over loopback, beside scripted peers that take the same steps.
#include "tests/game/online/matchmaker_rig.h"

#include "engine/core/string_table.h"
#include "engine/ui/ui_text_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using tq::test::MatchmakerGlSuite;
using tq::test::ScriptedPeer;
using Result = PeerLinkNegotiation::Result;

class MatchmakerGlTest : public MatchmakerGlSuite {
protected:
    std::string token(const char* name) { return tq::StringTable::current.load()->lookup(name); }
    // The state components shown after the fades: active and opaque; every other one hidden.
    std::set<std::string> shownStateParts() {
        std::set<std::string> shown;
        for (const char* name : Matchmaker::kStateParts) {
            tq::UIComponent* c = part(name);
            if (c->isActive() && c->alpha > 0.99f)
                shown.insert(name);
            else
                EXPECT_TRUE(!c->isActive() || c->alpha < 0.01f) << name << " half shown: " << c->alpha;
        }
        return shown;
    }
    // Pixels of the component's box brighter than any panel: its text drawn.
    int litPixels(std::string_view name) {
        tq::UIComponent* c = part(name);
        const auto [x, y] = rig().pixelOf(c);
        int lit = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -40; dx <= 40; ++dx) {
                const uint32_t p = rig().pixel(std::clamp(x + dx, 0, 383), std::clamp(y + dy, 0, 215));
                lit += std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff}) > 140;
            }
        return lit;
    }
    ScriptedPeer& peerWithLobby(const char* type, uint64_t id = kBo, const char* name = "Bo") {
        ScriptedPeer& peer = addPeer(id, name);
        lobbyOf[&peer] = makeLobby(peer, type);
        return peer;
    }
    std::map<ScriptedPeer*, uint64_t> lobbyOf;
};

TEST_F(MatchmakerGlTest, EachStateShowsExactlyItsParts) {
    using Parts = std::set<std::string>;
    // Locked: the profile has not seen the online introduction; no check runs.
    player.firstPvPAccess = 0;
    matchmaker->open();
    advance(0.5);
    EXPECT_TRUE(matchmaker->screenOpen());
    EXPECT_EQ(shownStateParts(), (Parts{"OnlineLockedText", "PlayMenu_PvPFindingBackground"}));
    advance(1.0);
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kLocked);

    player.firstPvPAccess = 1;
    matchmaker->open();
    advance(0.5);
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kChecking);
    EXPECT_EQ(shownStateParts(), (Parts{"OnlineCheckingText", "PlayMenu_PvPFindingBackground"}));
    EXPECT_FALSE(net->onlineReady());
    advance(0.6);
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kReady);
    EXPECT_TRUE(net->onlineReady());
    advance(0.5);
    EXPECT_EQ(shownStateParts(), (Parts{"PlayMenu_PvPDifficultyBackground"}));
    EXPECT_EQ(litPixels("SearchErrorText"), 0);

    click("PlayMenu_AnyoneBtn");
    advance(0.5);
    EXPECT_EQ(matchmaker->searchState(), Matchmaker::kSearching);
    EXPECT_EQ(shownStateParts(), (Parts{"PlayMenu_FindingOpponentText", "PlayMenu_PvPFindingBackground"}));

    matchmaker->setSearchState(Matchmaker::kError);
    advance(0.5);
    EXPECT_EQ(shownStateParts(), (Parts{"SearchErrorText", "PlayMenu_PvPFindingBackground"}));
    EXPECT_EQ(token("PvPOnlineCountdown"), "--:--");
    EXPECT_EQ(matchmaker->searchState(), Matchmaker::kIdleAfterError);
    EXPECT_FALSE(net->onlineReady());
    EXPECT_GT(litPixels("SearchErrorText"), 10);

    // After an error the choice comes back.
    matchmaker->setSearchState(Matchmaker::kReady);
    advance(0.5);
    EXPECT_EQ(shownStateParts(), (Parts{"PlayMenu_PvPDifficultyBackground"}));
    EXPECT_EQ(litPixels("SearchErrorText"), 0);

    matchmaker->setSearchState(Matchmaker::kClosed);
    advance(0.5);
    EXPECT_EQ(shownStateParts(), Parts{});
}

TEST_F(MatchmakerGlTest, OpeningShowsTheStandingAndTakesTheUnfinishedMatchPenalty) {
    const struct {
        uint32_t pvp;
        int32_t mark;
        uint32_t pvpAfter;
        const char* rank;
    } cases[] = {
        {0, 1, 0, "99"},   // combat unfinished at 0: stays 0
        {3, 1, 2, "97"},   // combat
        {3, 4, 2, "97"},   // king
        {3, 5, 2, "97"},   // capture
        {3, 2, 3, "96"},   // endless is no online mode
        {3, -1, 3, "96"},  // nothing unfinished
        {120, -1, 120, "1"},
    };
    for (const auto& c : cases) {
        player.pvp = c.pvp;
        player.lastPlayedOnlineBrall = c.mark;
        player.pvpCombat = 4;
        player.pvpKing = 5;
        player.pvpCapture = 6;
        matchmaker->open();
        EXPECT_EQ(player.pvp, c.pvpAfter) << c.pvp << " " << c.mark;
        EXPECT_EQ(player.lastPlayedOnlineBrall, PlayerProfile::kNoOnlineMatch);
        EXPECT_EQ(token("PvPRank"), c.rank) << c.pvp;
        EXPECT_EQ(token("CombatVictories"), "4");
        EXPECT_EQ(token("KingVictories"), "5");
        EXPECT_EQ(token("CaptureVictories"), "6");
        EXPECT_EQ(token("PvPOnlineCountdown"), "0:00");
    }
}

TEST_F(MatchmakerGlTest, WaitingClockRunsFromTheClickAndTheSearchRepeatsOnTime) {
    openReady();
    click("PlayMenu_AnyoneBtn");
    advance(0.05);
    EXPECT_EQ(token("PvPOnlineCountdown"), "0:00");
    EXPECT_EQ(part("PlayMenu_OnlineWaitTimerText")->isActive(), true);
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    tq::test::InterfaceRig::setInterfaceTime(tq::test::InterfaceRig::interfaceTime() + 65.45);
    frame();
    EXPECT_EQ(token("PvPOnlineCountdown"), "1:05");
}

// What a search joins: a friends search only a friend's lobby typed "friends", an anyone search
// only another's "public" lobby; with nothing to join it makes its own lobby.
TEST_F(MatchmakerGlTest, SearchesJoinOnlyLobbiesOfTheirKind) {
    const struct {
        const char* lobbyType;
        bool friends;
        bool joins;
    } cases[] = {
        {"public", false, true}, {"friends", false, false}, {"closed", false, false},
        {"friends", true, true}, {"public", true, false},   {"closed", true, false},
    };
    uint64_t id = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lobbyType) + (c.friends ? " friends" : " anyone"));
        // A player of this round, whose only friend is this round's peer.
        ++id;
        tq::test::OnlineClient& player = service.connect(id + 100, "Player", {id});
        makeMatchmaker(&player.store);
        ScriptedPeer& peer = peerWithLobby(c.lobbyType, id, "Peer");
        openReady();
        click(c.friends ? "PlayMenu_FriendBtn" : "PlayMenu_AnyoneBtn");
        ASSERT_TRUE(framesUntil([&] { return matchmaker->paired() || matchmaker->lobbyCreated(); }));
        EXPECT_EQ(matchmaker->paired(), c.joins);
        EXPECT_EQ(matchmaker->lobbyCreated(), !c.joins);
        if (c.joins)
            EXPECT_EQ(matchmaker->opponentId(), id);
        matchmaker->stopSearch();
        peer.online.store.leaveLobby(lobbyOf[&peer]);
        ASSERT_TRUE(framesUntil([&] { return service.server.service().lobbies().empty(); }));
        service.stopPumping(player);
    }
}

TEST_F(MatchmakerGlTest, AnAnyoneSearchNeverJoinsItsOwnLobby) {
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t own = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(own)->data.size() == 2; }));
    // The repeat lists its own public lobby and makes no other.
    matchmaker->search(false);
    ASSERT_TRUE(framesUntil([&] { return ann->store.getLobbyByIndex(0) == own; }));
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_FALSE(matchmaker->paired());
    EXPECT_EQ(matchmaker->lobbyId(), own);
    EXPECT_EQ(service.server.service().lobbies().size(), 1u);
}

TEST_F(MatchmakerGlTest, PairingHappensOnceAndASearchWhilePairedDoesNothing) {
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 2; }));
    EXPECT_EQ(service.server.service().lobby(lobby)->data,
              (tq::rendezvous::LobbyData{{"name", "Ann's lobby"}, {"type", "public"}}));

    tq::test::LogCapture log;
    ScriptedPeer& bo = addPeer();
    ScriptedPeer& cy = addPeer(33, "Cy");
    ASSERT_TRUE(service.answer(bo.online, bo.online.store.joinLobby(lobby)).has_value());
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    // Cy's later entry (a second chat update) changes nothing.
    service.answer(cy.online, cy.online.store.joinLobby(lobby));
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(matchmaker->opponentId(), kBo);
    EXPECT_EQ(matchmaker->lobbyId(), 0u);
    EXPECT_TRUE(matchmaker->lobbyCreated());
    const std::string text = log.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), 'N') >= 1, true);
    size_t negotiations = 0;
    for (size_t at = text.find("Negotiating P2P connection with"); at != std::string::npos;
         at = text.find("Negotiating P2P connection with", at + 1))
        ++negotiations;
    EXPECT_EQ(negotiations, 1u);
    EXPECT_NE(text.find("\nUser name know: Bo"), std::string::npos) << text;

    matchmaker->search(false);
    EXPECT_EQ(matchmaker->opponentId(), kBo);
    EXPECT_TRUE(matchmaker->paired());
}

TEST_F(MatchmakerGlTest, OnlyTheOpponentOrALobbyMemberIsAcceptedAsAPeer) {
    openReady();
    ScriptedPeer& bo = peerWithLobby("public");
    ScriptedPeer& stranger = addPeer(44, "Stranger");
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    tq::test::LogCapture log;
    const uint8_t junk[] = {1, 2, 3};
    stranger.online.store.sendP2PPacket(kAnn, junk, sizeof junk);
    ASSERT_TRUE(framesUntil([&] { return log.text().find("is not accepted") != std::string::npos; }));
    EXPECT_NE(log.text().find("a peer session request of user 44 is not accepted"), std::string::npos);
    (void)bo;
}

// Both players made their lobbies in the same round; Ann's repeat finds Bo's and joins it. Ann is
// then Bo's guest and leaves her own lobby: only Bo runs a server, and Ann's client reaches it.
TEST_F(MatchmakerGlTest, TwoCreatorsPairAsOneHostAndOneGuest) {
    tq::seedRandom(5);
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t own = matchmaker->lobbyId();
    ScriptedPeer& bo = peerWithLobby("public");
    tq::test::LogCapture log;
    // Bo's lobby was made after Ann's list: the repeat, on time, finds it.
    ASSERT_FALSE(matchmaker->paired());
    uint32_t chatUpdates = 0;
    const uint32_t watch = bo.online.store.registerCallback(tq::StoreCallbackKind::LobbyChatUpdate,
                                                            [&](const tq::StoreCallbackData&) { ++chatUpdates; });
    advance(40.0);
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    EXPECT_FALSE(matchmaker->lobbyCreated());
    EXPECT_EQ(matchmaker->opponentId(), kBo);
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(own) == nullptr; }));
    // Bo, the lobby's owner, pairs with its member and hosts.
    ASSERT_TRUE(framesUntil([&] { return chatUpdates > 0; }));
    bo.online.store.unregisterCallback(watch);
    bo.negotiate(kAnn, LinkRole::Host);
    for (int i = 0; i < 80 && !(bo.result && !matchmaker->negotiation()->running()); ++i)
        advance(0.1);
    ASSERT_EQ(bo.result, Result::Linked);
    EXPECT_TRUE(bo.machine.net.runsServer());
    EXPECT_FALSE(net->runsServer());
    EXPECT_EQ(bo.machine.net.serverPort(), bo.online.store.userId() ? service.server.service().user(kBo)->linkPort : 0);

    std::vector<int32_t> slots;
    const tq::Subscription paired = rig().bus.subscribe("PlayMenu_StartDraftPvP", [&](const tq::Message& m) {
        int32_t slot = -1;
        std::memcpy(&slot, m.payload, sizeof slot);
        slots.push_back(slot);
        return true;
    });
    ASSERT_TRUE(framesUntil([&] { return !slots.empty() && bo.machine.count("SeverPlayersPaired") == 1; }));
    int32_t boSlot = -1;
    std::memcpy(&boSlot, bo.machine.last("SeverPlayersPaired")->payload.data(), sizeof boSlot);
    EXPECT_EQ(std::set<int32_t>({slots[0], boSlot}), (std::set<int32_t>{0, 1}));
    EXPECT_EQ(matchmaker->assignedIndex(), slots[0]);
    EXPECT_FALSE(matchmaker->screenOpen());
    const std::string text = log.text();
    EXPECT_NE(text.find("\nOpponent player found. Player ID assigned: " + std::to_string(slots[0]) + ". Starting Draft. "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nConnected to server."), std::string::npos) << text;
}

// Bo, the owner, pairs as soon as Ann enters his lobby and leaves it, which hands it to Ann; her
// client hears of the hand-over in the same round as of her entry. She is still Bo's guest.
TEST_F(MatchmakerGlTest, AnEntryStaysTheGuestOfAnOwnerWhoLeftAtOnce) {
    ScriptedPeer& bo = peerWithLobby("public");
    const uint64_t lobby = lobbyOf[&bo];
    openReady();
    service.stopPumping(*ann);
    click("PlayMenu_AnyoneBtn");
    const auto members = [&] { return service.server.service().lobby(lobby)->members.size(); };
    // Ann's client runs until the service has let her in, and not after.
    ASSERT_TRUE(tq::test::pollUntil([&] {
        service.pumpOnce();
        if (members() == 2)
            return true;
        ann->store.runCallbacks();
        rig().frame();
        return false;
    }));
    bo.online.store.leaveLobby(lobby);
    ASSERT_TRUE(service.pumpUntil([&] { return service.server.service().lobby(lobby)->owner == kAnn; }));
    service.pumped.push_back(ann);
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }, std::chrono::seconds(5)));
    EXPECT_EQ(matchmaker->opponentId(), kBo);
    EXPECT_FALSE(matchmaker->lobbyCreated());
}

// Bo enters Ann's lobby and, paired as her guest, leaves it at once; Ann's client hears of both in
// one round, so that her member list is already empty when the update of his entry comes. She
// still pairs with him and hosts.
TEST_F(MatchmakerGlTest, AnOwnerPairsWithAGuestWhoEnteredAndLeftInOneRound) {
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 2; }));
    ScriptedPeer& bo = addPeer();
    service.stopPumping(*ann);
    ASSERT_TRUE(service.answer(bo.online, bo.online.store.joinLobby(lobby)).has_value());
    bo.online.store.leaveLobby(lobby);
    ASSERT_TRUE(service.pumpUntil([&] { return service.server.service().lobby(lobby)->members.size() == 1; }));
    service.pumped.push_back(ann);
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }, std::chrono::seconds(5)));
    EXPECT_EQ(matchmaker->opponentId(), kBo);
    EXPECT_TRUE(matchmaker->lobbyCreated());
    EXPECT_EQ(matchmaker->negotiation()->running(), true);
}

// The negotiation's lines in order, and the ports: the host binds the port the guest saw it on, and
// the guest connects to exactly that port from its own; the opponent named until a new search.
TEST_F(MatchmakerGlTest, NegotiationTradesPortsAndOpensTheLink) {
    ScriptedPeer& bo = peerWithLobby("public");
    openReady();
    tq::test::LogCapture log;
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    bo.negotiate(kAnn, LinkRole::Host);
    for (int i = 0; i < 80 && !(bo.result && !matchmaker->negotiation()->running()); ++i)
        advance(0.1);
    ASSERT_EQ(bo.result, Result::Linked);
    const uint16_t annPort = service.server.service().user(kAnn)->linkPort;
    const uint16_t boPort = service.server.service().user(kBo)->linkPort;
    const PeerLinkNegotiation& mine = *matchmaker->negotiation();
    EXPECT_EQ(mine.remotePort(), boPort);
    EXPECT_EQ(mine.ownPort(), annPort);
    EXPECT_EQ(peer_packets::dotted(mine.remoteAddress()), "127.0.0.1");
    EXPECT_EQ(bo.negotiation.ownPort(), boPort);
    EXPECT_EQ(bo.machine.net.serverPort(), boPort);

    // Ann's lines in the order of the set-up.
    const std::string text = log.text();
    const std::vector<std::string> lines{"\nNegotiating P2P connection with 22",
                                         "\nRemote: 127.0.0.1:" + std::to_string(boPort),
                                         "\nSteam ID: 22",
                                         "\nMsg: Hello!",
                                         "\nLocal: 127.0.0.1:" + std::to_string(annPort),
                                         "\nUser name: Bo"};
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in " << text;
        at = found + line.size();
    }
    EXPECT_EQ(token("OnlineOpponentName"), "Bo");
    ASSERT_TRUE(framesUntil([&] { return net->isConnected() && bo.machine.net.isConnected(); }));

    // Online play opened again searches afresh: no opponent is named until one is found.
    matchmaker->open();
    EXPECT_EQ(token("OnlineOpponentName"), "-");
}

// A peer that never greets: 200 empty reads, 20 s of the clock, then the error state and no host.
TEST_F(MatchmakerGlTest, SilentPeerEndsInTheErrorStateWithoutAHost) {
    peerWithLobby("public");
    openReady();
    tq::test::LogCapture log;
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    advance(19.7);
    EXPECT_TRUE(matchmaker->negotiation()->running());
    EXPECT_NE(matchmaker->shownState(), Matchmaker::kError);
    advance(0.5);
    EXPECT_FALSE(matchmaker->negotiation()->running());
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kError);
    EXPECT_FALSE(net->runsServer());
    EXPECT_FALSE(net->isConnected());
    EXPECT_NE(log.text().find("no greeting from the opponent after 200 reads"), std::string::npos) << log.text();
}

// Forged packets (a near greeting, a stranger's notice-sized packet, a zero port) are logged and
// the wait goes on; the right ones then complete the set-up.
TEST_F(MatchmakerGlTest, ForgedGreetingsAndNoticesAreIgnored) {
    ScriptedPeer& bo = peerWithLobby("public");
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    tq::test::LogCapture log;
    const uint8_t nearGreeting[] = {'H', 'e', 'l', 'l', 'o', '!'};
    const uint8_t zeroPort[] = {0, 0};
    const uint8_t longGreeting[300] = {'H', 'e', 'l', 'l', 'o', '!'};
    bo.online.store.sendP2PPacket(kAnn, nearGreeting, sizeof nearGreeting);
    bo.online.store.sendP2PPacket(kAnn, longGreeting, sizeof longGreeting);
    bo.online.store.sendP2PPacket(kAnn, zeroPort, sizeof zeroPort);
    advance(1.0);
    EXPECT_NE(log.text().find("ignored a packet of 6 bytes from user 22 while waiting for the greeting"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("ignored a packet of 256 bytes"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("\nRemote:"), std::string::npos);
    // Bo now greets properly; the zero port it then sends is no notice either.
    bo.online.store.sendP2PPacket(kAnn, peer_packets::kGreeting.data(), peer_packets::kGreeting.size());
    for (int i = 0; i < 50 && log.text().find("\nRemote:") == std::string::npos; ++i)
        advance(0.1);
    ASSERT_NE(log.text().find("\nRemote:"), std::string::npos);
    bo.online.store.sendP2PPacket(kAnn, zeroPort, sizeof zeroPort);
    advance(1.0);
    EXPECT_NE(log.text().find("ignored a packet of 2 bytes from user 22 while waiting for the port notice"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("\nLocal:"), std::string::npos);
    EXPECT_TRUE(matchmaker->negotiation()->running());
}

// The host's server cannot bind its port: the error state, no server.
TEST_F(MatchmakerGlTest, ATakenPortEndsInTheErrorState) {
    ScriptedPeer& bo = addPeer();
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 2; }));
    // Something else holds Ann's link port.
    tq::test::BareHost squatter;
    ENetAddress at{};
    at.host = ENET_HOST_ANY;
    at.port = service.server.service().user(kAnn)->linkPort;
    squatter.host = enet_host_create(&at, 1, 2, 0, 0);
    ASSERT_NE(squatter.host, nullptr);
    ASSERT_TRUE(service.answer(bo.online, bo.online.store.joinLobby(lobby)).has_value());
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    bo.negotiate(kAnn, LinkRole::Guest);
    for (int i = 0; i < 80 && matchmaker->negotiation()->running(); ++i)
        advance(0.1);
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kError);
    EXPECT_FALSE(net->runsServer() && net->serverPort() != 0);
}

// A host whose guest never comes to its server: the link is made, but no pairing comes, and after
// the bound the popup shows its error.
TEST_F(MatchmakerGlTest, NoPairingFromTheServerEndsInTheErrorState) {
    // Ann hosts: her own client reaches her server over loopback and the link holds however long
    // the frames take (a guest's client towards a port where nobody listens would give up on the
    // network's own clock first).
    ScriptedPeer& bo = addPeer();
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 2; }));
    ASSERT_TRUE(service.answer(bo.online, bo.online.store.joinLobby(lobby)).has_value());
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    // Bo greets and tells Ann her port, and never comes to her server.
    bo.online.store.acceptP2PSessionWithUser(kAnn);
    bo.online.store.sendP2PPacket(kAnn, peer_packets::kGreeting.data(), peer_packets::kGreeting.size());
    const auto notice = peer_packets::portNotice(service.server.service().user(kAnn)->linkPort);
    bo.online.store.sendP2PPacket(kAnn, notice.data(), notice.size());
    for (int i = 0; i < 80 && matchmaker->negotiation()->running(); ++i)
        advance(0.1);
    ASSERT_FALSE(matchmaker->negotiation()->running());
    EXPECT_TRUE(net->runsServer());
    advance(Matchmaker::kPairingBoundSeconds - 0.5);
    EXPECT_NE(matchmaker->shownState(), Matchmaker::kError);
    tq::test::LogCapture log;
    advance(1.0);
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kError);
    EXPECT_NE(log.text().find("the server did not pair the players within 15 s"), std::string::npos) << log.text();
}

// The host's 20 one-byte datagrams leave with a time-to-live of 2 towards the guest's link port,
// and the server's socket is back at 255 afterwards.
TEST_F(MatchmakerGlTest, OpeningDatagramsAreShortLived) {
    ScriptedPeer& bo = addPeer();
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 2; }));
    // Bo's side is a plain socket at its link port that reads each datagram's time-to-live.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    const int on = 1;
    setsockopt(listener, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(service.server.service().user(kBo)->linkPort);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(service.answer(bo.online, bo.online.store.joinLobby(lobby)).has_value());
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }));
    // Bo's steps by hand: greet, answer the greeting with the port it saw Ann on.
    bo.online.store.acceptP2PSessionWithUser(kAnn);
    bo.online.store.sendP2PPacket(kAnn, peer_packets::kGreeting.data(), peer_packets::kGreeting.size());
    const auto notice = peer_packets::portNotice(service.server.service().user(kAnn)->linkPort);
    bo.online.store.sendP2PPacket(kAnn, notice.data(), notice.size());
    for (int i = 0; i < 40 && net->serverPort() == 0; ++i)
        advance(0.1);
    ASSERT_NE(net->serverPort(), 0);
    std::vector<int> lives;
    ASSERT_TRUE(tq::test::pollUntil([&] {
        uint8_t byte = 0xff;
        char control[64];
        iovec io{&byte, 1};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        while (recvmsg(listener, &header, MSG_DONTWAIT) == 1) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                    lives.push_back(*reinterpret_cast<int*>(CMSG_DATA(c)));
            EXPECT_EQ(byte, 0);
            header.msg_controllen = sizeof control;
        }
        return lives.size() >= static_cast<size_t>(PeerLinkNegotiation::kDatagrams);
    }, std::chrono::seconds(30)));
    close(listener);
    EXPECT_EQ(lives, std::vector<int>(PeerLinkNegotiation::kDatagrams, 2));
    int ttl = 0;
    socklen_t size = sizeof ttl;
    ASSERT_EQ(getsockopt(net->serverSocket(), IPPROTO_IP, IP_TTL, &ttl, &size), 0);
    EXPECT_EQ(ttl, 255);
}

// Without the service every search fails at the next frame: the error state, frames going on.
TEST_F(MatchmakerGlTest, NoServiceShowsTheErrorAtOnce) {
    tq::StoreClient offline;
    offline.init();
    tq::StoreSettings settings = service.settingsFor(55, "Lone");
    settings.serviceAddress = "127.0.0.1:1";
    offline.setOnlineSettings(settings);
    makeMatchmaker(&offline);
    openReady();
    click("PlayMenu_AnyoneBtn");
    for (int i = 0; i < 5 && matchmaker->shownState() != Matchmaker::kError; ++i) {
        offline.runCallbacks();
        frame();
    }
    EXPECT_EQ(matchmaker->shownState(), Matchmaker::kError);
    advance(0.5);
    EXPECT_TRUE(part("SearchErrorText")->isActive());
    matchmaker.reset();
    offline.shutdown();
}

TEST_F(MatchmakerGlTest, CancelMenuAndDisconnectEndTheSearch) {
    // Cancel: the lobby is left and the popup hides.
    openReady();
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->lobbyCreated(); }));
    const uint64_t lobby = matchmaker->lobbyId();
    click("PlayMenu_CancelBtn");
    EXPECT_FALSE(matchmaker->screenOpen());
    EXPECT_EQ(matchmaker->lobbyId(), 0u);
    ASSERT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby) == nullptr; }));
    advance(0.5);
    EXPECT_LT(matchmaker->screen->alpha, 0.01f);
    // Opened again, it offers the choice: no search runs.
    openReady();
    advance(0.5);
    EXPECT_TRUE(part("PlayMenu_PvPDifficultyBackground")->isActive());
    EXPECT_FALSE(part("PlayMenu_FindingOpponentText")->isActive());

    // The menu button hides the popup and asks every link to close.
    openReady();
    net->startServer("127.0.0.1", 0);
    click("PvPLobby_MenuBtn");
    EXPECT_FALSE(matchmaker->screenOpen());
    EXPECT_FALSE(net->runsServer());

    // A departed peer: the choice comes back, the pairing is reset.
    openReady();
    ScriptedPeer& bo = peerWithLobby("public");
    click("PlayMenu_AnyoneBtn");
    ASSERT_TRUE(framesUntil([&] { return matchmaker->paired(); }, std::chrono::seconds(5)));
    rig().bus.send(tq::Message("PeerDisconected"));
    EXPECT_FALSE(matchmaker->paired());
    EXPECT_FALSE(matchmaker->screenOpen());
    EXPECT_EQ(matchmaker->assignedIndex(), -1);
    EXPECT_EQ(matchmaker->opponentId(), 0u);
    EXPECT_FALSE(matchmaker->negotiation()->running());
    (void)bo;
}

// While shown, the screen takes the pointer over the whole view, beside its popup too, so that the
// play menu below it hears neither hover nor click nor wheel; closed, it takes nothing.
TEST_F(MatchmakerGlTest, TheShownScreenTakesThePointerFromTheMenuBelow) {
    openReady();
    const tq::Vector3 beside{0.1f, 0.1f, 0};
    for (const uint64_t kind : {tq::ui_interaction::kMovement, tq::ui_interaction::kPointer, tq::ui_interaction::kScroll})
        EXPECT_EQ(rig().ui.pick(beside, kind, 0, 0), matchmaker->screen) << kind;
    click("PvPLobby_MenuBtn");
    advance(0.5);
    EXPECT_EQ(rig().ui.pick(beside, tq::ui_interaction::kPointer, 0, 0), nullptr);
}

// A game draft before the server assigned a slot marks no side local: refused with one line.
TEST_F(MatchmakerGlTest, GameDraftWithoutASlotIsRefused) {
    openReady();
    tq::test::LogCapture log;
    const uint8_t bytes[] = {1, 2, 3};
    NetBytesReference reference{bytes, sizeof bytes};
    tq::Message draft("ServerGameDraft");
    std::memcpy(draft.payload, &reference, sizeof reference);
    draft.size = sizeof reference;
    gameProfile.players[0].remote = true;
    rig().bus.send(draft);
    EXPECT_EQ(log.take(), "\nMatchmaker: a game draft came while no slot is assigned; refused");
    EXPECT_TRUE(gameProfile.players[0].remote);
}

// Slot 1 assigned, the host's copy replaces the match being prepared: this machine's side is the
// second, the first is remote, the victories stay this machine's, and the match starts.
TEST_F(MatchmakerGlTest, GameDraftOfTheHostLoadsItsCopyForTheAssignedSlot) {
    openReady();
    GameProfile host;
    ASSERT_TRUE(host.load(rig().resources, "data/bralls/online/king.xml"));
    host.players[0].victories = 7;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.writeServerCopy(bytes));
    gameProfile.players[0].victories = 1;
    gameProfile.players[1].victories = 2;
    gameProfile.players[1].remote = true;
    size_t starts = 0;
    const tq::Subscription start = rig().bus.subscribe("DraftMenu_StartGame", [&](const tq::Message&) {
        ++starts;
        return true;
    });

    tq::Message paired("SeverPlayersPaired");
    const int32_t slot = 1;
    std::memcpy(paired.payload, &slot, sizeof slot);
    paired.size = sizeof slot;
    rig().bus.send(paired);
    ASSERT_EQ(matchmaker->assignedIndex(), 1);
    NetBytesReference reference{bytes.data(), bytes.size()};
    tq::Message draft("ServerGameDraft");
    std::memcpy(draft.payload, &reference, sizeof reference);
    draft.size = sizeof reference;
    rig().bus.send(draft);
    ASSERT_TRUE(framesUntil([&] { return starts > 0; }, std::chrono::seconds(5)));

    EXPECT_EQ(starts, 1u);
    EXPECT_TRUE(gameProfile.online);
    EXPECT_EQ(gameProfile.gameMode, host.gameMode);
    EXPECT_EQ(gameProfile.matchFile, host.matchFile);
    EXPECT_TRUE(gameProfile.players[0].remote);
    EXPECT_FALSE(gameProfile.players[1].remote);
    EXPECT_EQ(gameProfile.players[0].victories, 1);
    EXPECT_EQ(gameProfile.players[1].victories, 2);
    EXPECT_FALSE(matchmaker->screenOpen());
}

} // namespace
