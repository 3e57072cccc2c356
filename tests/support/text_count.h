#pragma once

#include <string>

namespace tq::test {

// How often the line occurs in the text.
inline size_t countOf(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++n;
    return n;
}

} // namespace tq::test
