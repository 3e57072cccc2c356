/*
 * Helpers shared by effects: they find the opposing player, reprice a player's skills, place icons
 * on either bar and read a number from a definition.
 */
#include "game/rules/effect_support.h"

#include "engine/core/log.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/skill_bar_view.h"

#include <tinyxml2.h>

#include <cmath>

GamePlayer* otherSide(MatchContext& context, const GamePlayer* player) {
    // Sides are numbered 1 and 2, so 3 minus the side gives the other one: 3 - 1 = 2 and 3 - 2 =
    // 1.
    return player ? context.player(3 - player->side) : nullptr;
}

// The cost is set from baseCost, not added to the current cost, so repeated calls do not pile up
// and an extra of 0 restores the base.
void setSkillCosts(GamePlayer* player, SkillKey key, float extra) {
    if (!player)
        return;
    for (const std::unique_ptr<Skill>& skill : player->skills) {
        if (skill && skill->key() == key)
            skill->cost = skill->baseCost + extra;
    }
}

namespace {

BuffBarView* barOf(GamePlayer* player, IconBar bar) {
    if (!player)
        return nullptr;
    return bar == IconBar::Buffs ? player->buffBar() : player->debuffBar();
}

} // namespace

void showIcon(GamePlayer* player, IconBar bar, const Effect& effect) {
    if (BuffBarView* view = barOf(player, bar))
        view->addEffect(effect);
}

void hideIcon(GamePlayer* player, IconBar bar, const Effect& effect) {
    if (BuffBarView* view = barOf(player, bar))
        view->removeEffect(effect);
}

void readFiniteAttribute(const tinyxml2::XMLElement* element, const char* name, float& value,
                         const std::string& definition) {
    // Read into a copy, so that text such as "nan", which parses, never reaches the caller's
    // value.
    float read = value;
    if (element->QueryFloatAttribute(name, &read) != tinyxml2::XML_SUCCESS)
        return;
    if (!std::isfinite(read)) {
        tq::logLine("Effect %s: \"%s\" ignored, not a finite number", definition.c_str(), name);
        return;
    }
    value = read;
}
