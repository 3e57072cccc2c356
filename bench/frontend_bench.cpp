// The front end's frames: the longest game-thread frame (the bus pump, the UI update and the
// drawing, finished on the GPU) while the start-up task loads the menus' sounds, layouts and
// preload libraries on a context of its own, against the median frame of the same front end once
// everything has loaded. The start-up task rests as in the game, so that the game thread keeps its
// frame rate; the goal is a longest loading frame of at most three idle frames.
#include "engine/core/gl_context_pool.h"
#include "engine/core/platform_settings.h"
#include "engine/platform/thread_affinity.h"
#include "engine/platform/win32_window.h"
#include "game/app/solum_app.h"
#include "game/app/system_provider_win32.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/play_menu.h"
#include "game/player/player_profile.h"
#include "tests/support/temp_dir.h"

#include "bench/bench_compare.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kIdleFrames = 120;

using Clock = std::chrono::steady_clock;

// The window and its contexts, made once; the game thread's context stays current. The player's
// files go to a temporary folder.
struct Display {
    tq::test::TempDir userFolder;
    tq::Win32Window window;
    tq::GLContextPool contexts;
    bool ready = false;

    Display() {
        tq::platformSettings().userFolder = userFolder.path().string();
        if (window.create(kWidth, kHeight, 0) != 0) {
            std::fprintf(stderr, "frontend bench: no window, the benchmarks skip\n");
            return;
        }
        window.fillContextPool(contexts);
        window.releaseThreadContexts();
        contexts.acquire();
        ready = true;
    }
};

Display& display() {
    static Display made;
    return made;
}

// A fresh provider and application for each measurement, so that the start-up task loads
// everything again.
class FrontEnd {
public:
    explicit FrontEnd(tq::GLContextPool& contexts) {
        provider_.startUp(nullptr);
        provider_.setRenderSize(kWidth, kHeight);
        app_ = std::make_unique<SolumApp>(provider_, contexts);
        app_->lobby().load();
    }
    ~FrontEnd() {
        app_->lobby().finishTasks();
        provider_.shutDown();
        app_.reset();
        tq::setThreadAffinity(tq::startAffinity());
    }

    // One frame's seconds, its drawing finished.
    double frame() {
        const Clock::time_point start = Clock::now();
        app_->updateFrame();
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    void finishLoading() {
        while (loading())
            frame();
    }
    LobbyModule& lobby() { return app_->lobby(); }
    SystemProviderWin32& provider() { return provider_; }
    bool loading() {
        return app_->lobby().startupTask.finished().wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

private:
    SystemProviderWin32 provider_;
    std::unique_ptr<SolumApp> app_;
};

// The window's contexts; null (the benchmark skipped) without a window.
tq::GLContextPool* contextsOrSkip(benchmark::State& state) {
    Display& shown = display();
    if (!shown.ready)
        state.SkipWithError("no window");
    return shown.ready ? &shown.contexts : nullptr;
}

// The front end's first frame draws everything for the first time (programs, layer list, text
// layout), loading or not: it is kept apart, as the counter first_ms.
void BM_FrontEndLongestFrameWhileLoading(benchmark::State& state) {
    tq::GLContextPool* contexts = contextsOrSkip(state);
    if (!contexts)
        return;
    for (auto _ : state) {
        FrontEnd frontEnd(*contexts);
        state.counters["first_ms"] = frontEnd.frame() * 1000.0;
        double longest = 0;
        int frames = 0;
        while (frontEnd.loading()) {
            longest = std::max(longest, frontEnd.frame());
            ++frames;
        }
        state.SetIterationTime(longest);
        state.counters["frames"] = frames;
    }
}
BENCHMARK(BM_FrontEndLongestFrameWhileLoading)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Baseline: the median frame of the same front end once loaded.
void BM_FrontEndMedianIdleFrameBaseline(benchmark::State& state) {
    tq::GLContextPool* contexts = contextsOrSkip(state);
    if (!contexts)
        return;
    for (auto _ : state) {
        FrontEnd frontEnd(*contexts);
        while (frontEnd.loading())
            frontEnd.frame();
        std::vector<double> frames;
        for (int i = 0; i < kIdleFrames; ++i)
            frames.push_back(frontEnd.frame());
        std::nth_element(frames.begin(), frames.begin() + kIdleFrames / 2, frames.end());
        state.SetIterationTime(frames[kIdleFrames / 2]);
    }
}
BENCHMARK(BM_FrontEndMedianIdleFrameBaseline)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

TQ_BENCH_COMPARE("BM_FrontEndLongestFrameWhileLoading/iterations:3/manual_time",
                 "BM_FrontEndMedianIdleFrameBaseline/iterations:3/manual_time");

// The play menu's load for a profile partway through the campaign (the shipped 39 matches, their
// buttons, stars and panel), against the load of its layout alone; both after a first load has
// brought the shared resources in.
class PlayMenuBench {
public:
    explicit PlayMenuBench(tq::GLContextPool& contexts) : frontEnd_(contexts) {
        frontEnd_.finishLoading();
        profile_.pve = 900;
        profile_.stars[tq::hashTypeName(std::string("data/bralls/campaign/") + PlayMenu::kFirstCampaignFile)] = 2;
        frontEnd_.provider().currentProfile = &profile_;
        loadMenu();
        menu().unload();
    }
    ~PlayMenuBench() { frontEnd_.provider().currentProfile = nullptr; }

    PlayMenu& menu() { return frontEnd_.lobby().playMenu; }
    void loadMenu() { menu().load(frontEnd_.lobby().gameProfile); }
    tq::ResourceManager& resources() { return frontEnd_.provider().resourceManager; }

private:
    FrontEnd frontEnd_;
    PlayerProfile profile_;
};

// Times `step` in every iteration on a play menu loaded once before; `after` runs untimed.
template <class Step, class After>
void timePlayMenu(benchmark::State& state, Step step, After after) {
    tq::GLContextPool* contexts = contextsOrSkip(state);
    if (!contexts)
        return;
    PlayMenuBench bench(*contexts);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto made = step(bench);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        after(bench, made);
    }
}

void BM_PlayMenuLoad(benchmark::State& state) {
    timePlayMenu(
        state,
        [](PlayMenuBench& bench) {
            bench.loadMenu();
            return bench.menu().campaignList.size() + bench.menu().eliteList.size();
        },
        [&state](PlayMenuBench& bench, size_t entries) {
            state.counters["entries"] = static_cast<double>(entries);
            bench.menu().unload();
        });
}
BENCHMARK(BM_PlayMenuLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Baseline: the play menu's layout loaded (and deleted untimed).
void BM_PlayMenuLayoutLoadBaseline(benchmark::State& state) {
    timePlayMenu(
        state,
        [](PlayMenuBench& bench) {
            auto* layout = tq::resourceCast<tq::UIComponent>(bench.resources().get(PlayMenu::kLayoutPath));
            if (layout)
                layout->release();
            return layout;
        },
        [](PlayMenuBench&, tq::UIComponent* layout) { delete layout; });
}
BENCHMARK(BM_PlayMenuLayoutLoadBaseline)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

TQ_BENCH_COMPARE("BM_PlayMenuLoad/iterations:20/manual_time",
                 "BM_PlayMenuLayoutLoadBaseline/iterations:20/manual_time");

} // namespace

TQ_BENCH_MAIN();
