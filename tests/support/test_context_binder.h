#pragma once

#include "engine/core/gl_context_pool.h"
#include "tests/support/gl_test_context.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tq::test {

// Binds pool entries whose GL context is a GlTestContext, as the window binds its spare
// contexts: a loader thread that acquires the entry gets the test context current on it.
class TestContextBinder : public ContextBinder {
public:
    void makeGlCurrent(uint64_t, void* glContext) override {
        auto* context = static_cast<GlTestContext*>(glContext);
        if (context) {
            context->makeCurrent();
            boundOn = std::this_thread::get_id();
        } else if (current) {
            current->releaseCurrent();
        }
        current = context;
    }
    void* currentGlContext() const override { return current; }
    void setAudioContext(void*) override {}

    // Loader threads and the world's worker may bind at the same time.
    std::atomic<std::thread::id> boundOn;

private:
    inline static thread_local GlTestContext* current = nullptr;
};

// Contexts sharing the objects of the given one, put into a pool as the window puts its spare
// contexts, for its loader threads and the world's worker; the given one stays current on the
// calling thread. The pool's users must be done before this goes.
class SpareContexts {
public:
    SpareContexts(GlTestContext& main, GLContextPool& pool, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            contexts.push_back(std::make_unique<GlTestContext>(&main));
            contexts.back()->releaseCurrent();
        }
        main.makeCurrent();
        pool.setBinder(&binder);
        for (const auto& context : contexts)
            pool.entries().push_back({0, context.get(), nullptr, 0});
    }

    TestContextBinder binder;
    std::vector<std::unique_ptr<GlTestContext>> contexts;
};

// A pool of one entry for a loader thread: a context sharing the objects of the given one,
// which stays current on the calling thread.
class SharedContextPool {
public:
    explicit SharedContextPool(GlTestContext& main)
        : spare(main, pool, 1), worker(*spare.contexts.front()), binder(spare.binder) {}

    GLContextPool pool;
    SpareContexts spare;
    GlTestContext& worker;
    TestContextBinder& binder;
};

} // namespace tq::test
