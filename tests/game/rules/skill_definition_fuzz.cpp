// Offers arbitrary bytes as a skill's "skill.xml". The load either refuses, leaving the slot
// empty, or gives a skill of the loading side with a cooldown.
#include "engine/core/resource_manager.h"
#include "tests/game/rules/own_match_context.h"
#include "game/rules/skill.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    manager.clearXmlDocuments();
    dir.write("data/skills/01_01/skill.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    // Skills read their folder below the working directory; the fuzzer reads its corpus relative
    // to its own, so the change lasts for the load alone.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    tq::test::OwnMatchContext own(&manager);
    GamePlayer& player = *own.context.player(2);
    player.setSkill(1, 1, Variant::Upgraded, 0, 0);
    std::filesystem::current_path(previous);
    const Skill* skill = player.skills.at(0).get();
    if (skill && (skill->side != 2 || !skill->cooldown))
        std::abort();
    return 0;
}
