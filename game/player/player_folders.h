#pragma once

#include "engine/platform/known_folders.h"

#include <string>

// Where the player's files live: per user of the machine, in the game's own folders, the options
// below the user's configuration folder and the profiles and the store's remote storage (a local
// folder standing in for the store's) below the user's data folder. A folder is empty when the
// user's folder is not known.
struct PlayerFolders {
    // Holds "qboptions".
    std::string options;
    // Holds a folder per slot, named after its user name, with its "profile".
    std::string users;
    // Holds a copy of each profile, named after its user name with ".steam" appended.
    std::string remoteStorage;
    // The store's user stats (the achievements it was told of), beside the profiles' folders.
    std::string stats;
};

PlayerFolders playerFolders(const tq::FolderEnvironment& environment);
PlayerFolders playerFolders();
