// Offers arbitrary bytes as the one spell build of "data/ai/spellbuilds/" to the computer
// opponent's pick, for a combat match of difficulty 0 with global effect 3; a build that is
// picked is read into the profile, whose rewards are then summed at every level.
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "game/match/spell_build.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir = [] {
        tq::setLogSink([](std::string_view) {});
        return tq::test::TempDir();
    }();
    dir.write("data/ai/spellbuilds/build.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    const tq::test::WorkingDirectory cwd(dir.path());
    tq::ResourceManager manager;
    tq::ResourceManager::global = &manager;
    GameProfile profile;
    profile.gameMode = 1;
    profile.globalEffects = {3};
    tq::Random draws(static_cast<uint32_t>(size));
    if (pickAiSpellBuild(profile, draws)) {
        for (int level = -1; level <= static_cast<int>(profile.rewards.size()); ++level)
            profile.sumRewards(level - 1, level);
    }
    tq::ResourceManager::global = nullptr;
    return 0;
}
