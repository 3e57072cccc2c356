/*
 * Runs ENet's service and flush behind one process-wide mutex, held from setting ENet's time until
 * the call returns, so no other call here can change that time midway.
 */
#include "engine/platform/enet_clock.h"

#include "engine/core/thread_annotations.h"

#include <chrono>

namespace tq {

namespace {

Mutex& enetClockMutex() {
    static Mutex mutex;
    return mutex;
}

// ENet's times are 32-bit milliseconds that it compares across their wrap.
enet_uint32 monotonicMilliseconds() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the result wraps about every 49.7 days.
    return static_cast<enet_uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

} // namespace

int serviceEnetHost(ENetHost* host, ENetEvent* event, uint32_t waitMilliseconds) {
    LockGuard lock(enetClockMutex());
    enet_time_set(monotonicMilliseconds());
    return enet_host_service(host, event, waitMilliseconds);
}

void flushEnetHost(ENetHost* host) {
    LockGuard lock(enetClockMutex());
    enet_time_set(monotonicMilliseconds());
    enet_host_flush(host);
}

} // namespace tq
