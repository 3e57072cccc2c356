#include "engine/platform/glx_context_binder.h"

#include "engine/core/gl_context_pool.h"
#include "engine/platform/win32_window.h"

#include "tests/engine/platform/window_gl_fixture.h"

#include <gtest/gtest.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/alc.h>
#include <AL/alext.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// The pool over the window's real contexts, as the game, streaming and loader threads use it.
class ContextPoolGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(64, 64, 0), 0);
        ASSERT_EQ(window_.audioContexts().size(), 4u);
        window_.fillContextPool(pool_);
        // The main thread gives its contexts up before other threads start.
        window_.releaseThreadContexts();
    }

    // What a thread found current after acquiring.
    struct Held {
        void* gl = nullptr;
        void* audio = nullptr;
        GLuint buffer = 0;
    };

    Held acquireAndUse() {
        pool_.acquire();
        Held held{glXGetCurrentContext(), alcGetThreadContext()};
        if (held.gl) {
            glCreateBuffers(1, &held.buffer);
            glNamedBufferStorage(held.buffer, 4, "abc", 0);
            glFinish();
        }
        return held;
    }

    tq::Win32Window window_;
    tq::GLContextPool pool_;
};

TEST_F(ContextPoolGlTest, FourThreadsHoldTheirPairsAndAFifthGetsNothing) {
    std::barrier acquired(5);
    std::vector<Held> held(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&, t] {
            held[t] = acquireAndUse();
            acquired.arrive_and_wait();
            pool_.release();
            EXPECT_EQ(glXGetCurrentContext(), nullptr);
            EXPECT_EQ(alcGetThreadContext(), nullptr);
        });
    for (auto& thread : threads)
        thread.join();

    int without = 0;
    std::vector<void*> gl;
    for (const Held& h : held) {
        if (!h.gl) {
            ++without;
            EXPECT_EQ(h.audio, nullptr);
            continue;
        }
        gl.push_back(h.gl);
        // Each thread's audio context is the one paired with its GL context.
        const auto& contexts = window_.glContexts();
        const size_t index = std::find(contexts.begin(), contexts.end(), h.gl) - contexts.begin();
        ASSERT_LT(index, contexts.size());
        EXPECT_EQ(h.audio, window_.audioContexts()[index]);
        EXPECT_NE(h.buffer, 0u);
    }
    EXPECT_EQ(without, 1);
    std::sort(gl.begin(), gl.end());
    EXPECT_EQ(std::unique(gl.begin(), gl.end()), gl.end());
    EXPECT_EQ(gl.size(), 4u);
    for (const tq::GLContextPoolEntry& entry : pool_.snapshot())
        EXPECT_EQ(entry.owner, 0u);
}

TEST_F(ContextPoolGlTest, AcquiringTwiceKeepsOneEntryAndReleaseHandsItOn) {
    Held first;
    std::thread([&] {
        first = acquireAndUse();
        pool_.acquire();  // a second time: still the same pair, still one entry
        EXPECT_EQ(glXGetCurrentContext(), first.gl);
        int owned = 0;
        for (const tq::GLContextPoolEntry& entry : pool_.snapshot())
            owned += entry.owner == tq::currentThreadId();
        EXPECT_EQ(owned, 1);
        pool_.release();
    }).join();
    ASSERT_EQ(first.gl, window_.glContexts()[0]);

    // The next thread takes the freed entry, and sees the first thread's buffer.
    std::thread([&] {
        pool_.acquire();
        EXPECT_EQ(glXGetCurrentContext(), first.gl);
        EXPECT_EQ(alcGetThreadContext(), first.audio);
        EXPECT_TRUE(glIsBuffer(first.buffer));
        pool_.release();
    }).join();
}

} // namespace
