// The draft loads on the lobby's loader task, with a rendering context of its own, while the game
// thread draws the front end; it is entered, drafted on and left on the game thread, twice.
#include "game/frontend/lobby_module.h"

#include "engine/ui/ui_component.h"
#include "game/presentation/ui_skill_button.h"
#include "tests/game/frontend/lobby_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using State = LobbyState;

class DraftThreadsTest : public tq::test::LobbyFixture {
protected:
    // Frames go on, the interface's clock moving, until the lobby reaches the state.
    bool framesUntilState(State state) {
        return tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == state;
        });
    }
};

TEST_F(DraftThreadsTest, TheDraftLoadsOnItsTaskWhileTheFrontEndDraws) {
    reachIntro();
    // A player who has played: back from the draft, the play menu stays rather than starting the
    // first tutorial.
    profile().pve = 1;
    ASSERT_TRUE(framesUntil([&] {
        return lobby().startupTask.finished().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    DraftMenu& draft = lobby().draftMenu;
    for (int visit = 0; visit < 2; ++visit) {
        post("PlayMenu_StartDraft");
        ASSERT_TRUE(framesUntilState(State::SoloDraftShown)) << visit;
        ASSERT_NE(draft.root, nullptr);
        EXPECT_EQ(draft.root->parent, &provider_.uiManager.root);
        // A new player's four elementals, the first one's details shown.
        ASSERT_EQ(draft.listButtons.size(), 4u);
        EXPECT_EQ(draft.selectedButton, draft.listButtons.front());
        draft.addSkill(draft.listButtons.front()->skillKey);
        EXPECT_EQ(draft.slotSkill(0), draft.listButtons.front()->skillKey);
        frame();
        post("DraftMenu_Back");
        ASSERT_TRUE(framesUntilState(State::PlayMenuShown)) << visit;
        EXPECT_EQ(draft.root, nullptr);
        EXPECT_TRUE(draft.listButtons.empty());
    }
    // Left, the screen may be let go from another thread, as the application does at its end.
    std::thread([&] { draft.unload(); }).join();
}

} // namespace
