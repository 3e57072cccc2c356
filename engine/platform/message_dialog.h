#pragma once

#include "engine/platform/message_box.h"

#include <memory>
#include <string>
#include <vector>

namespace tq {

// Where the parts of a message dialog go, in pixels, for a font of fixed character cells.
struct MessageDialogLayout {
    struct Button {
        MessageBoxAnswer answer = MessageBoxAnswer::Unanswered;
        std::string label;
        int x = 0, y = 0, width = 0, height = 0;
        bool contains(int px, int py) const {
            return px >= x && px < x + width && py >= y && py < y + height;
        }
    };
    int width = 0;
    int height = 0;
    int margin = 0;
    int lineHeight = 0;
    std::vector<std::string> lines;  // the text wrapped at word boundaries
    std::vector<Button> buttons;     // the first is the default answer
};

MessageDialogLayout layoutMessageDialog(std::string_view text, uint32_t flags, int charWidth,
                                        int lineHeight);

// The answer of a dialog closed without choosing: Cancel when it offers one, else its only button.
MessageBoxAnswer dismissAnswer(uint32_t flags);

// A small dialog window on its own connection to the X server: the text, one button per answer.
// Return picks the default (first) button, Escape or the window's close button dismisses it.
class MessageDialog {
public:
    // Opens the display and shows the window; ok() is false when there is no display.
    explicit MessageDialog(const MessageBoxRecord& record);
    ~MessageDialog();
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;

    bool ok() const;
    uint64_t windowId() const;
    const MessageDialogLayout& layout() const;
    // Handles the dialog's events until the user answers.
    MessageBoxAnswer run();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace tq
