/*
 * Finds the folders for the user's documents, application data and configuration, as paths that
 * nothing here creates or checks for existence. A FolderEnvironment snapshot carries all the
 * inputs, so the overloads that take one leave the process environment alone, while those without
 * arguments take a fresh snapshot on each call. In every lookup a user folder setting wins
 * outright; after it come the XDG value and then a path below home. An empty result means that no
 * folder is known, so callers must test for it before appending a name.
 */
#include "engine/platform/known_folders.h"

#include "engine/core/platform_settings.h"
#include "engine/core/regular_file.h"

#include <cstdlib>
#include <sstream>

namespace tq {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // Constructing a std::string from null is undefined, so an unset variable becomes empty, the
    // same as one set to nothing.
    return value ? value : "";
}

// XDG base directories must be absolute; the XDG rules say to ignore anything else.
std::string baseFolder(const std::string& value, const std::string& home, const char* fallback) {
    // With home "/home/u" and fallback "/.config", the relative value "conf" is passed over and
    // the result is "/home/u/.config".
    if (!value.empty() && value.front() == '/')
        return value;
    // Without a home the fallback alone would name a folder at the file system root, such as
    // "/.config".
    return home.empty() ? std::string() : home + fallback;
}

// The file's text; empty when it is missing or no regular file.
std::string readFile(const std::string& path) {
    FileContents contents;
    readRegularFile(path, contents);
    return std::move(contents.bytes);
}

} // namespace

FolderEnvironment currentFolderEnvironment() {
    // The order must match the fields of FolderEnvironment: all four are strings, so a swap would
    // still compile.
    return {environmentValue("HOME"), environmentValue("XDG_CONFIG_HOME"), environmentValue("XDG_DATA_HOME"),
            platformSettings().userFolder};
}

std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key has to start the line, which also passes over lines commented out with "#".
        if (line.rfind(key, 0) != 0)
            continue;
        // The first line with the key decides: if its closing quote is missing, later lines are
        // not tried.
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos)
            return {};
        std::string value = line.substr(key.size(), end - key.size());
        // "$HOME/Docs" with home "/home/u" loses its first five characters and gives
        // "/home/u/Docs"; "$HOME" alone gives the home folder itself.
        if (value.rfind("$HOME", 0) == 0)
            return home.empty() ? std::string() : home + value.substr(5);
        return !value.empty() && value.front() == '/' ? value : std::string();
    }
    return {};
}

std::string documentsFolder(const FolderEnvironment& environment) {
    if (!environment.userFolder.empty())
        return environment.userFolder + "/documents";
    const std::string config = baseFolder(environment.xdgConfigHome, environment.home, "/.config");
    // An empty config folder would turn the path below into "/user-dirs.dirs" at the root.
    if (!config.empty()) {
        const std::string named = documentsFolderFromUserDirs(readFile(config + "/user-dirs.dirs"), environment.home);
        if (!named.empty())
            return named;
    }
    return environment.home;
}

std::string documentsFolder() { return documentsFolder(currentFolderEnvironment()); }

std::string applicationDataFolder(const FolderEnvironment& environment) {
    if (!environment.userFolder.empty())
        return environment.userFolder + "/data";
    return baseFolder(environment.xdgDataHome, environment.home, "/.local/share");
}

std::string applicationDataFolder() { return applicationDataFolder(currentFolderEnvironment()); }

std::string applicationConfigFolder(const FolderEnvironment& environment) {
    if (!environment.userFolder.empty())
        return environment.userFolder + "/config";
    return baseFolder(environment.xdgConfigHome, environment.home, "/.config");
}

std::string applicationConfigFolder() { return applicationConfigFolder(currentFolderEnvironment()); }

} // namespace tq
