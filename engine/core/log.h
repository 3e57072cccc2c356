#pragma once

#include <functional>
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

} // namespace tq
