// The end and pause screens through the real interface: the layouts of data/, real clicks on
// their buttons, the messages they post, the restart warnings, the pause panel's sounds and the
// opening of a result screen on the interface's and the match's channels.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/match/game_end_menu.h"
#include "game/match/game_profile.h"
#include "game/match/game_screens.h"
#include "game/match/net_link.h"
#include "game/match/net_protocol.h"
#include "game/rules/tower.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/interface_rig.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {
namespace {

// The match's own clock channel, which these tests drive by hand: SetUp holds it paused,
// setMatchTime writes its time and advance moves it beside the interface's channel. A test can so
// let one run while the other stands, and see which of the two a fade, a reveal or a countdown
// waits for.
constexpr uint32_t kMatchChannel = 7;
// The names SetUp counts in `posted`. An empty `posted` says that none of these five came; a
// message of another name leaves no trace there, which is why the online tests subscribe to
// "HostGameEnd" for themselves.
const char* const kPosted[] = {"GameModule_Pause", "GameModule_Finished", "GameModule_Restart", "GameModule_Redraft",
                               "GameModule_Reduce"};

// How the sides of a match are played.
struct Sides {
    // The defaults make load({}) the offline match of a player on side 1 against the computer on
    // side 2. A designated list such as {.redComputer = false, .online = true} keeps the other
    // defaults.
    bool blueComputer = false;
    bool redComputer = true;
    bool online = false;
};

// The fixture behind all these tests. A test first fills `profile` and, where it needs them,
// `levelAchievements` and `link`, since load hands them to the new GameEndMenu; it then shows a
// screen, moves time with advance, clicks, and reads the counts in `posted`, the string table and
// the components' state.
class EndScreensGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        // A fatal failure or a skip in the base's SetUp returns from that function alone, so it
        // has to be asked for here; without the test the lines below would run on after a base
        // setup that did not finish.
        if (HasFatalFailure() || IsSkipped())
            return;
        ClockChannel& channel = GameClock::instance().channels[kMatchChannel];
        matchChannelWasPaused_ = channel.paused;
        // Paused, the channel holds the time that setMatchTime writes, so the steps of advance
        // decide it and not the speed of the machine. TearDown puts the former flag back, as the
        // clock is shared by the whole process.
        channel.paused = true;
        setMatchTime(1000.0);
        // Not 0, because an offline match with a difficulty show of 0 has no pause panel and a
        // grey restart button; the tests of those cases set 0 themselves.
        profile.difficultyShow = 1;
        for (const char* name : kPosted) {
            subscriptions_.emplace_back();
            // The callback keeps the pointer `name`, which stays valid because it points at a
            // literal of kPosted, and `this`, which is why TearDown drops the subscriptions while
            // the fixture is still whole.
            subscriptions_.back().subscribe(name, [this, name](const Message&) {
                ++posted[name];
                return true;
            });
        }
    }
    void TearDown() override {
        // The screens go first, while the interface, the link and the profile they were given
        // still exist.
        menu.reset();
        subscriptions_.clear();
        // A skipped test left SetUp before the flag was saved, so there is nothing to put back.
        if (!IsSkipped())
            GameClock::instance().channels[kMatchChannel].paused = matchChannelWasPaused_;
    }

    // The screens' services with the rig's profile and achievements.
    MatchScreenServices servicesWith(AchievementsRig& achievements) {
        // Unlike load, this names a current profile, so that GameScreens pays into it without
        // being handed one. The services point into `achievements`, so the rig has to outlive the
        // screens: declare it before them.
        return {.resources = rig().resources,
                .ui = rig().ui,
                .strings = StringTable::current,
                .currentProfile = &achievements.current,
                .achievements = &achievements.control};
    }

    // The channel keeps its time twice, as a double and as a float. Both are written, or code
    // reading the one would see another moment than code reading the other.
    static void setMatchTime(double seconds) {
        ClockChannel& channel = GameClock::instance().channels[kMatchChannel];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    static double matchTime() { return GameClock::instance().channelTime(kMatchChannel); }

    // Loads the end and pause screens for a match of those sides.
    GameEndMenu& load(const Sides& sides) {
        // The sides always overwrite both `ai` flags and `online`, whatever the test put there
        // before; the other fields of the profile reach the screens as the test left them.
        profile.players[0].ai = sides.blueComputer;
        profile.players[1].ai = sides.redComputer;
        profile.online = sides.online;
        // The assignment destroys the former menu before the new one loads its layouts. A
        // reference that an earlier load returned, and pointers to that menu's parts, are no
        // longer valid after this line.
        menu = std::make_unique<GameEndMenu>(MatchScreenServices{.resources = rig().resources,
                                                                 .ui = rig().ui,
                                                                 .strings = StringTable::current,
                                                                 .achievements = levelAchievements,
                                                                 .link = link});
        menu->load(profile);
        return *menu;
    }

    // Moves the interface's channel, and the match's unless `matchStopped`, in steps of 0.05 s,
    // a frame each.
    void advance(double seconds) {
        // The margin absorbs the rounding of repeated sums: if twenty steps of 0.05 came to a hair
        // under 1.0, a bare comparison would add a step. A time that is no multiple of the step
        // rounds up, so 0.12 takes three steps and moves 0.15 s.
        for (double done = 0; done < seconds - 1e-9; done += 0.05) {
            // The match's time moves before the interface's frame, so that the frame sees both
            // channels at the new moment. With `matchStopped` the interface goes on alone, as it
            // does over a paused match.
            if (!matchStopped)
                setMatchTime(matchTime() + 0.05);
            rig().advance(0.05);
        }
    }

    // Null for a missing screen as well as for a missing part, so a test can also assert that a
    // layout lacks a component. Callers that go on to use the part need it to be there.
    UIComponent* part(UIComponent* screen, const char* name) {
        return screen ? screen->findByName<UIComponent>(name) : nullptr;
    }
    UIComponent* endPart(const char* name) { return part(menu->layout, name); }
    UIComponent* pausePart(const char* name) { return part(menu->pauseLayout, name); }
    // The mean saturation (largest channel less smallest) over the middle of the component, its
    // face and its label, as last drawn.
    int saturation(UIComponent* c) {
        const std::array<int, 2> at = rig().pixelOf(c);
        // The samples are 41 across and 7 down, 287 pixels round the centre. A grey pixel adds 0
        // whatever its brightness, and one of (200, 120, 120) adds 80, so the mean tells a
        // coloured face from a grey one even when both are light. The division drops the fraction.
        int sum = 0, count = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -20; dx <= 20; ++dx, ++count) {
                const uint32_t p = rig().pixel(at[0] + dx, at[1] + dy);
                // The pixel is packed with red in bits 16 to 23, green in 8 to 15 and blue in the
                // lowest eight.
                const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                sum += std::max({r, g, b}) - std::min({r, g, b});
            }
        }
        return sum / count;
    }

    // A click on the component, then the frame that delivers what it posted.
    void click(UIComponent* c) {
        // The assertion leaves this helper and not the calling test: with a null component the
        // failure is recorded, nothing is clicked and the test carries on.
        ASSERT_NE(c, nullptr);
        rig().click(c);
        rig().frame();
    }

    // Each message posted, by name, since the counts were cleared.
    std::map<std::string, int> posted;
    // One profile serves all loads of a test, and the screens change neither its mode nor its
    // sides back. A loop over cases must therefore set each field its case depends on, or it
    // inherits the value of the round before.
    GameProfile profile;
    // Owns the screens loaded last. A test whose profile or achievements rig is a local resets it
    // by hand before that local goes, since TearDown runs after the test's locals are destroyed.
    std::unique_ptr<GameEndMenu> menu;
    bool matchStopped = false;
    // Where the screens loaded next unlock the level achievements.
    AchievementsControl* levelAchievements = nullptr;
    // The online link the screens loaded next ask at the rematch.
    const NetLink* link = nullptr;

private:
    std::vector<Subscription> subscriptions_;
    bool matchChannelWasPaused_ = false;
};

// Read the table as two separate choices. The end layout is the one against the computer when
// exactly one side is a computer, online or not; with two sides alike it is the versus one, or the
// online one for two players online. The pause layout follows `online` alone.
TEST_F(EndScreensGlTest, TheSidesChooseTheLayouts) {
    const struct {
        Sides sides;
        const char* end;
        const char* pause;
    } cases[] = {
        {{false, true, false}, "EndGamePvE", "PauseMenuPvE"},
        {{true, false, false}, "EndGamePvE", "PauseMenuPvE"},
        {{true, false, true}, "EndGamePvE", "PauseMenuPvPOnline"},
        {{false, false, false}, "EndGamePvP", "PauseMenuPvE"},
        {{true, true, false}, "EndGamePvP", "PauseMenuPvE"},
        {{false, false, true}, "EndGamePvPOnline", "PauseMenuPvPOnline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        GameEndMenu& screens = load(c.sides);
        ASSERT_NE(screens.layout, nullptr);
        ASSERT_NE(screens.pauseLayout, nullptr);
        EXPECT_EQ(screens.layout->nameId, hashString(c.end));
        EXPECT_EQ(screens.pauseLayout->nameId, hashString(c.pause));
        // Loading must leave the end screen hidden, since it is loaded with the match and shown at
        // its end.
        EXPECT_FALSE(screens.layout->isActive());
        // Every end layout holds the three warnings, taken out of it.
        for (UIComponent* warning : {screens.retryWarning, screens.retryWarningCampaign, screens.retryWarningCampaignEasy}) {
            ASSERT_NE(warning, nullptr);
            EXPECT_EQ(warning->parent, nullptr);
        }
        for (size_t i = 0; i < GameEndMenu::kSoundCount; ++i)
            EXPECT_NE(screens.sounds[i], nullptr) << i;
        // The loop above would also pass if all slots held one source. The first two must differ,
        // or a sound started on one would take the place of the other's.
        EXPECT_NE(screens.sounds[0], screens.sounds[1]);
    }
}

TEST_F(EndScreensGlTest, EveryButtonPostsItsMessageOncePerClick) {
    // Without the confirmation a click on restart posts at once. With it the click would hang a
    // warning in the screen and post nothing, which RestartShowsTheWarningTheMatchCallsFor covers.
    profile.confirmRestart = false;
    GameEndMenu& screens = load({});
    screens.showEnd();
    rig().frame();
    const struct {
        const char* button;
        const char* message;
    } cases[] = {
        {"EndGamePvE_MenuBtn", "GameModule_Finished"},
        {"EndGamePvE_RestartBtn", "GameModule_Restart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        posted.clear();
        click(endPart(c.button));
        // Comparing the whole map checks two things: the expected message came exactly once, and
        // none of the other counted ones came with it.
        EXPECT_EQ(posted, (std::map<std::string, int>{{c.message, 1}}));
        // A double click acts once.
        posted.clear();
        rig().doubleClick(endPart(c.button));
        rig().frame();
        EXPECT_EQ(posted[c.message], 1);
        rig().advance(1.0);
    }
    // The pause panel's resume button pauses (resumes) an offline match through the module.
    screens.setPausePanelVisible(true);
    advance(0.3);
    posted.clear();
    click(pausePart("EndGamePvE_PauseBtn"));
    EXPECT_EQ(posted, (std::map<std::string, int>{{"GameModule_Pause", 1}}));
    // The warnings' buttons hide the panel first, then post.
    const struct {
        const char* button;
        const char* message;
    } answers[] = {{"EndGamePvE_RetryBtn", "GameModule_Restart"},
                   {"EndGamePvE_RedraftBtn", "GameModule_Redraft"},
                   {"EndGamePvE_ReduceBtn", "GameModule_Reduce"}};
    for (const auto& c : answers) {
        SCOPED_TRACE(c.button);
        screens.setPausePanelVisible(true);
        advance(0.3);
        // This compares pointers, not text. It holds because `c` refers to the entries of
        // `answers` itself; the reduce button is sought in the campaign warning and the other two
        // in the plain one.
        UIComponent* panel = c.button == answers[2].button ? screens.retryWarningCampaign : screens.retryWarning;
        // The warning is hung in the panel by hand, since the restart button would post straight
        // away here instead of bringing it up.
        pausePart("PauseMenuPvE_Fons")->addChild(panel);
        panel->setActive(true);
        panel->setAlpha(1.0f, true);
        posted.clear();
        click(part(panel, c.button));
        EXPECT_EQ(posted, (std::map<std::string, int>{{c.message, 1}}));
        advance(0.3);
        EXPECT_FALSE(screens.pauseLayout->isActive());
        // Taken out again but not destroyed: the menu still refers to the warning, and the next
        // round may hang it once more.
        panel->detach();
    }
}

// The button's own alpha decides whether a click counts. At 0.9 it is ignored and at 0.95 it is
// taken, so the limit lies between the two, and a player clicking as the screen appears does not
// leave it by accident.
TEST_F(EndScreensGlTest, TheMenuButtonTakesNoClickWhileFadingIn) {
    GameEndMenu& screens = load({});
    screens.showEnd();
    UIComponent* menuButton = endPart("EndGamePvE_MenuBtn");
    menuButton->setAlpha(0.9f, true);
    click(menuButton);
    EXPECT_TRUE(posted.empty());
    rig().advance(1.0);
    menuButton->setAlpha(0.95f, true);
    click(menuButton);
    EXPECT_EQ(posted["GameModule_Finished"], 1);
    // The online screen's finish button is the same way out.
    load({.redComputer = false, .online = true}).showEnd();
    posted.clear();
    click(endPart("EndGamePvPOnline_FinishPvPBtn"));
    EXPECT_EQ(posted, (std::map<std::string, int>{{"GameModule_Finished", 1}}));
}

TEST_F(EndScreensGlTest, OnlineThePauseButtonTogglesThePanelAndRestartIsGrey) {
    GameEndMenu& screens = load({.redComputer = false, .online = true});
    screens.setPausePanelVisible(true);
    advance(0.3);
    ASSERT_TRUE(screens.pauseLayout->isActive());
    // Nothing pauses online: the panel does not say so.
    auto* title = componentCast<UITextComponent>(pausePart("PauseMenuPvE_Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "The match goes on");
    EXPECT_EQ(pausePart("PauseMenuPvE_Mark"), nullptr) << "no pause sign";
    UIComponent* restart = pausePart("EndGamePvE_RestartBtn");
    // The second part of `hsl` shifts the saturation; close to -1 it takes nearly all colour out
    // of the button.
    EXPECT_LT(restart->hsl.y, -0.9f);
    click(restart);
    EXPECT_TRUE(posted.empty());
    // The same button posts "GameModule_Pause" offline. Here the panel has to hide with no message
    // at all, because the other machine's match cannot be stopped from this one.
    click(pausePart("EndGamePvE_PauseBtn"));
    advance(0.3);
    EXPECT_FALSE(screens.pauseLayout->isActive());
    EXPECT_TRUE(posted.empty());
    screens.togglePausePanel();
    advance(0.3);
    EXPECT_TRUE(screens.pauseLayout->isActive());
}

// An elite match gets the first warning, and `rewarded` picks its text. In the other cases the
// campaign warning shows, except at difficulty 0 or with a difficulty show of 1, where the easy
// one takes its place. Each case is then played from both the end screen and the pause panel.
TEST_F(EndScreensGlTest, RestartShowsTheWarningTheMatchCallsFor) {
    // The order must match that of `panels` below, which these values index.
    enum Panel { Elite, Campaign, Easy };
    const struct {
        bool elite, rewarded;
        int difficulty, show;
        Panel panel;
        const char* text;
    } cases[] = {
        {true, true, 1, 2, Elite, "@BeatenRetryMsg@"},  {true, false, 1, 2, Elite, "@RedraftRetryMsg@"},
        {false, false, 1, 2, Campaign, nullptr},         {false, false, 0, 2, Easy, nullptr},
        {false, false, 2, 1, Easy, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elite << c.rewarded << c.difficulty << c.show);
        profile.eliteMatch = c.elite;
        profile.rewarded = c.rewarded;
        profile.difficulty = c.difficulty;
        profile.difficultyShow = c.show;
        profile.confirmRestart = true;
        GameEndMenu& screens = load({});
        UIComponent* panels[] = {screens.retryWarning, screens.retryWarningCampaign, screens.retryWarningCampaignEasy};
        UIComponent* expected = panels[c.panel];
        // The string table outlives each load, so the entry is emptied first. The text found after
        // the click was then written by this click and not by an earlier case.
        StringTable::current.load()->set("RetryWarningText", "");
        // With the end screen up the warning hangs in it.
        screens.showEnd();
        posted.clear();
        click(endPart("EndGamePvE_RestartBtn"));
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(expected->parent, screens.layout);
        if (c.text)
            EXPECT_EQ(StringTable::current.load()->lookup("RetryWarningText"), c.text);
        advance(0.3);
        EXPECT_TRUE(expected->isActive());
        EXPECT_FLOAT_EQ(expected->alpha, 1.0f);
        // Cancel fades all three out.
        click(part(expected, "EndGamePvE_CancelBtn"));
        advance(0.3);
        for (UIComponent* panel : panels)
            EXPECT_FALSE(panel->isActive());
        // With the pause panel showing, the warning hangs in it.
        screens.setPausePanelVisible(true);
        advance(0.3);
        click(pausePart("EndGamePvE_RestartBtn"));
        // The end screen has not been hidden yet, so both screens are up at this point: the pause
        // panel comes first as the warning's parent.
        EXPECT_EQ(expected->parent, screens.pauseLayout);
        screens.hideEnd();
    }
}

TEST_F(EndScreensGlTest, ThePausePanelPlaysItsSoundsAndFreesThePointers) {
    LoopbackAudio audio;
    ASSERT_TRUE(audio.ready());
    GameEndMenu& screens = load({});
    SoundSource& source = *screens.sounds[0];
    ASSERT_NE(screens.soundMap, nullptr);
    SoundBuffer* pauseIn = screens.soundMap->lookup("PauseIn").at(0);
    SoundBuffer* pauseOut = screens.soundMap->lookup("PauseOut").at(0);
    // Hiding a panel never shown is silent.
    screens.setPausePanelVisible(false);
    advance(0.3);
    // This has to be read before the panel is first shown, because the source keeps its last
    // buffer and would not be null again afterwards.
    EXPECT_EQ(source.buffer, nullptr);
    screens.setPausePanelVisible(true);
    EXPECT_EQ(source.buffer, pauseIn);
    advance(0.3);
    EXPECT_TRUE(screens.pauseLayout->isActive());
    EXPECT_FLOAT_EQ(screens.pauseLayout->alpha, 1.0f);
    screens.setPausePanelVisible(false);
    EXPECT_EQ(source.buffer, pauseOut);
    advance(0.3);
    EXPECT_FALSE(screens.pauseLayout->isActive());

    // Two computer sides: a pointer can work the panel.
    UIPointer second;
    // Both pointers start disabled, so that finding them enabled after the panel shows can be the
    // panel's doing alone.
    second.enabled = false;
    rig().pointer.enabled = false;
    rig().ui.setPointer(&second, 1, true);
    // The load replaces the menu, so `screens` and `source` from above must not be used beyond
    // this line; the rest goes through `menu`.
    load({.blueComputer = true, .redComputer = true}).setPausePanelVisible(true);
    EXPECT_TRUE(rig().pointer.enabled);
    EXPECT_TRUE(second.enabled);
    // `second` is a local, so the interface has to let go of it before the test returns.
    rig().ui.setPointer(nullptr, 1, true);
    // Offline with a difficulty show of 0 there is no panel.
    profile.difficultyShow = 0;
    load({}).setPausePanelVisible(true);
    // The layout is loaded all the same but never hung in the interface, and the sound for showing
    // it is not set either.
    EXPECT_EQ(menu->pauseLayout->parent, nullptr);
    EXPECT_EQ(menu->sounds[0]->buffer, nullptr);
}

// The white text fades on the interface's channel and the background waits on the match's. After
// 0.25 s of both, the match stands for 1.5 s: the text finishes, the background does not start. It
// is still hidden at 1.05 s of match time and visible at 1.65 s, though by the first of these the
// interface has run 2.55 s.
TEST_F(EndScreensGlTest, AResultScreenOpensOnTheMatchChannel) {
    GameScreens screens(MatchScreenServices{.resources = rig().resources, .ui = rig().ui, .strings = StringTable::current});
    profile.gameMode = 0;
    profile.players[1].ai = true;
    screens.load(profile);
    GameEndMenu& end = screens.end;
    UIComponent* white = part(end.layout, "EndGamePvE_WhiteText");
    UIComponent* background = part(end.layout, "EndGamePvE_Background");
    // Read before the results open, since opening them changes the scale; the end of the test
    // compares against the layout's own size.
    const Vector3 textScale = white->localTransform.scale;
    screens.showPvEResults(MatchResult::Side1Won, false);
    screens.showEnd();
    EXPECT_EQ(white->alpha, 0.0f);
    advance(0.25);
    EXPECT_GT(white->alpha, 0.2f);
    EXPECT_LT(white->alpha, 0.8f);
    // The reveal waits for the match's channel: a paused match holds it.
    matchStopped = true;
    advance(1.5);
    EXPECT_FLOAT_EQ(white->alpha, 1.0f);
    EXPECT_EQ(background->alpha, 0.0f);
    matchStopped = false;
    advance(0.8);
    EXPECT_EQ(background->alpha, 0.0f);
    advance(0.6);
    EXPECT_GT(background->alpha, 0.0f);
    advance(1.0);
    EXPECT_FLOAT_EQ(background->alpha, 1.0f);
    // The texts' pop ends at their own size.
    EXPECT_FLOAT_EQ(white->localTransform.scale.x, textScale.x);
    EXPECT_FLOAT_EQ(white->localTransform.scale.y, textScale.y);
    screens.unload();
}

// The match writes its result texts after the screens loaded; each result screen, with or
// without a current profile, shows them and not what the table held at load.
TEST_F(EndScreensGlTest, EveryResultScreenShowsTheTextsWrittenAfterItLoaded) {
    StringTable* table = StringTable::current.load();
    ASSERT_NE(table, nullptr);
    const std::string before = table->lookup("EndGameWhiteText");
    const struct {
        const char* screen;
        Sides sides;
        void (*show)(GameScreens&);
    } cases[] = {
        {"against the computer", {false, true, false}, [](GameScreens& s) { s.showPvEResults(MatchResult::Side1Won, false); }},
        {"versus", {false, false, false}, [](GameScreens& s) { s.showVersusResults(MatchResult::Side1Won); }},
        {"online", {false, false, true}, [](GameScreens& s) { s.showOnlineResults(MatchResult::Side1Won, false, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        profile.players[0].ai = c.sides.blueComputer;
        profile.players[1].ai = c.sides.redComputer;
        profile.online = c.sides.online;
        GameScreens screens(MatchScreenServices{.resources = rig().resources, .ui = rig().ui, .strings = StringTable::current});
        screens.load(profile);
        // The entry is a reference to another key, written after the load. The screen must resolve
        // it when it shows, so the expected text is that of the key between the signs.
        table->set("EndGameWhiteText", "@TextEndgameWhiteBluePlayer@");
        c.show(screens);
        screens.showEnd();
        auto* white = componentCast<UITextComponent>(part(screens.end.layout, "EndGamePvE_WhiteText"));
        const std::string shown = white ? white->text() : "(no white text)";
        // Put back before anything is checked and before the next case loads, so that each screen
        // is loaded with the old text in the table. A missing component gives a placeholder string
        // instead of a null access, so this line is reached in that case too.
        table->set("EndGameWhiteText", before);
        EXPECT_EQ(shown, table->lookup("TextEndgameWhiteBluePlayer"));
        screens.unload();
    }
}

// A match begun again half a second into its results: the roll, the stars and their sounds stop
// there, and the level the roll was to pass keeps its achievement.
TEST_F(EndScreensGlTest, ARestartFromTheResultsStopsThemAndKeepsTheLevelPassed) {
    LoopbackAudio audio;
    ASSERT_TRUE(audio.ready());
    AchievementsRig achievements(&rig().bus, &rig().resources);
    // 6895 is 1615 points into level 9, which starts at 5280 and ends at 6900. The 10 points of
    // the reward would carry the roll to level 10, but the screen is hidden after half a second,
    // before it gets there.
    achievements.profile().pve = 6895;
    profile.players[1].ai = true;
    profile.matchId = 7;
    profile.rewards = {RewardEntry{.experience = 10}};
    GameScreens screens(servicesWith(achievements));
    screens.load(profile);
    screens.showPvEResults(MatchResult::Side1Won, true);
    screens.showEnd();
    advance(0.5);
    screens.hideEnd();
    // Checked before any more time passes: hiding the results must itself grant what the rest of
    // the roll would have granted.
    EXPECT_TRUE(achievements.control.isUnlocked(8));
    advance(5.0);
    StringTable& table = *StringTable::current.load();
    // Had the roll kept running for these five seconds, it would have written "10" here.
    EXPECT_EQ(table.lookup("PlayerLevel"), "9");
    for (tq::SoundSource* source : screens.end.sounds)
        EXPECT_FALSE(source && source->isPlaying());
}

// A won match pays into the current profile and the screen rolls it up: 1615 of level 9's 1620
// plus 10 crosses into level 10.
TEST_F(EndScreensGlTest, AWonMatchPaysAndRollsTheBarIntoTheNextLevel) {
    LoopbackAudio audio;
    ASSERT_TRUE(audio.ready());
    AchievementsRig achievements(&rig().bus, &rig().resources);
    PlayerProfile& player = achievements.profile();
    player.pve = 6895;
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    profile.matchId = 7;
    profile.rewards = {RewardEntry{.reagents = 2, .clues = 3, .experience = 10}};
    GameScreens screens(servicesWith(achievements));
    screens.load(profile);
    GameEndMenu& end = screens.end;
    screens.showPvEResults(MatchResult::Side1Won, true);
    screens.showEnd();
    StringTable& table = *StringTable::current.load();
    EXPECT_EQ(table.lookup("RewardXP"), "10");
    EXPECT_EQ(table.lookup("RewardClues"), "4");
    EXPECT_EQ(table.lookup("PlayerLevel"), "9");
    // The profile holds the full sum as soon as the results open, while the table still says level
    // 9. The roll is display only, so leaving the screen early costs the player nothing.
    EXPECT_EQ(player.pve, 6905u);
    auto* bar = componentCast<UIProgressBar>(part(end.layout, "EndGamePvE_XpBar"));
    ASSERT_NE(bar, nullptr);
    // 6895 less the 5280 at which level 9 starts. The bar counts within the level, not from the
    // beginning.
    EXPECT_FLOAT_EQ(bar->value, 1615.0f);
    UIComponent* best = part(end.layout, "EndGame_BestScoreMsg");
    UIComponent* levelUp = part(end.layout, "EndGame_LevelUpMsg");
    UIComponent* newStars = part(end.layout, "EndGame_NewStarMsg");
    // The waits from here add up on both channels: 1.9 s with no message, 2.1 s with the best
    // score, 3.1 s with the new stars' message, 3.6 s with the level up, and 5.2 s when the roll
    // and the star have come to rest. Changing one wait shifts all checks after it.
    advance(1.9);
    EXPECT_FALSE(best->isActive());
    EXPECT_FALSE(levelUp->isActive());
    advance(0.2);
    EXPECT_TRUE(best->isActive());
    EXPECT_EQ(end.sounds[4]->buffer, end.soundMap->lookup("BestScore").at(0));
    EXPECT_EQ(table.lookup("PlayerLevel"), "9");
    // At 3 s the new star grows in from five times its size.
    advance(1.0);
    EXPECT_TRUE(newStars->isActive());
    UIComponent* firstStar = part(end.layout, "EndGame_StarFull");
    advance(0.1);
    EXPECT_GT(firstStar->localTransform.scale.x, 1.0f);
    advance(0.4);
    EXPECT_TRUE(levelUp->isActive());
    EXPECT_EQ(table.lookup("PlayerLevel"), "10");
    EXPECT_EQ(end.sounds[3]->buffer, end.soundMap->lookup("LevelUp").at(0));
    EXPECT_TRUE(achievements.control.isUnlocked(8));
    advance(1.6);
    // 6905 less 6900, the start of level 10, leaves 5, and the bar's new limit is that level's
    // length of 1900.
    EXPECT_EQ(table.lookup("PlayerCurrXP"), "5");
    EXPECT_EQ(table.lookup("PlayerNextXP"), "1900");
    EXPECT_FLOAT_EQ(bar->value, 5.0f);
    EXPECT_TRUE(firstStar->isActive());
    EXPECT_FLOAT_EQ(firstStar->localTransform.scale.x, 1.0f);
    EXPECT_EQ(end.sounds[0]->buffer, end.soundMap->lookup("Star1").at(0));
    screens.unload();
}

// A lost match pays nothing: the level, the bar held, the old stars and no new-star message.
TEST_F(EndScreensGlTest, ALostMatchShowsTheOldStars) {
    AchievementsRig achievements(&rig().bus, &rig().resources);
    PlayerProfile& player = achievements.profile();
    player.pve = 50;
    player.stars[7] = 2;
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    profile.matchId = 7;
    profile.rewards = {RewardEntry{.experience = 10}};
    GameEndMenu& end = load({});
    // The result 2 is a win for side 2, the computer. The reward of 10 listed in the profile must
    // then not be paid, which the "0" and the unchanged 50 below confirm.
    end.showPvEResults(player, 2, false);
    std::vector<UIComponent*> full;
    std::vector<UIComponent*> empty;
    end.layout->findAllById(hashString("EndGame_StarFull"), full);
    end.layout->findAllById(hashString("EndGame_StarEmpty"), empty);
    ASSERT_EQ(full.size(), 3u);
    ASSERT_EQ(empty.size(), 3u);
    // Longer than the 5.2 s in which a won match finishes its roll and stars, so a message that is
    // still hidden now was never going to show.
    advance(5.5);
    EXPECT_EQ(StringTable::current.load()->lookup("RewardXP"), "0");
    EXPECT_EQ(StringTable::current.load()->lookup("PlayerCurrXP"), "50");
    for (size_t i = 0; i < 3; ++i) {
        // The profile's two stars for match 7 fill the first two places, and the third place shows
        // the empty star.
        EXPECT_EQ(full[i]->isActive(), i < 2) << i;
        EXPECT_EQ(empty[i]->isActive(), i == 2) << i;
    }
    EXPECT_FALSE(part(end.layout, "EndGame_NewStarMsg")->isActive());
    EXPECT_FALSE(part(end.layout, "EndGame_LevelUpMsg")->isActive());
}

// A match without a difficulty to show (the tutorials) cannot restart: its restart button is drawn
// grey beside the coloured menu button and a click on it does nothing; another match's restart
// keeps its colour.
TEST_F(EndScreensGlTest, ARestartThatCannotBeUsedIsDrawnGrey) {
    AchievementsRig achievements(&rig().bus, &rig().resources);
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    for (const int show : {0, 2}) {
        SCOPED_TRACE(show);
        profile.difficultyShow = show;
        GameEndMenu& end = load({});
        end.showPvEResults(achievements.profile(), 2, false);
        end.showEnd();
        advance(3.0);
        UIComponent* restart = endPart("EndGamePvE_RestartBtn");
        // The menu button is the control: were the samples taken off the button or before it had
        // faded in, it would read as grey too and this would fail first.
        EXPECT_GT(saturation(endPart("EndGamePvE_MenuBtn")), 40);
        if (show != 0) {
            EXPECT_GT(saturation(restart), 40);
            continue;
        }
        EXPECT_LT(saturation(restart), 10);
        posted.clear();
        click(restart);
        advance(0.3);
        EXPECT_TRUE(posted.empty());
        // The click must not hang a warning either; with no parent, none of the three is in the
        // interface.
        for (UIComponent* warning : {end.retryWarning, end.retryWarningCampaign, end.retryWarningCampaignEasy})
            EXPECT_EQ(warning->parent, nullptr);
    }
}

// A fourth reward entry records four stars; the screen draws and grows three, and a layout short of
// empty stars pairs only as many full ones, leaving the others as they are.
TEST_F(EndScreensGlTest, AtMostThreeStarsGrowPairedUpToTheShorterList) {
    const struct {
        const char* name;
        size_t emptyStars;
        size_t grown;
    } cases[] = {{"four stars earned", 3, 3}, {"a layout with two empty stars", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AchievementsRig achievements(&rig().bus, &rig().resources);
        PlayerProfile& player = achievements.profile();
        profile.players[1].ai = true;
        profile.eliteMatch = false;
        profile.matchId = 7;
        profile.difficulty = 3;
        profile.rewards = {RewardEntry{.experience = 1}, RewardEntry{.experience = 1}, RewardEntry{.experience = 1},
                           RewardEntry{.experience = 1}};
        GameEndMenu& end = load({});
        std::vector<UIComponent*> full;
        std::vector<UIComponent*> empty;
        end.layout->findAllById(hashString("EndGame_StarFull"), full);
        end.layout->findAllById(hashString("EndGame_StarEmpty"), empty);
        ASSERT_EQ(full.size(), 3u);
        // Shortens the layout before the results read it. A component is detached before it is
        // deleted, so that its parent keeps no pointer to it, and then leaves the test's own list.
        while (empty.size() > c.emptyStars) {
            empty.back()->detach();
            delete empty.back();
            empty.pop_back();
        }
        // The third star's size before the results. In the case with two empty stars nothing pairs
        // with it, so it must still have this size at the end.
        const float layoutScale = full[2]->localTransform.scale.x;
        end.showPvEResults(player, 1, false);
        EXPECT_EQ(end.payout.starsAfter, 4);
        advance(6.0);
        for (size_t i = 0; i < 3; ++i) {
            if (i < c.grown) {
                EXPECT_TRUE(full[i]->isActive()) << i;
                EXPECT_FLOAT_EQ(full[i]->localTransform.scale.x, 1.0f) << i;
            } else {
                EXPECT_FLOAT_EQ(full[i]->localTransform.scale.x, layoutScale) << i;
            }
        }
        // The menu goes before `achievements`, which holds the player it was shown with and is
        // destroyed at the end of each round.
        menu.reset();
    }
}

// What the screens pay and count is in the profile's file once the match saves it.
TEST_F(EndScreensGlTest, WhatAMatchPaidIsReadBackFromTheSavedProfile) {
    AchievementsRig achievements(&rig().bus, &rig().resources);
    PlayerProfile& player = achievements.profile();
    player.pve = 95;
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    profile.matchId = 7;
    profile.rewards = {RewardEntry{.reagents = 3, .clues = 2, .experience = 10}};
    load({}).showPvEResults(player, 1, false);
    menu.reset();
    // The second match is online in mode 4 and won by side 1, so it adds a victory, a point and a
    // king victory. It pays no experience: 95 and the 10 of the first match make the 105 read back
    // below.
    profile.players[1].ai = false;
    profile.players[1].remote = true;
    profile.gameMode = 4;
    load({.redComputer = false, .online = true}).showOnlineResults(player, 1, false, false);
    menu.reset();
    player.save();
    // The file may be read only after the save has finished, so the wait has to stand before
    // loadForUser.
    player.waitForSave();

    // A new profile, so that what it holds after loading came from the file and not from the
    // object that was saved.
    PlayerProfile readBack;
    readBack.loadForUser("Water");
    EXPECT_EQ(readBack.pve, player.pve);
    EXPECT_EQ(readBack.pve, 105u);
    EXPECT_EQ(readBack.reagents, player.reagents);
    EXPECT_EQ(readBack.clues, player.clues);
    EXPECT_GT(readBack.reagents, 0u);
    EXPECT_EQ(readBack.stars.at(7), player.stars.at(7));
    EXPECT_GT(readBack.stars.at(7), 0);
    EXPECT_EQ(readBack.onlineVictories, 1u);
    EXPECT_EQ(readBack.pvp, 1u);
    EXPECT_EQ(readBack.pvpKing, 1u);
    EXPECT_EQ(readBack.lastPlayedOnlineBrall, -1);
}

// A reward from level 9 to 11: the roll crosses one boundary and lands on level 11, and "Level10",
// passed on the way, unlocks all the same.
TEST_F(EndScreensGlTest, ALevelAchievementPassedOnTheWayUnlocks) {
    AchievementsRig achievements(&rig().bus, &rig().resources);
    PlayerProfile& player = achievements.profile();
    player.pve = 6895;
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    // 6895 and 2000 make 8895. Level 10 runs from 6900 for 1900 points, so level 11 starts at 8800
    // and the roll ends 95 points into it.
    profile.rewards = {RewardEntry{.experience = 2000}};
    // Set before the load, since the menu receives the pointer when it is made. For the same
    // reason the menu is reset at the end, before the rig it points into is destroyed.
    levelAchievements = &achievements.control;
    GameEndMenu& end = load({});
    end.showPvEResults(player, 1, false);
    advance(5.5);
    EXPECT_EQ(StringTable::current.load()->lookup("PlayerLevel"), "11");
    EXPECT_TRUE(achievements.control.isUnlocked(8));
    EXPECT_FALSE(achievements.control.isUnlocked(9));
    menu.reset();
}

// 95 and 4 make 99 of 100: the roll ends a point short and shows no level up.
TEST_F(EndScreensGlTest, ARollThatStopsShortOfALevelShowsNoLevelUp) {
    AchievementsRig achievements(&rig().bus, &rig().resources);
    PlayerProfile& player = achievements.profile();
    player.pve = 95;
    profile.players[1].ai = true;
    profile.eliteMatch = false;
    profile.rewards = {RewardEntry{.experience = 4}};
    GameEndMenu& end = load({});
    end.showPvEResults(player, 1, false);
    advance(5.5);
    EXPECT_EQ(StringTable::current.load()->lookup("PlayerCurrXP"), "99");
    EXPECT_EQ(StringTable::current.load()->lookup("PlayerLevel"), "1");
    EXPECT_FALSE(part(end.layout, "EndGame_LevelUpMsg")->isActive());
}

TEST_F(EndScreensGlTest, TheModeChoosesTheScoreLabels) {
    const struct {
        int mode;
        // The flags follow the order in which the labels are gathered below, one name after
        // another. The layout has two components under the combat name, hence two flags for it.
        std::vector<bool> shown;  // combat, combat, endless, attack
    } cases[] = {{0, {1, 1, 0, 0}}, {1, {1, 1, 0, 0}}, {4, {1, 1, 0, 0}}, {5, {1, 1, 0, 0}},
                 {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}}, {6, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        profile.gameMode = c.mode;
        GameEndMenu& screens = load({});
        screens.showEnd();
        screens.showScoreLabels();
        std::vector<UIComponent*> labels;
        for (const char* name : {"EndGame_CombatScore", "EndGame_EndlessScore", "EndGame_AttackScore"})
            screens.layout->findAllById(hashString(name), labels);
        // Guards the indexing of the four flags: a layout with a label more or fewer would shift
        // each one after it onto the wrong component.
        ASSERT_EQ(labels.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(labels[i]->isActive(), c.shown[i]) << i;
    }
    // The attack match ends when its clock has run out, so its label gives the score that won
    // the medal, not the time.
    StringTable* table = StringTable::current.load();
    table->set("BlueTowerHP", "7");
    // A different text from the score's, so that a label built from the time would show and fail
    // the comparison.
    table->set("MatchTime", "00:00");
    auto* attack = componentCast<UITextComponent>(part(load({}).layout, "EndGame_AttackScore"));
    ASSERT_NE(attack, nullptr);
    attack->refresh();
    EXPECT_EQ(attack->text(), "Score: 7");
}

TEST_F(EndScreensGlTest, TheVersusWinnersScorePops) {
    LoopbackAudio audio;
    ASSERT_TRUE(audio.ready());
    const struct {
        int32_t result;
        bool blue, red;
    } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        GameEndMenu& screens = load({.redComputer = false});
        UIComponent* blue = endPart("BluePvPScore");
        UIComponent* red = endPart("RedPvPScore");
        ASSERT_TRUE(blue && red);
        // The size before the pop, taken from the blue score and used for both, so the two scores
        // must have the same size in the layout.
        const float size = blue->localTransform.scale.x;
        screens.showEnd();
        screens.showVersusResults(c.result);
        rig().frame();
        EXPECT_EQ(blue->localTransform.scale.x > size * 1.2f, c.blue);
        EXPECT_EQ(red->localTransform.scale.x > size * 1.2f, c.red);
        SoundBuffer* score = screens.soundMap->lookup("ScorePvP").at(0);
        // A draw must leave the source without the sound. The menu is loaded anew for each case,
        // so the buffer cannot be left over from the winner before.
        EXPECT_EQ(screens.sounds[3]->buffer == score, c.result != 0);
        advance(0.5);
        EXPECT_FLOAT_EQ(blue->localTransform.scale.x, size);
    }
}

TEST_F(EndScreensGlTest, TheEndScreenComesBackAfterTheOptions) {
    GameEndMenu& screens = load({});
    screens.showEnd();
    click(endPart("MainMenu_OptionsBtn"));
    EXPECT_FALSE(screens.layout->isActive());
    // No options screen runs here; the test posts the closing message in its place, and the next
    // frame delivers it.
    rig().bus.enqueue(Message("OptionsPopupClosed"));
    rig().frame();
    EXPECT_TRUE(screens.layout->isActive());
    // A screen that was not showing stays hidden.
    screens.hideEnd();
    rig().bus.enqueue(Message("OptionsPopupClosed"));
    rig().frame();
    EXPECT_FALSE(screens.layout->isActive());
}

TEST_F(EndScreensGlTest, UnloadLeavesNothingInTheInterface) {
    const size_t before = rig().ui.root.children.size();
    // A warning shown in the pause panel.
    GameEndMenu& screens = load({});
    // A warning hanging in the pause panel has moved from where load left it, so unload must cope
    // with it as a child of another layout.
    screens.setPausePanelVisible(true);
    advance(0.3);
    click(pausePart("EndGamePvE_RestartBtn"));
    ASSERT_EQ(screens.retryWarning->parent, screens.pauseLayout);
    screens.unload();
    EXPECT_EQ(rig().ui.root.children.size(), before);
    // The end screen up, with its results opening.
    load({}).showEnd();
    // The menu is destroyed 0.2 s into this opening, with its animations still under way.
    menu->openResults("EndGamePvE_Background");
    advance(0.2);
    menu.reset();
    rig().frame();
    EXPECT_EQ(rig().ui.root.children.size(), before);
    // Time goes on after the menu is gone. An animation left behind would run in these steps, on
    // components that no longer exist.
    advance(1.5);
}

} // namespace
} // namespace tq::test

namespace tq::test {
namespace {

// An online link whose state the test sets.
struct LinkState : NetLink {
    void sendSnapshot(int32_t) override {}
    // Answers with `up` at the moment it is asked, so a test may change the link after loading the
    // screens.
    bool linkConnected() const override { return up; }
    bool up = true;
};

// The online end screen of this machine (the host plays side 1, the guest side 2), with the
// "HostGameEnd" messages it posts.
class OnlineEndGlTest : public EndScreensGlTest {
protected:
    enum class Machine : bool { Host, Guest };

    GameEndMenu& loadOnline(Machine machine, int32_t gameMode = 1) {
        profile.gameMode = gameMode;
        // The host decides the match and plays side 1, so for it side 2 is the remote one; for the
        // guest it is the other way round. A result is a win when it names this machine's own
        // side.
        profile.authoritative = machine == Machine::Host;
        profile.players[0].remote = machine == Machine::Guest;
        profile.players[1].remote = machine == Machine::Host;
        // The menu keeps this pointer, and `linkState` is destroyed before the base fixture's
        // members. That is in order because TearDown has already reset the menu.
        link = &linkState;
        GameEndMenu& screens = load({.redComputer = false, .online = true});
        gameEnds_.clear();
        subscription_.subscribe("HostGameEnd", [this](const Message& message) {
            // The payload is copied, so the test can read it after the message is gone.
            gameEnds_.emplace_back(message.payload, message.payload + message.size);
            return true;
        });
        return screens;
    }
    bool shown(const char* name) {
        UIComponent* c = endPart(name);
        // A part that is absent counts as not shown, and any alpha above 0 counts as shown, so a
        // text that has begun to fade in already passes.
        return c && c->isActive() && c->alpha > 0.0f;
    }
    std::string countdown() { return StringTable::current.load()->lookup("PvPOnlineCountdown"); }
    const std::vector<std::vector<uint8_t>>& gameEnds() { return gameEnds_; }

    LinkState linkState;
    PlayerProfile player;

private:
    std::vector<std::vector<uint8_t>> gameEnds_;
    Subscription subscription_;
};

// A win adds a victory and a point and counts for its mode; a loss or a draw takes a point and
// stops at 0, where the unsigned count would otherwise wrap. Modes 2 and 3 change nothing. The
// guest's tenth: result 2 is its own side, so 9 and 4 become 10 and 5, and achievement 27 unlocks.
TEST_F(OnlineEndGlTest, KeepsTheOnlineCountsOfCombatKingAndCaptureAndUnlocksTheVictories) {
    const struct {
        const char* name;
        Machine machine;
        int32_t gameMode, result;
        uint32_t victories, points;
        uint32_t victoriesAfter, pointsAfter, modeAfter;
        int achievement;  // -1: none
    } cases[] = {
        {"first combat victory", Machine::Host, 1, 1, 0, 0, 1, 1, 1, 26},
        {"tenth, by the guest", Machine::Guest, 1, 2, 9, 4, 10, 5, 1, 27},
        {"hundredth, king", Machine::Host, 4, 1, 99, 0, 100, 1, 1, 28},
        {"a capture victory", Machine::Guest, 5, 2, 3, 0, 4, 1, 1, -1},
        {"a loss at 0 points", Machine::Host, 1, 2, 5, 0, 5, 0, 0, -1},
        {"a loss at 3 points", Machine::Guest, 1, 1, 5, 3, 5, 2, 0, -1},
        {"a draw is a loss", Machine::Host, 1, 0, 5, 3, 5, 2, 0, -1},
        {"attack counts nothing", Machine::Host, 2, 1, 0, 3, 0, 3, 0, -1},
        {"endless counts nothing", Machine::Host, 3, 1, 9, 3, 9, 3, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AchievementsRig achievements(&rig().bus, &rig().resources);
        levelAchievements = &achievements.control;
        PlayerProfile& player = achievements.profile();
        player.onlineVictories = c.victories;
        player.pvp = c.points;
        // Set to a mode first, so that the -1 found afterwards shows that the results cleared it.
        player.lastPlayedOnlineBrall = c.gameMode;
        GameEndMenu& screens = loadOnline(c.machine, c.gameMode);
        screens.showOnlineResults(player, c.result, false, false);
        EXPECT_EQ(player.onlineVictories, c.victoriesAfter);
        EXPECT_EQ(player.pvp, c.pointsAfter);
        // Together with the next line this shows that the other two mode counts are 0: the sum and
        // the count of the mode played must both equal the same number.
        EXPECT_EQ(player.pvpCombat + player.pvpKing + player.pvpCapture, c.modeAfter);
        EXPECT_EQ(c.gameMode == 4 ? player.pvpKing : c.gameMode == 5 ? player.pvpCapture : player.pvpCombat, c.modeAfter);
        EXPECT_EQ(player.lastPlayedOnlineBrall, -1);
        // All three are checked in each case. Reaching 10 must not also unlock the one for the
        // first victory, and -1 matches none of them.
        for (uint32_t id : {26u, 27u, 28u})
            EXPECT_EQ(achievements.control.isUnlocked(id), static_cast<int>(id) == c.achievement) << id;
        menu.reset();
    }
}

TEST_F(OnlineEndGlTest, TheCountdownRunsSevenSecondsAndOnlyTheConnectedHostAsksForTheRematch) {
    const struct {
        const char* name;
        Machine machine;
        bool linkUp;
        int32_t result;
        bool posted, errorShown;
    } cases[] = {
        {"host, a win", Machine::Host, true, 1, true, false},
        {"host, a draw", Machine::Host, true, 0, true, false},
        {"guest", Machine::Guest, true, 2, false, false},
        {"host, link gone", Machine::Host, false, 2, false, true},
        {"guest, link gone", Machine::Guest, false, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameEndMenu& screens = loadOnline(c.machine);
        // Set in each round, since `linkState` belongs to the fixture and keeps the value of the
        // case before.
        linkState.up = c.linkUp;
        screens.showOnlineResults(player, c.result, false, false);
        EXPECT_EQ(countdown(), "0:07");
        EXPECT_TRUE(shown("EndGamePvPOnline_TimerText"));
        EXPECT_TRUE(shown("EndGamePvPOnline_Text"));
        EXPECT_FALSE(shown("EndGamePvPOnline_CowardText"));
        EXPECT_FALSE(shown("EndGamePvPOnline_ErrorText"));
        std::vector<std::string> read;
        // 139 steps make 6.95 s, just short of the seven. The list keeps a text when it changes:
        // the first step leaves 6.95 s and reads "0:06", as the fraction is dropped, and "0:00"
        // stands through the whole last second. No request may have gone out yet.
        for (int step = 0; step < 139; ++step) {
            advance(0.05);
            if (read.empty() || read.back() != countdown())
                read.push_back(countdown());
        }
        EXPECT_EQ(read, (std::vector<std::string>{"0:06", "0:05", "0:04", "0:03", "0:02", "0:01", "0:00"}));
        EXPECT_TRUE(gameEnds().empty());
        // This passes 7 s, and the extra frame delivers a message posted in the last step.
        advance(0.1);
        rig().frame();
        EXPECT_EQ(countdown(), "0:00");
        ASSERT_EQ(gameEnds().size(), c.posted ? 1u : 0u);
        // The payload is a single byte, the result, and a draw is sent as 0 like any other.
        if (c.posted)
            EXPECT_EQ(gameEnds()[0], std::vector<uint8_t>{static_cast<uint8_t>(c.result)});
        EXPECT_EQ(shown("EndGamePvPOnline_ErrorText"), c.errorShown);
        EXPECT_EQ(shown("EndGamePvPOnline_TimerText"), !c.errorShown);
        // The countdown must ask once: two more seconds bring no second message.
        advance(2.0);
        EXPECT_EQ(gameEnds().size(), c.posted ? 1u : 0u);
    }
}

TEST_F(OnlineEndGlTest, APeerGoneStopsTheCountdownOrLeavesNoneAndSaysWhy) {
    enum class Gone { DuringCountdown, DuringMatch };
    const struct {
        const char* name;
        Gone when;
        bool error;
    } cases[] = {
        {"left during the countdown", Gone::DuringCountdown, false},
        {"an error during the countdown", Gone::DuringCountdown, true},
        {"left during the match", Gone::DuringMatch, false},
        {"an error during the match", Gone::DuringMatch, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameEndMenu& screens = loadOnline(Machine::Host);
        const bool duringMatch = c.when == Gone::DuringMatch;
        // The last two arguments say that the peer left during the match and that it was an error.
        // When it left later, the first is false and the countdown starts even if the error flag
        // is set; showPeerDisconnected then stops it after three of its seven seconds.
        screens.showOnlineResults(player, duringMatch ? (c.error ? 0 : 1) : 2, duringMatch, c.error);
        advance(3.0);
        if (!duringMatch) {
            EXPECT_EQ(countdown(), "0:04");
            screens.showPeerDisconnected(c.error);
        }
        // Nine seconds in all, beyond the end of the countdown. The machine is a host whose link
        // still answers as connected, so the stopped countdown is what keeps the request from
        // going out.
        advance(6.0);
        rig().frame();
        EXPECT_TRUE(gameEnds().empty());
        if (!duringMatch)
            EXPECT_EQ(countdown(), "0:04");
        EXPECT_EQ(shown("EndGamePvPOnline_CowardText"), !c.error);
        EXPECT_EQ(shown("EndGamePvPOnline_ErrorText"), c.error);
        EXPECT_FALSE(shown("EndGamePvPOnline_TimerText"));
        EXPECT_FALSE(shown("EndGamePvPOnline_Text"));
    }
}

} // namespace
} // namespace tq::test
