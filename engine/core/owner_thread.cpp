/*
 * Records the first claiming thread with one atomic exchange and asserts when another thread
 * claims or checks.
 */
#include "engine/core/owner_thread.h"

#include "engine/core/assert.h"

namespace tq {

void OwnerThread::claim() {
    std::thread::id recorded{};
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.compare_exchange_strong(recorded, self, std::memory_order_relaxed))
        return;
    // The failed exchange has loaded the current owner into `recorded`, so a repeated claim by
    // that owner passes.
    TQ_ASSERT(recorded == self);
}

void OwnerThread::check() const {
    [[maybe_unused]] const std::thread::id recorded = owner_.load(std::memory_order_relaxed);
    TQ_ASSERT(recorded == std::thread::id{} || recorded == std::this_thread::get_id());
}

} // namespace tq
