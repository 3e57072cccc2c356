// Offers arbitrary bytes as campaign files to the play menu's list builder: the bytes are cut at
// every line "====" into the files f0.xml, f1.xml, ... of a campaign folder, and the list is built
// from f0.xml. Whatever the files hold (unlocks of each other, of themselves, of files that do not
// exist), the list ends, names every file at most once, and each entry's parent comes before it.
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "game/frontend/match_list.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSeparator = "\n====\n";
constexpr size_t kMaxFiles = 64;

std::vector<std::string_view> cut(std::string_view bytes) {
    std::vector<std::string_view> files;
    while (files.size() + 1 < kMaxFiles) {
        const size_t at = bytes.find(kSeparator);
        if (at == std::string_view::npos)
            break;
        files.push_back(bytes.substr(0, at));
        bytes.remove_prefix(at + kSeparator.size());
    }
    files.push_back(bytes);
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static const bool prepared = [] {
        tq::setLogSink([](std::string_view) {});
        dir.write("mode.xml", R"(<gamemode rid="GC03"/>)");
        return true;
    }();
    (void)prepared;
    const std::vector<std::string_view> files = cut(std::string_view(reinterpret_cast<const char*>(data), size));
    std::filesystem::remove_all(dir.path() / "campaign");
    for (size_t i = 0; i < files.size(); ++i)
        dir.write("campaign/f" + std::to_string(i) + ".xml", files[i]);
    const tq::test::WorkingDirectory cwd(dir.path());
    tq::ResourceManager resources;
    std::vector<MatchListEntry> list;
    buildCampaignList({resources, "campaign/"}, "f0.xml", 0, -1, list);
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
        const MatchListEntry& entry = list[i];
        const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
        if (!names.insert(name).second || entry.parent >= static_cast<int64_t>(i) || (i > 0 && entry.parent < 0))
            std::abort();
    }
    return 0;
}
