#pragma once

#include "tests/game/ai/ai_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// One skill of side 1 for the brain: its key, its target kind and the attributes of its record.
struct Held {
    SkillKey key;
    EffectTargetKind kind = EffectTargetKind::Elemental;
    std::string record;
};

// Side 1's brain on the thin match (own base lane 0, x -9 to -5.4; enemy base lane 4; towers at
// -9 and 9), holding the skills a test names, its casts recorded.
class AICastsFixture : public AIFixture {
protected:
    // Side 1's bar becomes these skills in order (any lane and any unit allowed), and the brain is
    // bound with a record for each.
    void hold(const std::vector<Held>& held) {
        side(1).skills.clear();
        std::string records;
        for (size_t slot = 0; slot < held.size(); ++slot) {
            Skill& made = skill(1, static_cast<int>(slot), held[slot].key, held[slot].kind);
            made.lanesFriendly = made.lanesNeutral = made.lanesEnemy = true;
            records += "<skill id=\"" + std::to_string(held[slot].key) + "\" " + held[slot].record + "/>";
        }
        bindTo(brainFile("<aiskillproperties>" + records + "</aiskillproperties>"));
        casts.clear();
    }

    Skill& held(SkillKey key) {
        for (const std::unique_ptr<Skill>& s : side(1).skills) {
            if (s && s->key() == key)
                return *s;
        }
        ADD_FAILURE() << "no skill " << key;
        return *side(1).skills.front();
    }

    // The side's skill of the key cools for the seconds from now (channel 7).
    static void cool(Skill& s, double seconds, double now) {
        s.cooldown->active = true;
        s.cooldown->startTime = now;
        s.cooldown->endTime = now + seconds;
    }
    double now() { return scene.match.context.matchTime(); }

    // The keys cast, in order.
    std::vector<SkillKey> castKeys() {
        std::vector<SkillKey> keys;
        for (const RecordedCast& c : casts)
            keys.push_back(side(c.side).skills[static_cast<size_t>(c.cast.slot)]->key());
        return keys;
    }

    // A unit of another key, made from the definition of `made`.
    Elemental& unitOfKey(int number, SkillKey key, const UnitPlan& plan, SkillKey made = 102) {
        Elemental& u = unit(number, made, plan);
        u.category = key / 100;
        u.index = key % 100;
        return u;
    }

    static void setElement(Elemental& u, char element) {
        u.water = element == 'w';
        u.fire = element == 'f';
        u.earth = element == 'e';
    }
};

} // namespace tq::test
