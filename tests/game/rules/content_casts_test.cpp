// Every player skill of the game's data, cast in a match: the key's skill loads in both its forms,
// a forced cast at a target its kind takes answers Cast and brings its unit or effect, and ten
// seconds of play after it log nothing and read every definition they ask for.
#include "game/match/game_module.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/skill_kinds.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/support/failure_lines.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kLastPlayerCategory = 11;
constexpr int kTenSeconds = 600;

// Every key of categories 1 to 11 that makes a unit or an effect: the skills a side can hold.
std::vector<SkillKey> playerKeys() {
    std::vector<SkillKey> keys;
    for (SkillKey key = 100; key < (kLastPlayerCategory + 1) * 100; ++key) {
        if (FactoryRegistry<Effect>::instance().contains(key) || FactoryRegistry<Elemental>::instance().contains(key))
            keys.push_back(key);
    }
    return keys;
}

std::string folderOf(SkillKey key) {
    char text[32];
    std::snprintf(text, sizeof text, "data/skills/%02d_%02d/", key / 100, key % 100);
    return text;
}

// The units both sides stand on the board before a cast: every tier-1 element and a tier-2 unit,
// so that a skill that takes some unit finds one.
constexpr SkillKey kStandingUnits[] = {101, 102, 103, 104, 203};

class EveryKeyCasts : public tq::test::HarnessFixture, public ::testing::WithParamInterface<SkillKey> {
protected:
    // Side 1 holds the key in its basic form (slot 0) and, when it has one, its upgraded form
    // (slot 1); side 2 the tier-1 elementals. Board b5.
    bool start(SkillKey key, bool upgraded) {
        char skill[96];
        std::snprintf(skill, sizeof skill, "<skill tier=\"%d\" number=\"%d\" enhanced=\"false\"/>", key / 100,
                      key % 100);
        std::string first = skill;
        if (upgraded) {
            std::snprintf(skill, sizeof skill, "<skill tier=\"%d\" number=\"%d\" enhanced=\"true\"/>", key / 100,
                          key % 100);
            first += skill;
        }
        const std::string players =
            "<player id=\"1\" towerhp=\"5\"><resources air=\"10\" water=\"10\" fire=\"10\" earth=\"10\"/>" + first +
            "</player><player id=\"2\" towerhp=\"5\"><resources air=\"10\" water=\"10\" fire=\"10\" earth=\"10\"/>"
            "<skill tier=\"1\" number=\"1\" enhanced=\"false\"/><skill tier=\"1\" number=\"2\" enhanced=\"false\"/>"
            "<skill tier=\"1\" number=\"3\" enhanced=\"false\"/><skill tier=\"1\" number=\"4\" enhanced=\"false\"/>"
            "</player>";
        const std::string body = matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                                           "<map>data/maps/combat.xml</map>", players);
        return harness.load(profileFile(body), 3) && harness.begin();
    }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }

    // Fresh units of every kind on both sides, past their spawn.
    void standUnits() {
        for (int number = 1; number <= 2; ++number) {
            for (SkillKey unit : kStandingUnits)
                ASSERT_NE(match().world().createElemental(unit / 100, unit % 100, false, 0, &side(number), false), nullptr);
        }
        harness.run(90);
    }

    // Casts the slot forced at the first target its kind takes; the result and what it names.
    CastResult castAtATarget(int slot, std::string& target) {
        Skill& skill = *side(1).skills[static_cast<size_t>(slot)];
        auto* effectSkill = dynamic_cast<EffectSkill*>(&skill);
        switch (skill.targetKind) {
        case EffectTargetKind::Elemental:
            for (int number : {2, 1}) {
                for (const std::unique_ptr<Elemental>& unit : side(number).units()) {
                    if (effectSkill && effectSkill->canTargetElemental(unit.get(), side(1))) {
                        target = "unit " + std::to_string(unit->key()) + " of side " + std::to_string(number);
                        return skill.castOn(side(1), nullptr, nullptr, unit.get(), CastForce::Forced);
                    }
                }
            }
            target = "no unit taken";
            return CastResult::TargetRefused;
        case EffectTargetKind::Tile:
            for (BoardLane& lane : match().board.lanes) {
                if (effectSkill && effectSkill->canTargetZone(&lane, side(1))) {
                    target = "lane " + std::to_string(&lane - match().board.lanes.data());
                    return skill.castOn(side(1), nullptr, &lane, nullptr, CastForce::Forced);
                }
            }
            target = "no lane taken";
            return CastResult::TargetRefused;
        case EffectTargetKind::Player:
            target = skill.playersEnemy ? "the enemy" : "the caster";
            return skill.castOn(side(1), skill.playersEnemy ? &side(2) : &side(1), nullptr, nullptr, CastForce::Forced);
        case EffectTargetKind::None:
            target = "nothing";
            return skill.castOn(side(1), nullptr, nullptr, nullptr, CastForce::Forced);
        }
        return CastResult::NoSkill;
    }

    bool holdsUnitOf(SkillKey key) {
        return std::any_of(side(1).units().begin(), side(1).units().end(),
                           [key](const std::unique_ptr<Elemental>& unit) { return unit->key() == key; });
    }
    bool holdsEffectOf(SkillKey key) {
        return std::any_of(match().world().effects().begin(), match().world().effects().end(),
                           [key](const std::unique_ptr<Effect>& effect) { return effect->key() == key; });
    }

    // Frames, noting each effect of the match whose definition was not read.
    void playNotingUnread(int frames, std::set<std::string>& unread) {
        for (int f = 0; f < frames && match().inProgress; ++f) {
            harness.frame();
            for (const std::unique_ptr<Effect>& effect : match().world().effects()) {
                if (effect->state() != tq::ResourceState::Loaded)
                    unread.insert(std::to_string(effect->key()) + (effect->upgraded ? "+" : "") + " " +
                                  effect->getPath());
            }
        }
    }
};

TEST_P(EveryKeyCasts, BasicAndUpgraded) {
    const SkillKey key = GetParam();
    const bool upgraded = std::filesystem::exists(folderOf(key) + "skill+.xml");
    tq::test::LogCapture log;
    ASSERT_TRUE(start(key, upgraded)) << log.text();
    ASSERT_EQ(side(1).skills.size(), upgraded ? 2u : 1u) << "a skill did not load: " << log.text();
    const bool unitSkill = FactoryRegistry<Elemental>::instance().contains(key);
    std::set<std::string> unread;
    for (int slot = 0; slot < static_cast<int>(side(1).skills.size()); ++slot) {
        SCOPED_TRACE(slot == 0 ? "basic" : "upgraded");
        standUnits();
        const size_t unitsBefore = side(1).units().size();
        std::string target;
        const CastResult result = castAtATarget(slot, target);
        ASSERT_EQ(result, CastResult::Cast) << castResultName(result) << " at " << target;
        if (unitSkill)
            EXPECT_TRUE(holdsUnitOf(key) && side(1).units().size() > unitsBefore) << "no unit at " << target;
        else
            EXPECT_TRUE(holdsEffectOf(key)) << "no effect at " << target;
        playNotingUnread(kTenSeconds, unread);
    }
    EXPECT_TRUE(unread.empty()) << *unread.begin();
    EXPECT_EQ(tq::test::failureLines(log.text()), "");
    harness.unload();
}

INSTANTIATE_TEST_SUITE_P(Keys, EveryKeyCasts, ::testing::ValuesIn(playerKeys()),
                         [](const ::testing::TestParamInfo<SkillKey>& info) { return std::to_string(info.param); });

} // namespace
