#include "game/match/game_module.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/rules/cooldown.h"
#include "game/rules/skill.h"
#include "tests/engine/core/message_bus_fixture.h"
#include "tests/game/match/data_folder_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// A match module of the test's own on the fixture's driven clock and bus, in a data folder of
// the test's own.
class GameModuleTest : public tq::test::DataFolderFixtureOf<tq::test::MessageBusFixture> {
protected:
    GameModule module{{.clock = clock, .bus = bus, .resources = &manager, .config = &library}};
};

TEST_F(GameModuleTest, GameConfigCooldownsMakeOnePerSide) {
    publishGameConfig("<cooldowns><cooldown name=\"Default\" time=\"4\"/><cooldown name=\"GCDPlayer1\" time=\"0.5\"/>"
                      "<cooldown name=\"GCDPlayer2\" time=\"0.75\"/><cooldown name=\"Bare\"/></cooldowns>");
    ASSERT_TRUE(module.load());
    EXPECT_EQ(module.sharedCooldown("Default1")->defaultDuration, 4);
    EXPECT_EQ(module.sharedCooldown("Default2")->defaultDuration, 4);
    EXPECT_EQ(module.sharedCooldown("Bare2")->defaultDuration, 0);
    module.player(1)->prepareForMatch();
    module.player(2)->prepareForMatch();
    EXPECT_EQ(module.player(1)->globalCooldown, module.sharedCooldown("GCDPlayer11"));
    EXPECT_EQ(module.player(1)->globalCooldown->defaultDuration, 0.5);
    EXPECT_EQ(module.player(2)->globalCooldown->defaultDuration, 0.75);
    EXPECT_EQ(module.player(3), nullptr);
    EXPECT_EQ(module.player(0), nullptr);
}

// A match module on a clock and bus of its own, in the game's data folder.
struct OwnModule {
    explicit OwnModule(tq::test::GameDataFolder& data)
        : module({.clock = clock, .bus = bus, .resources = &data.manager, .config = &data.library}) {
        clock.tick();
    }

    // One frame of 1/60 s of the driven clock, then the bus's pump.
    void frame() {
        ticks += 16'666'667;
        clock.tick();
        bus.pump();
    }

    int64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    GameModule module;
};

TEST(GameModuleDataTest, TheSkillFilesAndTheConfiguredCooldownsLoad) {
    tq::test::GameDataFolder data;
    ASSERT_TRUE(data.loaded);
    OwnModule own(data);
    GameModule& match = own.module;
    match.load();
    GamePlayer& player = *match.player(2);
    player.prepareForMatch();
    const struct {
        int key;
        Variant variant;
        int element;
        const char* cooldown;
    } skills[] = {{101, Variant::Basic, 1, "Default2"},   {102, Variant::Basic, 2, "Default2"},
                  {103, Variant::Basic, 3, "Default2"},   {104, Variant::Basic, 4, "Default2"},
                  {101, Variant::Upgraded, 1, "Default2"}, {201, Variant::Basic, 3, "Death2"}};
    int slot = 0;
    for (const auto& s : skills) {
        player.setSkill(s.key / 100, s.key % 100, s.variant, 0, slot);
        ASSERT_NE(player.skills[slot], nullptr) << s.key;
        EXPECT_EQ(player.skills[slot]->costElement, s.element) << s.key;
        EXPECT_EQ(player.skills[slot]->cooldown, match.sharedCooldown(s.cooldown)) << s.key;
        EXPECT_GT(player.skills[slot]->cooldownTime, 0) << s.key;
        EXPECT_GT(player.skills[slot]->globalCooldownTime, 0) << s.key;
        ++slot;
    }
    EXPECT_EQ(player.skills[4]->cost, 16) << "the upgraded form reads its own file";
    EXPECT_EQ(player.skills[5]->targetKind, EffectTargetKind::Elemental);
    EXPECT_TRUE(player.skills[5]->unitsEnemy);
}

TEST(GameModuleDataTest, TheGameConfigurationTurnsSmartSharingOn) {
    tq::test::GameDataFolder data;
    ASSERT_TRUE(data.loaded);
    OwnModule own(data);
    EXPECT_FALSE(own.module.context.settings.smartResources);
    own.module.load();
    EXPECT_TRUE(own.module.context.settings.smartResources);
}

// What a scripted run leaves behind, compared bit for bit between runs.
struct MatchFigures {
    std::vector<int> owners;
    std::vector<float> captures;
    std::vector<float> charges;
    std::vector<double> cooldownEnds;
    std::vector<uint64_t> ids;
    std::vector<uint32_t> draws;
    int messagesHeard = 0;

    bool operator==(const MatchFigures&) const = default;
};

// A match on the game's board b3 with skills 101 to 104 on both sides, played by a fixed script:
// income every frame, a cast whenever the slot of the frame is ready, each cast taking a running
// id and pushing the middle lane toward its side by an amount drawn from the match's generator.
class ScriptedMatch {
public:
    explicit ScriptedMatch(tq::test::GameDataFolder& data, uint32_t seed) : own_(data) {
        GameModule& match = own_.module;
        match.context.random.seed(seed);
        match.load();
        EXPECT_TRUE(match.board.loadLayout("data/boards/b3.xml"));
        match.board.buildFromWorld();
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            player.prepareForMatch();
            for (int slot = 0; slot < 4; ++slot)
                player.setSkill(1, slot + 1, Variant::Basic, 0, slot);
            player.setIncomeRates({30, 30, 30, 30});
            match.board.claimHomeLanes(player);
        }
        hearing_ = own_.bus.subscribe("ScriptedMatch_Cast", [this](const tq::Message&) {
            ++figures_.messagesHeard;
            return true;
        });
    }

    void frame(int f) {
        own_.frame();
        GameModule& match = own_.module;
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            player.tickResources(player.incomeRates(), ShareRule::Smart, IncomeScale::PerFrame);
            Skill& skill = *player.skills[static_cast<size_t>((f / 7 + side) % 4)];
            if (skill.charge < 1 || skill.cooldown->active || player.globalCooldown->active)
                continue;
            skill.startCooldowns(player);
            figures_.ids.push_back(match.context.ids.takeRunningId());
            const uint32_t draw = match.context.random.u32();
            figures_.draws.push_back(draw);
            match.board.lanes[1].addCapture(&player, static_cast<float>(draw % 5));
            own_.bus.enqueue(tq::Message("ScriptedMatch_Cast"));
        }
    }

    MatchFigures figures() {
        GameModule& match = own_.module;
        MatchFigures figures = figures_;
        for (const BoardLane& lane : match.board.lanes) {
            figures.owners.push_back(lane.owner ? lane.owner->side : 0);
            figures.captures.push_back(lane.captureValue);
        }
        for (int side = 1; side <= 2; ++side) {
            for (const auto& skill : match.player(side)->skills) {
                figures.charges.push_back(skill->charge);
                figures.cooldownEnds.push_back(skill->cooldown->endTime);
            }
        }
        return figures;
    }

private:
    OwnModule own_;
    MatchFigures figures_;
    tq::Subscription hearing_;
};

constexpr int kFrames = 600;

MatchFigures playAlone(tq::test::GameDataFolder& data) {
    ScriptedMatch match(data, 77);
    for (int f = 0; f < kFrames; ++f)
        match.frame(f);
    return match.figures();
}

TEST(GameModuleSideBySideTest, TwoMatchesInOneProcessPlayAlikeAndApart) {
    tq::test::GameDataFolder data;
    ASSERT_TRUE(data.loaded);
    ScriptedMatch first(data, 77);
    ScriptedMatch second(data, 77);
    for (int f = 0; f < kFrames; ++f) {
        first.frame(f);
        second.frame(f);
    }
    const MatchFigures a = first.figures();
    const MatchFigures b = second.figures();
    // The script cast and moved lanes, so the comparison says something.
    ASSERT_GE(a.ids.size(), 20u);
    EXPECT_EQ(a.ids.front(), 1u);
    EXPECT_NE(a.captures[1], 0.0f);
    EXPECT_EQ(a, b);
    // Each bus delivered its own match's messages only: one per cast, the last cast's on the next pump.
    EXPECT_GE(a.messagesHeard, static_cast<int>(a.ids.size()) - 2);
    EXPECT_LE(a.messagesHeard, static_cast<int>(a.ids.size()));
    // The same match played alone, twice in a row, leaves the same figures: nothing leaks from one
    // match to the next.
    EXPECT_EQ(playAlone(data), a);
    EXPECT_EQ(playAlone(data), a);
}

} // namespace
