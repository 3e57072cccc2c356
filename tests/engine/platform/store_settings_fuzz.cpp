// Feeds arbitrary bytes to the store settings reader as the user's "store.xml". Whatever the file
// holds, it is either refused (kept as "store.xml.bad", the defaults in force) or read as
// settings within the limits, which read back unchanged.
#include "engine/core/log.h"
#include "engine/platform/rendezvous_messages.h"
#include "engine/platform/store_settings.h"

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static const bool quiet = (tq::setLogSink([](std::string_view) {}), true);
    static_cast<void>(quiet);
    const std::string path = dir.file("store.xml");
    std::filesystem::remove(path + ".bad");
    dir.write("store.xml", std::string_view(reinterpret_cast<const char*>(data), size));

    const tq::StoreSettings settings = tq::loadStoreSettings(path, {});
    check(settings.userId != 0);
    check(settings.personaName.size() <= tq::rendezvous::kMaxNameBytes);
    check(settings.friends.size() <= tq::rendezvous::kMaxFriends);
    for (uint64_t id : settings.friends)
        check(id != 0);
    std::string host;
    uint16_t port = 0;
    check(tq::rendezvous::splitHostPort(settings.serviceAddress, host, port));
    if (dir.exists("store.xml.bad"))
        check(settings.personaName == tq::StoreSettings::kDefaultName && settings.friends.empty());

    const tq::StoreSettings again = tq::loadStoreSettings(path, {});
    check(again.userId == settings.userId && again.personaName == settings.personaName &&
          again.friends == settings.friends && again.serviceAddress == settings.serviceAddress &&
          again.linkPort == settings.linkPort);
    return 0;
}
