#pragma once

#include "engine/core/platform_settings.h"
#include "engine/platform/store_client.h"
#include "game/player/player_folders.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tq::test {

// The folders the player's data goes to (options, profiles, the store's remote storage), below a
// temporary folder for the object's life. Whatever saves there must end before it does: declare
// it before the options and profiles of a test.
class PlayerDataFolder {
public:
    PlayerDataFolder()
        : savedUserFolder_(platformSettings().userFolder),
          savedRemoteFolder_(StoreClient::instance().remoteStorageFolder()) {
        platformSettings().userFolder = dir.file("user");
        StoreClient::instance().setRemoteStorageFolder(playerFolders().remoteStorage);
    }
    ~PlayerDataFolder() {
        StoreClient::instance().setRemoteStorageFolder(savedRemoteFolder_);
        platformSettings().userFolder = savedUserFolder_;
    }
    PlayerDataFolder(const PlayerDataFolder&) = delete;
    PlayerDataFolder& operator=(const PlayerDataFolder&) = delete;

    // Below the temporary folder.
    static constexpr std::string_view kOptions = "user/config/Ostrevane/QuorvicBralls/qboptions";
    static std::string profile(std::string_view name) {
        return "user/data/Ostrevane/QuorvicBralls/Users/" + std::string(name) + "/profile";
    }
    // Where a file that could not be read is kept.
    static constexpr std::string_view kBadOptions = "user/config/Ostrevane/QuorvicBralls/qboptions.bad";
    static std::string badProfile(std::string_view name) {
        return "user/data/Ostrevane/QuorvicBralls/Users/" + std::string(name) + "/profile.bad";
    }
    static std::string remoteCopy(std::string_view name) {
        return "user/data/Ostrevane/QuorvicBralls/RemoteStorage/" + std::string(name) + ".steam";
    }

    TempDir dir;

private:
    std::string savedUserFolder_;
    std::string savedRemoteFolder_;
};

// The text as a file scrambled with the key stores it: four zero bytes, then each byte combined
// with the key's byte at its place, the key repeated.
inline std::string scrambledBytes(std::string_view text, std::span<const uint8_t> key) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(text[i]) ^ key[i % key.size()]));
    return bytes;
}

inline std::span<const uint8_t> systemKey() {
    const XmlKey& key = platformSettings().systemConfigKey;
    return {reinterpret_cast<const uint8_t*>(key.data()), key.size()};
}

} // namespace tq::test
