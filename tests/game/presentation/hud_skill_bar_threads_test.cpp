// Each side's skill bar is read and set up on a loader thread with a rendering context of its
// own, as the match's loader task does, while the game thread draws the interface; the bars join
// the interface on the game thread.
#include "game/presentation/hud_skill_bar_body.h"

#include "game/player/run_time_tokens.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_presentation.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/interface_rig.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(HudSkillBarThreadsTest, BarsReadOnALoaderThreadJoinTheInterfaceDrawnMeanwhile) {
    tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    tq::test::GlTestContext context;
    if (!context.ok()) {
        if (std::getenv("TQ_REQUIRE_GL"))
            FAIL() << "OpenGL is required here: " << context.error();
        GTEST_SKIP() << "no OpenGL: " << context.error();
    }
    tq::test::InterfaceRig rig(64, 36);
    // As the game puts its language's table in place: the bars' tooltip text is written only
    // once a button is hovered.
    ASSERT_NE(rig.strings, nullptr);
    seedRunTimeTokens(*rig.strings);
    NullPresentation presentation;
    MatchContext match{{.clock = tq::GameClock::instance(), .bus = rig.bus, .resources = &rig.resources,
                        .presentation = &presentation}};
    const SkillBarBodyDef definition{.resources = &rig.resources, .ui = &rig.ui};

    std::mutex mutex;
    std::vector<std::unique_ptr<SkillBarBody>> made;
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        tq::test::GlTestContext own(&context);
        for (int round = 0; round < 2; ++round)
            for (const int side : {1, 2}) {
                std::unique_ptr<SkillBarBody> body = SkillBarBody::make(*match.player(side), definition);
                if (!body) {
                    ADD_FAILURE() << "no bar for side " << side;
                    continue;
                }
                const std::lock_guard lock(mutex);
                made.push_back(std::move(body));
            }
        loading = false;
    });
    std::vector<std::unique_ptr<SkillBarBody>> shown;
    // Until the loader is done and every bar it made has joined.
    for (bool more = true; more;) {
        more = loading;
        {
            const std::lock_guard lock(mutex);
            for (size_t i = shown.size(); i < made.size(); ++i)
                shown.push_back(std::move(made[i]));
        }
        for (auto& body : shown) {
            body->attach();
            body->show();
        }
        rig.advance(0.05);
    }
    loader.join();
    EXPECT_EQ(shown.size(), 4u);
    for (auto& body : shown)
        EXPECT_EQ(body->bar().parent, &rig.ui.root);
    rig.advance(1);
    shown.clear();
    EXPECT_TRUE(rig.ui.root.children.empty());
}

} // namespace
