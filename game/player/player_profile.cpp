#include "game/player/player_profile.h"

#include "engine/core/string_table.h"

std::string PlayerProfile::elementNameKey() const {
    const std::string token = userName + "Element";
    const tq::StringTable* table = tq::StringTable::current.load();
    return table ? table->expand("@" + token + "@") : token;
}
