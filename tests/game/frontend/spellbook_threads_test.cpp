// The spellbook loads on the lobby's loader task, with a rendering context of its own, while the
// game thread draws the front end; it is entered, combined in and left on the game thread, twice.
#include "game/frontend/lobby_module.h"

#include "engine/ui/ui_component.h"
#include "game/player/player_profile.h"
#include "game/presentation/ui_skill_button.h"
#include "tests/game/frontend/lobby_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using State = LobbyState;

class SpellbookThreadsTest : public tq::test::LobbyFixture {
protected:
    bool framesUntilState(State state) {
        return tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == state;
        });
    }
};

TEST_F(SpellbookThreadsTest, TheSpellbookLoadsOnItsTaskWhileTheFrontEndDraws) {
    reachIntro();
    profile().pve = 1;
    profile().reagents = 100;
    ASSERT_TRUE(framesUntil([&] {
        return lobby().startupTask.finished().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    Spellbook& book = lobby().spellbook;
    for (int visit = 0; visit < 2; ++visit) {
        post("PlayMenu_StartSpellBook");
        ASSERT_TRUE(framesUntilState(State::SpellbookShown)) << visit;
        ASSERT_NE(book.root, nullptr);
        EXPECT_EQ(book.root->parent, &provider_.uiManager.root);
        EXPECT_EQ(book.selectedButton, book.firstButton());
        // Two of a new player's elementals are tried.
        book.placeInLab(101);
        book.placeInLab(102);
        book.combine();
        frame();
        EXPECT_EQ(profile().attempts.size(), static_cast<size_t>(visit + 1));
        lobby().beginTransition(State::ToPlayMenu);
        ASSERT_TRUE(framesUntilState(State::PlayMenuShown)) << visit;
        EXPECT_EQ(book.root, nullptr);
        EXPECT_TRUE(book.skillButtons.empty());
    }
    profile().waitForSave();
    // Left, the screen may be let go from another thread, as the application does at its end.
    std::thread([&] { book.unload(); }).join();
}

} // namespace
