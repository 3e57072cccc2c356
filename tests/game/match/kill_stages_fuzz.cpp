// Offers arbitrary bytes as the kill stages of the game configuration. Reading stops at the first
// number that does not read; every stage read is one of the text's numbers.
#include "game/match/game_module.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint32_t> stages;
    GameModule::parseKillStages(text, stages);
    for (uint32_t stage : stages)
        if (text.find(std::to_string(stage)) == std::string_view::npos)
            std::abort();
    return 0;
}
