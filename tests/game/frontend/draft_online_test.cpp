// The online draft on the game's layout: this machine hosts (its server and its own client on
// loopback), the opponent is a scripted client of that server; the server's messages either come
// through the link or are put on the bus as the network system delivers them.
#include "engine/core/game_clock.h"
#include "engine/core/random.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/online/net_system.h"
#include "tests/game/frontend/draft_fixture.h"
#include "tests/game/online/net_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tq::test::DraftGlTest;
using tq::test::FixtureSkill;

const std::vector<FixtureSkill> kSkills = {{.key = 191}, {.key = 192}, {.key = 193}, {.key = 210, .category = "Passive"}};

// A message the draft posted: its name and payload.
struct Posted {
    std::string name;
    std::vector<uint8_t> payload;
};

class DraftOnlineGlTest : public DraftGlTest {
protected:
    static void SetUpTestSuite() {
        DraftGlTest::SetUpTestSuite();
        ASSERT_EQ(enet_initialize(), 0);
    }
    static void TearDownTestSuite() {
        enet_deinitialize();
        DraftGlTest::TearDownTestSuite();
    }

    void SetUp() override {
        DraftGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        useFixtureRecipes(kSkills);
        know({191, 192, 193});
        player.lastGEs = {0, 1, 2};
        draft->random = &random;
        // The layout read once: a first load takes longer than the link's time-out.
        ASSERT_TRUE(draft->load(match));
        for (const char* name : {"ClientDraftBegin", "ClientDraftGameMode", "ClientDraftGE", "ClientPlayerDraft",
                                 "OnlineLobby_Closed", "DraftMenu_Back", "PeerDisconected"})
            watched_.push_back(rig_->bus.subscribe(name, [this, name](const tq::Message& m) {
                posted.push_back({name, {m.payload, m.payload + m.size}});
                return true;
            }));
        freshLink();
    }
    // A new pair of network systems, the draft unloaded and the match as new: the next case.
    void freshLink() {
        draft->unload();
        draft->net = nullptr;
        net.reset();
        opponentMachine.reset();
        // As the matchmaker leaves it before a pairing.
        match = GameProfile{};
        match.reset(KeepSkills::No);
        posted.clear();
        net = std::make_unique<NetSystem>(NetServices{
            .bus = rig_->bus, .clock = tq::GameClock::instance(), .random = random, .match = [] { return nullptr; }});
        opponentMachine = std::make_unique<tq::test::NetMachine>();
        draft->net = net.get();
    }
    void TearDown() override {
        watched_.clear();
        DraftGlTest::TearDown();
        net.reset();
        opponentMachine.reset();
    }

    // This machine hosts slot 0 with online play ready, the opponent's client in slot 1.
    void link() {
        net->startServer("127.0.0.1", 0);
        ASSERT_NE(net->serverPort(), 0);
        net->startLoopbackClient(net->serverPort());
        opponent().net.startClient("127.0.0.1", net->serverPort(), 0);
        ASSERT_TRUE(framesUntil([&] { return net->isConnected() && opponent().count("SeverPlayersPaired") == 1; }));
        net->setOnlineReady(true);
    }
    void enterOnline() {
        match.players[1].remote = true;
        ASSERT_TRUE(draft->load(match));
        draft->enterOnline();
        frame();
    }
    void frame() {
        net->update();
        opponent().net.update();
        opponent().bus.pump();
        rig_->frame();
    }
    bool framesUntil(const std::function<bool()>& done) {
        return tq::test::pollUntil(
            [&] {
                frame();
                return done();
            },
            std::chrono::seconds(10));
    }
    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.5) {
            rig_->setInterfaceTime(rig_->interfaceTime() + std::min(0.5, left));
            frame();
        }
    }
    // A server message as the network system delivers it: each field an int32.
    void deliver(const char* name, std::vector<int32_t> fields) {
        tq::Message m(name);
        if (!fields.empty())
            std::memcpy(m.payload, fields.data(), fields.size() * sizeof(int32_t));
        m.size = static_cast<uint32_t>(fields.size() * sizeof(int32_t));
        rig_->bus.send(m);
        frame();
    }
    tq::UIComponent* part(const char* name) { return draft->root->findByName<tq::UIComponent>(name); }
    tq::UIComponent* inChooser(const char* name) {
        return part("DraftMenu_ChoosePvPGameNet")->findByName<tq::UIComponent>(name);
    }
    bool shown(const char* name) {
        const tq::UIComponent* c = part(name);
        return c && c->isActive() && c->alpha > 0.99f;
    }
    std::string entry(const char* token) { return rig_->strings->lookup(token); }
    size_t count(const std::string& name) const {
        return static_cast<size_t>(
            std::count_if(posted.begin(), posted.end(), [&](const Posted& p) { return p.name == name; }));
    }
    const Posted* last(const std::string& name) const {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    // The skills phase begun by the server once this machine, the chooser, picked combat and an
    // effect.
    void beginSkills() {
        ASSERT_TRUE(framesUntil([&] { return count("ClientDraftBegin") == 1; }));
        opponent().bus.send(tq::Message("ClientDraftBegin"));
        ASSERT_TRUE(framesUntil([&] { return opponent().count("ServerDraftBegin") == 1 && draft->draftingSide == 0; }));
        click(inChooser("DraftMenu_CombatPvPBtn"));
        draft->pickGlobalEffect(1);
        ASSERT_TRUE(framesUntil([&] { return draft->onlinePhase == 1; }));
        EXPECT_EQ(match.globalEffects, std::vector<int>{1});
    }
    void click(tq::UIComponent* c) {
        rig_->advance(0.6);
        rig_->click(c);
        frame();
    }

    tq::Random random{7};
    std::unique_ptr<NetSystem> net;
    std::unique_ptr<tq::test::NetMachine> opponentMachine;
    tq::test::NetMachine& opponent() { return *opponentMachine; }
    std::vector<Posted> posted;

private:
    std::vector<tq::Subscription> watched_;
};

// Both ready, the server names this machine the chooser: its mode buttons and big clock show,
// the restart is inert before a first match, and the clock counts down from 0:45. Nobody choosing
// ends online play on both machines.
TEST_F(DraftOnlineGlTest, TheChoosersClockEndsOnlinePlay) {
    link();
    enterOnline();
    ASSERT_TRUE(framesUntil([&] { return count("ClientDraftBegin") == 1; }));
    tq::Message begin("ClientDraftBegin");
    opponent().bus.send(begin);
    ASSERT_TRUE(framesUntil([&] { return opponent().count("ServerDraftBegin") == 1 && draft->draftingSide == 0; }));
    EXPECT_EQ(entry("PvPOnlineCountdown"), "0:45");
    rig_->advance(0.3);
    EXPECT_TRUE(shown("DraftMenu_ChoosePvPGameNet"));
    EXPECT_TRUE(shown("DraftMenu_TimerBig"));
    EXPECT_FALSE(shown("DraftMenu_OnlineWait"));
    EXPECT_FALSE(inChooser("DraftMenu_RestartBtn")->interaction & tq::ui_interaction::kPointer);

    const double start = rig_->interfaceTime() - 0.3;
    const auto at = [&](double seconds) {
        rig_->setInterfaceTime(start + seconds);
        frame();
        return entry("PvPOnlineCountdown");
    };
    EXPECT_EQ(at(35.5), "0:09");
    EXPECT_EQ(count("OnlineLobby_Closed"), 0u);
    EXPECT_EQ(at(45.0), "0:00");
    frame();
    EXPECT_EQ(count("OnlineLobby_Closed"), 1u);
    EXPECT_TRUE(framesUntil([&] { return opponent().count("PeerDisconected") == 1; }));
    auto* clock = part("DraftMenu_TimerBig")->findByName<tq::UITextComponent>("DraftMenu_OnlineWaitTimerText");
    EXPECT_EQ(clock->text(), "0:00");
}

// The waiting player reads the chosen mode's short name while the chooser picks the effect.
TEST_F(DraftOnlineGlTest, TheWaitingPlayerSeesTheModesShortName) {
    link();
    enterOnline();
    deliver("ServerDraftBegin", {1, 0, 0});
    rig_->advance(0.3);
    EXPECT_TRUE(shown("DraftMenu_OnlineWait"));
    EXPECT_FALSE(shown("DraftMenu_ChoosePvPGameNet"));
    deliver("ServerDraftGameMode", {1, 0});
    EXPECT_EQ(entry("GameModeName"), "@KingShortName@");
    auto* text = part("DraftMenu_OnlineWait")->findByName<tq::UITextComponent>("DraftMenu_OnlineWaitGameModeText");
    EXPECT_NE(text->text().find("King"), std::string::npos) << text->text();
    EXPECT_EQ(match.matchFile, "data/bralls/online/king.xml");
}

// Once the skills phase begins, the side popup names the side that drafts, on the chooser's
// machine and on the waiting player's.
TEST_F(DraftOnlineGlTest, TheSidePopupAndTheTintNameTheDraftingSide) {
    const auto sideText = [&] {
        return part("DraftMenu_SkillsPvPPopup")->findByName<tq::UITextComponent>("DraftMenu_SidesText")->text();
    };
    link();
    enterOnline();
    ASSERT_NO_FATAL_FAILURE(beginSkills());
    rig_->advance(0.3);
    EXPECT_TRUE(shown("DraftMenu_SkillsPvPPopup"));
    EXPECT_EQ(sideText(), "Blue drafts its skills");
    EXPECT_TRUE(part("DraftMenu_OverlayBlue")->isActive());
    EXPECT_FALSE(part("DraftMenu_OverlayRed")->isActive());

    freshLink();
    link();
    match.players[0].remote = true;
    match.players[1].remote = false;
    ASSERT_TRUE(draft->load(match));
    draft->enterOnline();
    frame();
    deliver("ServerDraftBegin", {0, 0, 0});
    deliver("ServerDraftGameMode", {0, 0});
    deliver("ServerDraftBeginSkills", {0, 1, 3});
    rig_->advance(0.3);
    EXPECT_TRUE(shown("DraftMenu_SkillsPvPPopup"));
    EXPECT_EQ(sideText(), "Red drafts its skills");
    EXPECT_TRUE(part("DraftMenu_OverlayRed")->isActive());
    EXPECT_FALSE(part("DraftMenu_OverlayBlue")->isActive());
}

// Online the effect is picked once, by the chooser: a click on the chosen effect's icon opens no
// second offer, which would start both players' skills phase over.
TEST_F(DraftOnlineGlTest, TheChosenEffectsIconOpensNoSecondOfferOnline) {
    link();
    enterOnline();
    ASSERT_NO_FATAL_FAILURE(beginSkills());
    rig_->advance(0.6);
    rig_->click(part("DraftMenu_SelectedGE")->findByName<UISkillButton>("DraftMenu_GEIcon")->icon);
    advance(0.3);
    EXPECT_FALSE(shown("DraftMenu_ChooseGEPopup"));
    EXPECT_EQ(count("ClientDraftGE"), 1u);
}

// After a match the chooser may play the same game again: the mode with keep 1, the previous
// effect, and the stored skills drafted again.
TEST_F(DraftOnlineGlTest, TheSameGameAgainKeepsTheGameAndTheSkills) {
    link();
    match.onlineMode = 1;
    match.onlineGlobalEffect = 2;
    match.players[0].skills = {{.key = 191}, {.key = 193}};
    enterOnline();
    deliver("ServerDraftBegin", {0, 1, 0});
    ASSERT_TRUE(inChooser("DraftMenu_RestartBtn")->interaction & tq::ui_interaction::kPointer);
    click(inChooser("DraftMenu_RestartBtn"));
    ASSERT_EQ(count("ClientDraftGameMode"), 1u);
    EXPECT_EQ(last("ClientDraftGameMode")->payload, (std::vector<uint8_t>{1, 1}));
    ASSERT_EQ(count("ClientDraftGE"), 1u);
    EXPECT_EQ(last("ClientDraftGE")->payload, std::vector<uint8_t>{2});
    EXPECT_EQ(draft->slotSkill(0), 191);
    EXPECT_EQ(draft->slotSkill(1), 193);
    EXPECT_EQ(match.matchFile, "data/bralls/online/king.xml");
}

// The profile still holds the match played before: a campaign match of 3 hit points and rates
// of 2.5, or the last online match with the passives already added. Until the game is chosen the
// local side's tower and rates show dashes; the chosen game then gives them, with the passives the
// player knows (one more hit point in combat, one more water), shown and sent.
TEST_F(DraftOnlineGlTest, TheChosenGameGivesTheLocalSideItsTowerAndRates) {
    know({304, 415});
    const struct {
        const char* name;
        int32_t towerHp;
        std::array<float, 4> rates;
    } before[] = {{"a campaign match", 3, {2.5f, 2.5f, 2.5f, 2.5f}}, {"the last online match", 6, {10, 11, 10, 10}}};
    const auto rateWords = [&] {
        std::vector<tq::UITextComponent*> rates;
        part("DraftMenu_ResourceBar")->collectByType(rates);
        std::vector<std::string> words;
        for (const tq::UITextComponent* rate : rates)
            words.push_back(rate->text());
        return words;
    };
    for (const auto& c : before) {
        SCOPED_TRACE(c.name);
        freshLink();
        link();
        for (PlayerSetup& side : match.players) {
            side.towerHp = c.towerHp;
            side.resources = c.rates;
        }
        enterOnline();
        EXPECT_EQ(entry("TowerHP"), "-");
        EXPECT_EQ(rateWords(), (std::vector<std::string>{"-", "-", "-", "-"}));
        beginSkills();
        EXPECT_EQ(entry("TowerHP"), "6");
        EXPECT_EQ(rateWords(), (std::vector<std::string>{"+10", "+11", "+10", "+10"}));
        draft->addSkill(192);
        draft->sendDraft();
        advance(1.0);
        ASSERT_EQ(count("ClientPlayerDraft"), 1u);
        PlayerSetup sent;
        ASSERT_TRUE(GameProfile::decodePlayerDraft(last("ClientPlayerDraft")->payload, sent));
        EXPECT_EQ(sent.towerHp, 6);
        EXPECT_EQ(sent.resources, (std::array<float, 4>{10, 11, 10, 10}));
    }
}

// The skills countdown's end: a draft with a skill goes out, shorter than the slots, a second
// later; an empty one ends online play. Once sent, the countdown runs again and its end does
// nothing.
TEST_F(DraftOnlineGlTest, TheSkillsCountdownSendsWhatIsDrafted) {
    struct Case {
        const char* name;
        std::vector<int32_t> drafted;
    };
    for (const Case& c : {Case{"one skill", {192}}, Case{"none", {}}}) {
        SCOPED_TRACE(c.name);
        freshLink();
        link();
        enterOnline();
        beginSkills();
        for (int32_t key : c.drafted)
            draft->addSkill(key);
        // The opponent's draft came first.
        deliver("ServerDraftCountdown", {});
        advance(45.5);
        if (c.drafted.empty()) {
            EXPECT_EQ(count("OnlineLobby_Closed"), 1u);
            EXPECT_EQ(count("ClientPlayerDraft"), 0u);
            EXPECT_TRUE(framesUntil([&] { return opponent().count("PeerDisconected") == 1; }));
        } else {
            EXPECT_EQ(draft->onlinePhase, 2);
            EXPECT_EQ(count("ClientPlayerDraft"), 0u);
            advance(1.0);
            ASSERT_EQ(count("ClientPlayerDraft"), 1u);
            EXPECT_EQ(last("ClientPlayerDraft")->payload.size(), 18u + 3u * c.drafted.size());
            EXPECT_LT(c.drafted.size(), draft->usableSlots());
            EXPECT_EQ(entry("PvPOnlineCountdown"), "0:43");
            advance(45.0);
            EXPECT_EQ(count("OnlineLobby_Closed"), 0u);
            EXPECT_EQ(count("ClientPlayerDraft"), 1u);
        }
    }
}

// Leaving within the second after the fight button sends nothing, and leaves nothing behind.
TEST_F(DraftOnlineGlTest, LeavingBeforeTheDraftGoesSendsNothing) {
    link();
    enterOnline();
    beginSkills();
    draft->addSkill(191);
    draft->proceed();
    advance(0.5);
    deliver("PeerDisconected", {});
    click(part("DraftMenu_EndPvP"));
    EXPECT_EQ(count("DraftMenu_Back"), 1u);
    advance(2.0);
    EXPECT_EQ(count("ClientPlayerDraft"), 0u);
    EXPECT_TRUE(framesUntil([&] { return opponent().count("PeerDisconected") == 1; }));
}

// A draft beginning still on its way when the peer's departure showed the series' end starts no
// clock behind the end popup: nothing closes the lobby by itself 45 seconds later.
TEST_F(DraftOnlineGlTest, ALateDraftBeginningAfterTheSeriesEndStartsNoClock) {
    link();
    enterOnline();
    deliver("ServerDraftBegin", {0, 0, 0});
    deliver("PeerDisconected", {});
    deliver("ServerDraftBegin", {1, 0, 0});
    advance(46.0);
    EXPECT_TRUE(shown("DraftMenu_EndPvP"));
    EXPECT_FALSE(shown("DraftMenu_TimerBig"));
    EXPECT_EQ(count("OnlineLobby_Closed"), 0u);
    EXPECT_EQ(draft->draftingSide, 0);
}

// A host hears the link's end once from each of its three peers; the first notice ends the series
// and the others change nothing, not even to the error's popup.
TEST_F(DraftOnlineGlTest, TheSeriesEndsOnceWhateverTheNoticesThatFollow) {
    link();
    enterOnline();
    deliver("ServerDraftBegin", {0, 0, 0});
    tq::test::LogCapture log;
    deliver("PeerDisconected", {});
    advance(0.3);
    deliver("PeerDisconected", {1});
    deliver("PeerDisconected", {});
    EXPECT_EQ(tq::test::countOf(log.text(), "the series is over"), 1u);
    EXPECT_TRUE(shown("DraftMenu_EndPvP"));
    EXPECT_FALSE(part("DraftMenu_EndPvPError")->isActive());
    click(part("DraftMenu_EndPvP"));
    EXPECT_EQ(count("DraftMenu_Back"), 1u);
}

// "PeerDisconected" read within its length: the network system's has no value, the lobby's one
// byte, a lost link an int32 1. Either popup's click leaves.
TEST_F(DraftOnlineGlTest, APeerLostShowsTheEndOrTheErrorByItsValue) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        const char* shownPopup;
    };
    const Case cases[] = {{"none", {}, "DraftMenu_EndPvP"},
                          {"int32 1", {1, 0, 0, 0}, "DraftMenu_EndPvPError"},
                          {"int32 0", {0, 0, 0, 0}, "DraftMenu_EndPvP"},
                          {"byte 1", {1}, "DraftMenu_EndPvPError"},
                          {"byte 0", {0}, "DraftMenu_EndPvP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshLink();
        link();
        enterOnline();
        deliver("ServerDraftBegin", {0, 0, 0});
        tq::Message lost("PeerDisconected");
        if (!c.payload.empty())
            std::memcpy(lost.payload, c.payload.data(), c.payload.size());
        lost.size = static_cast<uint32_t>(c.payload.size());
        rig_->bus.send(lost);
        rig_->advance(0.3);
        const char* other = std::string(c.shownPopup) == "DraftMenu_EndPvP" ? "DraftMenu_EndPvPError" : "DraftMenu_EndPvP";
        EXPECT_TRUE(shown(c.shownPopup));
        EXPECT_FALSE(shown(other));
        EXPECT_FALSE(shown("DraftMenu_ChoosePvPGameNet"));
        click(part(c.shownPopup));
        EXPECT_EQ(count("DraftMenu_Back"), 1u);
    }
}

} // namespace
