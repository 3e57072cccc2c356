// The credits opened from the real main menu: More fades the second page in and out.
#include "tests/game/frontend/menus_fixture.h"

#include <gtest/gtest.h>

namespace {

using State = LobbyState;

class CreditsMenuGlTest : public tq::test::MenusFixture {
protected:
    void open() {
        clickOn("MainMenu_CreditsBtn");
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.1);
            return lobby().state == State::CreditsShown && !lobby().curtain->isActive();
        }));
        advance(0.4);
        ASSERT_NE(lobby().credits.secondPage, nullptr);
    }
    tq::UIComponent& page2() { return *lobby().credits.secondPage; }
};

TEST_F(CreditsMenuGlTest, MoreShowsAndHidesTheSecondPage) {
    reachMainMenu();
    open();
    EXPECT_EQ(lobby().credits.root->alpha, 1.0f);
    EXPECT_FALSE(page2().isActive()) << "the first page";
    clickOn("CreditsMenu_MoreBtn");
    EXPECT_TRUE(page2().isActive());
    advance(0.9);
    EXPECT_EQ(page2().alpha, 1.0f);
    clickOn("CreditsMenu_MoreBtn");
    advance(0.9);
    EXPECT_FALSE(page2().isActive());

    // More during the fade in (past the double-click time) turns it back.
    advance(0.5);
    clickOn("CreditsMenu_MoreBtn");
    advance(0.6);
    const float halfway = page2().alpha;
    EXPECT_GT(halfway, 0.5f);
    EXPECT_LT(halfway, 1.0f);
    clickOn("CreditsMenu_MoreBtn");
    advance(0.1);
    EXPECT_LT(page2().alpha, halfway);
    advance(0.9);
    EXPECT_FALSE(page2().isActive());

    // Back to the main menu; the credits open afresh on their first page.
    advance(0.6);
    clickOn("CreditsMenu_MoreBtn");
    advance(0.9);
    clickOn("PlayMenu_BackBtn");
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.1);
        return lobby().state == State::MainMenuShown && !lobby().curtain->isActive();
    }));
    EXPECT_EQ(lobby().credits.root, nullptr);
    open();
    EXPECT_FALSE(page2().isActive());
}

} // namespace
