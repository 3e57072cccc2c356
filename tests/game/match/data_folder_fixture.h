#pragma once

#include "engine/core/platform_settings.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tq::test {

// A game folder of the test's own: a temporary working directory whose "data/" the test fills,
// a resource manager published as the process's, and the user folders moved below it. Base is
// the fixture it extends (a plain test, or one with a message bus).
template <class Base>
class DataFolderFixtureOf : public Base {
protected:
    DataFolderFixtureOf() : savedUserFolder_(platformSettings().userFolder) {
        ResourceManager::global = &manager;
        platformSettings().userFolder = dir.file("user");
    }
    ~DataFolderFixtureOf() override {
        ResourceManager::global = nullptr;
        configLibrary = nullptr;
        platformSettings().userFolder = savedUserFolder_;
    }

    // Writes a file below the working directory and returns its relative path.
    std::string write(const std::string& path, std::string_view text) {
        dir.write(path, text);
        return path;
    }

    // Publishes "data/qbconfig.xml" written with this GameConfig body as the game configuration.
    void publishGameConfig(std::string_view body) {
        write("data/qbconfig.xml",
              "<library rid=\"ResourceLibrary\"><GameConfig rid=\"XMLResource\">" + std::string(body) +
                  "</GameConfig></library>");
        ASSERT_EQ(library.loadFromFile("data/qbconfig.xml", &manager), ResourceState::Loaded);
        configLibrary = &library;
    }

    TempDir dir;
    WorkingDirectory cwd{dir.path()};
    ResourceManager manager;
    ResourceLibrary library;

private:
    std::string savedUserFolder_;
};

using DataFolderFixture = DataFolderFixtureOf<::testing::Test>;

// The game's own data folder as the working directory, with a resource manager and the game
// configuration ("data/qbconfig.xml") published, for the tests that load the shipped files.
class GameDataFolder {
public:
    GameDataFolder() {
        ResourceManager::global = &manager;
        loaded = library.loadFromFile("data/qbconfig.xml", &manager) == ResourceState::Loaded;
        configLibrary = &library;
    }
    ~GameDataFolder() {
        configLibrary = nullptr;
        ResourceManager::global = nullptr;
    }
    GameDataFolder(const GameDataFolder&) = delete;
    GameDataFolder& operator=(const GameDataFolder&) = delete;

    WorkingDirectory cwd{sourceDir()};
    ResourceManager manager;
    ResourceLibrary library;
    bool loaded = false;
};

} // namespace tq::test
