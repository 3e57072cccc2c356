#include "game/match/game_module.h"

#include "engine/core/game_clock.h"
#include "engine/physics/contact.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_controller.h"
#include "game/rules/stub_elemental_fx.h"
#include "game/rules/tower.h"
#include "game/rules/visual_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/match/recording_screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A begun combat match on board b3 with a log the recorders below write to.
class GameModuleUpdateTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        presentation.screens = [this] { return std::make_unique<tq::test::RecordingScreens>(shown); };
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 4));
        ASSERT_TRUE(harness.begin());
    }


    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    double now() { return match().context.matchTime(); }

    Elemental& unit(int key, int number, float x) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(made, nullptr);
        made->moveTo({x, 0, made->transform.position.z});
        match().board.rezoneElementals();
        made->onStateTimer();
        return *made;
    }

    std::vector<std::string> log;
};

// Recorders of the update's steps.
// Effects of a side without an end: an effect attached to nothing is deleted by the clean-up.
struct LoggingEffect : Effect {
    LoggingEffect(MatchContext& context, std::vector<std::string>& log, GamePlayer& side)
        : Effect(context, 0, 0, Variant::Basic), log(log) {
        owner = &side;
        endTime = -1;
    }
    void onTick() override { log.push_back("effects"); }
    std::vector<std::string>& log;
};

struct LoggingLook : StubElementalFX {
    LoggingLook(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void update() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

struct LoggingMode : GameController {
    explicit LoggingMode(std::vector<std::string>& log) : log(log) {}
    tq::TypeId typeId() const override { return kTypeId; }
    bool bindMatch(MatchContext&) override { return true; }
    void prepare() override {}
    void start(const std::vector<int32_t>&) override {}
    void update() override { log.push_back("mode"); }
    void forceEnd(MatchResult) override {}
    std::vector<std::string>& log;
};

struct LoggingVisual : VisualFX {
    explicit LoggingVisual(std::vector<std::string>& log) : log(log) {}
    ~LoggingVisual() override { log.push_back("clean-up"); }
    std::vector<std::string>& log;
};

struct LoggingBar : SkillBarView {
    explicit LoggingBar(std::vector<std::string>& log) : log(log) {}
    size_t buttonCount() const override { return 0; }
    void setRadial(size_t, float) override {}
    void setProgress(size_t, float) override {}
    void showReady(size_t) override {}
    void showNotReady(size_t) override {}
    void setCastable(size_t, bool) override {}
    void setResourceTexts(float, float, float, float) override {}
    std::vector<std::string>& log;
};

// A lane enchant that notes the units that walk out of its lane.
struct LoggingEnchant : Effect {
    LoggingEnchant(MatchContext& context, std::vector<std::string>& log) : Effect(context, 0, 0, Variant::Basic), log(log) {}
    bool onUnitLeaveLane(Elemental*) override {
        log.push_back("lanes");
        return false;
    }
    std::vector<std::string>& log;
};

TEST_F(GameModuleUpdateTest, TheStepsRunInOrder) {
    match().world().addTransientFX(std::make_unique<LoggingVisual>(log));
    match().world().addEffect(std::make_unique<LoggingEffect>(match().context, log, side(1)));
    presentation.unitLooks = [this](Elemental& made) {
        return std::make_unique<LoggingLook>(log, made.key() == 103 ? "units" : "dead");
    };
    Elemental& walker = unit(103, 1, -3.01f);
    Elemental& dying = unit(104, 1, -6);
    presentation.unitLooks = nullptr;
    match().world().kill(dying, {});
    LoggingEnchant enchant(match().context, log);
    BoardLane& first = match().board.lanes[0];
    first.laneEnchant = &enchant;
    match().gameMode = std::make_unique<LoggingMode>(log);
    walker.transform.moveTo({-2.9f, 0, 0});
    match().update();
    first.laneEnchant = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"clean-up", "effects", "lanes", "units", "dead", "mode"}));
}

TEST_F(GameModuleUpdateTest, NothingRunsWhilePausedOrOutOfPlay) {
    match().world().addTransientFX(std::make_unique<LoggingVisual>(log));
    match().world().addEffect(std::make_unique<LoggingEffect>(match().context, log, side(1)));
    match().paused = true;
    match().update();
    EXPECT_TRUE(log.empty());
    match().paused = false;
    match().inProgress = false;
    match().update();
    EXPECT_TRUE(log.empty());
    match().inProgress = true;
    match().update();
    EXPECT_EQ(log, (std::vector<std::string>{"clean-up", "effects"}));
}

// An effect that adds another in its step: the new one steps in the same frame.
struct SpawningEffect : Effect {
    SpawningEffect(GameModule& match, std::vector<std::string>& log)
        : Effect(match.context, 0, 0, Variant::Basic), match(match), log(log) {
        owner = match.player(1);
        endTime = -1;
    }
    void onTick() override {
        if (!spawned)
            match.world().addEffect(std::make_unique<LoggingEffect>(match.context, log, *owner));
        spawned = true;
    }
    GameModule& match;
    std::vector<std::string>& log;
    bool spawned = false;
};

TEST_F(GameModuleUpdateTest, AnEffectAddedInTheEffectsStepStepsInTheSameFrame) {
    match().world().addEffect(std::make_unique<SpawningEffect>(match(), log));
    match().update();
    EXPECT_EQ(log, (std::vector<std::string>{"effects"}));
}

// Three fights of different lanes, their contacts given at distances 3, 1 and 2 (the second
// swapped, side 2's unit first): they are taken nearest first, side 1's unit first.
TEST_F(GameModuleUpdateTest, FightsAreTakenNearestFirstWhateverTheItemsOrder) {
    const float gaps[] = {3, 1, 2};
    std::vector<std::pair<Elemental*, Elemental*>> pairs;
    for (int i = 0; i < 3; ++i) {
        Elemental& blue = unit(103, 1, -6.0f + 6.0f * static_cast<float>(i));
        Elemental& red = unit(103, 2, blue.transform.position.x + gaps[i]);
        blue.updateColliders();
        red.updateColliders();
        pairs.emplace_back(&blue, &red);
    }
    const auto fill = [&] {
        tq::ContactList& fights = match().contacts.contacts(0);
        fights.clear();
        for (int i = 0; i < 3; ++i) {
            auto [a, b] = pairs[static_cast<size_t>(i)];
            if (i == 1)
                std::swap(a, b);
            tq::appendContact(fights, a, b);
        }
    };
    // Not deciding the match: the contacts are sorted, nobody fights.
    harness.profile.authoritative = false;
    fill();
    match().update();
    const tq::ContactList& sorted = match().contacts.contacts(0);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].itemB, pairs[1].first);
    EXPECT_EQ(sorted[1].itemA, pairs[2].first);
    EXPECT_EQ(sorted[2].itemA, pairs[0].first);
    EXPECT_TRUE(match().world().deadUnits().empty());
    // Deciding: fire meets fire, both die, pair by pair in that order.
    harness.profile.authoritative = true;
    fill();
    match().update();
    ASSERT_EQ(match().world().deadUnits().size(), 6u);
    const std::vector<Elemental*> expected = {pairs[1].first, pairs[1].second, pairs[2].first,
                                              pairs[2].second, pairs[0].first, pairs[0].second};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(match().world().deadUnits()[i].get(), expected[i]) << i;
}

TEST_F(GameModuleUpdateTest, FightsThroughTheirContactsKillAndOpenTheKillCounter) {
    // Three pairs of fire units meet in the middle lane within two seconds, each pair touching
    // from its first frame: fights are taken before the checkpoint's capture holds them apart.
    for (int i = 0; i < 3; ++i) {
        unit(103, 1, -0.2f);
        unit(103, 2, 0.2f);
        frames(30);
    }
    EXPECT_EQ(match().world().kills.recentKills[0] + match().world().kills.recentKills[1], 6u);
    EXPECT_TRUE(match().world().kills.counter->entered);
    EXPECT_EQ(match().world().kills.counter->x, 0.0f);
}

TEST_F(GameModuleUpdateTest, CombatAndTowerKicksGrowTheShakeUntilAQuietSpell) {
    EXPECT_EQ(match().shakeDuration, 0.5f);
    EXPECT_EQ(match().combatShakePower, (tq::Vector3{0.05f, 0.05f, 0}));
    match().shakeOnAttack();
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.06f);
    frames(30);
    match().shakeOnAttack();
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.11f);
    EXPECT_FLOAT_EQ(match().shakeLower.x, 0.03f);
    frames(90);
    match().shakeOnAttack();
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.06f);
    // At 1 or more the range stops growing.
    match().shakeUpper = {1, 1, 0};
    match().shakeOnAttack();
    EXPECT_EQ(match().shakeUpper.x, 1.0f);
    // A tower hit kicks 0.25 s later, and resets only after twice the shake's duration.
    match().shakeUpper = {0.5f, 0.5f, 0};
    match().shakeOnTowerHit(0.25);
    EXPECT_EQ(match().shakeUpper.x, 0.5f);
    frames(16);
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.6f);
    frames(70);
    match().shakeOnTowerHit(0);
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.11f);
}

// A new match counts its time from 0: its first kick shakes from the floor however hard the
// last match ended, and a tower's kick still pending from it never comes.
TEST_F(GameModuleUpdateTest, ARestartedMatchShakesFromTheFloor) {
    frames(600);
    for (int kick = 0; kick < 5; ++kick)
        match().shakeOnAttack();
    match().shakeOnTowerHit(0.25);
    ASSERT_TRUE(harness.begin());
    frames(120);
    match().shakeOnAttack();
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.06f);
    frames(600);
    EXPECT_FLOAT_EQ(match().shakeUpper.x, 0.06f);
}

// A restart takes the last match's visuals still showing off the screen and hands them over at
// once: none waits for a time of the last match's clock.
TEST_F(GameModuleUpdateTest, ARestartHandsOverTheVisualsStillShowing) {
    frames(600);
    showCombatVisual(harness.context(), 0, 1);
    match().setPaused(true);
    ASSERT_TRUE(harness.begin());
    ASSERT_EQ(match().world().transientFX().size(), 1u);
    EXPECT_FALSE(match().world().transientFX()[0]->entered);
    frames(1);
    EXPECT_TRUE(match().world().transientFX().empty());
}

TEST_F(GameModuleUpdateTest, PausingStopsTheMatchsClocksAndSounds) {
    Elemental& walker = unit(103, 1, -6);
    auto& look = *dynamic_cast<StubElementalFX*>(&walker.look());
    match().setPaused(true);
    EXPECT_FALSE(look.soundOn);
    const double before = now();
    const double computerBefore = harness.clock.channelTime(MatchBrain::kClockChannel);
    frames(30);
    EXPECT_EQ(now(), before);
    EXPECT_EQ(harness.clock.channelTime(MatchBrain::kClockChannel), computerBefore);
    for (uint32_t channel : {7u, 16u, 0u, 1u, 2u, MatchBrain::kClockChannel})
        EXPECT_TRUE(harness.clock.channels[channel].paused) << channel;
    EXPECT_FALSE(harness.clock.channels[5].paused);
    match().setPaused(false);
    EXPECT_TRUE(look.soundOn);
    frames(1);
    EXPECT_GT(now(), before);
    // Online nothing pauses.
    harness.profile.online = true;
    match().setPaused(true);
    EXPECT_FALSE(match().paused);
}

TEST_F(GameModuleUpdateTest, TheMessageAndTheKeyPause) {
    shown.clear();
    // The key pauses only where the match offers a difficulty choice.
    harness.profile.difficultyShow = 0;
    harness.actions.post(tq::hashString("Pause"));
    frames(1);
    EXPECT_FALSE(match().paused);
    harness.bus.enqueue(tq::Message("GameModule_Pause"));
    frames(1);
    EXPECT_TRUE(match().paused);
    EXPECT_EQ(shown, (std::vector<std::string>{"panel shown", "entry hidden"}));
    harness.bus.enqueue(tq::Message("GameModule_Pause"));
    frames(1);
    EXPECT_FALSE(match().paused);
    harness.profile.difficultyShow = 1;
    harness.actions.post(tq::hashString("Pause"));
    frames(1);
    EXPECT_TRUE(match().paused);
    // Online the key only toggles the panel.
    match().setPaused(false);
    harness.profile.online = true;
    shown.clear();
    harness.actions.post(tq::hashString("Pause"));
    frames(1);
    EXPECT_FALSE(match().paused);
    EXPECT_EQ(shown, (std::vector<std::string>{"panel toggled", "entry hidden"}));
}

TEST_F(GameModuleUpdateTest, TheCursorAreaFollowsTheWindowAndThePlayers) {
    int32_t size[2] = {1280, 720};
    tq::Message resize("WindowResize");
    std::memcpy(resize.payload, size, sizeof size);
    resize.size = sizeof size;
    harness.bus.enqueue(resize);
    frames(1);
    EXPECT_EQ(match().cursorArea, (CursorArea{590, 310, 690, 410, false}));
    harness.profile.players[1].ai = true;
    match().layoutCursorArea();
    EXPECT_EQ(match().cursorArea, (CursorArea{5, -20, 1275, 720, true}));
}

// A link's late notice of a peer gone (an online series left a moment before) does not end a
// match played at this machine.
TEST_F(GameModuleUpdateTest, APeerGoneNoticeLeavesAnOfflineMatchPlaying) {
    for (const std::vector<uint8_t>& reason : {std::vector<uint8_t>{}, std::vector<uint8_t>{2}}) {
        tq::Message gone("PeerDisconected");
        std::copy(reason.begin(), reason.end(), gone.payload);
        gone.size = static_cast<uint32_t>(reason.size());
        harness.bus.send(gone);
        frames(1);
        EXPECT_TRUE(match().inProgress);
        EXPECT_EQ(match().lastResult, std::nullopt);
        EXPECT_FALSE(match().context.role.peerLeft);
    }
}

// The window changed while no match was loaded: the next match's cursors keep to its new size.
TEST_F(GameModuleUpdateTest, AMatchTakesTheWindowsSizeAsItBegins) {
    match().windowSize = [] { return tq::Vector2{1920, 1080}; };
    harness.unload();
    ASSERT_TRUE(harness.load(profileFile(matchBody()), 4));
    ASSERT_TRUE(harness.begin());
    EXPECT_EQ(match().cursorArea, (CursorArea{910, 490, 1010, 590, false}));
}

// A water unit meets a fire unit: the fire unit dies, at the same frame every run.
int fireDeathFrame(tq::test::MatchHarness& harness, const std::string& profile) {
    EXPECT_TRUE(harness.load(profile, 21));
    EXPECT_TRUE(harness.begin());
    GameModule& match = harness.match();
    Elemental* water = match.world().createElemental(1, 2, false, 0, match.player(1), false);
    Elemental* fire = match.world().createElemental(1, 3, false, 0, match.player(2), false);
    for (int frame = 0; frame < 1200; ++frame) {
        harness.frame();
        if (fire->state == ElementalState::Dead) {
            EXPECT_NE(water->state, ElementalState::Dead);
            return frame;
        }
    }
    return -1;
}

TEST_F(GameModuleUpdateTest, AFightEndsAtTheSameFrameEveryRun) {
    const std::string profile = profileFile(matchBody());
    tq::test::MatchHarness first, second;
    const int frame = fireDeathFrame(first, profile);
    EXPECT_GT(frame, 0);
    EXPECT_EQ(fireDeathFrame(second, profile), frame);
}

TEST_F(GameModuleUpdateTest, TowerStrikesKeepTheMatchsStrikeRecords) {
    tq::test::MatchAchievements achievements(harness);
    const AchievementsControl& unlocked = achievements.rig.control;
    GamePlayer& blue = side(1);
    blue.opponentNotLocal = true;
    Tower& tower = *side(2).tower;
    // A giant strikes: the weak-only record goes, the giant-only one stays.
    Elemental& giant = unit(103, 1, 8.5f);
    giant.giant = true;
    giant.hitTower(tower);
    EXPECT_FALSE(match().allWeakStrikes);
    EXPECT_TRUE(match().allGiantStrikes);
    // A strike that takes exactly three leaves the records alone.
    match().allWeakStrikes = true;
    Elemental& three = unit(103, 1, 8.5f);
    three.strength = 3;
    three.hitTower(tower);
    EXPECT_TRUE(match().allWeakStrikes);
    EXPECT_TRUE(match().allGiantStrikes);
    // A copy and a grounded flier unlock their achievements.
    Elemental& copy = unit(103, 1, 8.5f);
    copy.isClone = true;
    copy.hitTower(tower);
    EXPECT_FALSE(match().allGiantStrikes);
    EXPECT_TRUE(unlocked.isUnlocked(16));
    Elemental& flier = unit(101, 1, 8.5f);
    tower.hitpoints = tower.maxHitpoints = 10;
    flier.hitTower(tower);
    EXPECT_TRUE(unlocked.isUnlocked(18));
    // The other side's strikes change nothing of side 1's records.
    match().allWeakStrikes = true;
    unit(103, 2, -8.5f).hitTower(*blue.tower);
    EXPECT_TRUE(match().allWeakStrikes);
}

} // namespace
