// Offers arbitrary bytes as a player's draft to the host. An accepted draft holds only what a
// player can send, and encodes back to the very same bytes.
#include "game/match/game_profile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayerSetup setup;
    if (!GameProfile::decodePlayerDraft({data, size}, setup))
        return 0;
    if (setup.towerHp < 1)
        std::abort();
    for (const SkillEntry& skill : setup.skills) {
        if (skill.key < 100 || skill.key > 1199)
            std::abort();
    }
    for (float rate : setup.resources) {
        if (!std::isfinite(rate) || rate < 0)
            std::abort();
    }
    std::vector<uint8_t> again;
    if (!GameProfile::encodePlayerDraft(setup, again) || again != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}
