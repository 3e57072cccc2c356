/*
 * Keeps a pointer and its manager's slots consistent, and turns cursor indices into masks. The
 * base stores the cursor id and draws nothing.
 */
#include "engine/ui/ui_pointer.h"

#include "engine/ui/ui_manager.h"

namespace tq {
namespace {

// Shifting a 32-bit value by 32 or more is undefined, so such an index gives an empty mask.
uint32_t bitOf(uint32_t index) { return index < 32 ? 1u << index : 0u; }

} // namespace

// The manager's slots hold plain pointers to this object, so they must be emptied before it goes.
UIPointer::~UIPointer() { detach(); }

void UIPointer::setCursor(NameId id, bool) { cursorId = id; }

void UIPointer::drawPointer() {}

void UIPointer::setMasks(uint32_t cursor, uint32_t focus, uint32_t hotKey) {
    cursorMask = bitOf(cursor);
    focusMask = bitOf(focus);
    hotKeyMask = bitOf(hotKey);
}

void UIPointer::detach() {
    if (manager) {
        for (UIPointer*& slot : manager->pointers)
            if (slot == this)
                slot = nullptr;
        index = -1;
        manager = nullptr;
    }
    hoverTarget = nullptr;
    pressTarget = nullptr;
    focusTarget = nullptr;
    focusCellX = -1;
    focusCellY = -1;
    focusCellIndex = -1;
}

} // namespace tq
