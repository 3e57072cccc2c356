#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tq {

// Flags of a message box: one button set, one icon, and how it stands above other windows.
enum MessageBoxFlag : uint32_t {
    kMessageBoxOk = 0x0,
    kMessageBoxYesNoCancel = 0x1,
    kMessageBoxButtonMask = 0xF,
    kMessageBoxIconError = 0x10,
    kMessageBoxIconWarning = 0x20,
    kMessageBoxIconMask = 0xF0,
    kMessageBoxSystemModal = 0x100,
    kMessageBoxTopMost = 0x200,
};

// Unanswered: the box could not be shown (no display) or was dismissed without a choice.
enum class MessageBoxAnswer { Unanswered, Ok, Yes, No, Cancel };

struct MessageBoxRecord {
    std::string title;
    std::string text;
    uint32_t flags = 0;
};

// Receives every message box in place of the dialog (tests record them here).
using MessageBoxSink = std::function<MessageBoxAnswer(const MessageBoxRecord&)>;

// Installs the sink; an empty one brings the dialog back.
void setMessageBoxSink(MessageBoxSink sink);

// Tells the user something and waits for the answer. The text always goes to the log and to
// standard error; then to the sink when one is set, else to a dialog window when a display can
// be opened.
MessageBoxAnswer messageBox(std::string_view text, std::string_view title, uint32_t flags);

} // namespace tq
