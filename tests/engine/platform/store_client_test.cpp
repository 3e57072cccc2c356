#include "engine/platform/store_client.h"

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

TEST(StoreClientTest, LoggedOnWhileRunning) {
    tq::StoreClient client;
    EXPECT_FALSE(client.loggedOn());
    tq::test::LogCapture capture;
    EXPECT_TRUE(client.init());
    EXPECT_TRUE(client.loggedOn());
    client.runCallbacks();
    client.shutdown();
    EXPECT_FALSE(client.loggedOn());
    // A second shut-down has nothing left to stop.
    client.shutdown();
    EXPECT_EQ(capture.take(), "\nStore client started\nStore client shut down");
}

TEST(StoreClientTest, RemoteFilesLiveInTheFolder) {
    const tq::test::TempDir dir;
    tq::StoreClient client;
    client.setRemoteStorageFolder(dir.file("remote"));
    EXPECT_EQ(client.fileSize("Water.steam"), 0u);
    // The first write makes the folder.
    ASSERT_TRUE(client.fileWrite("Water.steam", "0123456789", 10));
    EXPECT_EQ(dir.read("remote/Water.steam"), "0123456789");
    EXPECT_EQ(client.fileSize("Water.steam"), 10u);
    std::string buffer(16, '-');
    EXPECT_EQ(client.fileRead("Water.steam", buffer.data(), buffer.size()), 10u);
    EXPECT_EQ(buffer, "0123456789------");
    buffer.assign(8, '-');
    EXPECT_EQ(client.fileRead("Water.steam", buffer.data(), 4), 4u);
    EXPECT_EQ(buffer, "0123----");
    // A write replaces the file whole.
    ASSERT_TRUE(client.fileWrite("Water.steam", "ab", 2));
    EXPECT_EQ(client.fileSize("Water.steam"), 2u);
    EXPECT_EQ(client.fileRead("Water.steam", buffer.data(), 10), 2u);
    EXPECT_EQ(client.fileRead("Fire.steam", buffer.data(), 10), 0u);
    // A folder of that name is no file.
    std::filesystem::create_directories(dir.file("remote/Air.steam"));
    tq::test::LogCapture capture;
    EXPECT_EQ(client.fileSize("Air.steam"), 0u);
    EXPECT_NE(capture.text().find("not a regular file (a directory)"), std::string::npos) << capture.text();
}

// Each refusal is one log line and touches nothing.
TEST(StoreClientTest, BadNamesAndNoFolderAreRefused) {
    const tq::test::TempDir dir;
    tq::StoreClient client;
    char buffer[4] = {};
    {
        // no folder: nothing is there and nothing is written
        tq::test::LogCapture capture;
        EXPECT_EQ(client.fileSize("Water.steam"), 0u);
        EXPECT_FALSE(client.fileWrite("Water.steam", "x", 1));
        EXPECT_EQ(capture.take(), "\nRemote storage: no folder, \"Water.steam\" is not written");
    }
    client.setRemoteStorageFolder(dir.file("remote/inner"));
    dir.write("remote/outside", "secret");
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../outside"),
                                    std::string("a/b"), std::string("Water\0x", 7)}) {
        tq::test::LogCapture capture;
        EXPECT_FALSE(client.fileWrite(name, "x", 1)) << name;
        EXPECT_EQ(client.fileSize(name), 0u) << name;
        EXPECT_EQ(client.fileRead(name, buffer, sizeof buffer), 0u) << name;
        EXPECT_EQ(capture.text().find("Remote storage: the file name"), 1u) << capture.text();
    }
    EXPECT_EQ(dir.read("remote/outside"), "secret");
    EXPECT_FALSE(std::filesystem::exists(dir.file("remote/inner")));
}

// Setting the folder sweeps what writes that a crash interrupted left there.
TEST(StoreClientTest, FolderIsSweptOfStaleTemporaries) {
    const tq::test::TempDir dir;
    dir.write("remote/Water.steam.tmp-a1B2c3", "half");
    std::filesystem::last_write_time(dir.file("remote/Water.steam.tmp-a1B2c3"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    dir.write("remote/Water.steam", "whole");
    tq::test::LogCapture capture;
    tq::StoreClient client;
    client.setRemoteStorageFolder(dir.file("remote"));
    EXPECT_FALSE(dir.exists("remote/Water.steam.tmp-a1B2c3"));
    EXPECT_EQ(client.fileSize("Water.steam"), 5u);
    EXPECT_EQ(client.remoteStorageFolder(), dir.file("remote"));
}

} // namespace
