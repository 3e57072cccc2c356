/*
 * Checks the saving of files by replacement, and the sweep that removes the temporaries an
 * interrupted save leaves behind. Each test works in its own temporary folder and compares the
 * full set of names in it afterwards, so a stray temporary fails the test as surely as a missing
 * file. Log output is captured to check that refusals and removals are reported.
 */
#include "engine/core/file_replace.h"

#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Lists one folder level only, folders and links included; tests look into subfolders with calls
// of their own.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FileReplaceTest, WritesThePiecesOverTheTargetKeepingItsPermissions) {
    tq::test::TempDir dir;
    const std::string path = dir.write("options", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The pieces are joined in order, and an empty one adds nothing.
    ASSERT_TRUE(tq::replaceFile(path, {"new ", "", "text"}));
    EXPECT_EQ(dir.read("options"), "new text");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A new file is readable by all, as the game's saves always were.
    ASSERT_TRUE(tq::replaceFile(dir.file("fresh"), {"x"}));
    EXPECT_EQ(fs::status(dir.file("fresh")).permissions() & fs::perms::others_read, fs::perms::others_read);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"fresh", "options"}));
}

TEST(FileReplaceTest, RefusesWithoutLeavingATemporary) {
    tq::test::TempDir dir;
    tq::test::LogCapture capture;
    {
        // A folder that does not exist.
        EXPECT_FALSE(tq::replaceFile(dir.file("none/options"), {"x"}));
    }
    {
        // A FIFO in the target's place stays what it is.
        const std::string fifo = dir.file("fifo");
        // Opening a FIFO can block until another process opens the other end, so the refusal has
        // to come without waiting on it.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_FALSE(tq::replaceFile(fifo, {"x"}));
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    {
        // A folder in the target's place.
        fs::create_directory(dir.file("folder"));
        EXPECT_FALSE(tq::replaceFile(dir.file("folder"), {"x"}));
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"fifo", "folder"}));
    // One line for each of the three refusals, each naming a path under the folder.
    EXPECT_EQ(tq::test::linesNaming(capture.text(), dir.path().string()), 3) << capture.text();
}

// Only temporaries older than this process go, in the folder and in every folder below it: what
// a crashed save left. A temporary being written now (another instance's save), every other file
// and whatever a link leads to stay.
TEST(FileReplaceTest, SweepRemovesOnlyTheTemporariesOfEarlierRuns) {
    tq::test::TempDir dir;
    tq::test::TempDir elsewhere;
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto leave = [&](const std::string& name) {
        dir.write(name, "left over");
        // The time is set after the write, because writing would make the file new again.
        fs::last_write_time(dir.file(name), hourAgo);
    };
    // A temporary's name ends in ".tmp-" and exactly six letters or digits. The endings with five
    // and seven characters and the plain .xml names stay, which leaves five files to remove: two
    // at the top, one in Harvest and two under Temp.
    for (const char* name : {"profile0.tmp-a1B2c3", "qboptions.tmp-ZZZZZZ", "old.xml", "x.tmp-12345", "y.tmp-1234567",
                             "Harvest/GP_1_2016-3-7_1h2m3s-4.xml.tmp-Qw3rTy", "Temp/clientgp.xml.tmp-000000",
                             "Temp/deep/er/servergp.xml.tmp-abcdef", "Harvest/GP_kept.xml"})
        leave(name);
    // The name and age match, but it is a folder, so it stays.
    fs::create_directory(dir.file("folder.tmp-abcdef"));
    fs::last_write_time(dir.file("folder.tmp-abcdef"), hourAgo);
    elsewhere.write("theirs.tmp-abcdef", "not ours");
    fs::last_write_time(elsewhere.file("theirs.tmp-abcdef"), hourAgo);
    // The file behind the link would qualify by name and age, so it survives only if the sweep
    // doesn't follow links.
    fs::create_directory_symlink(elsewhere.path(), dir.file("link"));
    // Keeps its current write time, which alone sets it apart from the files to be removed.
    dir.write("Temp/saving.tmp-qwerty", "in progress");
    tq::test::LogCapture capture;
    EXPECT_EQ(tq::sweepStaleTemporaries(dir.path().string()), 5);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"old.xml", "x.tmp-12345", "y.tmp-1234567",
                                                          "folder.tmp-abcdef", "Harvest", "Temp", "link"}));
    EXPECT_EQ(namesIn(dir.path() / "Harvest"), std::set<std::string>{"GP_kept.xml"});
    EXPECT_EQ(namesIn(dir.path() / "Temp"), (std::set<std::string>{"deep", "saving.tmp-qwerty"}));
    EXPECT_TRUE(namesIn(dir.path() / "Temp/deep/er").empty());
    EXPECT_TRUE(elsewhere.exists("theirs.tmp-abcdef"));
    EXPECT_EQ(tq::test::linesNaming(capture.text(), "interrupted save"), 5);
    EXPECT_EQ(tq::test::linesNaming(capture.text(), "Temp/deep/er/servergp.xml.tmp-abcdef"), 1) << capture.text();
    // A missing folder counts as nothing to sweep.
    EXPECT_EQ(tq::sweepStaleTemporaries(dir.file("missing")), 0);
}

} // namespace
