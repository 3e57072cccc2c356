// Feeds arbitrary bytes to the store client as the user's stats file. Whatever the file holds,
// it is either refused (kept as "stats.xml.bad", answered with a failure) or read as a set of
// names per application, which stores and reads back unchanged; given the application's names,
// what it stores is never larger than what it reads.
#include "engine/core/log.h"
#include "engine/platform/store_client.h"

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Asks the client for the stats in the file and answers the result of the delivery.
int32_t receivedStats(tq::StoreClient& client) {
    int32_t result = 0;
    const uint32_t registration =
        client.registerCallback(tq::StoreCallbackKind::UserStatsReceived,
                                [&result](const tq::StoreCallbackData& data) { result = data.result; });
    client.requestCurrentStats();
    client.runCallbacks();
    client.unregisterCallback(registration);
    return result;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Reads the file as a client given the names (none: every name) and stores what it read; the
// stored file reads and stores back unchanged, within the client's own bound.
void readAndStoreBack(const tq::test::TempDir& dir, std::string_view bytes, const std::vector<std::string>& names) {
    const std::string path = dir.file("stats.xml");
    std::filesystem::remove(path + ".bad");
    dir.write("stats.xml", bytes);

    tq::StoreClient client;
    client.setAchievementNames(names);
    client.setStatsFile(path);
    client.init();
    const int32_t result = receivedStats(client);
    if (result == tq::StoreClient::kResultFail) {
        check(dir.exists("stats.xml.bad") && !dir.exists("stats.xml"));
        return;
    }
    check(result == tq::StoreClient::kResultOK);
    client.storeStats();
    const std::string stored = dir.read("stats.xml");
    check(names.empty() || stored.size() <= tq::StoreClient::kMaxStatsBytes);

    tq::StoreClient again;
    again.setAchievementNames(names);
    again.setStatsFile(path);
    again.init();
    check(receivedStats(again) == tq::StoreClient::kResultOK);
    again.storeStats();
    check(dir.read("stats.xml") == stored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static const bool quiet = (tq::setLogSink([](std::string_view) {}), true);
    static_cast<void>(quiet);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAndStoreBack(dir, bytes, {});
    // The game's case: a few names of its own, with names of every length.
    readAndStoreBack(dir, bytes, {"Skills50", "Level10", "FullHardStars", "O", std::string(200, 'L')});
    return 0;
}
