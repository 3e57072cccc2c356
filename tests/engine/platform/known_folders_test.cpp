/*
 * Checks how the documents, data and configuration folders follow from a FolderEnvironment and the
 * user-dirs.dirs file. The first test hands text straight to the parser, which returns an empty
 * string when the text names no usable folder. The other two place the file in a temporary
 * configuration folder and go through documentsFolder(), which falls back to the home folder in
 * that case.
 */
#include "engine/platform/known_folders.h"

#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tq::FolderEnvironment;

TEST(KnownFoldersTest, DocumentsFolderFromUserDirs) {
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
        {"XDG_DOCUMENTS_DIR=\"/srv/papers\"", "/srv/papers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
        // Relative, empty, unterminated or missing entries name nothing.
        {"XDG_DOCUMENTS_DIR=\"papers\"", ""},
        {"XDG_DOCUMENTS_DIR=\"\"", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs", ""},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", ""},
        {"", ""},
    };
    // The second argument replaces $HOME, so "$HOME/Docs" becomes /home/u/Docs, while /srv/papers
    // comes back as it stands.
    for (const auto& c : cases)
        EXPECT_EQ(tq::documentsFolderFromUserDirs(c.text, "/home/u"), c.folder) << c.text;
}

TEST(KnownFoldersTest, FoldersFollowXdgAndTheRelocatingSetting) {
    tq::test::TempDir config;
    config.write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    const std::string configPath = config.path().string();
    const struct {
        // Filled in this order: home folder, XDG configuration home, XDG data home, relocating
        // setting.
        FolderEnvironment environment;
        const char* documents;
        const char* data;
        std::string configuration;
    } cases[] = {
        {{"/home/u", configPath, "/var/data", ""}, "/home/u/Dokumente", "/var/data", configPath},
        // No user-dirs file: the home folder; no XDG_DATA_HOME: its default.
        {{"/home/u", "/nonexistent", "", ""}, "/home/u", "/home/u/.local/share", "/nonexistent"},
        {{"/home/u", "", "", ""}, "/home/u", "/home/u/.local/share", "/home/u/.config"},
        // A relative XDG variable is ignored.
        {{"/home/u", "relative", "relative", ""}, "/home/u", "/home/u/.local/share", "/home/u/.config"},
        // The setting relocates all three.
        {{"/home/u", configPath, "/var/data", "/tmp/run1"}, "/tmp/run1/documents", "/tmp/run1/data", "/tmp/run1/config"},
        {{"", "", "", ""}, "", "", ""},
    };
    // With no home folder and nothing else set, all three results are empty rather than paths such
    // as /.config at the root.
    for (const auto& c : cases) {
        EXPECT_EQ(tq::documentsFolder(c.environment), c.documents) << c.environment.userFolder;
        EXPECT_EQ(tq::applicationDataFolder(c.environment), c.data) << c.environment.userFolder;
        EXPECT_EQ(tq::applicationConfigFolder(c.environment), c.configuration) << c.environment.xdgConfigHome;
    }
}

// A user-dirs file that is no regular file names nothing, with one line, and never blocks the
// start-up (a FIFO without a writer would).
TEST(KnownFoldersTest, UserDirsThatIsNoRegularFileIsSkipped) {
    const tq::test::HostilePaths hostile;
    for (const tq::test::HostilePath& path : hostile.all()) {
        tq::test::TempDir config;
        // The link keeps the expected name, so the log line is looked for under the link's path
        // and not its target's.
        std::filesystem::create_symlink(path.path, config.file("user-dirs.dirs"));
        tq::test::LogCapture capture;
        EXPECT_EQ(tq::documentsFolder({"/home/u", config.path().string(), "", ""}), "/home/u") << path.what;
        // Each path has its own folder and capture, so a count of one belongs to this path alone.
        EXPECT_EQ(tq::test::linesNaming(capture.text(), config.file("user-dirs.dirs")), 1) << path.what;
        EXPECT_NE(capture.text().find(path.logged), std::string::npos) << path.what << capture.text();
    }
}

} // namespace
