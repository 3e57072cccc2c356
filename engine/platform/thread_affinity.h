#pragma once

#include <bitset>
#include <cstddef>

namespace tq {

// The processors a thread may run on, bit i for processor i.
inline constexpr size_t kMaxProcessors = 1024;
using ProcessorSet = std::bitset<kMaxProcessors>;

// The calling thread's processors; empty when the system does not answer.
ProcessorSet threadAffinity();
// Restricts the calling thread to the set. False, with nothing changed, for an empty set or one
// the system refuses (no processor of it is allowed).
bool setThreadAffinity(const ProcessorSet& processors);
// The processors the process started with: the calling thread's at the first call, which the
// application makes before any thread's affinity changes. Any thread may ask.
ProcessorSet startAffinity();

} // namespace tq
