/*
 * Formats each log line completely before taking the lock, then passes it to the installed sink
 * or, with none, to standard output. One mutex guards both the sink's replacement and its calls,
 * so lines from several threads come out one after another. That mutex is not recursive: a sink
 * must not log or replace the sink itself.
 */
#include "engine/core/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace tq {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

std::string formatLine(const char* format, va_list args) {
    std::string line = "\n";
    char small[256];
    va_list copy;
    // The first pass reads a copy, because vsnprintf uses up its va_list and a long line needs
    // args for a second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return line;
    if (static_cast<size_t>(length) < sizeof small) return line.append(small, static_cast<size_t>(length));
    // A text of 300 characters gives a line of 301; the second pass writes from index 1 and its
    // closing zero lands on the string's own terminator.
    line.resize(1 + static_cast<size_t>(length));
    std::vsnprintf(line.data() + 1, static_cast<size_t>(length) + 1, format, args);
    return line;
}

} // namespace

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatLine(format, args);
    va_end(args);
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string escapeForLog(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        case '\\': escaped += "\\\\"; break;
        default:
            // Tested unsigned: where char is signed, a UTF-8 byte such as 0xC3 is negative and
            // would pass for a control character.
            if (byte < 0x20 || byte == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                escaped += hex;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

void logLineAndExit(int status, const char* text) {
    const std::string line = std::string("\n") + text;
    // Never released: the process ends holding it.
    sinkMutex().lock();
    if (currentSink())
        currentSink()(line);
    else
        std::fwrite(line.data(), 1, line.size(), stdout);
    // _exit does not flush stdio buffers, so a buffered line would be lost without this.
    std::fflush(stdout);
    _exit(status);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    std::swap(currentSink(), sink);
    return sink;
}

} // namespace tq
