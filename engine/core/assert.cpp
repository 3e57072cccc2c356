#include "engine/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace tq {

void assertionFailed(const char* condition, const char* file, int line) {
    // Straight to standard error and unbuffered: the process ends next, and a log sink may be the
    // very thing that broke.
    std::fprintf(stderr, "\nAssertion failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stdout);
    std::abort();
}

} // namespace tq
