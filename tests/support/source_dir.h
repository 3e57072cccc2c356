#pragma once

#include <string>

namespace tq::test {

// The repository's root folder (where data/ lies): TQ_SOURCE_DIR from the test environment, else
// the folder the tests were configured from.
std::string sourceDir();

} // namespace tq::test
