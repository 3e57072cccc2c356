#include "engine/platform/driver_heap.h"

#include <malloc.h>

namespace tq {
namespace {

// Blocks below this size come from the heap (the C library's largest setting on 64 bits).
constexpr int kMapThreshold = 32 * 1024 * 1024;
// Free memory at the top of the heap goes back to the system only beyond this size.
constexpr int kTrimThreshold = 256 * 1024 * 1024;

} // namespace

void keepHeapForDriver() {
    // Setting both also stops the library from moving them as blocks are freed.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

} // namespace tq
