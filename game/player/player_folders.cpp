/*
 * Derives the player's paths from the per-user configuration and data folders; an unknown data
 * folder leaves users, remoteStorage and stats all empty.
 */
#include "game/player/player_folders.h"

namespace {

constexpr const char* kGameFolder = "/Ostrevane/QuorvicBralls";

// Appending to an empty base would give "/Users", a path at the file system's root.
std::string below(const std::string& base, const std::string& path) { return base.empty() ? base : base + path; }

} // namespace

PlayerFolders playerFolders(const tq::FolderEnvironment& environment) {
    const std::string config = below(tq::applicationConfigFolder(environment), kGameFolder);
    const std::string data = below(tq::applicationDataFolder(environment), kGameFolder);
    return {.options = config,
            .users = below(data, "/Users"),
            .remoteStorage = below(data, "/RemoteStorage"),
            .stats = below(data, "/stats.xml")};
}

PlayerFolders playerFolders() { return playerFolders(tq::currentFolderEnvironment()); }
