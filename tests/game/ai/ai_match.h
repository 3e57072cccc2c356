#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/physics/physics_actor.h"
#include "game/match/game_module.h"
#include "game/rules/board.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill_kinds.h"
#include "game/rules/tower.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tq::test {

// Where a unit stands and how it walks: x along the board, its speed along x, its height (the
// air line from the rail, 10, up), its state and hit points.
struct UnitPlan {
    float x = 0;
    float speed = 0;
    float height = 0;
    ElementalState state = ElementalState::Moving;
    int32_t hitPoints = 1;
};

// A match without a world for the computer opponent's tests and benchmarks, in the game's data
// folder (the working directory must be the repository's root): a driven clock and bus, a match
// module with the five lanes of board b5 (3.6 wide, x from -9 to 9), both towers at the outer
// ends (side 1's at -9), each side holding its home lane, and units, skills and effects made where
// the caller says.
class AIMatch {
public:
    static constexpr int kLanes = 5;
    static constexpr float kLaneWidth = 3.6f;

    AIMatch() {
        clock.tick();
        match.board.buildUniformLanes(kLanes, kLaneWidth, 8);
        for (int number = 1; number <= 2; ++number) {
            side(number).setTower(std::make_unique<Tower>());
            match.board.claimHomeLanes(side(number));
        }
    }
    AIMatch(const AIMatch&) = delete;
    AIMatch& operator=(const AIMatch&) = delete;

    GamePlayer& side(int number) { return *match.player(number); }
    BoardLane& lane(size_t index) { return match.board.lanes[index]; }

    // A unit of the key's definition on the side, in the lane holding x (the nearer end lane when
    // none does), standing as the plan says.
    Elemental& unit(int number, SkillKey key, const UnitPlan& plan) {
        Elemental* made = match.world().createElemental(
            {.category = key / 100, .index = key % 100, .player = &side(number), .placement = UnitPlacement::Deferred});
        made->transform.moveTo({plan.x, plan.height, 0});
        match.world().placeElemental(*made, nullptr);
        made->transform.moveTo({plan.x, plan.height, made->transform.position.z});
        made->physicsActor()->linearVelocity.x = plan.speed;
        made->state = plan.state;
        made->hitPoints = plan.hitPoints;
        return *made;
    }

    // A castable skill of the key in the side's bar slot (the bar grows to hold it), aimed at
    // targets of the kind, with a cooldown of its own.
    Skill& skill(int number, int slot, SkillKey key, EffectTargetKind kind = EffectTargetKind::None) {
        GamePlayer& owner = side(number);
        auto made = std::make_unique<EffectSkill>(match.context, key / 100, key % 100, Variant::Basic);
        made->side = number;
        made->targetKind = kind;
        made->charge = 1.0f;
        made->cooldown = match.sharedCooldown("Test" + std::to_string(key) + "_" + std::to_string(number));
        if (owner.skills.size() <= static_cast<size_t>(slot))
            owner.skills.resize(static_cast<size_t>(slot) + 1);
        owner.skills[static_cast<size_t>(slot)] = std::move(made);
        return *owner.skills[static_cast<size_t>(slot)];
    }

    // An effect of the key kept by the match, cast by the side (0: nobody).
    Effect& effect(SkillKey key, int number = 0) {
        Effect* made = match.world().addEffect(std::make_unique<Effect>(match.context, key / 100, key % 100, Variant::Basic));
        made->owner = number ? &side(number) : nullptr;
        return *made;
    }

    int64_t ticks = 0;
    GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    MessageBus bus{clock};
    ResourceManager resources;
    GameModule match{{.clock = clock, .bus = bus, .resources = &resources}};
};

} // namespace tq::test
