// The tutorial's stages in a begun match of the harness, with a plain interface tree of the test's
// own as the match's UI root (no drawing): which hint shows when, which pages pause the match and
// what turns them, and what the end of a match leaves behind.
#include "engine/animation/tween_manager.h"
#include "engine/core/message_bus.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "game/rules/cooldown.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_tutorial.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "game/rules/tutorial_stages.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/rules/recording_sounds.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_global_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {
namespace {

constexpr uint32_t kStageChannel = 1;
constexpr uint32_t kMatchChannel = 7;
constexpr int kAir = 101;
constexpr int kWater = 102;

const char* const kPanels[] = {"Stage1_BlueTower",         "Stage1_RedTower",       "Stage1_Skills",
                               "TutorialStage1CombatWheelPrev", "TutorialStage1CombatWheel", "TutorialStage1Health",
                               "TutorialStage2a",          "TutorialStage2b",       "TutorialStage2c",
                               "TutorialStage3Cost",       "TutorialStage3CD"};

// Side 1 with four skills, side 2 with `sideTwoSkills`; no income, so charges move only as the
// test moves them.
std::string players(int sideTwoSkills) {
    std::string second;
    for (int n = 1; n <= sideTwoSkills; ++n)
        second += "<skill tier=\"1\" number=\"" + std::to_string(n) + "\"/>";
    return R"(<player id="1" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/>
                <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
                <skill tier="1" number="4"/></player>
              <player id="2" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/>)" +
           second + "</player>";
}

// A panel turned on (its alpha rose from 0) or off (its alpha fell), at seconds of the stage's
// clock since the stage began.
struct PanelChange {
    std::string name;
    bool on = false;
    double at = 0;
};

class TutorialStagesTest : public HarnessFixture {
protected:
    void SetUp() override { start(4); }
    void TearDown() override {
        harness.unload();
        TweenManager::global = previousTweens_;
    }

    void start(int sideTwoSkills) {
        previousTweens_ = TweenManager::global.exchange(&harness.tweens);
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", players(sideTwoSkills))),
                                 5));
        ASSERT_TRUE(harness.begin());
        harness.context().uiRoot = &root;
        writePanels();
    }

    // The stage of the key read from a definition of the test's panels (none: `tutorial` as given)
    // and cast as the match start casts a global effect.
    template <class S>
    S& cast(SkillKey key, const std::string& tutorial = "") {
        const std::string body = tutorial.empty() ? "<tutorial rid=\"file://" + files.file("tree.xml") + "\"/>" : tutorial;
        const std::string path =
            files.write("stage.xml", "<effect rid=\"EFFE\">" + body + "<properties><duration>-1</duration></properties></effect>");
        std::unique_ptr<Effect> made = createEffect(harness.context(), key, Variant::Basic);
        made->load(path, &harness.resources, EffectVisual::Keep);
        auto* stage = dynamic_cast<S*>(harness.match().world().addEffect(std::move(made)));
        EXPECT_NE(stage, nullptr);
        stage->cast(nullptr, nullptr, nullptr, nullptr);
        began_ = stageTime();
        alphas_.clear();
        changes.clear();
        return *stage;
    }

    double stageTime() { return harness.context().clock.channelTime(kStageChannel); }
    double since() { return stageTime() - began_; }

    // One frame, noting the panels that turned on or off.
    void frame() {
        harness.frame();
        for (const char* name : kPanels) {
            UIComponent* panel = root.children.empty() ? nullptr : root.findByName<UIComponent>(name);
            const float alpha = panel && panel->isActive() ? panel->alpha : 0.0f;
            const float before = alphas_.count(name) ? alphas_[name] : 0.0f;
            if (alpha > before && before <= 0.0f)
                changes.push_back({name, true, since()});
            else if (alpha < before && !offNoted_[name])
                changes.push_back({name, false, since()});
            offNoted_[name] = alpha < before || (offNoted_[name] && alpha > 0.0f && alpha <= before);
            alphas_[name] = alpha;
        }
    }
    // Frames until the stage's clock has run the seconds since the stage began, or until a page
    // pauses the match (which stops that clock; a few frames then let the page fade in).
    void runTo(double seconds) {
        while (since() < seconds - 1e-9 && !harness.context().play.paused)
            frame();
        if (harness.context().play.paused)
            frames(3);
    }
    void frames(int count) {
        for (int f = 0; f < count; ++f)
            frame();
    }

    // When the panel turned on (or off) first; NAN when it never did.
    double when(const std::string& name, bool on) const {
        for (const PanelChange& change : changes)
            if (change.name == name && change.on == on)
                return change.at;
        return NAN;
    }
    bool everOn(const std::string& name) const { return !std::isnan(when(name, true)); }

    Elemental& spawn(int key, int side) {
        Elemental* unit =
            harness.match().world().createElemental(key / 100, key % 100, false, 0, harness.match().player(side), false);
        EXPECT_NE(unit, nullptr);
        return *unit;
    }

    // The OK button's click as the interface sends it: key 0, inside, a click.
    void clickOk(bool doubleClick = false) {
        Message message;
        message.id = ui_message::kOnPointerUp;
        message.sender = hashString("Tooltip_OkBtn");
        message.size = ui_message::kUpSize;
        message.payload[ui_message::kInsideOffset] = 1;
        message.payload[ui_message::kClickOffset] = 1;
        message.payload[ui_message::kDoubleOffset] = doubleClick ? 1 : 0;
        harness.bus.send(message);
        frame();
    }
    void pressSkillKey() {
        harness.actions.post(hashString("SkillApply_Player1"));
        frame();
    }

    double matchChannelTime() { return harness.context().clock.channelTime(kMatchChannel); }

    // Every panel of the stages, each page with an OK button.
    void writePanels() {
        files.write("panel.xml", "<component rid=\"UIComponent\"><name>Panel</name></component>");
        files.write("ok.xml", "<component rid=\"UIComponent\"><name>Tooltip_OkBtn</name></component>");
        files.write("page.xml", "<component rid=\"UIComponent\"><name>Page</name><child rid=\"file://" +
                                    files.file("ok.xml") + "\"/></component>");
        std::string tree = "<component rid=\"UIComponent\"><name>Tutorial</name>";
        for (const char* name : kPanels) {
            const bool page = std::string(name).starts_with("TutorialStage2") || std::string(name).starts_with("TutorialStage3");
            tree += "<child rid=\"file://" + files.file(page ? "page.xml" : "panel.xml") + "\"><name>" + name + "</name></child>";
        }
        files.write("tree.xml", tree + "</component>");
    }

    ScopedGlobalBus globalBus{&harness.bus};
    UIComponent root;
    std::vector<PanelChange> changes;

private:
    TweenManager* previousTweens_ = nullptr;
    double began_ = 0;
    std::map<std::string, float> alphas_;
    std::map<std::string, bool> offNoted_;
};

// Within a few frames after the time (a timer fires at the frame that passes its due time, and
// each timer of a chain starts from there).
void expectAt(double actual, double expected, const char* what) {
    EXPECT_GE(actual, expected - 1e-6) << what;
    EXPECT_LE(actual, expected + 0.075) << what;
}

TEST_F(TutorialStagesTest, StageOneShowsTheTowersAndTheSkillBarOneSecondApart) {
    cast<GETutorial1>(10100);
    runTo(6.0);
    expectAt(when("Stage1_BlueTower", true), 3.0, "blue tower");
    expectAt(when("Stage1_RedTower", true), 4.0, "red tower");
    expectAt(when("Stage1_Skills", true), 5.0, "skills");
    EXPECT_FALSE(everOn("TutorialStage1CombatWheelPrev"));
}

TEST_F(TutorialStagesTest, StageOneWaitsForAUnitWithoutAirBeforeTheWheel) {
    cast<GETutorial1>(10100);
    runTo(5.5);
    spawn(kAir, 2);
    frames(30);
    for (const char* name : {"Stage1_BlueTower", "Stage1_RedTower", "Stage1_Skills"})
        EXPECT_FALSE(std::isnan(when(name, false))) << name << " hidden by the air unit";
    EXPECT_FALSE(everOn("TutorialStage1CombatWheelPrev"));
    runTo(7.0);
    spawn(kWater, 1);
    runTo(15.5);
    expectAt(when("TutorialStage1CombatWheelPrev", true), 7.0, "preview");
    expectAt(when("TutorialStage1CombatWheelPrev", false), 15.0, "preview hidden");
    expectAt(when("TutorialStage1CombatWheel", true), 15.0, "wheel");
}

TEST_F(TutorialStagesTest, StageOneFirstUnitAtTwoSecondsTakesTheFirstTimer) {
    cast<GETutorial1>(10100);
    runTo(2.0);
    spawn(kWater, 1);
    runTo(12.0);
    for (const char* name : {"Stage1_BlueTower", "Stage1_RedTower", "Stage1_Skills"})
        EXPECT_FALSE(everOn(name)) << name;
    expectAt(when("TutorialStage1CombatWheelPrev", true), 2.0, "preview");
    expectAt(when("TutorialStage1CombatWheel", true), 10.0, "wheel");
    // A second unit starts nothing again.
    changes.clear();
    spawn(kWater, 2);
    frames(30);
    EXPECT_TRUE(changes.empty());
}

// A first unit between the first and the second panel hides the first, and the panels still due
// never show: nothing would hide them again.
TEST_F(TutorialStagesTest, StageOneFirstUnitBetweenThePanelsEndsThem) {
    cast<GETutorial1>(10100);
    runTo(3.5);
    spawn(kWater, 1);
    runTo(12.0);
    expectAt(when("Stage1_BlueTower", true), 3.0, "blue tower");
    EXPECT_FALSE(std::isnan(when("Stage1_BlueTower", false))) << "blue tower hidden";
    EXPECT_FALSE(everOn("Stage1_RedTower"));
    EXPECT_FALSE(everOn("Stage1_Skills"));
    expectAt(when("TutorialStage1CombatWheel", true), 11.5, "wheel");
}

TEST_F(TutorialStagesTest, StageOneFirstTowerHitTakesTheSecondTimer) {
    cast<GETutorial1>(10100);
    runTo(3.5);
    Elemental& striker = spawn(kAir, 1);
    harness.match().player(2)->notifyTowerHit(&striker);
    harness.match().player(2)->notifyTowerHit(&striker);
    runTo(24.0);
    expectAt(when("Stage1_BlueTower", true), 3.0, "blue tower");
    EXPECT_FALSE(everOn("Stage1_RedTower"));
    EXPECT_FALSE(everOn("Stage1_Skills"));
    expectAt(when("TutorialStage1Health", true), 3.5, "health");
    expectAt(when("TutorialStage1Health", false), 23.5, "health hidden");
}

TEST_F(TutorialStagesTest, StageOneFillsTheOtherSidesSecondSkillOnce) {
    GETutorial1& stage = cast<GETutorial1>(10100);
    GamePlayer& blue = *harness.match().player(1);
    Skill& filled = *harness.match().player(2)->skills[1];
    filled.charge = 0.25f;
    frames(5);
    EXPECT_FLOAT_EQ(filled.charge, 0.25f) << "nothing ready yet";
    // A full charge under a running cooldown is not ready.
    blue.skills[0]->charge = 1.0f;
    blue.skills[0]->cooldown->start(100.0);
    frame();
    EXPECT_FLOAT_EQ(filled.charge, 0.25f);
    // Two ready skills in one frame: the fill runs for each.
    blue.skills[0]->cooldown->reset();
    blue.skills[2]->charge = 1.0f;
    frame();
    EXPECT_FALSE(stage.waitingForReady);
    EXPECT_FLOAT_EQ(filled.charge, 1.0f);
    EXPECT_FLOAT_EQ(filled.previousCharge, 1.0f);
    filled.charge = 0.5f;
    frames(3);
    EXPECT_FLOAT_EQ(filled.charge, 0.5f) << "only once";
}

TEST_F(TutorialStagesTest, StageOneLeavesASideWithOneSkillAlone) {
    harness.unload();
    TearDown();
    start(1);
    GETutorial1& stage = cast<GETutorial1>(10100);
    GamePlayer& red = *harness.match().player(2);
    ASSERT_EQ(red.skills.size(), 1u);
    const float before = red.skills[0]->charge;
    harness.match().player(1)->skills[0]->charge = 1.0f;
    frames(2);
    EXPECT_FALSE(stage.waitingForReady);
    EXPECT_EQ(red.skills.size(), 1u);
    EXPECT_FLOAT_EQ(red.skills[0]->charge, before);
}

TEST_F(TutorialStagesTest, StageTwoTurnsThreePagesWhileTheMatchStands) {
    int controls = 0;
    InputSubscription controlsListener = harness.actions.subscribe(
        "SkillApply_Player1", [&](const InputEvent&) { return ++controls, true; }, 100);
    GETutorial2& stage = cast<GETutorial2>(10101);
    pressSkillKey();
    EXPECT_EQ(controls, 1) << "before page a the key reaches the controls";

    runTo(1.0);
    spawn(kAir, 1);
    runTo(6.0);
    EXPECT_EQ(stage.step, 0) << "an air unit starts nothing";
    spawn(kWater, 2);
    runTo(10.5);
    expectAt(when("TutorialStage2a", true), 10.0, "page a");
    ASSERT_TRUE(harness.context().play.paused);
    const double stood = matchChannelTime();
    frames(120);
    EXPECT_EQ(matchChannelTime(), stood) << "the match stands while the page is read";

    clickOk(/*doubleClick=*/true);
    EXPECT_EQ(stage.step, 1) << "a double click turns nothing";
    clickOk();
    EXPECT_EQ(stage.step, 2);
    EXPECT_FALSE(std::isnan(when("TutorialStage2a", false)));
    frames(10);
    EXPECT_TRUE(everOn("TutorialStage2b"));
    pressSkillKey();
    EXPECT_EQ(stage.step, 3);
    EXPECT_EQ(controls, 1) << "the page took the key";
    frames(10);
    EXPECT_TRUE(everOn("TutorialStage2c"));
    pressSkillKey();
    EXPECT_EQ(stage.step, 4);
    EXPECT_FALSE(harness.context().play.paused);
    EXPECT_EQ(controls, 1);
    pressSkillKey();
    EXPECT_EQ(controls, 2) << "the listener is suspended again";
    clickOk();
    EXPECT_EQ(stage.step, 4) << "a fourth turn does nothing";
    EXPECT_GT(matchChannelTime(), stood);
}

TEST_F(TutorialStagesTest, StageThreeCostPageAtFiveSecondsWithoutAUnit) {
    GETutorial3& stage = cast<GETutorial3>(10102);
    runTo(5.5);
    expectAt(when("TutorialStage3Cost", true), 5.0, "cost");
    EXPECT_TRUE(harness.context().play.paused);
    clickOk();
    EXPECT_FALSE(harness.context().play.paused);
    EXPECT_EQ(stage.step, 1);
    spawn(kAir, 1);
    runTo(8.0);
    EXPECT_TRUE(everOn("TutorialStage3CD"));
    EXPECT_TRUE(harness.context().play.paused);
    pressSkillKey();
    EXPECT_FALSE(harness.context().play.paused);
}

TEST_F(TutorialStagesTest, StageThreeAUnitFirstCancelsTheCostPage) {
    GETutorial3& stage = cast<GETutorial3>(10102);
    runTo(1.0);
    spawn(kWater, 2);
    frame();
    EXPECT_EQ(stage.step, 1) << "only side 1's units count";
    runTo(3.0);
    spawn(kWater, 1);
    runTo(8.0);
    EXPECT_FALSE(everOn("TutorialStage3Cost"));
    expectAt(when("TutorialStage3CD", true), 5.0, "cooldown");
    EXPECT_TRUE(harness.context().play.paused);
}

// A page comes seconds after what calls for it: when the match has ended in between, the page
// stays shut and the match is not stopped behind its end screen.
TEST_F(TutorialStagesTest, APageDueAfterTheMatchEndedStaysShut) {
    GETutorial2& wheel = cast<GETutorial2>(10101);
    runTo(1.0);
    spawn(kWater, 1);
    frame();
    EXPECT_EQ(wheel.step, 1);
    harness.match().endMatch(MatchResult::Side2Won);
    runTo(8.0);
    EXPECT_FALSE(everOn("TutorialStage2a"));
    EXPECT_FALSE(harness.context().play.paused);
    pressSkillKey();
    EXPECT_EQ(wheel.step, 1) << "no page waits for a turn";

    ASSERT_TRUE(harness.begin());
    cast<GETutorial3>(10102);
    runTo(1.0);
    spawn(kWater, 1);
    frame();
    harness.match().endMatch(MatchResult::Side1Won);
    runTo(8.0);
    EXPECT_FALSE(everOn("TutorialStage3Cost"));
    EXPECT_FALSE(everOn("TutorialStage3CD"));
    EXPECT_FALSE(harness.context().play.paused);
}

TEST_F(TutorialStagesTest, StageFourShowsTheWheel) {
    cast<GETutorial4>(10103);
    runTo(1.0);
    EXPECT_TRUE(everOn("TutorialStage1CombatWheel"));
    for (const char* name : {"TutorialStage2a", "TutorialStage3Cost"})
        EXPECT_FALSE(root.findByName<UIComponent>(name)->isActive()) << name;
}

// A stage shows nothing without a usable panel or without a root, and its steps run all the same.
TEST_F(TutorialStagesTest, WithoutAPanelAStageStepsButShowsAndPausesNothing) {
    {
        // no "tutorial" element
        LogCapture log;
        GETutorial3& stage = cast<GETutorial3>(10102, "<nothing/>");
        EXPECT_EQ(stage.ui(), nullptr);
        EXPECT_TRUE(root.children.empty());
        EXPECT_NE(log.text().find("no usable"), std::string::npos);
        runTo(6.0);
        EXPECT_FALSE(harness.context().play.paused);
        stage.expire();
    }
    {
        // an element that makes no component
        LogCapture log;
        GETutorial1& stage = cast<GETutorial1>(10100, "<tutorial rid=\"Cooldown\"/>");
        EXPECT_EQ(stage.ui(), nullptr);
        EXPECT_NE(log.text().find("no usable"), std::string::npos);
        stage.expire();
    }
    {
        // no UI root: no panel is loaded
        harness.context().uiRoot = nullptr;
        GETutorial2& stage = cast<GETutorial2>(10101);
        EXPECT_EQ(stage.ui(), nullptr);
        spawn(kWater, 1);
        runTo(5.0);
        EXPECT_EQ(stage.step, 1);
        EXPECT_FALSE(harness.context().play.paused);
        stage.expire();
    }
}

TEST_F(TutorialStagesTest, ARestartAndAnUnloadLeaveNothingBehind) {
    cast<GETutorial2>(10101);
    cast<GETutorial1>(10100);
    cast<GETutorial3>(10102);
    EXPECT_EQ(root.children.size(), 3u);
    runTo(1.0);
    ASSERT_TRUE(harness.begin());
    EXPECT_TRUE(root.children.empty()) << "the restart ended the stages";
    frame();
    changes.clear();
    // No timer of the ended stages fires later.
    int skillKeyHeard = 0;
    InputSubscription below = harness.actions.subscribe(
        "SkillApply_Player1", [&](const InputEvent&) { return ++skillKeyHeard, true; }, 0);
    runTo(30.0);
    EXPECT_FALSE(harness.context().play.paused);
    EXPECT_TRUE(changes.empty());
    pressSkillKey();
    EXPECT_EQ(skillKeyHeard, 1);

    cast<GETutorial4>(10103);
    harness.unload();
    EXPECT_TRUE(root.children.empty());
}

// The tutorial mode: the middle music at once, no move of the music as the towers fall, and the
// end as the basic mode's.
TEST_F(HarnessFixture, TheTutorialModePlaysTheMiddleMusicThroughout) {
    std::vector<std::string> music;
    RecordingSounds sounds(music);
    presentation.music = &sounds;
    ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/tutorial.xml")), 3));
    ASSERT_NE(dynamic_cast<GameTutorial*>(harness.match().gameMode.get()), nullptr);
    ASSERT_TRUE(harness.begin());
    EXPECT_EQ(music, (std::vector<std::string>{"ui AmbientDay", "BGMMid 0"}));
    music.clear();
    Tower& red = *harness.match().player(2)->tower;
    Tower& blue = *harness.match().player(1)->tower;
    blue.setHitpoints(1);
    red.setHitpoints(1);
    frames(5);
    EXPECT_TRUE(music.empty()) << music.front();
    red.setHitpoints(0);
    frames(2);
    ASSERT_TRUE(harness.match().lastResult.has_value());
    EXPECT_EQ(*harness.match().lastResult, MatchResult::Side1Won);
    EXPECT_EQ(music, (std::vector<std::string>{"BGMVictory 0.5"}));
    presentation.music = nullptr;
}

} // namespace
} // namespace tq::test
