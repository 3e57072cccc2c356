#pragma once

#include <string>

namespace tq {

// What the folders are found from: the environment and the user-folder setting.
struct FolderEnvironment {
    std::string home;           // HOME
    std::string xdgConfigHome;  // XDG_CONFIG_HOME; empty: HOME/.config
    std::string xdgDataHome;    // XDG_DATA_HOME; empty: HOME/.local/share
    std::string userFolder;     // the relocating setting (PlatformSettings::userFolder)
};

// The process's own environment and settings.
FolderEnvironment currentFolderEnvironment();

// The user's documents folder (screenshots go below it): USERFOLDER/documents when the setting
// relocates the folders; else XDG_DOCUMENTS_DIR of the user's "user-dirs.dirs"; else the home
// folder, as the XDG user directories prescribe. Empty when none is known.
std::string documentsFolder(const FolderEnvironment& environment);
std::string documentsFolder();

// The application-data folder (options and profiles go below it): USERFOLDER/data when
// relocated, else XDG_DATA_HOME or HOME/.local/share. Empty when none is known.
std::string applicationDataFolder(const FolderEnvironment& environment);
std::string applicationDataFolder();

// The application-configuration folder (the options go below it): USERFOLDER/config when
// relocated, else XDG_CONFIG_HOME or HOME/.config. Empty when none is known.
std::string applicationConfigFolder(const FolderEnvironment& environment);
std::string applicationConfigFolder();

// The documents folder named in the text of a "user-dirs.dirs" file; empty when it names none.
// Values are "$HOME/..." or absolute paths, in double quotes.
std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home);

} // namespace tq
