/*
 * Logs each message first, then gets its answer from the installed sink or, without one, from a
 * MessageDialog that blocks the calling thread. The sink is shared by all threads and guarded by a
 * mutex.
 */
#include "engine/platform/message_box.h"

#include "engine/core/log.h"
#include "engine/platform/message_dialog.h"

#include <cstdio>
#include <mutex>

namespace tq {
namespace {

std::mutex sinkMutex;
MessageBoxSink currentSink;

MessageBoxSink sink() {
    // Returns a copy, so the sink runs after the lock is released and may itself call
    // setMessageBoxSink.
    std::lock_guard lock(sinkMutex);
    return currentSink;
}

void logMessage(const MessageBoxRecord& record) {
    logLine("%s: %s", record.title.c_str(), record.text.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", record.title.c_str(), record.text.c_str());
}

} // namespace

void setMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

MessageBoxAnswer messageBox(std::string_view text, std::string_view title, uint32_t flags) {
    const MessageBoxRecord record{std::string(title), std::string(text), flags};
    logMessage(record);
    if (MessageBoxSink recorder = sink())
        return recorder(record);
    MessageDialog dialog(record);
    return dialog.ok() ? dialog.run() : MessageBoxAnswer::Unanswered;
}

} // namespace tq
