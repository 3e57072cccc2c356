// The shipped match files the menus count on: the campaign tree, the elite, arcade and online
// matches, and the stars they are worth.
#include "engine/core/name_id.h"
#include "engine/core/resource_manager.h"
#include "game/ai/ai_brain.h"
#include "game/frontend/match_list.h"
#include "game/frontend/play_menu.h"
#include "game/match/game_profile.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kCampaign = "data/bralls/campaign/";
constexpr const char* kElite[] = {"data/bralls/elite/combat.xml", "data/bralls/elite/endless.xml",
                                  "data/bralls/elite/attack.xml", "data/bralls/elite/king.xml",
                                  "data/bralls/elite/capture.xml"};

class MatchFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = tq::ResourceManager::global.exchange(&resources);
        buildCampaignList({resources, kCampaign}, PlayMenu::kFirstCampaignFile, 0, -1, campaign);
    }
    void TearDown() override { tq::ResourceManager::global.store(previous_); }

    bool readable(const std::string& path) {
        return !path.empty() && resources.getXmlDocument(path, nullptr, 0, false, false) != nullptr;
    }
    // The file reads as a computer player's brain.
    bool isBrain(const std::string& path) {
        std::unique_ptr<tq::Resource> made(resources.createInstance(path, false, tq::ResourceOwnership::Caller));
        return dynamic_cast<AIBrain*>(made.get()) && made->state() == tq::ResourceState::Loaded;
    }
    // The match file loads with a mode file, its boards and one map that all read.
    void expectPlayable(const std::string& path, GameProfile& match) {
        ASSERT_TRUE(match.load(resources, path)) << path;
        EXPECT_TRUE(readable(match.gameModeFile)) << path;
        ASSERT_FALSE(match.boards.empty()) << path;
        for (const std::string& board : match.boards)
            EXPECT_TRUE(readable(board)) << path;
        ASSERT_EQ(match.maps.size(), 1u) << path;
        EXPECT_TRUE(readable(match.maps.front())) << path;
    }

    // The shipped files, read as the game reads them: from the repository's root.
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::ResourceManager resources;
    std::vector<MatchListEntry> campaign;

private:
    tq::ResourceManager* previous_ = nullptr;
};

// Every campaign file is reached from the first and plays against a computer side with a brain;
// the tutorials come first, then the first match with a draft.
TEST_F(MatchFilesTest, EveryCampaignFileIsReachedAndPlayable) {
    std::set<std::string> inFolder;
    for (const auto& file : std::filesystem::directory_iterator(kCampaign))
        inFolder.insert(kCampaign + file.path().filename().string());
    std::set<std::string> listed;
    for (const MatchListEntry& entry : campaign) {
        EXPECT_TRUE(entry.loaded) << entry.path;
        listed.insert(entry.path);
    }
    EXPECT_EQ(listed, inFolder);
    EXPECT_EQ(campaign.size(), 34u);
    ASSERT_GE(campaign.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(campaign[i].mode, 0) << campaign[i].path;
    EXPECT_EQ(campaign[3].mode, 1);

    std::set<int32_t> modes;
    for (const MatchListEntry& entry : campaign) {
        modes.insert(entry.mode);
        GameProfile match;
        expectPlayable(entry.path, match);
        EXPECT_EQ(match.gameMode, entry.mode) << entry.path;
        EXPECT_FALSE(entry.rootText("name").empty()) << entry.path;
        EXPECT_FALSE(entry.rootText("description").empty()) << entry.path;
        EXPECT_EQ(match.rewards.size(), 3u) << entry.path;
        EXPECT_TRUE(match.players[1].ai && isBrain(match.players[1].aiBrainFile)) << entry.path;
    }
    EXPECT_EQ(modes, (std::set<int32_t>{0, 1, 2, 3, 4, 5}));
}

// The elite matches, one per mode after the tutorial, against a computer side; the arcade and
// online ones between two players, the online ones each with a map for the server to draw.
TEST_F(MatchFilesTest, EliteArcadeAndOnlineFilesLoad) {
    for (int32_t mode = 1; const char* path : kElite) {
        GameProfile match;
        expectPlayable(path, match);
        EXPECT_EQ(match.gameMode, mode++) << path;
        EXPECT_TRUE(match.players[1].ai && isBrain(match.players[1].aiBrainFile)) << path;
    }
    for (const char* folder : {"data/bralls/arcade/", "data/bralls/online/"})
        for (const char* name : {"combat.xml", "king.xml", "capture.xml"}) {
            GameProfile match;
            expectPlayable(std::string(folder) + name, match);
            EXPECT_FALSE(match.players[0].ai || match.players[1].ai) << folder << name;
        }
}

// Every campaign and elite match won on hard (the tutorials, which offer only normal, with their
// two stars) is the profile's 111 stars and the three star achievements; one star short of that
// holds the first two only.
TEST_F(MatchFilesTest, TheWholeCampaignIsWorthAllTheStars) {
    std::vector<std::pair<uint32_t, int32_t>> wins;
    for (const MatchListEntry& entry : campaign)
        wins.emplace_back(tq::hashTypeName(entry.path), entry.mode == 0 ? 2 : 3);
    for (const char* path : kElite)
        wins.emplace_back(tq::hashTypeName(path), 3);
    ASSERT_EQ(wins.size(), 39u);

    for (const bool oneShort : {false, true}) {
        tq::test::AchievementsRig rig(nullptr);
        AchievementsControl* previous = AchievementsControl::global.exchange(&rig.control);
        PlayerProfile& profile = rig.profile();
        for (size_t i = 0; i < wins.size(); ++i)
            profile.setStars(wins[i].first, oneShort && i + 1 == wins.size() ? 2 : wins[i].second);
        EXPECT_EQ(profile.starsTotal(), oneShort ? 110 : 111);
        std::set<int32_t> held(profile.achievements.begin(), profile.achievements.end());
        EXPECT_EQ(held.count(AchievementsControl::kFullEasyStars), 1u) << oneShort;
        EXPECT_EQ(held.count(AchievementsControl::kFullNormalStars), 1u) << oneShort;
        EXPECT_EQ(held.count(AchievementsControl::kFullHardStars), oneShort ? 0u : 1u);
        AchievementsControl::global.store(previous);
    }
}

} // namespace
