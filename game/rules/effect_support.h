#pragma once

#include "engine/core/assert.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_key.h"

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

class Effect;
class Elemental;
class GamePlayer;

// What the effects that kill reach of their match: units by running id, the other side, the
// costs of a side's skills and the icons on its bars.

// The unit of the running id, live or dead; null for none.
inline Elemental* unitById(const MatchContext& context, uint64_t runningId) {
    return context.world.findElementalById(runningId);
}
// The other of the match's two players; null without a player.
GamePlayer* otherSide(MatchContext& context, const GamePlayer* player);
// Every skill of the player with the key costs its base cost plus the extra.
void setSkillCosts(GamePlayer* player, SkillKey key, float extra);

enum class IconBar : bool { Buffs, Debuffs };
// The effect's icon on the player's buff or debuff bar, and off it; nothing without a player, a
// skill bar or that bar.
void showIcon(GamePlayer* player, IconBar bar, const Effect& effect);
void hideIcon(GamePlayer* player, IconBar bar, const Effect& effect);

// The attribute as a float into value; absent, value stays. A value that is no finite number is
// refused with one log line naming the definition, and value stays.
void readFiniteAttribute(const tinyxml2::XMLElement* element, const char* name, float& value,
                         const std::string& definition);
