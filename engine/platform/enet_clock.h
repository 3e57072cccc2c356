#pragma once

#include <enet/enet.h>

#include <cstdint>

namespace tq {

// ENet times its links by the wall clock. A step of that clock (a time service's correction, the
// system's time set by hand) reads to every link with a reliable packet in flight as seconds
// without an answer, and ENet drops the link at once; a step back also makes it refuse the
// answers to what it sent before the step. Serviced and flushed through these, ENet times its
// links by the monotonic clock instead: each call sets ENet's time from it first. ENet's time base
// is one for the whole process, so one lock covers every call, the wait of a service included.
int serviceEnetHost(ENetHost* host, ENetEvent* event, uint32_t waitMilliseconds);
void flushEnetHost(ENetHost* host);

} // namespace tq
