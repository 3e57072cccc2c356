/*
 * Checks how the player's folders are derived from an environment, and that asking for a file's
 * path creates the folder it lies in. The first test passes hand-made environments to
 * playerFolders and compares the four paths it returns. The second redirects the process-wide
 * settings into a temporary folder through PlayerDataFolder, then asks the options and a profile
 * for their paths.
 */
#include "game/player/player_folders.h"

#include "game/player/player_options.h"
#include "game/player/player_profile.h"
#include "tests/game/player/player_data_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Per user of the machine: the options below the configuration folder, the profiles, their
// remote copies and the store's user stats below the data folder; one setting moves all of them.
TEST(PlayerFoldersTest, FoldersFollowTheEnvironment) {
    // The environment's strings are, in order, the home, configuration, data and user folders. A
    // relative "cfg" counts as unset and gives way to "/home/u/.config"; a user folder overrides
    // the other three, so "/tmp/run" yields "/tmp/run/config" and "/tmp/run/data". With nothing to
    // build on, the paths are empty, not relative.
    const struct {
        const char* what;
        tq::FolderEnvironment environment;
        PlayerFolders folders;
    } cases[] = {
        {"XDG set",
         {"/home/u", "/cfg", "/dat", ""},
         {"/cfg/Ostrevane/QuorvicBralls", "/dat/Ostrevane/QuorvicBralls/Users",
          "/dat/Ostrevane/QuorvicBralls/RemoteStorage", "/dat/Ostrevane/QuorvicBralls/stats.xml"}},
        {"XDG relative",
         {"/home/u", "cfg", "dat", ""},
         {"/home/u/.config/Ostrevane/QuorvicBralls", "/home/u/.local/share/Ostrevane/QuorvicBralls/Users",
          "/home/u/.local/share/Ostrevane/QuorvicBralls/RemoteStorage",
          "/home/u/.local/share/Ostrevane/QuorvicBralls/stats.xml"}},
        {"XDG unset",
         {"/home/u", "", "", ""},
         {"/home/u/.config/Ostrevane/QuorvicBralls", "/home/u/.local/share/Ostrevane/QuorvicBralls/Users",
          "/home/u/.local/share/Ostrevane/QuorvicBralls/RemoteStorage",
          "/home/u/.local/share/Ostrevane/QuorvicBralls/stats.xml"}},
        {"user folder",
         {"/home/u", "/cfg", "/dat", "/tmp/run"},
         {"/tmp/run/config/Ostrevane/QuorvicBralls", "/tmp/run/data/Ostrevane/QuorvicBralls/Users",
          "/tmp/run/data/Ostrevane/QuorvicBralls/RemoteStorage", "/tmp/run/data/Ostrevane/QuorvicBralls/stats.xml"}},
        {"nothing known", {"", "", "", ""}, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        const PlayerFolders folders = playerFolders(c.environment);
        EXPECT_EQ(folders.options, c.folders.options) << c.what;
        EXPECT_EQ(folders.users, c.folders.users) << c.what;
        EXPECT_EQ(folders.remoteStorage, c.folders.remoteStorage) << c.what;
        EXPECT_EQ(folders.stats, c.folders.stats) << c.what;
    }
}

// The files' paths make their folders.
TEST(PlayerFoldersTest, FilePathsMakeTheirFolders) {
    // Must exist before the paths are asked for, as it points the settings they are built from at
    // the temporary folder.
    const tq::test::PlayerDataFolder folder;
    EXPECT_EQ(PlayerOptions::filePath(), folder.dir.file(tq::test::PlayerDataFolder::kOptions));
    EXPECT_TRUE(folder.dir.exists("user/config/Ostrevane/QuorvicBralls"));
    PlayerProfile air;
    // The user name becomes the profile's own folder below "Users".
    air.userName = "Air";
    EXPECT_EQ(air.filePath(PlayerProfile::RemoteFetch::No), folder.dir.file(tq::test::PlayerDataFolder::profile("Air")));
    EXPECT_TRUE(folder.dir.exists("user/data/Ostrevane/QuorvicBralls/Users/Air"));
}

} // namespace
