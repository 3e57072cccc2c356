// The shortest walk a player takes: past the intro to the main menu, the options opened and
// closed with OK, the main menu's Exit. The game ends with status 0, no dump, no failure (nor a
// bare string token) in its log, and its options saved.
#include "tests/e2e/game_walk.h"

#include <gtest/gtest.h>

namespace {

class MenuWalkGlTest : public tq::test::GameWalk {};

TEST_F(MenuWalkGlTest, IntoTheOptionsAndOut) {
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu"));

    enter("options");
    ASSERT_TRUE(openOptions());
    keepStage("options");
    enter("back from the options");
    ASSERT_TRUE(closeOptions());
    keepStage("main-menu-again");

    exitFromMainMenu();
    EXPECT_TRUE(dir_.exists("user/config/Ostrevane/QuorvicBralls/qboptions"));
    expectNoFailureLines();
    reportFrameTimes("");
}

} // namespace
