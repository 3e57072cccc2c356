#include "game/app/solum_app.h"

#include "engine/input/input_action_dispatcher.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

namespace {

// The application's key actions on a provider started with the game's data, delivered as the
// frame loop delivers them.
class SolumAppTest : public testing::Test {
protected:
    void SetUp() override {
        provider_.startUp(nullptr);
        app_.bindKeyActions();
    }
    void TearDown() override {
        GameModule::instance().profile = nullptr;
        provider_.shutDown();
    }
    void fire(const std::string& action) {
        provider_.actionDispatcher.post(tq::hashString(action));
        provider_.actionDispatcher.dispatch();
    }

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    SystemProviderWin32 provider_;
    SolumApp app_{provider_};
};

TEST_F(SolumAppTest, GameLoadActionsNameTheTestMatch) {
    ASSERT_NE(provider_.stringTable, nullptr);
    for (int n = 0; n < 10; ++n) {
        fire("GameLoad" + std::to_string(n));
        EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game" + std::to_string(n) + ".xml");
    }
    fire("GameLoad7");
    EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game7.xml");
}

TEST_F(SolumAppTest, TestActionsAssignVirtualMiceInTurn) {
    const struct {
        const char* action;
        uint32_t assigned;
    } steps[] = {
        {"Test3", 1},
        // 0 is below the one mouse assigned so far.
        {"Test0", 1},
        {"Test1", 2},
        {"Test1", 2},
        {"Test15", 3},
    };
    for (const auto& step : steps) {
        fire(step.action);
        EXPECT_EQ(app_.assignedVirtualMice(), step.assigned) << step.action;
    }
}

TEST_F(SolumAppTest, TestActionsWaitWhileAnOrdinaryMatchRuns) {
    GameProfile match;
    GameModule::instance().profile = &match;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 0u);
    match.fromGameToLoad = true;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 1u);
}

} // namespace
