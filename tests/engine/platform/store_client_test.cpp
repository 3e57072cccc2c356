#include "engine/platform/store_client.h"

#include "engine/core/platform_settings.h"
#include "tests/support/assert_death.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = tq::StoreCallbackKind;

// A running client with its stats file in a folder of the test's own (not made yet), and a
// registration for each stats callback that writes down what arrives, one line each:
// "1101 app 1 result 1", "1103 app 1 Name".
class StoreStatsTest : public ::testing::Test {
protected:
    StoreStatsTest() {
        client.setStatsFile(statsPath);
        client.init();
        for (Kind kind : {Kind::UserStatsReceived, Kind::UserStatsStored, Kind::UserAchievementStored})
            registrations.push_back(client.registerCallback(kind, [this](const tq::StoreCallbackData& data) {
                std::string line = std::to_string(static_cast<int>(data.kind)) + " app " + std::to_string(data.gameId);
                line += data.kind == Kind::UserAchievementStored ? " " + data.achievementName
                                                                 : " result " + std::to_string(data.result);
                arrived.push_back(line);
            }));
    }

    std::vector<std::string> run() {
        client.runCallbacks();
        return std::exchange(arrived, {});
    }

    bool achieved(const std::string& name) {
        bool set = false;
        EXPECT_TRUE(client.getAchievement(name, set)) << name;
        return set;
    }

    tq::test::TempDir dir;
    const std::string statsPath = dir.file("data/stats.xml");
    tq::test::LogCapture capture;
    tq::StoreClient client;
    std::vector<uint32_t> registrations;
    std::vector<std::string> arrived;
};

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

// Results wait for the frame's callback run; what a callback causes waits for the next run.
TEST_F(StoreStatsTest, CallbacksArriveOnlyInTheCallbackRun) {
    ASSERT_TRUE(client.requestCurrentStats());
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    EXPECT_FALSE(achieved("Skills50"));

    ASSERT_TRUE(client.setAchievement("Skills50"));
    ASSERT_TRUE(client.setAchievement("Level10"));
    EXPECT_TRUE(achieved("Skills50"));
    ASSERT_TRUE(client.storeStats());
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(run(), (std::vector<std::string>{"1102 app 1 result 1", "1103 app 1 Skills50", "1103 app 1 Level10"}));
    // Stored already: no achievement is new.
    ASSERT_TRUE(client.storeStats());
    EXPECT_EQ(run(), std::vector<std::string>{"1102 app 1 result 1"});
    EXPECT_TRUE(run().empty());

    uint32_t stores = 0;
    const uint32_t storing = client.registerCallback(Kind::UserStatsReceived, [&](const tq::StoreCallbackData&) {
        ++stores;
        client.storeStats();
    });
    client.requestCurrentStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    EXPECT_EQ(stores, 1u);
    EXPECT_EQ(run(), std::vector<std::string>{"1102 app 1 result 1"});

    // A removed registration gets nothing of what was queued for it.
    client.unregisterCallback(storing);
    client.unregisterCallback(registrations[0]);
    client.unregisterCallback(0);
    client.requestCurrentStats();
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(stores, 1u);
}

// A stopped client answers nothing and queues nothing.
TEST_F(StoreStatsTest, NothingWhileTheClientIsStopped) {
    client.setAchievement("Skills50");
    client.requestCurrentStats();
    client.shutdown();
    bool set = true;
    EXPECT_FALSE(client.requestCurrentStats());
    EXPECT_FALSE(client.getAchievement("Skills50", set));
    EXPECT_FALSE(client.setAchievement("Level10"));
    EXPECT_FALSE(client.storeStats());
    EXPECT_TRUE(run().empty());
    client.init();
    EXPECT_TRUE(run().empty());
    EXPECT_FALSE(achieved("Skills50"));
    EXPECT_FALSE(dir.exists("data/stats.xml"));
}

// The file keeps every application's stats; the client answers for the game's own.
TEST_F(StoreStatsTest, TheFileKeepsEveryApplication) {
    dir.write("data/stats.xml", "<stats><app id=\"7\"><achievement name=\"Other\"/></app>"
                                "<app id=\"1\"><achievement name=\"Skills50\"/></app></stats>");
    client.requestCurrentStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    EXPECT_TRUE(achieved("Skills50"));
    EXPECT_FALSE(achieved("Other"));
    client.setAchievement("Level10");
    client.storeStats();
    EXPECT_EQ(run(), (std::vector<std::string>{"1102 app 1 result 1", "1103 app 1 Level10"}));
    EXPECT_EQ(dir.read("data/stats.xml"), "<stats>\n"
                                          "    <app id=\"1\">\n"
                                          "        <achievement name=\"Skills50\"/>\n"
                                          "        <achievement name=\"Level10\"/>\n"
                                          "    </app>\n"
                                          "    <app id=\"7\">\n"
                                          "        <achievement name=\"Other\"/>\n"
                                          "    </app>\n"
                                          "</stats>\n");

    // Another application's client sees its own.
    tq::PlatformSettings& settings = tq::platformSettings();
    settings.storeAppId = 7;
    tq::StoreClient other;
    other.setStatsFile(statsPath);
    other.init();
    bool set = false;
    EXPECT_TRUE(other.getAchievement("Other", set) && set);
    EXPECT_TRUE(other.getAchievement("Level10", set) && !set);
    settings.storeAppId = 1;
    EXPECT_EQ(other.appId(), 1u);

    // Names are never empty.
    EXPECT_FALSE(client.setAchievement(""));
    EXPECT_FALSE(client.getAchievement("", set));
}

// Given the application's achievements, the client knows no other: the stats calls refuse other
// names, and reading the file drops them (one log line), so that no store writes them back.
TEST_F(StoreStatsTest, OnlyTheApplicationsAchievementsAreKept) {
    std::string file = "<stats><app id=\"1\"><achievement name=\"Skills50\"/>";
    for (int i = 0; i < 1500; ++i)
        file += "<achievement name=\"Forged" + std::to_string(i) + "\"/>";
    file += "</app><app id=\"7\"><achievement name=\"Level10\"/><achievement name=\"Other\"/></app></stats>";
    dir.write("data/stats.xml", file);
    client.setAchievementNames({"Skills50", "Level10", "Level20"});
    capture.take();
    client.requestCurrentStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    EXPECT_EQ(capture.take(), "\nUser stats: \"" + statsPath + "\" names 1501 achievements the game does not define; not kept");
    EXPECT_TRUE(achieved("Skills50"));
    bool set = false;
    EXPECT_FALSE(client.getAchievement("Forged1", set));
    EXPECT_FALSE(client.setAchievement("Forged1"));
    EXPECT_TRUE(client.setAchievement("Level20"));
    client.storeStats();
    EXPECT_EQ(run(), (std::vector<std::string>{"1102 app 1 result 1", "1103 app 1 Level20"}));
    EXPECT_EQ(dir.read("data/stats.xml"), "<stats>\n"
                                          "    <app id=\"1\">\n"
                                          "        <achievement name=\"Skills50\"/>\n"
                                          "        <achievement name=\"Level20\"/>\n"
                                          "    </app>\n"
                                          "    <app id=\"7\">\n"
                                          "        <achievement name=\"Level10\"/>\n"
                                          "    </app>\n"
                                          "</stats>\n");
}

// A stats file that cannot be read is kept aside and answered with a failure; what is set since
// goes into a fresh file at the next store.
TEST_F(StoreStatsTest, UnreadableStatsFileIsKeptAsBad) {
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"truncated", "<stats><app id=\"1\"><achievement name=\"Skills50\"/>", "is not well-formed XML"},
        {"empty", "", "is not well-formed XML"},
        {"another root", "<profile/>", "has no \"stats\" root"},
        {"an app without id", "<stats><app><achievement name=\"A\"/></app></stats>", "no \"app\" with an \"id\""},
        {"a negative id", "<stats><app id=\"-1\"/></stats>", "no \"app\" with an \"id\""},
        {"a stranger", "<stats><app id=\"1\"/><user/></stats>", "no \"app\" with an \"id\""},
        {"a nameless achievement", "<stats><app id=\"1\"><achievement name=\"\"/></app></stats>",
         "no \"achievement\" with a \"name\""},
        {"too large", "<stats>" + std::string(tq::StoreClient::kMaxStatsBytes, ' ') + "</stats>",
         "is larger than 65536 bytes"},
        {"17 applications", [] {
             std::string text = "<stats>";
             for (int app = 1; app <= 17; ++app)
                 text += "<app id=\"" + std::to_string(app) + "\"/>";
             return text + "</stats>";
         }(), "holds more than 16 applications"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("data/stats.xml", c.bytes);
        capture.take();
        client.requestCurrentStats();
        EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 2"});
        EXPECT_NE(capture.take().find(c.reason), std::string::npos);
        EXPECT_EQ(dir.read("data/stats.xml.bad"), c.bytes);
        EXPECT_FALSE(dir.exists("data/stats.xml"));
    }
    client.setAchievement("Level10");
    client.storeStats();
    EXPECT_EQ(run(), (std::vector<std::string>{"1102 app 1 result 1", "1103 app 1 Level10"}));
    client.requestCurrentStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    EXPECT_TRUE(achieved("Level10"));
}

// Without a stats file nothing is read and every store fails; a store that cannot write keeps
// nothing as stored, so the next one that can reports the achievement.
TEST_F(StoreStatsTest, StoresThatFailAnswerResult2) {
    client.setStatsFile({});
    client.requestCurrentStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1101 app 1 result 1"});
    client.setAchievement("Level10");
    capture.take();
    client.storeStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1102 app 1 result 2"});
    EXPECT_EQ(capture.take(), "\nUser stats: no stats file, nothing is stored");

    // A folder where the file should be.
    std::filesystem::create_directories(statsPath);
    client.setStatsFile(statsPath);
    client.storeStats();
    EXPECT_EQ(run(), std::vector<std::string>{"1102 app 1 result 2"});
    std::filesystem::remove(statsPath);
    client.storeStats();
    EXPECT_EQ(run(), (std::vector<std::string>{"1102 app 1 result 1", "1103 app 1 Level10"}));
}

// The stats calls and the callback run belong to one thread until the client shuts down.
TEST_F(StoreStatsTest, StatsCallsStayOnTheGameThread) {
    client.runCallbacks();
    TQ_EXPECT_ASSERT(std::thread([this] { client.storeStats(); }).join(), "recorded == self");
}

// The child: stores ever more achievements until it is killed.
[[noreturn]] void storeUntilKilled(const std::string& path) {
    tq::StoreClient client;
    client.setStatsFile(path);
    client.init();
    for (uint32_t i = 0;; ++i) {
        client.setAchievement("Achievement" + std::to_string(i));
        client.storeStats();
    }
}

// A process killed at any moment of its stores leaves a stats file that reads whole.
TEST_F(StoreStatsTest, KilledStoresLeaveAReadableFile) {
    std::mt19937 random(79);
    std::uniform_int_distribution<int> delay(0, 20000);
    for (int run = 0; run < 100; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            storeUntilKilled(statsPath);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << run;
        client.requestCurrentStats();
        ASSERT_EQ(this->run(), std::vector<std::string>{"1101 app 1 result 1"}) << run;
        ASSERT_FALSE(dir.exists("data/stats.xml.bad")) << run;
    }
}

} // namespace
