// The achievements over the play menu, opened by a button of the play menu's name: the list's
// order, stars and marks, the tips and the paging, on the real layout.
#include "engine/core/log.h"
#include "engine/ui/ui_container.h"
#include "game/player/achievements_control.h"
#include "tests/game/frontend/menus_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using State = LobbyState;

class AchievementsMenuGlTest : public tq::test::MenusFixture {
protected:
    AchievementsMenu& achievements() { return lobby().achievements; }
    // The play menu's button, then the screen faded in.
    void open() {
        clickOn("PlayMenu_AchievementsBtn");
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.1);
            return lobby().state == State::AchievementsShown && !lobby().curtain->isActive();
        }));
        ASSERT_NE(achievements().root, nullptr);
    }
    void leave() {
        clickOn("Achievements_Backbtn");
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.1);
            return lobby().state == State::PlayMenuShown;
        }));
    }
    void SetUp() override {
        MenusFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        reachMainMenu();
        addButton("PlayMenu_AchievementsBtn", 0.5f, 0.5f);
        // Back from the screen loads the play menu, which is not there: a profile that has played
        // sees it rather than its first match.
        profile().pve = 1;
    }

    // The ids of the first entries, by their names.
    std::vector<int> firstIds(size_t count) {
        std::vector<int> ids;
        for (size_t k = 0; k < count && k < achievements().entries.size(); ++k) {
            const std::string name = text(*achievements().entries[k], "Achievements_EntryName");
            int id = -1;
            for (uint32_t candidate = 0; candidate < AchievementsControl::kAchievementCount; ++candidate)
                if (strings().expand(AchievementsControl::nameToken(candidate)) == name)
                    id = static_cast<int>(candidate);
            ids.push_back(id);
        }
        return ids;
    }
    static std::string text(tq::UIComponent& entry, const char* name) {
        auto* shown = entry.findByName<tq::UITextComponent>(name);
        return shown ? shown->text() : "";
    }
    static bool shows(tq::UIComponent& entry, const char* part) {
        tq::UIComponent* found = entry.findByName<tq::UIComponent>(part);
        return found && found->isActive();
    }
};

// Nothing unlocked: the 38 by id, each with an empty star and no mark.
TEST_F(AchievementsMenuGlTest, NothingUnlockedListsTheThirtyEightById) {
    open();
    ASSERT_EQ(achievements().entries.size(), 38u);
    std::vector<int> expected;
    for (int id = 1; id <= 38; ++id)
        expected.push_back(id);
    EXPECT_EQ(firstIds(38), expected);
    for (tq::UIComponent* entry : achievements().entries) {
        EXPECT_TRUE(shows(*entry, "EmptyStar"));
        EXPECT_FALSE(shows(*entry, "FullStar"));
        EXPECT_FALSE(shows(*entry, "SkillButton_New"));
    }
    EXPECT_EQ(shown("Achievements_Count"), "0 / 38");
    // Place 5 stands in the second column's second row.
    const tq::Vector3 place = achievements().entries[5]->localTransform.position;
    EXPECT_EQ(place.x, 10.0f);
    EXPECT_EQ(place.y, 55.0f);
}

// The latest unlocked first; id 0 counts but is never listed; the marks go once seen.
TEST_F(AchievementsMenuGlTest, TheLatestUnlockedComeFirstMarkedNewOnce) {
    profile().achievements = {0, 12, 3};
    profile().lastAchievementSeen = 1;
    open();
    EXPECT_EQ(achievements().entries.size(), 38u);
    EXPECT_EQ(firstIds(4), (std::vector<int>{3, 12, 1, 2}));
    std::vector<tq::UIComponent*>& entries = achievements().entries;
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(shows(*entries[k], "FullStar")) << k;
        EXPECT_TRUE(shows(*entries[k], "SkillButton_New")) << k;
    }
    EXPECT_FALSE(shows(*entries[2], "FullStar"));
    EXPECT_EQ(shown("Achievements_Count"), "3 / 38");
    EXPECT_EQ(profile().lastAchievementSeen, 3);

    leave();
    EXPECT_EQ(achievements().root, nullptr);
    open();
    EXPECT_FALSE(shows(*achievements().entries[0], "SkillButton_New")) << "seen";
}

// No tip shows before the button asks for one; the tips go round the numbers the language defines;
// each shows for 5 s.
TEST_F(AchievementsMenuGlTest, TipsGoRoundAndHide) {
    open();
    tq::UIComponent* tip = find("TooltipTip");
    EXPECT_FALSE(tip->isActive() && tip->alpha > 0.0f) << "a tip over the list as the screen opens";
    std::vector<std::string> seen;
    for (int tip = 0; tip < 9; ++tip) {
        advance(0.6);
        clickOn("SpellBook_TipsBtn");
        seen.push_back(strings().lookup("TipMessage"));
    }
    EXPECT_EQ(seen.front(), "@Tip01@");
    EXPECT_EQ(seen[1], "@Tip02@");
    EXPECT_EQ(seen[7], "@Tip08@");
    EXPECT_EQ(seen[8], "@Tip01@") << "the table defines eight";
    EXPECT_EQ(profile().lastTip, 1);
    advance(0.3);
    EXPECT_TRUE(tip->isActive());
    EXPECT_EQ(shown("TooltipTipText"), strings().expand("@Tip01@"));
    advance(5.0);
    advance(0.3);
    EXPECT_FALSE(tip->isActive());
}

// The arrows and the paging actions scroll the list a column of 505 at a time.
TEST_F(AchievementsMenuGlTest, ArrowsAndPagingActionsScrollByAColumn) {
    open();
    auto* list = find("Achievements_AchievementList");
    auto* container = tq::componentCast<tq::UIContainer>(list);
    ASSERT_NE(container, nullptr);
    const auto offset = [&] { return container->scrollTransform.position.x; };
    const float start = offset();
    std::vector<float> moves;
    const auto pages = [&](const std::function<void()>& act) {
        const float before = offset();
        act();
        advance(0.5);
        moves.push_back(std::round(offset() - before));
    };
    pages([&] { clickOn("SpellBook_NextBtn"); });
    pages([&] { fire("R2"); });
    pages([&] { fire("Skills_NextPage"); });
    pages([&] { fire("L2"); });
    pages([&] { fire("Skills_PrevPage"); });
    pages([&] { clickOn("SpellBook_PrevBtn"); });
    const float step = moves.front();
    EXPECT_EQ(std::abs(step), 505.0f);
    EXPECT_EQ(moves, (std::vector<float>{step, step, step, -step, -step, -step}));
    EXPECT_EQ(offset(), start);
}

// A layout without the entries' prototype is refused with one log line: no screen.
TEST(AchievementsMenuTest, ALayoutWithoutThePrototypeIsRefused) {
    tq::test::TempDir folder;
    folder.write("data/ui/AchievementsMenu/List.xml", "<component rid=\"UIContainer\"/>");
    folder.write("data/ui/AchievementsMenu/Achievements.xml",
                 "<component rid=\"UIComponent\"><child rid=\"file://List.xml\">"
                 "<name>Achievements_AchievementList</name></child></component>");
    tq::test::WorkingDirectory cwd(folder.path());
    tq::test::BareMenuServices bare;
    tq::test::LogCapture log;
    AchievementsMenu menu;
    menu.load(bare.services);
    EXPECT_EQ(menu.root, nullptr);
    EXPECT_NE(log.text().find("Achievements: data/ui/AchievementsMenu/Achievements.xml has no "
                              "\"Achievements_MessageBg\"; no screen"),
              std::string::npos)
        << log.text();
}

} // namespace
