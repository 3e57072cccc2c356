/*
 * Tears a screen down and tells which pointer releases count as clicks.
 */
#include "game/frontend/front_end_screen.h"

#include "engine/core/message.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"

void FrontEndScreen::unload() {
    messages.clear();
    inputs.clear();
    if (!root)
        return;
    root->detach();
    delete root;
    // Nulled so that a repeated unload returns at the check above instead of deleting twice.
    root = nullptr;
}

bool isClickOrDoubleClick(const tq::Message& message) {
    const uint8_t* p = message.payload;
    return tq::isUIClick(message, 0) ||
           (message.id == tq::ui_message::kOnPointerUp && p[tq::ui_message::kKeyOffset] == 0 &&
            p[tq::ui_message::kDoubleOffset]);
}
