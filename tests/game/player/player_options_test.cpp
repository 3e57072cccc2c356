#include "game/player/player_options.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/platform_settings.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/game/player/written_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using tq::test::PlayerDataFolder;

constexpr const char* kWritten =
    "<options>\n"
    "    <soundgain master=\"0.250000\" sfx=\"0.500000\" bgm=\"1.000000\"/>\n"
    "    <language id=\"pc_fr\"/>\n"
    "    <profile last=\"3\"/>\n"
    "    <video width=\"1920\" height=\"1080\" freq=\"144\" windowed=\"1\" msaa=\"8\" dds=\"1\" vsync=\"0\"/>\n"
    "</options>\n";

// The options of kWritten.
void setWritten(PlayerOptions& options) {
    options.masterGain = 0.25f;
    options.sfxGain = 0.5f;
    options.bgmGain = 1.0f;
    options.languageId = "pc_fr";
    options.lastProfile = 3;
    options.width = 1920;
    options.height = 1080;
    options.freq = 144;
    options.windowed = true;
    options.msaa = 8;
    options.dds = true;
    options.vsync = false;
}

void expectSame(const PlayerOptions& actual, const PlayerOptions& expected) {
    EXPECT_EQ(actual.masterGain, expected.masterGain);
    EXPECT_EQ(actual.sfxGain, expected.sfxGain);
    EXPECT_EQ(actual.bgmGain, expected.bgmGain);
    EXPECT_EQ(actual.languageId, expected.languageId);
    EXPECT_EQ(actual.lastProfile, expected.lastProfile);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.freq, expected.freq);
    EXPECT_EQ(actual.windowed, expected.windowed);
    EXPECT_EQ(actual.msaa, expected.msaa);
    EXPECT_EQ(actual.dds, expected.dds);
    EXPECT_EQ(actual.vsync, expected.vsync);
}

void expectWritten(const PlayerOptions& options) {
    PlayerOptions expected;
    setWritten(expected);
    expectSame(options, expected);
}

// The options file's text, unscrambled; empty when it is not scrambled with the options key.
std::string optionsText(const PlayerDataFolder& folder) {
    const std::string bytes = folder.dir.read(PlayerDataFolder::kOptions);
    const tq::NumberKey& key = tq::platformSettings().optionsKey;
    tinyxml2::XMLDocument doc;
    if (bytes.substr(0, 4) != std::string(4, '\0') ||
        tq::ParseBytes(doc, bytes, key.data(), key.size()) != tinyxml2::XML_SUCCESS)
        return {};
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

// The game's data as the working directory, the player's folders of the test's own.
class PlayerOptionsTest : public testing::Test {
protected:
    void writeOptionsFile(const std::string& bytes) const { folder.dir.write(PlayerDataFolder::kOptions, bytes); }
    // Loads options that hold kWritten's values, which the load is to leave; returns its log.
    static std::string loadKeepingTheFields() {
        PlayerOptions options;
        setWritten(options);
        tq::test::LogCapture capture;
        options.loadOrDefault();
        options.waitForSave();
        expectWritten(options);
        return capture.text();
    }

    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    PlayerDataFolder folder;
};

TEST_F(PlayerOptionsTest, WrittenInOrderWithSixDecimalsAndReadBack) {
    PlayerOptions options;
    setWritten(options);
    EXPECT_EQ(tq::test::writtenText(options), kWritten);
    tinyxml2::XMLDocument doc;
    options.write(doc);
    PlayerOptions read;
    read.read(doc);
    expectWritten(read);
}

// The fallback's values, and the options file written from them (scrambled).
TEST_F(PlayerOptionsTest, FirstStartReadsTheFallbackAndWritesTheFile) {
    PlayerOptions options;
    setWritten(options);
    options.loadOrDefault();
    options.waitForSave();
    // The fallback's values are the record's first values.
    expectSame(options, PlayerOptions{});
    EXPECT_EQ(PlayerOptions::filePath(), folder.dir.file(PlayerDataFolder::kOptions));
    EXPECT_EQ(optionsText(folder), tq::test::writtenText(options));
}

TEST_F(PlayerOptionsTest, FilesReadAsTheyAre) {
    const struct {
        const char* what;
        std::string file;
        float master;
        int32_t width, msaa;
        bool vsync;
    } cases[] = {
        {"plain", kWritten, 0.25f, 1920, 8, false},
        {"scrambled with the options key", tq::test::scrambledBytes(kWritten, tq::platformSettings().optionsKey),
         0.25f, 1920, 8, false},
        {"scrambled with the system configuration key", tq::test::scrambledBytes(kWritten, tq::test::systemKey()),
         0.25f, 1920, 8, false},
        // Absent attributes of a present element read as 0; absent elements keep their fields.
        {"soundgain without master", "<options><soundgain sfx=\"0.5\" bgm=\"0.5\"/></options>", 0.0f, 0, 2, true},
        {"no video", "<options><soundgain master=\"0.5\"/></options>", 0.5f, 0, 2, true},
        {"empty video", "<options><video/></options>", 0.75f, 0, 0, false},
        {"words for flags", "<options><video msaa=\"4\" vsync=\"true\"/></options>", 0.75f, 0, 4, true},
        {"another root name", "<anything><video width=\"800\"/></anything>", 0.75f, 800, 0, false},
    };
    for (const auto& c : cases) {
        writeOptionsFile(c.file);
        PlayerOptions options;
        tq::test::LogCapture capture;
        options.loadOrDefault();
        EXPECT_EQ(options.masterGain, c.master) << c.what;
        EXPECT_EQ(options.width, c.width) << c.what;
        EXPECT_EQ(options.msaa, c.msaa) << c.what;
        EXPECT_EQ(options.vsync, c.vsync) << c.what;
        EXPECT_EQ(capture.text(), "") << c.what;
        // Read as it is, left as it is until the next save, which scrambles it.
        EXPECT_EQ(folder.dir.read(PlayerDataFolder::kOptions), c.file) << c.what;
        options.saveAsync();
        options.waitForSave();
        EXPECT_NE(optionsText(folder), "") << c.what;
    }
}

// A file that no key parses leaves the fields as they were and is kept aside before any save can
// replace it; the fallback is not read.
TEST_F(PlayerOptionsTest, UnparseableFileIsKeptAsBad) {
    const uint8_t otherKey[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const std::string& file : {tq::test::scrambledBytes(kWritten, otherKey), std::string("<options>"),
                                    std::string()}) {
        writeOptionsFile(file);
        const std::string log = loadKeepingTheFields();
        EXPECT_FALSE(folder.dir.exists(PlayerDataFolder::kOptions));
        EXPECT_EQ(folder.dir.read(PlayerDataFolder::kBadOptions), file);
        EXPECT_NE(log.find("qboptions.bad\""), std::string::npos) << log;
        EXPECT_EQ(log.find('\n', 1), std::string::npos) << log;
    }
}

// Values the game cannot use are clamped or refused with one log line for the file; the next
// save writes what was kept, never the file's value.
TEST_F(PlayerOptionsTest, ValuesOutOfRangeAreClampedWithOneLine) {
    const struct {
        const char* what;
        std::string file;
        const char* written;  // the file's value, which no save may write again
        std::function<void(const PlayerOptions&)> check;
    } cases[] = {
        {"a volume that is no number", "<options><soundgain master=\"nan\" sfx=\"0.5\" bgm=\"0.5\"/></options>",
         "nan", [](const PlayerOptions& o) { EXPECT_EQ(o.masterGain, 0.25f); }},
        {"volumes beyond 0 to 1", "<options><soundgain master=\"-2\" sfx=\"7\" bgm=\"inf\"/></options>", "sfx=\"7",
         [](const PlayerOptions& o) {
             EXPECT_EQ(o.masterGain, 0.0f);
             EXPECT_EQ(o.sfxGain, 1.0f);
             EXPECT_EQ(o.bgmGain, 1.0f);
         }},
        {"a language with a line break", "<options><language id=\"en&#10;Forged\"/></options>", "Forged",
         [](const PlayerOptions& o) { EXPECT_EQ(o.languageId, "pc_fr"); }},
        {"a slot beyond the four", "<options><profile last=\"4\"/></options>", "last=\"4\"",
         [](const PlayerOptions& o) { EXPECT_EQ(o.lastProfile, 0); }},
        {"a negative slot", "<options><profile last=\"-1\"/></options>", "last=\"-1\"",
         [](const PlayerOptions& o) { EXPECT_EQ(o.lastProfile, 0); }},
        {"a negative mode", "<options><video width=\"-1920\" height=\"1080\" freq=\"-60\" msaa=\"2\"/></options>",
         "-1920",
         [](const PlayerOptions& o) {
             EXPECT_EQ(o.width, 0);
             EXPECT_EQ(o.height, 1080);
             EXPECT_EQ(o.freq, 0);
         }},
        {"64 samples", "<options><video msaa=\"64\"/></options>", "msaa=\"64\"",
         [](const PlayerOptions& o) { EXPECT_EQ(o.msaa, 8); }},
        {"3 samples", "<options><video msaa=\"3\"/></options>", "msaa=\"3\"",
         [](const PlayerOptions& o) { EXPECT_EQ(o.msaa, 2); }},
        {"negative samples", "<options><video msaa=\"-4\"/></options>", "msaa=\"-4\"",
         [](const PlayerOptions& o) { EXPECT_EQ(o.msaa, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeOptionsFile(c.file);
        PlayerOptions options;
        setWritten(options);
        tq::test::LogCapture capture;
        options.loadOrDefault();
        c.check(options);
        EXPECT_EQ(capture.text().rfind("\nOptions: ", 0), 0u) << capture.text();
        EXPECT_EQ(capture.text().find('\n', 1), std::string::npos) << capture.text();
        options.saveAsync();
        options.waitForSave();
        EXPECT_EQ(optionsText(folder).find(c.written), std::string::npos) << optionsText(folder);
    }
}

// An options file larger than any the game writes is not read: it is kept aside, and the
// fallback is read and saved.
TEST_F(PlayerOptionsTest, OversizedFileIsKeptAsBad) {
    writeOptionsFile(kWritten);
    std::filesystem::resize_file(folder.dir.file(PlayerDataFolder::kOptions), PlayerOptions::kMaxFileBytes + 1);
    PlayerOptions options;
    tq::test::LogCapture capture;
    options.loadOrDefault();
    options.waitForSave();
    expectSame(options, PlayerOptions{});
    EXPECT_EQ(std::filesystem::file_size(folder.dir.file(PlayerDataFolder::kBadOptions)),
              PlayerOptions::kMaxFileBytes + 1);
    EXPECT_NE(capture.text().find("larger than 65536 bytes"), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find("qboptions.bad\""), std::string::npos) << capture.text();
    EXPECT_EQ(optionsText(folder), tq::test::writtenText(options));
}

// Without the fallback as well, the fields stay and the file is written from them.
TEST_F(PlayerOptionsTest, MissingFallbackWritesTheFields) {
    const tq::test::TempDir empty;
    const tq::test::WorkingDirectory inEmpty(empty.path());
    EXPECT_EQ(loadKeepingTheFields(), "\nOptions \"data/player/options.xml\": missing");
    EXPECT_EQ(optionsText(folder), kWritten);
}

// The second save waits for the first; the file ends with the second's values.
TEST_F(PlayerOptionsTest, SavesLandInOrder) {
    PlayerOptions options;
    options.masterGain = 0.5f;
    options.saveAsync();
    setWritten(options);
    options.saveAsync();
    options.waitForSave();
    EXPECT_EQ(optionsText(folder), kWritten);
    EXPECT_FALSE(options.pendingSave.valid());
}

// The first run: the main thread reads the fallback, chooses the video settings and saves; the
// game thread, started right after, reads what that save wrote, not the fallback again.
TEST(PlayerOptionsThreadsTest, GameThreadReadsTheFirstRunsChoice) {
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    for (int run = 0; run < 5; ++run) {
        const PlayerDataFolder folder;
        PlayerOptions options;
        options.loadOrDefault();
        options.width = 1280;
        options.height = 720;
        options.freq = 60;
        options.msaa = 4;
        options.saveAsync();
        std::thread game([&options] { options.loadOrDefault(); });
        game.join();
        options.waitForSave();
        EXPECT_EQ(options.width, 1280) << run;
        EXPECT_EQ(options.msaa, 4) << run;
        PlayerOptions again;
        again.loadOrDefault();
        EXPECT_EQ(again.width, 1280) << run;
        EXPECT_EQ(again.freq, 60) << run;
    }
}

} // namespace
