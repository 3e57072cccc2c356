// The input actions of UIManager: pointer moves, keys, scrolls and hot keys.
#include "engine/ui/ui_manager.h"

#include "engine/ui/ui_bubbling.h"
#include "engine/ui/ui_pointer.h"

#include <string>

namespace tq {
namespace {

namespace flags = ui_interaction;
using ui_bubbling::admits;
using ui_bubbling::bubble;

// Wraps a handler that lets the later listeners of its action run.
template <class Handler>
InputCallback passing(Handler handler) {
    return [handler](const InputEvent& event) {
        handler(event);
        return true;
    };
}

// The cursor axis' floats are value x, y, z, delta x, y, z, scale x, y, z.
// Calls the handler for each pointer that takes the cursor's move, key and scroll actions, in
// slot order; the slots are copied, since handlers may change them.
template <class Handler>
void forEachTaker(const UIManager& ui, int cursor, Handler&& handler) {
    // The mask is tested just before each handler runs, so a pointer disabled by an earlier
    // handler is skipped, while one merely taken out of its slot is still visited.
    const std::vector<UIPointer*> slots(ui.pointers);
    for (UIPointer* p : slots)
        if (ui.takesCursor(p, cursor))
            handler(p);
}

// A float the event does not carry reads as 0, so a short event leaves a relative pointer where it
// is.
float valueAt(const InputEvent& event, uint64_t i) { return i < event.valueCount ? event.values[i] : 0.0f; }

} // namespace

void UIManager::bindInputActions() {
    // Makes a repeated call replace the subscriptions instead of doubling them. The loops then add
    // 16 * 13 pointer, 16 * 36 focus and 16 * 32 hot-key actions: 208 + 576 + 512 = 1,296.
    bindings.clear();
    for (int i = 0; i < kCursors; ++i) {
        const std::string cursor = "Cursor" + std::to_string(i);
        bindings.subscribe(cursor + "_Move", passing([this, i](const InputEvent& e) { onPointerMove(i, e); }));
        bindings.subscribe(cursor + "_Scroll", passing([this, i](const InputEvent& e) { onPointerScroll(i, e); }));
        bindings.subscribe(cursor + "_HScroll", passing([this, i](const InputEvent& e) { onPointerHScroll(i, e); }));
        for (int j = 0; j < kPointerKeys; ++j) {
            const std::string key = cursor + "_Key" + std::to_string(j);
            bindings.subscribe(key + "_Down", passing([this, i, j](const InputEvent&) { onPointerKeyDown(i, j); }));
            bindings.subscribe(key + "_Up", passing([this, i, j](const InputEvent&) { onPointerKeyUp(i, j); }));
        }
    }
    // The order is that of navigateFocus's direction numbers, since the array index is passed on
    // as the direction.
    static constexpr const char* kDirections[] = {"_FocusPrevX", "_FocusNextX", "_FocusPrevY", "_FocusNextY"};
    for (int j = 0; j < kCursors; ++j) {
        const std::string cursor = "Cursor" + std::to_string(j);
        for (int d = 0; d < 4; ++d)
            bindings.subscribe(cursor + kDirections[d], passing([this, j, d](const InputEvent&) { navigateFocus(j, d); }));
        // Not wrapped in passing: the dispatcher gets onFocusKey's own result.
        for (int k = 0; k < kFocusKeys; ++k)
            bindings.subscribe(cursor + "_FocusKey" + std::to_string(k),
                               [this, j, k](const InputEvent&) { return onFocusKey(j, k); });
    }
    for (int j = 0; j < kCursors; ++j)
        for (int k = 0; k < kHotKeys; ++k)
            bindings.subscribe("Cursor" + std::to_string(j) + "_HotKey" + std::to_string(k),
                               passing([this, j, k](const InputEvent&) { onHotKey(j, k); }));
}

void UIManager::shutDown() {
    // The callbacks hold a bare pointer to this manager, so they go first. The lists of component
    // pointers are emptied before root.clear deletes what they name.
    bindings.clear();
    unbindPointers();
    layers.clear();
    hotKeyList.clear();
    focusGrid.clear();
    root.clear();
    root.quad.clear();
    root.transformState = nullptr;
    UIManager* self = this;
    global.compare_exchange_strong(self, nullptr);
}

bool UIManager::takesCursor(const UIPointer* p, int cursor) const {
    return p && p->enabled && (anyCursor != 0 || admits(p->cursorMask, cursor));
}

bool UIManager::takesHotKey(const UIPointer* p, int cursor) const {
    return p && p->enabled && (anyHotKey != 0 || admits(p->hotKeyMask, cursor));
}

void UIManager::onPointerMove(int cursor, const InputEvent& event) {
    forEachTaker(*this, cursor, [&](UIPointer* p) {
        if (p->hardware) {
            // Value times scale normalises the position, and y is flipped because view space has y
            // up: value (960, 270) with scale (1/1920, 1/1080) gives (0.5, 0.75). This path does
            // not clamp, unlike movePointerBy.
            const float nx = valueAt(event, 0) * valueAt(event, 6);
            const float ny = 1.0f - valueAt(event, 7) * valueAt(event, 1);
            setPointerPosition(p, nx, ny);
        } else {
            movePointerBy(p, valueAt(event, 3) * p->speedX, -(valueAt(event, 4) * p->speedY));
        }
        // Movement ends focus mode and drops the grid cell, but focusTarget stays set.
        p->focusCellIndex = -1;
        p->focusMode = false;
        p->setCursor(p->cursorId, true);
    });
}

void UIManager::scroll(int cursor, const InputEvent& event, bool horizontal) {
    const float amount = valueAt(event, 3);
    forEachTaker(*this, cursor, [&](UIPointer* p) {
        // The tree may have changed under a pointer that did not move, so hover is brought up to
        // date before the event goes out.
        updatePointerHover(p);
        UIComponent* c = pick(p->position, flags::kScroll, p->index, -1);
        // Shares the field with key presses: after a scroll, a key up compares against the
        // component scrolled, or null.
        p->pressTarget = c;
        if (c)
            bubble(c, flags::kScrollIndirect, p->index, -1, [p, amount, horizontal](UIComponent* x) {
                return horizontal ? x->onHScroll(p, amount) : x->onScroll(p, amount);
            });
    });
}

void UIManager::onPointerScroll(int cursor, const InputEvent& event) { scroll(cursor, event, false); }

void UIManager::onPointerHScroll(int cursor, const InputEvent& event) { scroll(cursor, event, true); }

void UIManager::onPointerKeyDown(int cursor, int key) {
    forEachTaker(*this, cursor, [&](UIPointer* p) {
        updatePointerHover(p);
        UIComponent* c = pick(p->position, flags::kPointer, p->index, key);
        // Set before the handlers run, so if one removes the component, validation can still clear
        // the target. There is one target per pointer, not per key: a second key down replaces it,
        // and a press on nothing clears it.
        p->pressTarget = c;
        if (c)
            bubble(c, flags::kPointerIndirect, p->index, key, [p, key](UIComponent* x) { return x->onPointerDown(p, key); });
    });
}

// Pressed on A and released over B, B hears true and then A hears false; released over A, A hears
// true once. The press target is not cleared here and lasts until the next press, scroll or
// validation.
void UIManager::onPointerKeyUp(int cursor, int key) {
    forEachTaker(*this, cursor, [&](UIPointer* p) {
        updatePointerHover(p);
        UIComponent* c = pick(p->position, flags::kPointer, p->index, key);
        if (c)
            bubble(c, flags::kPointerIndirect, p->index, key,
                   [p, key](UIComponent* x) { return x->onPointerUp(p, key, true); });
        // A handler may have removed the pressed component: validation then forgot it.
        if (UIComponent* pressed = p->pressTarget; pressed && pressed != c)
            bubble(pressed, flags::kPointerIndirect, p->index, key,
                   [p, key](UIComponent* x) { return x->onPointerUp(p, key, false); });
    });
}

void UIManager::refreshHotKeys() {
    if (!hotKeysDirty)
        return;
    refreshLayers();
    hotKeyList.clear();
    for (int64_t i = lastActiveLayer; i >= 0; --i)
        if (layers[static_cast<size_t>(i)]->hotKeyMask != 0)
            hotKeyList.push_back(layers[static_cast<size_t>(i)]);
    // Lowered last, because refreshLayers above may raise it again while applying pending events,
    // and the list just built already reflects those.
    hotKeysDirty = false;
}

void UIManager::onHotKey(int cursor, int key) {
    refreshHotKeys();
    if (hotKeyList.empty())
        return;
    const std::vector<UIPointer*> slots(pointers);
    for (UIPointer* p : slots) {
        if (!takesHotKey(p, cursor))
            continue;
        for (UIComponent* s : UIComponent::List(hotKeyList)) {
            // Asks for the pointer's own index, not the action's cursor; the two differ when a
            // pointer takes another cursor's keys through its mask or anyHotKey.
            if (!admits(s->cursorMask, p->index))
                continue;
            // A negative key matches any component that has at least one hot key.
            if (key >= 0 ? !admits(s->hotKeyMask, key) : s->hotKeyMask == 0)
                continue;
            // Being covered excludes only components with the emulation flag; the others are still
            // called and learn of it through onTop.
            const bool onTop = s->isReachable(p->index);
            if ((s->interaction & flags::kPointerEmulationHotKey) && !onTop)
                continue;
            s->onHotKeyPress(p, key, onTop);
            // Ends the search for the remaining pointers too, not just for this one.
            return;
        }
    }
}

} // namespace tq
