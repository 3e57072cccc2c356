// The options as a player changes them: the master volume one step down and the next language in
// the options menu, OK, Exit; the game started again keeps both, on screen and on disk.
#include "engine/core/platform_settings.h"
#include "game/player/player_options.h"
#include "tests/e2e/game_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::test::WalkShot;

// Points of the options popup: the master volume's left arrow, the language's right arrow.
constexpr int kMasterDown[2] = {704, 266};
constexpr int kNextLanguage[2] = {910, 440};

class OptionsWalkLongTest : public tq::test::GameWalk {
protected:
    struct Saved {
        float masterGain;
        std::string languageId;
    };
    Saved savedOptions() const {
        const std::string userFolder = tq::platformSettings().userFolder;
        tq::platformSettings().userFolder = dir_.file("user");
        PlayerOptions saved;
        saved.loadOrDefault();
        tq::platformSettings().userFolder = userFolder;
        return {saved.masterGain, saved.languageId};
    }
};

TEST_F(OptionsWalkLongTest, VolumeAndLanguageAreKeptForTheNextStart) {
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu"));

    enter("options");
    ASSERT_TRUE(openOptions());
    keepStage("options");
    // A shot between the clicks lets the game's frames take each alone.
    clickAt(kMasterDown[0], kMasterDown[1]);
    ASSERT_TRUE(screenshot(last_));
    clickAt(kNextLanguage[0], kNextLanguage[1]);
    ASSERT_TRUE(until([] {}, [](const WalkShot&) { return true; }));
    ASSERT_TRUE(until([] {}, [](const WalkShot&) { return true; }));
    keepStage("options-changed");
    ASSERT_TRUE(closeOptions());
    exitFromMainMenu();
    const Saved changed = savedOptions();
    EXPECT_FLOAT_EQ(changed.masterGain, 0.7f);
    EXPECT_EQ(changed.languageId, "pc_es");

    enter("started again");
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu-again"));
    ASSERT_TRUE(openOptions());
    keepStage("options-again");
    ASSERT_TRUE(closeOptions());
    exitFromMainMenu();
    const Saved kept = savedOptions();
    EXPECT_FLOAT_EQ(kept.masterGain, 0.7f);
    EXPECT_EQ(kept.languageId, "pc_es");
    expectNoFailureLines();
}

} // namespace
