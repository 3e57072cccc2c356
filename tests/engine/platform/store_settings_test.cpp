/*
 * Loads store settings from files in temporary folders, with environment values passed in as a
 * struct, and compares the resulting fields, the log and the files left behind. A load can write
 * as well as read: it stores a newly made user id, and it sets a malformed file aside as
 * "store.xml.bad". For that reason the table-driven tests give each row its own folder. Where the
 * log matters, its capture starts after the input file is written and before the load.
 */
#include "engine/platform/store_settings.h"

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tq::StoreEnvironment;
using tq::StoreSettings;

// The file, then the environment, then the defaults.
TEST(StoreSettingsTest, FileEnvironmentAndDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        StoreEnvironment environment;
        uint64_t user;
        std::string persona;
        std::vector<uint64_t> friends;
        std::string service;
        uint16_t linkPort;
        // Text the one log line must contain; a row that gives none requires the log to stay
        // silent.
        const char* logged;
    };
    const std::string full = R"(<store user="42" name="Ann" service="10.0.0.5:30000" linkPort="27961">)"
                             R"(<friend id="7"/><friend id="8"/></store>)";
    // A bad environment value costs only itself: that setting keeps the file's value and the rest
    // stand. The bad rows include values just out of range, such as a 33-byte name and port 65536.
    const Case cases[] = {
        {"file alone", full, {}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, ""},
        {"only an id", R"(<store user="42"/>)", {}, 42, "Player", {}, "127.0.0.1:27960", 0, ""},
        {"environment wins", full,
         {.user = "9", .name = "Bo", .friends = "1,2,3", .service = "192.168.1.5:27960", .linkPort = "0"},
         9, "Bo", {1, 2, 3}, "192.168.1.5:27960", 0, ""},
        {"no friends from the environment", full, {.friends = ""}, 42, "Ann", {}, "10.0.0.5:30000", 27961, ""},
        {"bad user", full, {.user = "0"}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, "TQ_STORE_USER=\"0\" ignored"},
        {"long name", full, {.name = std::string(33, 'n')}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961,
         "TQ_STORE_NAME"},
        {"bad friends", full, {.friends = "1,,2"}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, "TQ_STORE_FRIENDS"},
        {"bad service", full, {.service = "nowhere"}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, "TQ_RENDEZVOUS"},
        {"bad port", full, {.linkPort = "65536"}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, "TQ_LINK_PORT"},
        {"escaped in the log", full, {.service = "a\nb"}, 42, "Ann", {7, 8}, "10.0.0.5:30000", 27961, "\"a\\nb\""},
    };
    for (const Case& c : cases) {
        const tq::test::TempDir dir;
        if (c.file)
            dir.write("store.xml", *c.file);
        tq::test::LogCapture capture;
        const StoreSettings settings = tq::loadStoreSettings(dir.file("store.xml"), c.environment);
        EXPECT_EQ(settings.userId, c.user) << c.name;
        EXPECT_EQ(settings.personaName, c.persona) << c.name;
        EXPECT_EQ(settings.friends, c.friends) << c.name;
        EXPECT_EQ(settings.serviceAddress, c.service) << c.name;
        EXPECT_EQ(settings.linkPort, c.linkPort) << c.name;
        const std::string log = capture.text();
        // Requires both the text and exactly one line. The service "a\nb" depends on the count as
        // well: logged with a raw newline, it would make two lines.
        if (*c.logged)
            EXPECT_EQ(log.find(c.logged) != std::string::npos && std::count(log.begin(), log.end(), '\n') == 1, true)
                << c.name << log;
        else
            EXPECT_EQ(log, "") << c.name;
    }
}

// A first start makes an id and keeps it; without a folder the id lasts the run.
TEST(StoreSettingsTest, FreshFolderKeepsItsId) {
    const tq::test::TempDir dir;
    // The "config" folder does not exist yet, so the load has to make it before it can keep the
    // id.
    const std::string path = dir.file("config/store.xml");
    const StoreSettings first = tq::loadStoreSettings(path, {});
    EXPECT_NE(first.userId, 0u);
    EXPECT_EQ(first.personaName, "Player");
    ASSERT_TRUE(dir.exists("config/store.xml"));
    EXPECT_EQ(tq::loadStoreSettings(path, {}).userId, first.userId);
    // The environment's id is for this run: the file keeps its own.
    EXPECT_EQ(tq::loadStoreSettings(path, {.user = "5"}).userId, 5u);
    // Loading again without the environment shows that the 5 was not written over the stored id.
    EXPECT_EQ(tq::loadStoreSettings(path, {}).userId, first.userId);

    const tq::test::TempDir other;
    // A second fresh folder must get another id, which rules out a fixed default.
    EXPECT_NE(tq::loadStoreSettings(other.file("store.xml"), {}).userId, first.userId);
    // An empty path leaves nowhere to keep an id, yet the user must still get one that is not 0.
    EXPECT_NE(tq::loadStoreSettings("", {}).userId, 0u);
}

TEST(StoreSettingsTest, MalformedFileGivesDefaults) {
    // Each text breaks one rule, among them a missing user, a 33-byte name, a service without a
    // port and an unknown child element.
    const char* const files[] = {
        "<store user=\"42\"",
        "<other user=\"42\"/>",
        "<store/>",
        "<store user=\"-1\"/>",
        "<store user=\"42\" name=\"123456789012345678901234567890123\"/>",
        "<store user=\"42\" service=\"10.0.0.5\"/>",
        "<store user=\"42\" linkPort=\"70000\"/>",
        "<store user=\"42\"><friend id=\"0\"/></store>",
        "<store user=\"42\"><enemy id=\"3\"/></store>",
    };
    for (const char* file : files) {
        const tq::test::TempDir dir;
        dir.write("store.xml", file);
        tq::test::LogCapture capture;
        const StoreSettings settings = tq::loadStoreSettings(dir.file("store.xml"), {});
        // Unlike a bad environment value, one bad part rejects the whole file: even where user 42
        // is well formed, it is not kept and a new id is made.
        EXPECT_NE(settings.userId, 42u) << file;
        EXPECT_NE(settings.userId, 0u) << file;
        EXPECT_EQ(settings.personaName, "Player") << file;
        EXPECT_TRUE(settings.friends.empty()) << file;
        EXPECT_EQ(settings.serviceAddress, "127.0.0.1:27960") << file;
        const std::string log = capture.text();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << file << log;
        EXPECT_EQ(log.find("Store settings:"), 1u) << log;
        // The rejected text must survive byte for byte, so the user can still recover what was in
        // it.
        EXPECT_EQ(dir.read("store.xml.bad"), file);
        // The fresh file keeps the new id.
        EXPECT_EQ(tq::loadStoreSettings(dir.file("store.xml"), {}).userId, settings.userId) << file;
    }
    // 101 friends are more than a user has.
    std::string many = "<store user=\"42\">";
    // One past the limit of 100. The list is not cut to the first 100: the file is refused and no
    // friends remain.
    for (int i = 1; i <= 101; ++i)
        many += "<friend id=\"" + std::to_string(i) + "\"/>";
    const tq::test::TempDir dir;
    dir.write("store.xml", many + "</store>");
    tq::test::LogCapture capture;
    EXPECT_TRUE(tq::loadStoreSettings(dir.file("store.xml"), {}).friends.empty());
    EXPECT_NE(capture.text().find("more than 100 friends"), std::string::npos);
}

} // namespace
