/*
 * Fills gaps in a string table; values already present survive, also on repeated calls.
 */
#include "game/player/run_time_tokens.h"

#include "engine/core/string_table.h"

void seedRunTimeTokens(tq::StringTable& table) {
    for (const RunTimeToken& token : kRunTimeTokens)
        if (!table.contains(token.name))
            table.set(token.name, "");
}
