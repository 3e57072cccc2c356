// Offers arbitrary bytes as the combination data, plain and scrambled with its one-byte key.
// Whatever they hold, the tables stay within their caps: the results ascend, each result's
// record points back at its place in them, and no recipe makes more than three records.
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/string_table.h"
#include "game/player/quorvy_data.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// What every input shares: a folder for the input file, a string table to look the elements
// and cooldown groups up in, and a log that goes nowhere (refused tiers would fill it).
struct FuzzSetUp {
    FuzzSetUp() {
        tq::setLogSink([](std::string_view) {});
        strings.set("element01_01", "@AirElement@");
        strings.set("cooldownGroup01_01", "Elemental");
        tq::StringTable::current = &strings;
    }

    tq::test::TempDir dir;
    tq::StringTable strings;
};

void check(const std::string& path) {
    const QuorvyData data(path);
    const auto& results = data.results();
    if (!std::is_sorted(results.begin(), results.end()) || data.recordCount() > 3 * results.size())
        std::abort();
    for (int32_t result : results) {
        const auto index = static_cast<size_t>(data.record(result).listIndex);
        if (index >= results.size() || results[index] != result)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSetUp setUp;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(setUp.dir.write("plain.xml", bytes));
    std::string scrambled(4, '\0');
    for (char byte : bytes)
        scrambled.push_back(static_cast<char>(byte ^ tq::platformSettings().quorvyKey));
    check(setUp.dir.write("scrambled.xml", scrambled));
    return 0;
}
