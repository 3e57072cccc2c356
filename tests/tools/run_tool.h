#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tq::test {

using ToolEntry = int (*)(int argc, const char* const* argv, std::ostream& errors);

// Runs a tool's entry as its program would, with the words after the program's name; returns the
// exit status and puts what the tool wrote to its error stream into errors.
inline int runTool(ToolEntry entry, const char* program, const std::vector<std::string>& words, std::string& errors) {
    std::vector<const char*> argv{program};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    std::ostringstream out;
    const int status = entry(static_cast<int>(argv.size()), argv.data(), out);
    errors = out.str();
    return status;
}

} // namespace tq::test
