#include "engine/platform/message_box.h"

#include "engine/platform/message_dialog.h"

#include <cstdio>
#include <mutex>

namespace tq {
namespace {

std::mutex sinkMutex;
MessageBoxSink currentSink;

MessageBoxSink sink() {
    std::lock_guard lock(sinkMutex);
    return currentSink;
}

void logMessage(const MessageBoxRecord& record) {
    const std::string line = "\n" + record.title + ": " + record.text;
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    std::fputs((line + "\n").c_str() + 1, stderr);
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
