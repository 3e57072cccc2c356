// The countdown a match opens with, over a match on the harness's driven clock and drawn by the
// real interface: its steps on the match's channel, the message at its end, a pause in the middle,
// a new language, a restart, and the orange text's pixels.
#include "engine/core/game_clock.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_text_component.h"
#include "game/match/game_profile.h"
#include "game/match/game_screens.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/support/interface_rig.h"
#include "tests/support/match_harness.h"
#include "tests/support/recording_presentation.h"
#include "tests/support/scoped_global_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {
namespace {

constexpr const char* kMatch = R"(<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>
    <board>data/boards/b3.xml</board><map>data/maps/combat.xml</map><difficulty show="1"/>
    <player id="1" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
      <skill tier="1" number="1"/></player>
    <player id="2" towerhp="5" ai="true"><resources air="10" water="10" fire="10" earth="10"/>
      <skill tier="1" number="1"/></player></gameprofile>)";

class EntryScreenGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        presentation.screens = [this] {
            auto made = std::make_unique<GameScreens>(
                MatchScreenServices{.resources = rig().resources, .ui = rig().ui, .strings = StringTable::current});
            screens = made.get();
            return made;
        };
        finished.subscribe("GameEntry_CountdownFinished", [this](const Message&) {
            finishedAt.push_back(matchTime());
            return true;
        });
    }

    void begin(int show, bool confirmRestart = true) {
        ASSERT_TRUE(harness.readProfile(files.write("match.xml", kMatch)));
        harness.profile.difficultyShow = show;
        harness.profile.confirmRestart = confirmRestart;
        ASSERT_TRUE(harness.startMatch(3));
        ASSERT_TRUE(harness.begin());
        start = matchTime();
    }
    double matchTime() { return harness.clock.channelTime(7) - start; }

    // A frame of the match and of the interface, drawn when asked.
    void frame(bool draw = false) {
        harness.frame();
        InterfaceRig::setInterfaceTime(InterfaceRig::interfaceTime() + 1.0 / 60);
        if (draw)
            rig().frame();
        else
            rig().tweens.update();
    }
    // Frames until the match's channel reaches the time from the start.
    void until(double time, bool draw = false) {
        while (matchTime() < time - 1e-9)
            frame(draw);
    }

    std::string orange() { return StringTable::current.load()->lookup("TextStartGameOrange"); }
    UITextComponent& text(UIComponent* c) { return *componentCast<UITextComponent>(c); }

    // The box of the orange text's lit pixels on the target (x0, y0, x1, y1); x1 < x0 for none.
    std::array<int, 4> orangeBox() {
        std::array<int, 4> box{InterfaceRig::kWidth, InterfaceRig::kHeight, -1, -1};
        for (int y = 0; y < static_cast<int>(InterfaceRig::kHeight); ++y) {
            for (int x = 0; x < static_cast<int>(InterfaceRig::kWidth); ++x) {
                const uint32_t p = rig().pixel(x, y);
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (r > 120 && r > g + 50 && g > b + 20) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                }
            }
        }
        return box;
    }

    TempDir files;
    RecordingPresentation presentation;
    MatchHarness harness{&presentation};
    ScopedGlobalBus globalBus{&harness.bus};
    GameScreens* screens = nullptr;
    Subscription finished;
    std::vector<double> finishedAt;
    double start = 0;
};

TEST_F(EntryScreenGlTest, CountsThreeTwoOneFightAndFinishesOnce) {
    begin(1);
    GameEntryMenu& entry = screens->entry;
    ASSERT_NE(entry.layout, nullptr);
    EXPECT_EQ(entry.layout->parent, &rig().ui.root);
    frame();
    EXPECT_EQ(orange(), "3");
    EXPECT_THAT(text(entry.orangeText).text(), testing::EndsWith("]]3"));
    const struct {
        double at;
        const char* shown;
    } steps[] = {{0.98, "3"}, {1.02, "2"}, {1.98, "2"}, {2.02, "1"}, {2.98, "1"}, {3.02, "@ButtonFight@"}};
    for (const auto& s : steps) {
        until(s.at);
        EXPECT_EQ(orange(), s.shown) << s.at;
    }
    EXPECT_THAT(text(entry.orangeText).text(), testing::EndsWith("]]Fight!"));
    until(4.95);
    EXPECT_TRUE(finishedAt.empty());
    until(6.5);
    ASSERT_EQ(finishedAt.size(), 1u);
    EXPECT_NEAR(finishedAt[0], 5.0, 0.02);
    EXPECT_EQ(entry.countdownStep, -2);

    // A restart counts from 3 again, and finishes once more.
    ASSERT_TRUE(harness.match().beginMatch());
    start = harness.clock.channelTime(7);
    frame();
    EXPECT_EQ(orange(), "3");
    until(5.5);
    EXPECT_EQ(finishedAt.size(), 2u);
}

TEST_F(EntryScreenGlTest, APauseFreezesTheCountdownAndTheResumeKeepsItsSpacing) {
    begin(1);
    until(1.5);
    EXPECT_EQ(orange(), "2");
    harness.match().setPaused(true);
    for (int f = 0; f < 120; ++f)
        frame();
    EXPECT_EQ(orange(), "2");
    harness.match().setPaused(false);
    until(1.98);
    EXPECT_EQ(orange(), "2");
    until(2.05);
    EXPECT_EQ(orange(), "1");
    until(5.5);
    ASSERT_EQ(finishedAt.size(), 1u);
    EXPECT_NEAR(finishedAt[0], 5.0, 0.02);
}

TEST_F(EntryScreenGlTest, ClosingTheOptionsShowsTheNewLanguage) {
    begin(1);
    until(3.2);
    StringTable* english = StringTable::current.load();
    StringTable* french = resourceCast<StringTable>(rig().resources.get("data/strings/pc_fr.xml"));
    ASSERT_NE(french, nullptr);
    StringTable::current = french;
    french->set("TextStartGameOrange", "@ButtonFight@");
    harness.bus.enqueue(Message("OptionsPopupClosed"));
    frame();
    EXPECT_EQ(text(screens->entry.whiteText).text(), "Préparez-vous");
    EXPECT_THAT(text(screens->entry.orangeText).text(), testing::EndsWith("]]Combattre !"));
    StringTable::current = english;
}

TEST_F(EntryScreenGlTest, OfflineWithoutShowThereIsNoCountdown) {
    begin(0);
    EXPECT_EQ(screens->entry.layout->parent, nullptr);
    until(6.0);
    EXPECT_TRUE(finishedAt.empty());
}

TEST_F(EntryScreenGlTest, TheOrangeTextDrawsTheCountThenTheWiderFightWordThenNothing) {
    begin(1);
    until(0.3, true);
    const std::array<int, 4> three = orangeBox();
    ASSERT_LE(three[0], three[2]);
    until(3.3, true);
    const std::array<int, 4> fight = orangeBox();
    ASSERT_LE(fight[0], fight[2]);
    EXPECT_GT(fight[2] - fight[0], 2 * (three[2] - three[0]));
    until(5.8, true);
    const std::array<int, 4> none = orangeBox();
    EXPECT_LT(none[2], none[0]);
}

// The pause action (what Esc is bound to) stops a match against the computer under the panel; a
// click of the pointer on its restart button asks the front end for the match again, and the
// match it restarts counts down again.
TEST_F(EntryScreenGlTest, ThePausePanelRestartsTheMatch) {
    begin(1, false);
    until(5.5);
    harness.actions.post(hashString("Pause"));
    frame(true);
    ASSERT_TRUE(harness.match().paused);
    GameEndMenu& end = screens->end;
    ASSERT_NE(end.pauseLayout, nullptr);
    for (int f = 0; f < 20; ++f)
        frame(true);
    EXPECT_GT(rig().drawnShare(140, 60, 240, 150), 0.95);
    int restarts = 0;
    Subscription restart;
    restart.subscribe("GameModule_Restart", [&](const Message&) {
        ++restarts;
        return true;
    });
    rig().click(end.pauseLayout->findByName<UIComponent>("EndGamePvE_RestartBtn"));
    frame();
    EXPECT_EQ(restarts, 1);
    // The front end's answer: the same match again.
    ASSERT_TRUE(harness.match().beginMatch());
    start = harness.clock.channelTime(7);
    EXPECT_FALSE(harness.match().paused);
    frame();
    EXPECT_EQ(orange(), "3");
    until(5.5);
    EXPECT_EQ(finishedAt.size(), 2u);
}

// Without a match: an online match counts even with a show of 0; no layout, no countdown.
TEST_F(EntryScreenGlTest, WhoCountsDown) {
    const struct {
        int show;
        bool online;
        bool counts;
    } cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        GameProfile profile;
        profile.difficultyShow = c.show;
        profile.online = c.online;
        GameEntryMenu entry(MatchScreenServices{.resources = rig().resources, .ui = rig().ui, .strings = StringTable::current});
        entry.load(profile);
        EXPECT_EQ(entry.startCountdown(), c.counts) << c.show << c.online;
    }
}

// Screens that make a unit with its sound off when the countdown would start, after the reset,
// and say whether a countdown runs.
class UnitMakingScreens : public NullScreens {
public:
    UnitMakingScreens(GameModule& match, bool counts) : match_(match), counts_(counts) {}
    bool startCountdown() override {
        made = match_.world().createElemental(1, 3, false, 0, match_.player(1), false);
        if (made)
            made->look().setSoundOn(false);
        return counts_;
    }
    Elemental* made = nullptr;

private:
    GameModule& match_;
    bool counts_;
};

// The match's sounds wait for the countdown's end; without a countdown they come on at the begin.
TEST(CountdownSoundsTest, WithoutACountdownTheSoundsComeOnAtTheBegin) {
    WorkingDirectory cwd(sourceDir());
    TempDir files;
    for (bool counts : {true, false}) {
        RecordingPresentation presentation;
        MatchHarness harness(&presentation);
        UnitMakingScreens* screens = nullptr;
        presentation.screens = [&] {
            auto made = std::make_unique<UnitMakingScreens>(harness.match(), counts);
            screens = made.get();
            return made;
        };
        ASSERT_TRUE(harness.readProfile(files.write("match.xml", kMatch)));
        ASSERT_TRUE(harness.startMatch(3));
        ASSERT_TRUE(harness.begin());
        ASSERT_NE(screens->made, nullptr);
        EXPECT_EQ(dynamic_cast<StubElementalFX&>(screens->made->look()).soundOn, !counts) << counts;
    }
}

} // namespace
} // namespace tq::test
