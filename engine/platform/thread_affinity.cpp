/*
 * Reads and sets the calling thread's processor mask by copying bits between ProcessorSet and the
 * kernel's cpu_set_t, and remembers the first mask asked for.
 */
#include "engine/platform/thread_affinity.h"

#include <sched.h>

namespace tq {

ProcessorSet threadAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    ProcessorSet out;
    // Pid 0 names the calling thread.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return out;
    for (size_t i = 0; i < kMaxProcessors && i < CPU_SETSIZE; ++i)
        out[i] = CPU_ISSET(i, &set);
    return out;
}

bool setThreadAffinity(const ProcessorSet& processors) {
    if (processors.none())
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < kMaxProcessors && i < CPU_SETSIZE; ++i)
        if (processors[i])
            CPU_SET(i, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

ProcessorSet startAffinity() {
    // Initialised once, even with several threads calling; later affinity changes do not alter it.
    static const ProcessorSet atStart = threadAffinity();
    return atStart;
}

} // namespace tq
