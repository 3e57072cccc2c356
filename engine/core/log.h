#pragma once

#include <functional>
#include <string>
#include <string_view>

// The engine's one logger. Every diagnostic is a plain line that begins with a new line, as the
// game's "_debug.log" has always read; there are no levels. Standard output is the default sink
// (the process entry sends it to "_debug.log"); tests install a capture sink.
namespace tq {

// Formats as printf does and writes "\n" followed by the text, in one piece.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each formatted line, its leading new line included. Called on the logging thread.
using LogSink = std::function<void(std::string_view)>;

// Replaces the sink (an empty one restores standard output) and returns the previous one. Lines
// logged while the swap happens go to one of the two, never to neither.
LogSink setLogSink(LogSink sink);

// A string from outside the program (a peer's file, a path it names) as a log line may quote it:
// control characters become "\n", "\r", "\t" or "\xNN" and a backslash "\\", so that the
// string cannot break the line or forge one of its own. Other bytes (UTF-8 included) stay.
std::string escapeForLog(std::string_view text);

// Writes the line and ends the process at once with the status: no destructors, no exit
// handlers, no crash reports. The logger stays taken, so no other thread's line follows it.
[[noreturn]] void logLineAndExit(int status, const char* text);

} // namespace tq
