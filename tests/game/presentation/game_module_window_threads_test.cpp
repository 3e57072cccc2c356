// A match shown in a window starts as the game starts it: the view is prepared on the game
// thread; the match is loaded and started on a loader thread with a spare context of its own
// while the game thread draws its loading frames, which write and upload the shared transform
// block; the world's worker streams the area with the other spare context while the game thread
// draws the view's frames; and the begin comes on the game thread.
#include "game/presentation/match_view_window.h"

#include "engine/render/transform_state.h"
#include "engine/scene/scene_view_manager.h"
#include "tests/game/presentation/looks_fixture.h"
#include "tests/support/test_context_binder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using tq::test::Rgba;

class GameModuleThreadsTest : public tq::test::LooksFixture {
protected:
    void SetUp() override {
        SharedGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        looks = std::make_unique<tq::test::LooksHarness>(
            tq::ParticleGpu::Skip,
            [this] {
                return MatchViewDef{.resources = &harness().resources,
                                    .transformState = transforms(),
                                    .world = &harness().world,
                                    .windowWidth = kWidth,
                                    .windowHeight = kHeight};
            },
            &sceneViews_);
        // One context for the loader, one for the world's worker.
        spare_ = std::make_unique<tq::test::SpareContexts>(sharedGl(), harness().contexts, 2);
        sceneViews_.setWorldManager(&harness().world);
        ASSERT_TRUE(target.make(kWidth, kHeight));
    }

    MatchViewWindow& window() { return *looks->presentation.matchWindow(); }
    tq::TransformState* transforms() {
        return tq::resourceCast<tq::TransformState>(harness().resources.get("data/shaderstates/transforms.txstate"));
    }

    // A frame of the game while the match loads, as the application draws it: the shared
    // transform block's frame count written and uploaded, the picture cleared where the front
    // end draws. The world and the match view are left to the loader until it is done.
    static void loadingFrame(tq::TransformState& state, uint32_t frame, tq::test::ColourTarget& picture) {
        state.block().frameCount = frame;
        state.upload();
        picture.clear();
        glFinish();
    }

    // A frame of the view as the game thread draws it, then the picture bound for reading.
    void render() {
        window().view().windowFramebuffer = target.framebuffer.glName();
        sceneViews_.update();
        window().view().render(sceneViews_.views());
        // As the swap would, the frame waits for the drawing: the loader is not starved.
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.glName());
    }
    Rgba sky() { return meanOfRows(kHeight - 20, kHeight); }

    tq::SceneViewManager sceneViews_;
    std::unique_ptr<tq::test::SpareContexts> spare_;
};

TEST_F(GameModuleThreadsTest, FramesGoOnWhileTheMatchLoadsThenTheBegunMatchDraws) {
    ASSERT_TRUE(harness().readProfile("data/bralls/test/duel.xml"));
    ASSERT_TRUE(harness().prepareMatch(17));
    ASSERT_NE(looks->presentation.matchWindow(), nullptr);
    ASSERT_TRUE(window().shown());
    tq::TransformState* state = transforms();
    ASSERT_NE(state, nullptr);

    std::atomic<int> frames{0};
    std::atomic<bool> loaded{false};
    bool started = false;
    std::thread loader([&] {
        tq::GLContextPool& contexts = harness().contexts;
        contexts.acquire();
        // The load begins once the game thread drew a frame with this context current here.
        frames.wait(0);
        started = harness().loadAndStart();
        // What the loader made is complete before the game thread's context draws with it.
        if (contexts.heldEntry().owner != 0)
            glFinish();
        contexts.release();
        loaded = true;
    });
    while (!loaded) {
        loadingFrame(*state, static_cast<uint32_t>(frames.load()), target);
        frames.fetch_add(1);
        frames.notify_one();
    }
    loader.join();
    ASSERT_TRUE(started);
    EXPECT_GE(frames.load(), 1);
    // The world's worker streams the area while the view's frames go on.
    ASSERT_TRUE(harness().awaitReady([this] { render(); }));
    const Rgba waiting = sky();

    ASSERT_TRUE(harness().begin());
    ASSERT_EQ(sceneViews_.views().size(), 1u);
    render();
    const Rgba shown = sky();
    EXPECT_GT(shown.b, shown.r + 40) << int(shown.r) << " " << int(shown.g) << " " << int(shown.b);
    EXPECT_FALSE(waiting.b > waiting.r + 40) << int(waiting.r) << " " << int(waiting.g) << " " << int(waiting.b);

    // The unload takes the scene view and the window's showing away.
    harness().unload();
    EXPECT_TRUE(sceneViews_.views().empty());
    EXPECT_FALSE(window().shown());
}

} // namespace
