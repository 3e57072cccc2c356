/*
 * Finds the source root; an empty TQ_SOURCE_DIR counts as unset.
 */
#include "tests/support/source_dir.h"

#include <cstdlib>

namespace tq::test {

std::string sourceDir() {
    const char* root = std::getenv("TQ_SOURCE_DIR");
    return root && *root ? root : TQ_CONFIGURED_SOURCE_DIR;
}

} // namespace tq::test
