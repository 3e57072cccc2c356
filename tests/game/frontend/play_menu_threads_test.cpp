// The play menu loads on the lobby's loader task while the game thread draws and saves the
// profile; what the menu changes in the profile and the UI waits for the game thread.
#include "engine/core/name_id.h"
#include "game/frontend/match_list.h"
#include "tests/game/frontend/play_menu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using State = LobbyState;

class PlayMenuThreadsTest : public tq::test::PlayMenuFixture {};

// The first visit after the campaign's last win: while the menu builds on its task, every frame
// unlocks an achievement, which marks and saves the profile on the game thread. The campaign's
// end is written to the profile only once the menu is shown.
TEST_F(PlayMenuThreadsTest, TheMenuLoadsWhileTheGameThreadDrawsAndSavesTheProfile) {
    std::vector<MatchListEntry> campaign;
    buildCampaignList({provider_.resourceManager, kCampaign}, PlayMenu::kFirstCampaignFile, 0, -1, campaign);
    ASSERT_FALSE(campaign.empty());
    PlayerProfile& p = profile();
    for (const MatchListEntry& entry : campaign)
        p.stars[tq::hashTypeName(entry.path)] = 3;
    p.lastPlayedBrall = static_cast<int32_t>(tq::hashTypeName(campaign.back().path));

    lobby().beginTransition(State::ToPlayMenu);
    // Achievements that nothing in the front end unlocks by itself.
    uint32_t next = 11;
    bool endSeenWhileLoading = false;
    ASSERT_TRUE(tq::test::pollUntil([&] {
        endSeenWhileLoading |= lobby().state != State::PlayMenuShown && p.endGameUnlocked;
        if (next <= 14)
            provider_.achievements.unlock(next++);
        advance(0.05);
        return lobby().state == State::PlayMenuShown;
    }));
    EXPECT_FALSE(endSeenWhileLoading);
    EXPECT_TRUE(p.endGameUnlocked);
    for (const int32_t id : {1, 11})
        EXPECT_NE(std::find(p.achievements.begin(), p.achievements.end(), id), p.achievements.end()) << id;
    EXPECT_TRUE(part("PlayMenu_EndCampaignPopup")->isActive());
}

} // namespace
