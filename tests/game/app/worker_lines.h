#pragma once

#include <string>

// The text without the world manager worker's own lines, which its thread writes whenever it
// gets to run, so also into a capture begun after start-up.
inline std::string withoutWorkerLines(std::string text) {
    for (size_t at = text.find("\nWorker thread"); at != std::string::npos; at = text.find("\nWorker thread", at)) {
        const size_t next = text.find('\n', at + 1);
        text.erase(at, next == std::string::npos ? std::string::npos : next - at);
    }
    return text;
}
