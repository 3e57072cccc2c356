// The match view's frame: the busy five-lane match of bench_match shown through its window's view
// (scene views culled, the skeletons they gathered posed, then MatchView::render with its boards
// and post-effect) into a 1280 x 720 picture, at the settings of a first run on llvmpipe (2
// samples, low quality), at about 50, 200 and 1,300 units, against the same view with no unit.
//
// Each density is one benchmark: its time is the game thread's CPU time of the view's frame (the
// thread's own clock, before the frame is waited for), the figures the game thread leaves to the
// driver's threads are counters: the draw calls of a frame, the whole frame (the match's frame,
// the view's, then glFinish) in wall time and as frames a second, the match's frame and the wait
// for the driver apart, and the allocations of the view's frames.
#include "bench/bench_compare.h"
#include "bench/gl_bench_context.h"
#include "engine/animation/skeletal_animation_system.h"
#include "engine/core/task_worker.h"
#include "engine/render/transform_state.h"
#include "engine/scene/scene_view_manager.h"
#include "game/match/game_module.h"
#include "game/presentation/match_view_window.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/allocation_count.h"
#include "tests/support/colour_target.h"
#include "tests/support/looks_harness.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kWarmUpFrames = 1800;
constexpr int kWarmUpViews = 10;
// The match's simulation runs on the clock's first channel, as in the application.
constexpr uint32_t kSimulationChannel = 0;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the draw calls (and the resolve's blit) the program makes, by standing in for libepoxy's
// entry points: they are writable pointers that libepoxy rewrites once, at their first call, so
// a stand-in that finds itself replaced puts itself back.
struct DrawCalls {
    static inline uint64_t count = 0;
    static inline PFNGLDRAWARRAYSPROC drawArrays = nullptr;
    static inline PFNGLDRAWELEMENTSPROC drawElements = nullptr;
    static inline PFNGLMULTIDRAWELEMENTSPROC multiDrawElements = nullptr;
    static inline PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    template <class Proc>
    static void keep(Proc& entry, Proc& original, Proc standIn) {
        if (entry != standIn) {
            original = entry;
            entry = standIn;
        }
    }
    static void install() {
        keep(epoxy_glDrawArrays, drawArrays, &countedDrawArrays);
        keep(epoxy_glDrawElements, drawElements, &countedDrawElements);
        keep(epoxy_glMultiDrawElements, multiDrawElements, &countedMultiDrawElements);
        keep(epoxy_glBlitFramebuffer, blitFramebuffer, &countedBlitFramebuffer);
    }

    static void GLAPIENTRY countedDrawArrays(GLenum mode, GLint first, GLsizei n) {
        ++count;
        drawArrays(mode, first, n);
        keep(epoxy_glDrawArrays, drawArrays, &countedDrawArrays);
    }
    static void GLAPIENTRY countedDrawElements(GLenum mode, GLsizei n, GLenum type, const void* indices) {
        ++count;
        drawElements(mode, n, type, indices);
        keep(epoxy_glDrawElements, drawElements, &countedDrawElements);
    }
    static void GLAPIENTRY countedMultiDrawElements(GLenum mode, const GLsizei* n, GLenum type, const void* const* indices,
                                                    GLsizei draws) {
        ++count;
        multiDrawElements(mode, n, type, indices, draws);
        keep(epoxy_glMultiDrawElements, multiDrawElements, &countedMultiDrawElements);
    }
    static void GLAPIENTRY countedBlitFramebuffer(GLint x0, GLint y0, GLint x1, GLint y1, GLint dx0, GLint dy0,
                                                  GLint dx1, GLint dy1, GLbitfield mask, GLenum filter) {
        ++count;
        blitFramebuffer(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
        keep(epoxy_glBlitFramebuffer, blitFramebuffer, &countedBlitFramebuffer);
    }
};

// The skeletal animation on the process's pool, as the application's: registered once.
tq::SkeletalAnimationSystem& animation() {
    static tq::SkeletalAnimationSystem* system = [] {
        auto* made = new tq::SkeletalAnimationSystem;
        made->registerJobs(tq::TaskWorker::instance());
        return made;
    }();
    return *system;
}

// data/bralls/test/busy.xml (towers that do not fall) in the looks harness, shown in a 1280 x 720
// window: each side makes one unit of the tier-1 kinds in turn every `every` frames (0: none),
// as bench_match's busy scene does.
class ViewScene {
public:
    explicit ViewScene(int every) : every_(every) {
        sceneViews_.attach(tq::TaskWorker::instance());
        looks_ = std::make_unique<tq::test::LooksHarness>(
            tq::ParticleGpu::Create,
            [this] {
                return MatchViewDef{.resources = &looks_->harness.resources,
                                    .transformState = transforms(),
                                    .world = &looks_->harness.world,
                                    .windowWidth = kWidth,
                                    .windowHeight = kHeight,
                                    .quality = SceneQuality::Low,
                                    .samples = 2,
                                    .strings = &looks_->harness.strings};
            },
            &sceneViews_);
        sceneViews_.setWorldManager(&looks_->harness.world);
        ok_ = picture_.make(kWidth, kHeight) && looks_->harness.load("data/bralls/test/busy.xml", 7) &&
              looks_->harness.begin() && looks_->presentation.matchWindow();
        transformState_ = transforms();
        ok_ = ok_ && transformState_;
        if (ok_)
            window().view().windowFramebuffer = picture_.framebuffer.glName();
    }
    ~ViewScene() {
        looks_.reset();
        sceneViews_.clearViews();
    }

    bool ok() const { return ok_; }

    // A frame of the match, without drawing.
    void play() {
        GameModule& match = looks_->harness.match();
        if (every_ > 0 && frame_ % every_ == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frame_ / every_ + side) % 4, false, 0, match.player(side), false);
        looks_->harness.frame();
        // The loopback device's mix is read by the looks tests only.
        looks_->mix.clear();
        ++frame_;
    }

    // The view's frame as the application's render draws it: the transform block's frame values
    // uploaded, the scene views culled, the skeletons posed, then the view.
    void drawView() {
        tq::TransformState& state = *transformState_;
        const tq::GameClock& clock = looks_->harness.clock;
        state.block().frameCount = static_cast<uint32_t>(clock.frameCount);
        state.block().frameTime = static_cast<float>(clock.averageFrameTime);
        state.block().clockTime = static_cast<float>(clock.channelTime(0));
        state.upload();
        sceneViews_.update();
        tq::SkeletalAnimationSystem& skeletons = animation();
        const std::vector<tq::SkeletalInterface*>& animated = sceneViews_.animated();
        skeletons.frameList.assign(animated.begin(), animated.end());
        const tq::ClockChannel& channel = clock.channels[kSimulationChannel];
        skeletons.tick(channel.timeF, channel.deltaF);
        window().view().render(sceneViews_.views());
    }

    size_t units() {
        GameModule& match = looks_->harness.match();
        return match.player(1)->units().size() + match.player(2)->units().size();
    }
    bool inProgress() { return looks_->harness.match().inProgress; }

private:
    MatchViewWindow& window() { return *looks_->presentation.matchWindow(); }
    tq::TransformState* transforms() {
        return tq::resourceCast<tq::TransformState>(looks_->harness.resources.get("data/shaderstates/transforms.txstate"));
    }

    int every_;
    int frame_ = 0;
    bool ok_ = false;
    tq::SceneViewManager sceneViews_;
    std::unique_ptr<tq::test::LooksHarness> looks_;
    tq::TransformState* transformState_ = nullptr;
    tq::test::ColourTarget picture_;
};

void BM_MatchView(benchmark::State& state) {
    if (!tq::bench::makeGlContextCurrent()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ViewScene scene(static_cast<int>(state.range(0)));
    if (!scene.ok()) {
        state.SkipWithError("the busy match did not start in its window");
        return;
    }
    for (int f = 0; f < kWarmUpFrames; ++f)
        scene.play();
    // The first frames make the targets' storage, the programs and the vertex arrays.
    for (int f = 0; f < kWarmUpViews; ++f) {
        scene.play();
        scene.drawView();
        glFinish();
    }
    DrawCalls::install();
    uint64_t draws = 0;
    long allocations = 0;
    long allThreadsAllocations = 0;
    double frames = 0;
    double playing = 0;
    double finishing = 0;
    size_t peakUnits = 0;
    for (auto _ : state) {
        const double frameStart = wallSeconds();
        scene.play();
        const double played = wallSeconds();
        const uint64_t drawsBefore = DrawCalls::count;
        const long allocationsBefore = tq::test::allocations();
        const long allThreadsBefore = tq::test::allThreadsAllocations();
        const double cpuStart = threadSeconds();
        scene.drawView();
        state.SetIterationTime(threadSeconds() - cpuStart);
        allocations += tq::test::allocations() - allocationsBefore;
        allThreadsAllocations += tq::test::allThreadsAllocations() - allThreadsBefore;
        draws += DrawCalls::count - drawsBefore;
        const double drawn = wallSeconds();
        glFinish();
        const double finished = wallSeconds();
        frames += finished - frameStart;
        playing += played - frameStart;
        finishing += finished - drawn;
        peakUnits = std::max(peakUnits, scene.units());
    }
    if (!scene.inProgress())
        state.SkipWithError("the match ended");
    const auto perFrame = [&state](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["units"] = static_cast<double>(peakUnits);
    state.counters["draws"] = perFrame(static_cast<double>(draws));
    state.counters["frame_ms"] = perFrame(frames) * 1e3;
    state.counters["fps"] = static_cast<double>(state.iterations()) / frames;
    state.counters["match_ms"] = perFrame(playing) * 1e3;
    state.counters["finish_ms"] = perFrame(finishing) * 1e3;
    state.counters["allocs"] = perFrame(static_cast<double>(allocations));
    state.counters["allocs_all"] = perFrame(static_cast<double>(allThreadsAllocations));
}
BENCHMARK(BM_MatchView)
    ->ArgName("every")
    ->Arg(0)
    ->Arg(25)
    ->Arg(6)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

} // namespace

TQ_BENCH_COMPARE("BM_MatchView/every:25/iterations:120/manual_time", "BM_MatchView/every:0/iterations:120/manual_time");
TQ_BENCH_COMPARE("BM_MatchView/every:6/iterations:120/manual_time", "BM_MatchView/every:0/iterations:120/manual_time");
TQ_BENCH_COMPARE("BM_MatchView/every:1/iterations:120/manual_time", "BM_MatchView/every:6/iterations:120/manual_time");

TQ_BENCH_MAIN()
