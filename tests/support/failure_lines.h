#pragma once

#include <algorithm>
#include <iterator>
#include <string>

namespace tq::test {

// The logged lines of a match other than its own reports (the world streaming's, the result at its
// end): what a match of sound data never logs.
inline std::string failureLines(const std::string& log) {
    static constexpr const char* kReports[] = {"Worker thread", "Zone load", "Entered new zone", "Match ended: "};
    std::string failures;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        const bool report = std::any_of(std::begin(kReports), std::end(kReports),
                                        [&line](const char* prefix) { return line.rfind(prefix, 0) == 0; });
        if (!line.empty() && !report)
            failures += line + "\n";
        start = end + 1;
    }
    return failures;
}

} // namespace tq::test
