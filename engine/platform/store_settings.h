#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Who the player is online and where the rendezvous service is: kept in the user's "store.xml"
// (beside the options file), each overridden for this run by the environment:
//   TQ_STORE_USER     the user id, decimal, not 0
//   TQ_STORE_NAME     the persona name, at most 32 bytes
//   TQ_STORE_FRIENDS  friends' ids, decimal, separated by commas, at most 100
//   TQ_RENDEZVOUS     the service's "host:port"
//   TQ_LINK_PORT      the UDP port of the peer link, 0 for a free one chosen at start
// The file is <store user="..." name="..." service="host:port" linkPort="..."> with one
// <friend id="..."/> per friend.
namespace tq {

struct StoreSettings {
    static constexpr const char* kDefaultName = "Player";
    static constexpr const char* kDefaultService = "127.0.0.1:27960";

    // Never 0 once loaded.
    uint64_t userId = 0;
    std::string personaName = kDefaultName;
    std::vector<uint64_t> friends;
    std::string serviceAddress = kDefaultService;
    uint16_t linkPort = 0;
};

// The environment's values, unset when the variable is not set.
struct StoreEnvironment {
    std::optional<std::string> user;
    std::optional<std::string> name;
    std::optional<std::string> friends;
    std::optional<std::string> service;
    std::optional<std::string> linkPort;
};

StoreEnvironment currentStoreEnvironment();

// Reads the file, then the environment. A missing file is written with a new random id (so the
// id lasts); a malformed one is kept as "<file>.bad" (one log line) and replaced the same way.
// An empty path reads no file, and the id, unless the environment gives one, lasts for this run
// only. A malformed environment value is ignored with one log line.
StoreSettings loadStoreSettings(const std::string& path, const StoreEnvironment& environment);

} // namespace tq
