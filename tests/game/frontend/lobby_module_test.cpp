#include "game/frontend/lobby_module.h"

#include "engine/core/string_table.h"
#include "engine/render/font.h"
#include "engine/sound/sound_buffer.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_hot_key_face.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_text_component.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "game/match/game_module.h"
#include "game/match/peer_link.h"
#include "game/player/player_profile.h"
#include "tests/game/frontend/menus_fixture.h"
#include "tests/support/assert_death.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using State = LobbyState;

// The network's link as a test sets it.
class TestLink : public PeerLink {
public:
    bool isHost() const override { return host; }
    bool peersConnected() const override { return connected; }
    void disconnectAll() override { ++disconnects; }

    bool host = false;
    bool connected = true;
    int disconnects = 0;
};

class LobbyModuleGlTest : public tq::test::MenusFixture {
protected:
    // Runs the act, then frames with the interface's clock moving until the state is reached and
    // the curtain rests; the states seen, one entry per change.
    std::vector<State> walk(const std::function<void()>& act, State until) {
        const State before = lobby().state;
        std::vector<State> seen{before};
        const auto note = [&] {
            if (seen.back() != lobby().state)
                seen.push_back(lobby().state);
        };
        act();
        note();
        tq::test::pollUntil([&] {
            advance(0.05);
            note();
            return lobby().state == until && curtainRests();
        });
        if (seen.size() > 1)
            seen.erase(seen.begin());
        return seen;
    }
    bool curtainRests() {
        const tq::UIStdComponent* curtain = lobby().curtain;
        return !curtain->alphaTween || curtain->alphaTween->finished;
    }
    bool curtainOpen() { return !lobby().curtain->isActive() && curtainRests(); }
    bool curtainClosed() { return lobby().curtain->isActive() && lobby().curtain->alpha == 1.0f && curtainRests(); }
    // The match being prepared, as the play menu and the draft leave it.
    void prepareMatch(const char* file, bool side2Computer) {
        GameProfile& match = lobby().gameProfile;
        match.reset(KeepSkills::No);
        ASSERT_TRUE(match.load(lobby().services().resources, file));
        match.matchFile = file;
        match.matchId = tq::hashTypeName(file);
        match.players[0].ai = false;
        match.players[1].ai = side2Computer;
    }
    void postByte(const char* name, uint8_t value) {
        tq::Message message(name);
        message.payload[0] = value;
        message.size = 1;
        provider_.messageBus.enqueue(message);
    }
    // Back to the main menu or the play menu (shown), as their back buttons go.
    void backTo(State shown) {
        const State to = shown == State::MainMenuShown ? State::ToMainMenu : State::ToPlayMenu;
        walk([this, to] { lobby().beginTransition(to); }, shown);
    }
    // The matchmaker's pairing, this machine's player on the first side.
    void pairInSlot0() {
        tq::Message paired("PlayMenu_StartDraftPvP");
        paired.size = sizeof(int32_t);
        provider_.messageBus.enqueue(paired);
    }
    // The release of a click on the named component as a pointer handles it, wherever the
    // component is: a click pressed just before its screen closed.
    static tq::Message clickFrom(const char* component) {
        tq::Message click;
        click.id = tq::ui_message::kOnPointerUp;
        click.sender = tq::hashString(component);
        click.size = sizeof click.payload;
        click.payload[tq::ui_message::kInsideOffset] = 1;
        click.payload[tq::ui_message::kClickOffset] = 1;
        return click;
    }
    // Components of the screen root's name in the interface's tree.
    size_t inTree(std::string_view rootName) {
        std::vector<tq::UIComponent*> found;
        provider_.uiManager.root.findAllById(tq::hashString(rootName), found);
        return found.size();
    }
    tq::SoundBuffer* music(const char* path) {
        return tq::resourceCast<tq::SoundBuffer>(provider_.resourceManager.get(path));
    }

    // The pool's entries that a thread holds.
    size_t heldContexts() {
        size_t held = 0;
        for (const tq::GLContextPoolEntry& entry : contexts_.snapshot())
            held += entry.owner != 0;
        return held;
    }
};

// The splash shows in the first frame; the intro and the main menu are announced 3.0 s and 3.1 s
// of the interface's clock after their layouts loaded, never before; the start-up task ends after
// the shipped preload library with its context back in the pool.
TEST_F(LobbyModuleGlTest, StartUpShowsTheSplashThenTheIntroOnTime) {
    lobby().load();
    EXPECT_EQ(lobby().state, State::Starting);
    // The external layer is shown with its children hidden; its bars go to the root, shown.
    tq::UIComponent* layer = lobby().externalLayer;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parent, &provider_.uiManager.root);
    EXPECT_TRUE(layer->isActive());
    for (const tq::UIComponent* child : layer->children)
        EXPECT_FALSE(child->isActive());
    auto* bars = provider_.uiManager.root.findByName<tq::UIComponent>("BlackBar_Holder");
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->parent, &provider_.uiManager.root);
    EXPECT_TRUE(bars->isActive());
    EXPECT_EQ(bars->children.front()->alpha, 1.0f);
    EXPECT_NE(lobby().infoBlock, nullptr);
    EXPECT_NE(lobby().curtainPrompt, nullptr);
    frame();
    const std::array<uint8_t, 3> splash = pixel(kWidth / 2, kHeight / 4);
    EXPECT_GT(splash[0] + splash[1] + splash[2], 30) << "the splash's blue";
    ASSERT_TRUE(framesUntil([&] { return lobby().loadProgress.load() == 6; }));
    lobby().finishTasks();
    EXPECT_EQ(heldContexts(), 1u) << "only the game thread's";
    ASSERT_NE(lobby().splashScreen, nullptr);

    advance(2.999);
    EXPECT_EQ(lobby().state, State::Starting);
    EXPECT_EQ(lobby().inputSubscriptions.size(), 0u);
    advance(0.001);
    EXPECT_EQ(lobby().state, State::IntroReady);
    // The menu theme starts at once when the curtain has closed over the splash.
    advance(0.099);
    EXPECT_EQ(lobby().inputSubscriptions.size(), 0u);
    advance(0.001);
    EXPECT_EQ(lobby().inputSubscriptions.size(), 5u) << "wired by \"MainMenuReady\"";
    advance(0.2);
    EXPECT_EQ(lobby().state, State::IntroShown);
    EXPECT_EQ(lobby().splashScreen, nullptr);
    auto* theme = tq::resourceCast<tq::SoundBuffer>(provider_.resourceManager.get("data/audio/bgm/menutheme.xml"));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(provider_.currentMusic->buffer, theme);
    EXPECT_EQ(provider_.musicFade.getManager(), nullptr) << "no fade";
}


// One walk through every state the front end reaches today: screens that are still to be made
// load nothing, and their buttons stand in a fixture layer of the names the front end wires.
TEST_F(LobbyModuleGlTest, WalkThroughEveryState) {
    constexpr float kRow = 0.8f;
    addButton("PlayMenu_AchievementsBtn", 0.2f, kRow);
    addButton("SpellBook_BackBtn", 0.6f, kRow);
    TestLink link;
    lobby().services().link = &link;
    std::vector<std::string> network;
    std::vector<uint8_t> disconnections;
    std::vector<tq::Subscription> watched;
    for (const char* name : {"ClientGameReady"})
        watched.push_back(provider_.messageBus.subscribe(name, [&network, name](const tq::Message&) {
            network.push_back(name);
            return true;
        }));
    watched.push_back(provider_.messageBus.subscribe("PeerDisconected", [&](const tq::Message& m) {
        disconnections.push_back(m.size > 0 ? m.payload[0] : 0);
        return true;
    }));
    profile().pve = 0;
    profile().lastPlayedBrall = 1;
    GameModule& match = GameModule::instance();
    const auto begins = [this](State next) { return [this, next] { lobby().beginTransition(next); }; };
    const auto posts = [this](const char* name) { return [this, name] { post(name); }; };
    const auto clicks = [this](float x) { return [this, x] { click(x, 0.8f); }; };
    const std::vector<State> started = walk([&] { reachIntro(); }, State::IntroShown);
    EXPECT_EQ(started, (std::vector<State>{State::IntroShown}));

    {
        SCOPED_TRACE("the play menu, and a change begun under the closed curtain");
        profile().pve = 1;
        EXPECT_EQ(walk(begins(State::ToPlayMenu), State::PlayMenuShown),
                  (std::vector<State>{State::ToPlayMenu, State::PlayMenuShown}));
        EXPECT_TRUE(curtainOpen());
        // A state without work keeps the curtain closed; a change begun under it still runs its
        // step.
        walk(begins(State::PlayMenuShown), State::PlayMenuShown);
        EXPECT_TRUE(curtainClosed());
        EXPECT_EQ(walk(clicks(0.2f), State::AchievementsShown),
                  (std::vector<State>{State::ToAchievements, State::AchievementsShown}));
        EXPECT_TRUE(curtainOpen());
        EXPECT_EQ(walk([this] { clickOn("Achievements_Backbtn"); }, State::PlayMenuShown),
                  (std::vector<State>{State::AchievementsToPlayMenu, State::PlayMenuShown}));
        EXPECT_TRUE(curtainOpen());
    }
    {
        SCOPED_TRACE("the spellbook and back");
        EXPECT_EQ(walk(posts("PlayMenu_StartSpellBook"), State::SpellbookShown),
                  (std::vector<State>{State::ToSpellbook, State::SpellbookShown}));
        EXPECT_EQ(walk(clicks(0.6f), State::PlayMenuShown), (std::vector<State>{State::ToPlayMenu, State::PlayMenuShown}));
        EXPECT_TRUE(curtainOpen());
    }
    {
        SCOPED_TRACE("a match against the computer, restarted, reduced and finished");
        EXPECT_EQ(walk(posts("PlayMenu_StartDraft"), State::SoloDraftShown),
                  (std::vector<State>{State::ToSoloDraft, State::SoloDraftShown}));
        prepareMatch("data/bralls/test/combat.xml", true);
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch), (std::vector<State>{State::ToMatch, State::InMatch}));
        EXPECT_TRUE(match.running);
        EXPECT_TRUE(curtainOpen());
        EXPECT_EQ(walk(posts("GameModule_Restart"), State::InMatch), (std::vector<State>{State::Restart, State::InMatch}));
        lobby().gameProfile.difficulty = 0;
        EXPECT_EQ(walk(posts("GameModule_Reduce"), State::SoloDraftShown),
                  (std::vector<State>{State::ToRedraft, State::ToSoloDraft, State::SoloDraftShown}));
        EXPECT_FALSE(match.running);
        EXPECT_EQ(lobby().gameProfile.difficulty, 0);
        EXPECT_TRUE(lobby().gameProfile.redrafted);
        EXPECT_EQ(provider_.currentMusic->buffer, music("data/audio/bgm/menu_spellbook.xml"));
        EXPECT_EQ(provider_.musicFade.duration, 2.0f);
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch), (std::vector<State>{State::ToMatch, State::InMatch}));
        EXPECT_EQ(walk(posts("GameModule_Finished"), State::PlayMenuShown),
                  (std::vector<State>{State::MatchFinished, State::ToPlayMenu, State::PlayMenuShown}));
        EXPECT_FALSE(match.running);
        EXPECT_FALSE(match.inProgress);
        EXPECT_FALSE(lobby().gameProfile.redrafted);
    }
    {
        SCOPED_TRACE("two players here go back to their draft");
        prepareMatch("data/bralls/test/duel.xml", false);
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch), (std::vector<State>{State::ToMatch, State::InMatch}));
        EXPECT_EQ(provider_.uiManager.pointers[0], lobby().playerCursors[0]);
        EXPECT_EQ(provider_.uiManager.pointers[1], lobby().playerCursors[1]);
        EXPECT_EQ(walk(posts("GameModule_Finished"), State::VersusDraftShown),
                  (std::vector<State>{State::MatchFinished, State::ToVersusDraft, State::VersusDraftShown}));
    }
    {
        SCOPED_TRACE("a match named by \"gameToLoad\" returns to the main menu");
        tq::StringTable& strings = *provider_.stringTable;
        strings.set("gameToLoad", "data/bralls/test/duel.xml");
        lobby().gameProfile.players[0].victories = 2;
        lobby().gameProfile.players[1].victories = 3;
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch), (std::vector<State>{State::ToMatch, State::InMatch}));
        EXPECT_EQ(strings.lookup("gameToLoad"), "");
        EXPECT_TRUE(lobby().gameProfile.directLoad);
        EXPECT_FALSE(lobby().gameProfile.confirmRestart);
        EXPECT_EQ(lobby().gameProfile.players[0].victories, 2);
        EXPECT_EQ(lobby().gameProfile.players[1].victories, 3);
        EXPECT_EQ(walk(posts("GameModule_Finished"), State::MainMenuShown),
                  (std::vector<State>{State::MatchFinished, State::MainMenuShown}));
        EXPECT_TRUE(curtainOpen());
        EXPECT_EQ(provider_.currentMusic->buffer, music("data/audio/bgm/menutheme.xml"));
        EXPECT_EQ(provider_.musicFade.duration, 2.0f);
    }
    {
        SCOPED_TRACE("the control selection");
        const auto closes = [&](uint8_t value) { return [&, value] { postByte("ControlSelectionClosed", value); }; };
        EXPECT_EQ(walk(closes(1), State::VersusDraftShown),
                  (std::vector<State>{State::ToVersusDraft, State::VersusDraftShown}));
        // While the two-player draft shows, neither answer changes anything.
        for (uint8_t value : {1, 0}) {
            EXPECT_EQ(walk(closes(value), State::VersusDraftShown), (std::vector<State>{State::VersusDraftShown}));
            EXPECT_EQ(provider_.uiManager.pointers[0], lobby().playerCursors[0]);
        }
        EXPECT_EQ(walk(posts("DraftPvP_Back"), State::MainMenuShown),
                  (std::vector<State>{State::ToMainMenu, State::MainMenuShown}));
        lobby().usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
        walk(closes(0), State::MainMenuShown);
        EXPECT_EQ(provider_.uiManager.pointers[0], lobby().lobbyCursor);
    }
    {
        SCOPED_TRACE("the credits, begun directly until the main menu's button exists");
        EXPECT_EQ(walk(begins(State::ToCredits), State::CreditsShown),
                  (std::vector<State>{State::ToCredits, State::CreditsShown}));
    }
    {
        SCOPED_TRACE("an online match");
        const auto localSide = [this](int32_t side) {
            return [this, side] {
                tq::Message message("PlayMenu_StartDraftPvP");
                std::memcpy(message.payload, &side, sizeof side);
                message.size = sizeof side;
                provider_.messageBus.enqueue(message);
            };
        };
        prepareMatch("data/bralls/test/duel.xml", true);
        EXPECT_EQ(walk(localSide(0), State::OnlineDraftShown),
                  (std::vector<State>{State::ToOnlineDraft, State::OnlineDraftShown}));
        // No network system is connected here, so the online draft says at once that the peer is gone.
        EXPECT_EQ(disconnections, (std::vector<uint8_t>{0}));
        disconnections.clear();
        GameProfile& online = lobby().gameProfile;
        EXPECT_FALSE(online.players[0].ai || online.players[1].ai);
        EXPECT_FALSE(online.players[0].remote);
        EXPECT_TRUE(online.players[1].remote);
        online.online = true;
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::AwaitingServer),
                  (std::vector<State>{State::ToMatch, State::AwaitingServer}));
        EXPECT_EQ(network, (std::vector<std::string>{"ClientGameReady"}));
        tq::ClockChannel& channel16 = tq::GameClock::instance().channels[16];
        channel16.time.store(50.0);
        EXPECT_EQ(walk(posts("ServerGameReady"), State::InMatch), (std::vector<State>{State::InMatch}));
        EXPECT_LT(channel16.time.load(), 1.0);
        EXPECT_FALSE(online.authoritative);
        EXPECT_TRUE(disconnections.empty());
        EXPECT_EQ(walk(posts("GameModule_Finished"), State::PlayMenuShown),
                  (std::vector<State>{State::MatchFinished, State::ToPlayMenu, State::PlayMenuShown}));
        EXPECT_EQ(link.disconnects, 1);
        EXPECT_FALSE(online.online);
    }
    {
        SCOPED_TRACE("the peer lost while the match loads");
        // The play menu shown again prepared its own selection.
        prepareMatch("data/bralls/test/duel.xml", false);
        lobby().gameProfile.players[1].remote = true;
        lobby().gameProfile.online = true;
        bool told = false;
        // Right after the step has started the match, before it can be ready.
        tq::Subscription afterStep = provider_.messageBus.subscribe(
            tq::ui_message::kFadeAlphaFinished, tq::hashString("LoadingCourtain"), [&](const tq::Message&) {
                if (lobby().state == State::ToMatch && !told) {
                    told = true;
                    provider_.messageBus.send(tq::Message("PeerDisconected"));
                }
                return true;
            });
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch),
                  (std::vector<State>{State::ToMatch, State::PeerLost, State::InMatch}));
        EXPECT_EQ(disconnections, (std::vector<uint8_t>{0, 2}));
        walk(posts("GameModule_Finished"), State::PlayMenuShown);
    }
    {
        SCOPED_TRACE("the link lost while waiting for the host");
        disconnections.clear();
        prepareMatch("data/bralls/test/duel.xml", false);
        lobby().gameProfile.players[1].remote = true;
        lobby().gameProfile.online = true;
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::AwaitingServer),
                  (std::vector<State>{State::ToMatch, State::AwaitingServer}));
        link.connected = false;
        EXPECT_EQ(walk(posts("ServerGameReady"), State::InMatch), (std::vector<State>{State::InMatch}));
        EXPECT_EQ(disconnections, (std::vector<uint8_t>{2}));
        walk(posts("GameModule_Finished"), State::PlayMenuShown);
    }
    {
        // Its notice came while the draft showed, the match asked for just before: no server
        // would answer the readiness.
        SCOPED_TRACE("the link lost before the match is ready");
        disconnections.clear();
        network.clear();
        prepareMatch("data/bralls/test/duel.xml", false);
        lobby().gameProfile.players[1].remote = true;
        lobby().gameProfile.online = true;
        EXPECT_EQ(walk(posts("DraftMenu_StartGame"), State::InMatch), (std::vector<State>{State::ToMatch, State::InMatch}));
        EXPECT_TRUE(network.empty());
        EXPECT_EQ(disconnections, (std::vector<uint8_t>{2}));
        walk(posts("GameModule_Finished"), State::PlayMenuShown);
    }
    {
        SCOPED_TRACE("in the main menu the peer's departure changes nothing");
        EXPECT_EQ(walk(posts("GameModule_MainMenu"), State::MainMenuShown),
                  (std::vector<State>{State::ToMainMenu, State::MainMenuShown}));
        EXPECT_EQ(walk(posts("PeerDisconected"), State::MainMenuShown), (std::vector<State>{State::MainMenuShown}));
    }
}

// The closed curtain is black over the screen behind it; its prompt shows only in a change that
// lasts 1.5 s or more, from then until the curtain opens.
TEST_F(LobbyModuleGlTest, TheCurtainShowsItsPromptOnlyInLongChanges) {
    reachIntro();
    auto* backdrop = tq::resourceCast<tq::UIComponent>(provider_.resourceManager.get("data/ui/OstrevScreen/OstrevScreen.xml"));
    ASSERT_NE(backdrop, nullptr);
    backdrop->release();
    provider_.uiManager.root.addChild(backdrop);
    const auto centre = [&] { return pixel(kWidth / 2, kHeight / 4); };
    const auto prompt = [&] { return litPixels(kWidth * 2 / 3, 0, kWidth, kHeight / 4); };
    frame();
    const std::array<uint8_t, 3> behind = centre();
    ASSERT_NE(behind, (std::array<uint8_t, 3>{0, 0, 0}));
    // Steps of an eighth of a second add up exactly.
    constexpr double kStep = 0.125;
    for (const int steps : {8, 24}) {
        SCOPED_TRACE(steps * kStep);
        setInterfaceTime(200.0);
        // A state without work keeps the curtain closed until the change is ended by hand.
        lobby().beginTransition(State::PlayMenuShown);
        for (int step = 1; step <= steps; ++step) {
            advance(kStep);
            const double t = step * kStep;
            if (t >= LobbyModule::kCurtainFade)
                EXPECT_EQ(centre(), (std::array<uint8_t, 3>{0, 0, 0})) << t;
            const bool shown = t >= LobbyModule::kPromptDelay;
            EXPECT_EQ(lobby().curtainPrompt->isActive(), shown) << t;
            if (!shown)
                EXPECT_EQ(prompt(), 0) << t;
            else if (t >= LobbyModule::kPromptDelay + 0.5)
                EXPECT_GT(prompt(), 10) << t;
        }
        lobby().endTransition();
        advance(kStep);
        advance(kStep);
        EXPECT_EQ(centre(), behind);
        EXPECT_EQ(prompt(), 0);
    }
}

// Two changes begun before the curtain has closed: the later one's state, its work once; a state
// without work then does nothing when the curtain opens.
TEST_F(LobbyModuleGlTest, TheLaterOfTwoTriggersRunsOnce) {
    reachIntro();
    int loaded = 0;
    const tq::Subscription counting = countModuleLoads(loaded);
    post("PlayMenu_StartDraft");
    post("PlayMenu_StartSpellBook");
    frame();
    EXPECT_EQ(lobby().state, State::ToSpellbook);
    for (int i = 0; i < 6; ++i)
        advance(0.05);
    ASSERT_TRUE(framesUntil([&] { return lobby().state == State::SpellbookShown; }));
    for (int i = 0; i < 10; ++i)
        advance(0.1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(lobby().state, State::SpellbookShown);
    EXPECT_FALSE(lobby().curtain->isActive());
}

// The curtain reporting its close a second time while the play menu loads, and a click on Play
// handled once the play menu shows (both from Play clicked again as the main menu closed): the
// menu loads once, its lists as long as the data's.
TEST_F(LobbyModuleGlTest, PlayAgainAsTheMainMenuClosesLoadsThePlayMenuOnce) {
    reachIntro();
    profile().pve = 1;
    int loaded = 0;
    const tq::Subscription counting = countModuleLoads(loaded);
    lobby().beginTransition(State::ToPlayMenu);
    ASSERT_TRUE(framesUntil([&] {
        advance(0.05);
        return curtainClosed();
    }));
    lobby().step();
    ASSERT_TRUE(framesUntil([&] {
        advance(0.05);
        return lobby().state == State::PlayMenuShown;
    }));
    // A click on the main menu's Play handled only now, the main menu gone.
    provider_.messageBus.enqueue(clickFrom("MainMenu_PlayBtn"));
    for (int i = 0; i < 10; ++i)
        advance(0.1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(lobby().state, State::PlayMenuShown);
    EXPECT_EQ(lobby().playMenu.eliteList.size(), 5u);
}

// A report or click asking for the screen that already shows (the online lobby closing once more,
// the server's pairing repeated, the spellbook's button again): the screen is loaded once more in
// place of the shown one, never over it, and shows once with its lists as long as the data's.
TEST_F(LobbyModuleGlTest, AScreenAskedForAgainOnceShownIsReplacedNotLoadedOver) {
    reachIntro();
    profile().pve = 1;
    int loaded = 0;
    const tq::Subscription counting = countModuleLoads(loaded);
    struct Screen {
        const char* name;
        std::function<void()> ask;
        State asked;
        State shown;
        std::function<tq::UIComponent*()> root;
    };
    const std::vector<Screen> screens{
        {"the play menu, by the online lobby closing", [this] { post("OnlineLobby_Closed"); }, State::ToPlayMenu,
         State::PlayMenuShown, [this] { return lobby().playMenu.root; }},
        {"the online draft, by the server's pairing", [this] { pairInSlot0(); }, State::ToOnlineDraft,
         State::OnlineDraftShown, [this] { return lobby().draftMenu.root; }},
        {"the spellbook, by its button", [this] { post("PlayMenu_StartSpellBook"); }, State::ToSpellbook,
         State::SpellbookShown, [this] { return lobby().spellbook.root; }},
    };
    // Screens of the root's name in the interface's tree.
    const auto inTree = [this](const tq::UIComponent* root) {
        std::vector<tq::UIComponent*> found;
        if (root)
            provider_.uiManager.root.findAllById(root->nameId, found);
        return found.size();
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        prepareMatch("data/bralls/test/duel.xml", true);
        walk(screen.ask, screen.shown);
        ASSERT_EQ(lobby().state, screen.shown);
        loaded = 0;
        ASSERT_NE(screen.root(), nullptr);
        const size_t campaign = lobby().playMenu.campaignList.size();
        EXPECT_EQ(walk(screen.ask, screen.shown), (std::vector<State>{screen.asked, screen.shown}));
        EXPECT_EQ(loaded, 1);
        EXPECT_TRUE(curtainOpen());
        EXPECT_EQ(inTree(screen.root()), 1u);
        EXPECT_EQ(lobby().playMenu.campaignList.size(), campaign);
        EXPECT_LE(lobby().playMenu.eliteList.size(), PlayMenu::kEliteFiles.size());
    }
}

// The credits or the achievements asked for and left for another state, before their curtain has
// closed or once they show: the next screen shows, and the left one is deleted with its handlers,
// out of the interface's tree, where it would take the pointer over the next screen or stay drawn
// over it. The match comes last: it is left by the fixture.
TEST_F(LobbyModuleGlTest, TheCreditsOrAchievementsLeftForAnotherStateAreUnloaded) {
    reachMainMenu();
    profile().pve = 1;
    enum class Left { BeforeTheCurtainClosed, OnceShown };
    struct Case {
        const char* name;
        // Where the screen's button is, and the button.
        State from;
        const char* button;
        Left left;
        std::function<void()> leave;
        State reached;
        std::function<tq::UIComponent*()> root;
        const char* rootName;
    };
    const auto credits = [this] { return lobby().credits.root; };
    const auto achievements = [this] { return lobby().achievements.root; };
    const std::vector<Case> cases{
        {"the credits left for the play menu", State::MainMenuShown, "MainMenu_CreditsBtn",
         Left::BeforeTheCurtainClosed, [this] { provider_.messageBus.enqueue(clickFrom("MainMenu_PlayBtn")); },
         State::PlayMenuShown, credits, "CreditsMenu"},
        {"the credits left for the versus draft", State::MainMenuShown, "MainMenu_CreditsBtn",
         Left::BeforeTheCurtainClosed, [this] { postByte("ControlSelectionClosed", 1); }, State::VersusDraftShown,
         credits, "CreditsMenu"},
        {"the achievements left for the draft", State::PlayMenuShown, "PlayMenu_AchievementsBtn",
         Left::BeforeTheCurtainClosed, [this] { post("PlayMenu_StartDraft"); }, State::SoloDraftShown,
         achievements, "Achievements"},
        {"the achievements left for the spellbook", State::PlayMenuShown, "PlayMenu_AchievementsBtn",
         Left::BeforeTheCurtainClosed, [this] { post("PlayMenu_StartSpellBook"); }, State::SpellbookShown,
         achievements, "Achievements"},
        {"the achievements shown, the online pairing", State::PlayMenuShown, "PlayMenu_AchievementsBtn",
         Left::OnceShown, [this] { pairInSlot0(); }, State::OnlineDraftShown, achievements, "Achievements"},
        {"the credits left for a match", State::MainMenuShown, "MainMenu_CreditsBtn", Left::BeforeTheCurtainClosed,
         [this] { post("DraftMenu_StartGame"); }, State::InMatch, credits, "CreditsMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepareMatch("data/bralls/test/duel.xml", true);
        backTo(c.from);
        ASSERT_EQ(lobby().state, c.from);
        provider_.messageBus.enqueue(clickFrom(c.button));
        frame();
        ASSERT_NE(c.root(), nullptr);
        if (c.left == Left::OnceShown)
            ASSERT_TRUE(tq::test::pollUntil([&] {
                advance(0.05);
                return lobby().state == State::AchievementsShown && curtainOpen();
            }));
        walk(c.leave, c.reached);
        EXPECT_EQ(lobby().state, c.reached);
        EXPECT_EQ(c.root(), nullptr);
        EXPECT_EQ(inTree(c.rootName), 0u);
    }
}

// A screen's loader task whose state is left for the credits or the achievements while it loads
// (their button's click handled late, the screen behind them closing): they show, the screen
// built for the left state is deleted with its handlers, and the achievements' back returns to a
// play menu that shows.
TEST_F(LobbyModuleGlTest, AScreenBuiltForAStateLeftDuringItsLoadIsUnloaded) {
    reachMainMenu();
    profile().pve = 1;
    struct Case {
        const char* name;
        State from;
        std::function<void()> ask;
        State loading;
        const char* button;
        State shown;
        std::function<tq::UIComponent*()> built;
    };
    const std::vector<Case> cases{
        {"the play menu, left for the credits", State::MainMenuShown,
         [this] { lobby().beginTransition(State::ToPlayMenu); }, State::ToPlayMenu, "MainMenu_CreditsBtn",
         State::CreditsShown, [this] { return lobby().playMenu.root; }},
        {"the spellbook, left for the achievements", State::PlayMenuShown, [this] { post("PlayMenu_StartSpellBook"); },
         State::ToSpellbook, "PlayMenu_AchievementsBtn", State::AchievementsShown,
         [this] { return lobby().spellbook.root; }},
        {"the draft, left for the achievements", State::PlayMenuShown, [this] { post("PlayMenu_StartDraft"); },
         State::ToSoloDraft, "PlayMenu_AchievementsBtn", State::AchievementsShown,
         [this] { return lobby().draftMenu.root; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backTo(c.from);
        ASSERT_EQ(lobby().state, c.from);
        bool asked = false;
        // Right after the step has started the loader task, before it can report.
        const tq::Subscription afterStep = provider_.messageBus.subscribe(
            tq::ui_message::kFadeAlphaFinished, tq::hashString("LoadingCourtain"), [&](const tq::Message&) {
                if (lobby().loadingFor == c.loading && !asked) {
                    asked = true;
                    provider_.messageBus.send(clickFrom(c.button));
                }
                return true;
            });
        walk(c.ask, c.shown);
        ASSERT_TRUE(asked);
        EXPECT_EQ(lobby().state, c.shown);
        EXPECT_EQ(c.built(), nullptr);
        if (c.shown != State::AchievementsShown)
            continue;
        walk([this] { provider_.messageBus.enqueue(clickFrom("Achievements_Backbtn")); }, State::PlayMenuShown);
        EXPECT_EQ(lobby().state, State::PlayMenuShown);
        EXPECT_EQ(inTree("PlayMenu"), 1u);
        EXPECT_TRUE(lobby().playMenu.root && lobby().playMenu.root->isActive());
    }
}

// A spellbook that refuses to load leaves the player in the play menu.
TEST_F(LobbyModuleGlTest, ARefusedSpellbookGoesBackToThePlayMenu) {
    reachIntro();
    profile().pve = 1;
    lobby().spellbook.layoutPath = "data/ui/Spellbook/none.xml";
    post("PlayMenu_StartSpellBook");
    frame();
    EXPECT_EQ(lobby().state, State::ToSpellbook);
    ASSERT_TRUE(framesUntil([&] {
        advance(0.05);
        return lobby().state == State::PlayMenuShown;
    }));
    EXPECT_EQ(lobby().spellbook.root, nullptr);
    EXPECT_NE(lobby().playMenu.root, nullptr);
}

TEST_F(LobbyModuleGlTest, StatesWithoutWorkDoNothingWhenTheCurtainOpens) {
    reachIntro();
    int posted = 0;
    std::vector<tq::Subscription> counting;
    for (const char* name : {"Module_Loaded", "GameModule_Ready", "ServerGameReady"})
        counting.push_back(provider_.messageBus.subscribe(name, [&](const tq::Message&) {
            ++posted;
            return true;
        }));
    tq::UIPointer* first = provider_.uiManager.pointers[0];
    for (const State idle : {State::IntroShown, State::MainMenuShown, State::AwaitingServer, State::PeerLost,
                             State::InMatch, State::CreditsShown, State::AchievementsShown, State::SpellbookShown,
                             State::PlayMenuShown, State::SoloDraftShown, State::VersusDraftShown,
                             State::OnlineDraftShown}) {
        lobby().state = idle;
        lobby().step();
        frame();
        EXPECT_EQ(lobby().state, idle) << static_cast<int>(idle);
    }
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(provider_.uiManager.pointers[0], first);
    EXPECT_FALSE(GameModule::instance().prepared);
}

// A match whose start is refused posts no "GameModule_Ready": the front end goes back to the main
// menu and opens the curtain.
TEST_F(LobbyModuleGlTest, AMatchWithoutABoardGoesBackToTheMainMenu) {
    tq::test::TempDir folder;
    const std::string file = folder.write("boardless.xml", R"(<gameprofile>
    <gamemode>data/gamemodes/combat.xml</gamemode>
    <map>data/maps/combat.xml</map>
</gameprofile>)");
    reachIntro();
    provider_.stringTable->set("gameToLoad", file);
    tq::test::LogCapture log;
    post("DraftMenu_StartGame");
    frame();
    EXPECT_EQ(lobby().state, State::ToMatch);
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::MainMenuShown && !lobby().curtain->isActive();
    }));
    EXPECT_FALSE(GameModule::instance().running);
    EXPECT_NE(log.text().find("\nFront end: the match did not start; back to the main menu"), std::string::npos);
    EXPECT_EQ(provider_.uiManager.pointers[0], lobby().lobbyCursor);
}

// Without the data the members stay null; the front end still takes every cursor's actions, hides
// the system cursor, draws, and goes through its states.
TEST_F(LobbyModuleGlTest, MissingDataLeavesTheMembersNull) {
    tq::test::TempDir empty;
    tq::test::WorkingDirectory cwd(empty.path());
    lobby().load();
    ASSERT_TRUE(framesUntil([&] { return lobby().loadProgress.load() == 5; }));
    lobby().finishTasks();
    EXPECT_EQ(lobby().loadProgress.load(), 5) << "no preload library";
    const std::pair<const char*, const void*> members[] = {
        {"lobbyCursor", lobby().lobbyCursor},     {"playerCursors", lobby().playerCursors[0]},
        {"externalLayer", lobby().externalLayer}, {"splashScreen", lobby().splashScreen},
        {"curtain", lobby().curtain},             {"introScreen", lobby().introScreen},
        {"mainMenuScreen", lobby().mainMenuScreen}};
    for (const auto& [name, member] : members)
        EXPECT_EQ(member, nullptr) << name;
    EXPECT_EQ(provider_.uiManager.anyCursor, -1);
    EXPECT_TRUE(provider_.mouseFeed.hideCursor);
    advance(3.1);
    frame();
    EXPECT_EQ(lobby().state, State::IntroShown);
    post("PlayMenu_StartDraft");
    EXPECT_TRUE(framesUntil([&] { return lobby().state == State::SoloDraftShown; }));
}

// The two sides' pointers and the one of the menus: slots, masks, which devices drive them and
// where the system cursor may go.
TEST_F(LobbyModuleGlTest, PointerSetUpsHandThePlaceOverAndChooseTheDevices) {
    lobby().load();
    tq::UIManager& ui = provider_.uiManager;
    tq::RawInputMouseFeed& mouse = provider_.mouseFeed;
    tq::UISoftPointer* menus = lobby().lobbyCursor;
    tq::UISoftPointer* side1 = lobby().playerCursors[0];
    tq::UISoftPointer* side2 = lobby().playerCursors[1];
    ASSERT_TRUE(menus && side1 && side2);
    ui.setPointerPosition(menus, 0.5f, 0.5f);
    {
        SCOPED_TRACE("two players");
        lobby().usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
        ASSERT_GE(ui.pointers.size(), 2u);
        EXPECT_EQ(ui.pointers[0], side1);
        EXPECT_EQ(ui.pointers[1], side2);
        EXPECT_EQ(menus->index, -1);
        EXPECT_EQ(ui.anyCursor, 0);
        EXPECT_EQ(ui.anyFocus, 0);
        EXPECT_EQ(ui.anyHotKey, 0);
        for (const auto& [pointer, bit] : {std::pair{side1, 1u}, std::pair{side2, 2u}}) {
            EXPECT_TRUE(pointer->visible && pointer->enabled);
            EXPECT_FALSE(pointer->hardware);
            EXPECT_EQ(pointer->cursorMask, bit);
            EXPECT_EQ(pointer->focusMask, bit);
            EXPECT_EQ(pointer->hotKeyMask, bit);
            EXPECT_EQ(pointer->normalizedPosition.x, 0.5f);
        }
        const tq::ClientRect box = mouse.bounds();
        EXPECT_EQ(std::vector<int32_t>({box.left, box.top, box.right, box.bottom}), std::vector<int32_t>({30, -5, 130, 95}));
        EXPECT_TRUE(mouse.trapCursor);
        // The box keeps to the middle of a window that changes size.
        for (const auto& [size, expected] : {std::pair{std::array<int32_t, 2>{320, 180}, std::vector<int32_t>{110, 40, 210, 140}},
                                             std::pair{std::array<int32_t, 2>{160, 90}, std::vector<int32_t>{30, -5, 130, 95}}}) {
            tq::Message resize("WindowResize");
            std::memcpy(resize.payload, size.data(), sizeof(int32_t) * 2);
            resize.size = sizeof(int32_t) * 2;
            provider_.messageBus.send(resize);
            const tq::ClientRect moved = mouse.bounds();
            EXPECT_EQ(std::vector<int32_t>({moved.left, moved.top, moved.right, moved.bottom}), expected);
        }
        EXPECT_FALSE(mouse.singleMouse);
        EXPECT_FALSE(provider_.gamepadFeed.singleGamepad);
    }
    {
        SCOPED_TRACE("the menus' pointer takes over where side 1's stands");
        ui.setPointerPosition(side1, 0.25f, 0.75f);
        raw_.warps.clear();
        lobby().useLobbyCursor();
        EXPECT_EQ(ui.pointers[0], menus);
        EXPECT_EQ(ui.pointers[1], nullptr);
        EXPECT_EQ(side1->index, -1);
        EXPECT_EQ(side2->index, -1);
        EXPECT_EQ(menus->normalizedPosition.x, 0.25f);
        EXPECT_EQ(menus->normalizedPosition.y, 0.75f);
        EXPECT_EQ(menus->position.x, side1->position.x);
        // The system cursor is put there: client (40, 22), the window at (100, 50) on the screen.
        ASSERT_EQ(raw_.warps.size(), 1u);
        EXPECT_EQ(raw_.warps[0].x, 140);
        EXPECT_EQ(raw_.warps[0].y, 72);
        EXPECT_TRUE(menus->visible && menus->hardware);
        EXPECT_FALSE(side1->visible || side2->visible);
        EXPECT_EQ(ui.anyCursor, -1);
        EXPECT_EQ(menus->cursorMask, 1u);
        const tq::ClientRect client = mouse.bounds();
        EXPECT_EQ(std::vector<int32_t>({client.left, client.top, client.right, client.bottom}),
                  std::vector<int32_t>({0, 0, 160, 90}));
        EXPECT_FALSE(mouse.trapCursor);
        EXPECT_TRUE(mouse.hideCursor);
        EXPECT_TRUE(mouse.singleMouse);
        EXPECT_TRUE(provider_.gamepadFeed.singleGamepad);
    }
    {
        SCOPED_TRACE("only side 2 here: side 1's pointer holds slot 0, hidden");
        lobby().usePlayerCursors(LocalPlayer::No, LocalPlayer::Yes);
        EXPECT_EQ(ui.pointers[0], side1);
        EXPECT_EQ(ui.pointers[1], side2);
        EXPECT_FALSE(side1->visible);
        EXPECT_TRUE(side2->visible && side2->hardware);
        EXPECT_EQ(side2->normalizedPosition.x, 0.25f);
        EXPECT_EQ(ui.anyCursor, -1);
        const tq::ClientRect window = mouse.bounds();
        EXPECT_EQ(std::vector<int32_t>({window.left, window.top, window.right, window.bottom}),
                  std::vector<int32_t>({5, -20, 155, 90}));
        EXPECT_TRUE(mouse.singleMouse);
    }
}

// Each pointer's focus-mode faces follow its pad's family: the Xbox-style ones for an Xbox 360
// pad, the PlayStation-style ones for a DualShock 4 or without a pad.
TEST_F(LobbyModuleGlTest, GamepadFacesFollowThePadFamily) {
    lobby().load();
    const auto shows = [](tq::UISoftPointer* pointer, const std::string& suffix) {
        for (const char* face : {"pointer", "grab", "nodrop"}) {
            const auto& grid = pointer->gridFaces;
            const auto own = grid.find(tq::hashString(face));
            const auto family = grid.find(tq::hashString(face + suffix));
            if (own == grid.end() || family == grid.end() || own->second != family->second)
                return false;
        }
        return true;
    };
    lobby().useLobbyCursor();
    EXPECT_TRUE(shows(lobby().lobbyCursor, "PS")) << "no pad";
    hid_.plug(1, tq::test::kDualShock4, tq::test::kDualShock4Product);
    hid_.plug(2, tq::test::kXbox360, tq::test::kXbox360Product);
    ASSERT_TRUE(provider_.gamepadFeed.openDevice(1));
    ASSERT_TRUE(provider_.gamepadFeed.openDevice(2));
    lobby().useLobbyCursor();
    EXPECT_TRUE(shows(lobby().lobbyCursor, "PS")) << "a DualShock 4 first";
    lobby().usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
    EXPECT_TRUE(shows(lobby().playerCursors[0], "PS"));
    EXPECT_TRUE(shows(lobby().playerCursors[1], "XB")) << "the second pad is an Xbox 360 pad";
    provider_.gamepadFeed.swapPlayerSlots(33, 34);
    lobby().useLobbyCursor();
    EXPECT_TRUE(shows(lobby().lobbyCursor, "XB"));
}

// Focus actions put a pad's glyphs on the hot-key faces and pointer movements give them back.
class LobbyHotKeysGlTest : public LobbyModuleGlTest {
protected:
    void SetUp() override {
        LobbyModuleGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The keyboard's glyphs, and a button whose first hot key a face shows.
        keyboard = new tq::UIComponent;
        keyboard->nameId = tq::hashString("HotKeyFaceProvider");
        auto* key = new tq::UIComponent;
        key->nameId = tq::hashString("HotKeyFace_Key0");
        keyboard->addChild(key);
        auto* button = addButton("HotKeyButton", 0.5f, 0.5f);
        button->hotKeyMask = 1;
        face = new tq::UIHotKeyFace;
        face->providerId = tq::hashString("HotKeyFaceProvider");
        button->addChild(face);
        reachIntro();
        provider_.uiManager.root.addChild(keyboard);
        face->rebuildGlyph();
    }
    tq::UIComponent* provider(const char* name) { return lobby().externalLayer->findByName<tq::UIComponent>(name); }
    // The pad family whose glyph the face shows; "" for the keyboard's.
    std::string shown() {
        auto* text = tq::componentCast<tq::UITextComponent>(face->glyph);
        if (!text)
            return "";
        const auto font = [&](const char* path) { return tq::resourceCast<tq::Font>(provider_.resourceManager.get(path)); };
        if (text->font == font("data/gfx/fonts/ps4_buttons.xml"))
            return "PS";
        return text->font == font("data/gfx/fonts/xbox_buttons.xml") ? "XB" : "?";
    }

    tq::UIComponent* keyboard = nullptr;
    tq::UIHotKeyFace* face = nullptr;
};

TEST_F(LobbyHotKeysGlTest, AFocusActionWithoutAPadShowsThePlayStationGlyphsUntilThePointerMoves) {
    tq::UIComponent* ps = provider("HotKeyFaceProviderPS");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(shown(), "");
    fire("Cursor0_FocusNextX");
    EXPECT_TRUE(lobby().gamepadFaces);
    EXPECT_EQ(lobby().activeFaceProvider, ps);
    EXPECT_EQ(ps->nameId, tq::hashString("HotKeyFaceProvider"));
    EXPECT_EQ(shown(), "PS");
    // A second focus action renames nothing, now that an Xbox pad is the first.
    hid_.plug(2, tq::test::kXbox360, tq::test::kXbox360Product);
    ASSERT_TRUE(provider_.gamepadFeed.openDevice(2));
    const tq::UIComponent* glyph = face->glyph;
    fire("Cursor0_FocusPrevY");
    EXPECT_EQ(face->glyph, glyph);
    EXPECT_NE(provider("HotKeyFaceProviderXB"), nullptr);
    mouseAt(0.3f, 0.3f);
    EXPECT_FALSE(lobby().gamepadFaces);
    EXPECT_EQ(lobby().activeFaceProvider, nullptr);
    EXPECT_EQ(ps->nameId, tq::hashString("HotKeyFaceProviderPS"));
    EXPECT_EQ(shown(), "");
    // A second movement refreshes nothing.
    glyph = face->glyph;
    mouseAt(0.4f, 0.3f);
    EXPECT_EQ(face->glyph, glyph);
    // Now the Xbox pad's glyphs.
    fire("Cursor0_FocusNextY");
    EXPECT_EQ(shown(), "XB");
}

TEST_F(LobbyHotKeysGlTest, AMissingProviderStillSwitchesToPadFaces) {
    tq::UIComponent* ps = provider("HotKeyFaceProviderPS");
    ASSERT_NE(ps, nullptr);
    ps->nameId = tq::hashString("Elsewhere");
    fire("Cursor0_FocusNextX");
    EXPECT_TRUE(lobby().gamepadFaces);
    EXPECT_EQ(lobby().activeFaceProvider, nullptr);
    EXPECT_EQ(shown(), "");
    mouseAt(0.3f, 0.3f);
    EXPECT_FALSE(lobby().gamepadFaces);
    EXPECT_EQ(ps->nameId, tq::hashString("Elsewhere"));
    EXPECT_EQ(provider("HotKeyFaceProviderXB")->nameId, tq::hashString("HotKeyFaceProviderXB"));
}

// Everything but the loader tasks' bodies runs on the thread that loaded the front end.
TEST(LobbyModuleDeathTest, OnlyTheGameThreadRunsTheFrontEnd) {
    tq::test::TempDir empty;
    tq::test::WorkingDirectory cwd(empty.path());
    tq::test::FakeRawInput raw;
    tq::test::FakeHidInput hid;
    SystemProviderWin32 provider{{.raw = raw, .hid = hid}};
    tq::GLContextPool contexts;
    SolumApp app(provider, contexts);
    TQ_EXPECT_ASSERT(
        {
            app.lobby().load();
            std::thread other([&] { app.lobby().beginTransition(State::ToCredits); });
            other.join();
        },
        "recorded == std::thread::id");
}

} // namespace
