#pragma once

#include "engine/ui/ui_component.h"

#include <cstdint>

// How the UI manager passes an event on to the ancestors of the component that took it.
namespace tq::ui_bubbling {

// Whether bit `index` of the mask is set; a negative index is always admitted.
inline bool admits(uint32_t mask, int index) { return index < 0 || (index < 32 && (mask >> index & 1u)); }

// Runs the event on the component, then, while the last call answered true, on each ancestor
// that has the indirect bit and whose cursor and key masks admit the cursor and key.
template <class Event>
void bubble(UIComponent* first, UIInteractionFlags indirect, int cursor, int key, Event&& event) {
    bool goOn = event(first);
    for (UIComponent* p = first->parent; p && goOn; p = p->parent)
        if ((p->interaction & indirect) && admits(p->cursorMask, cursor) && admits(p->keyMask, key))
            goOn = event(p);
}

} // namespace tq::ui_bubbling
