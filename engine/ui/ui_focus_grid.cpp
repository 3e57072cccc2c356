// Focus navigation of UIManager: focusable components on a coarse grid of cells, walked in a
// fixed order by the four direction actions.
#include "engine/ui/ui_manager.h"

#include "engine/ui/ui_pointer.h"

#include <algorithm>
#include <climits>

namespace tq {
namespace {

namespace flags = ui_interaction;

// Packs the cell into 32 bits, y in the upper half. Masking x keeps a negative one from spilling
// into y: (-1, 2) gives 0x0002FFFF. Coordinates that differ by a multiple of 65536 share a key.
uint32_t cellKey(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu);
}

bool hasFocusBit(const UIComponent* c) { return c && (c->interaction & flags::kFocus); }

// A negative index passes whatever the mask; one of 32 or more fails before the shift, which would
// be undefined. Mask 5 admits 0 and 2 but not 1.
bool admits(uint32_t mask, int index) { return index < 0 || (index < 32 && (mask >> index & 1u)); }

// The world position of the component's hotspot.
Vector3 hotspotPosition(UIComponent* c) {
    Vector4 out;
    const Vector3& h = c->hotspot;
    c->localTransform.world().currentMatrix().transform({h.x, h.y, h.z, 1.0f}, out);
    return {out.x, out.y, out.z};
}

} // namespace

// Null for a key never used; a cell emptied by a rebuild still gives an empty list.
const UIComponent::List* UIManager::cell(int32_t x, int32_t y) const {
    const auto found = focusGrid.find(cellKey(x, y));
    return found == focusGrid.end() ? nullptr : &found->second;
}

// A non-zero anyFocus lifts the mask test, but a disabled pointer is still refused.
bool UIManager::takesFocus(const UIPointer* p, int cursor) const {
    return p && p->enabled && (anyFocus != 0 || admits(p->focusMask, cursor));
}

void UIManager::placeAtHotspot(UIPointer* p, UIComponent* c) {
    const Vector3 at = hotspotPosition(c);
    // Only one axis is rescaled, chosen by comparing the two aspects. With a view aspect of 2 and
    // a design aspect of 1.5, (1.0, 0.5) becomes (0.5, 0.5). The view position is derived from
    // this result, and the hover is updated last, once both are set.
    p->normalizedPosition = viewAspect >= designAspect ? Vector2{at.x / viewAspect, at.y} : Vector2{at.x, at.y * viewAspect};
    p->position = viewPosition(p->normalizedPosition.x, p->normalizedPosition.y);
    updatePointerHover(p);
}

void UIManager::rebuildFocusGrid() {
    if (!gridDirty)
        return;
    refreshLayers();
    // The lists are emptied but their keys stay, so after the first use an empty map no longer
    // tells whether there is anything to focus; the bounds do.
    for (auto& [key, components] : focusGrid)
        components.clear();
    // Starting inverted lets the first component set both ends, and leaves min above max when none
    // is added.
    gridMinX = gridMinY = INT32_MAX;
    gridMaxX = gridMaxY = INT32_MIN;
    // Copied: a pick during the visit may rebuild the list.
    const UIComponent::List visited(layers.begin(), layers.begin() + std::max<int64_t>(lastActiveLayer, 0));
    for (UIComponent* c : visited)
        visitForGrid(c);
    gridDirty = false;
}

// A container's content is entered before the container itself, recursively, so in a shared cell
// the content gets the lower indices. Each list is copied because the pick below may rebuild it.
void UIManager::visitForGrid(UIComponent* c) {
    if (c->interaction & flags::kContainerBits)
        if (UIComponent::List* content = c->getDrawList())
            for (UIComponent* entry : UIComponent::List(*content))
                visitForGrid(entry);
    if (!hasFocusBit(c) || !c->isActive())
        return;
    const Vector3 at = c->localTransform.world().position;
    // A component enters the grid only if a pick at its own position returns it, so one covered
    // there by another is left out.
    if (pick(at, flags::kPointer, 0, -1) != c)
        return;
    if (c->interaction & flags::kAutoFocusCell) {
        // Columns are 1/50 wide and rows 1/100 high, and rows count downward as y falls: (0.5,
        // 0.75) lands in cell (25, 25). Without the flag the component keeps the cell it already
        // has.
        c->focusGridX = static_cast<int32_t>(at.x * 50.0f);
        c->focusGridY = static_cast<int32_t>((1.0f - at.y) * 100.0f);
    }
    focusGrid[cellKey(c->focusGridX, c->focusGridY)].push_back(c);
    gridMinX = std::min(gridMinX, c->focusGridX);
    gridMinY = std::min(gridMinY, c->focusGridY);
    gridMaxX = std::max(gridMaxX, c->focusGridX);
    gridMaxY = std::max(gridMaxY, c->focusGridY);
}

// Moves the pointer onto the component and switches the focus, or returns false with nothing
// changed if the component cannot take it. Refocusing the current target moves the pointer but
// sends no events.
bool UIManager::tryFocus(UIComponent* c, UIPointer* p) {
    if (!c || !c->isActive() || !hasFocusBit(c))
        return false;
    if ((c->interaction & flags::kPointerEmulationFocus) &&
        pick(c->localTransform.world().position, flags::kPointer, p->index, -1) != c)
        return false;
    placeAtHotspot(p, c);
    if (c == p->focusTarget)
        return true;
    // Both handlers run while focusTarget still names the old component; it is replaced before the
    // ancestors are told. A handler's false stops the climb to the ancestors but does not undo the
    // focus.
    if (UIComponent* old = p->focusTarget)
        old->onFocusLost(p);
    bool goOn = c->onFocusGained(p);
    p->focusTarget = c;
    for (UIComponent* a = c->parent; a && goOn; a = a->parent)
        if ((a->interaction & flags::kFocusIndirect) && admits(a->cursorMask, p->index))
            goOn = a->onFocusGained(p);
    return true;
}

// False at once means the pointer already has a cell within the bounds and the caller may step
// from it. True means a focus was just placed: first what lies under the pointer, else the first
// taker, column by column.
bool UIManager::ensureFocus(UIPointer* p) {
    if (p->focusCellIndex >= 0 && p->focusCellX >= gridMinX && p->focusCellX <= gridMaxX &&
        p->focusCellY >= gridMinY && p->focusCellY <= gridMaxY)
        return false;
    rebuildFocusGrid();
    p->focusCellX = 0;
    p->focusCellY = 0;
    p->focusCellIndex = 0;
    if (pickAt(p, p->position.x, p->position.y))
        return true;
    for (int32_t x = 0; x <= gridMaxX; ++x)
        for (int32_t y = 0; y <= gridMaxY; ++y)
            if (offerCell(p, x, y))
                return true;
    return false;
}

// Offers every component of the cell in order; the first that takes the focus sets the
// pointer's cell and index.
bool UIManager::offerCell(UIPointer* p, int32_t x, int32_t y) {
    const UIComponent::List* components = cell(x, y);
    if (!components)
        return false;
    // Copied: focus events may change the grid.
    const UIComponent::List offered(*components);
    for (size_t i = 0; i < offered.size(); ++i) {
        if (!tryFocus(offered[i], p))
            continue;
        p->focusCellX = x;
        p->focusCellY = y;
        p->focusCellIndex = static_cast<int32_t>(i);
        return true;
    }
    return false;
}

// From (x, y) along the main axis toward the bound, never past it: a cell outside the bounds
// on the bound's far side ends the walk at once.
bool UIManager::walkLine(UIPointer* p, int32_t x, int32_t y, bool alongX, int step, int32_t bound) {
    // An alias of the local x or y, so stepping it moves the cell that is offered.
    int32_t& main = alongX ? x : y;
    while (step > 0 ? main < bound : main > bound) {
        // The step comes before the offer, so the starting cell is not tried: from 3 toward bound
        // 5, cells 4 and 5 are offered.
        main += step;
        if (offerCell(p, x, y))
            return true;
    }
    return false;
}

// The neighbouring lines, nearest first (c - 1, c + 1, c - 2, ...), each walked from the
// pointer's own main coordinate, until both sides leave the bounds.
bool UIManager::searchCrossLines(UIPointer* p, bool alongX, int step, int32_t bound) {
    const int32_t own = alongX ? p->focusCellY : p->focusCellX;
    const int32_t low = alongX ? gridMinY : gridMinX;
    const int32_t high = alongX ? gridMaxY : gridMaxX;
    bool lowDone = false;
    bool highDone = false;
    for (int64_t n = 1; !(lowDone && highDone); ++n) {
        // With own 4 and bounds 3 to 6 the lines walked are 3, 5 and 6; n = 3 gives 2 and ends the
        // low side, n = 6 gives 7 and ends the loop. The 64-bit type keeps the sums from
        // overflowing near the int32 limits.
        const int64_t cross = n % 2 ? own - (n + 1) / 2 : own + n / 2;
        if (cross < low) {
            lowDone = true;
            continue;
        }
        if (cross > high) {
            highDone = true;
            continue;
        }
        const auto line = static_cast<int32_t>(cross);
        const bool found = alongX ? walkLine(p, p->focusCellX, line, true, step, bound)
                                  : walkLine(p, line, p->focusCellY, false, step, bound);
        if (found)
            return true;
    }
    return false;
}

// The pointer's own line again, from the opposite bound up to the pointer's cell.
bool UIManager::wrapLine(UIPointer* p, bool alongX, int step) {
    const int32_t own = alongX ? p->focusCellX : p->focusCellY;
    const int32_t low = alongX ? gridMinX : gridMinY;
    const int32_t high = alongX ? gridMaxX : gridMaxY;
    // With bounds 2 to 9 and own 7, a positive step offers 2 to 6 and a negative one 9 and 8. The
    // range tests end the loop when own lies outside the bounds.
    for (int32_t main = step > 0 ? low : high; main != own && main >= low && main <= high; main += step) {
        const bool found = alongX ? offerCell(p, main, p->focusCellY) : offerCell(p, p->focusCellX, main);
        if (found)
            return true;
    }
    return false;
}

bool UIManager::navigatePointer(UIPointer* p, int direction) {
    p->focusMode = true;
    p->setCursor(p->cursorId, true);
    // Placing a missing focus uses up the action; no step follows.
    if (ensureFocus(p))
        return true;
    // Directions 0 and 1 go down and up in x, 2 and 3 in y, matching the order of the bounds
    // below. These are read after ensureFocus, which may have rebuilt the grid.
    const int step = direction == 0 || direction == 2 ? -1 : 1;
    const bool alongX = direction < 2;
    const int32_t bounds[] = {gridMinX, gridMaxX, gridMinY, gridMaxY};
    const int32_t bound = bounds[direction];
    if (const UIComponent::List* own = cell(p->focusCellX, p->focusCellY)) {
        const UIComponent::List offered(*own);
        // Components sharing the cell are stepped through before the cell is left: from index 1 of
        // 3, a positive step tries index 2 first.
        for (int64_t i = p->focusCellIndex + step; i >= 0 && i < static_cast<int64_t>(offered.size()); i += step) {
            if (hasFocusBit(offered[static_cast<size_t>(i)]) && tryFocus(offered[static_cast<size_t>(i)], p)) {
                p->focusCellIndex = static_cast<int32_t>(i);
                return true;
            }
        }
    }
    // Short-circuiting sets the priority: ahead on the own line, then the neighbouring lines, and
    // wrapping around last.
    return walkLine(p, p->focusCellX, p->focusCellY, alongX, step, bound) ||
           searchCrossLines(p, alongX, step, bound) || wrapLine(p, alongX, step);
}

void UIManager::navigateFocus(int cursor, int direction) {
    rebuildFocusGrid();
    // The bounds test catches a grid whose lists were all emptied while its keys remain.
    if (focusGrid.empty() || gridMinX > gridMaxX || gridMinY > gridMaxY)
        return;
    // Copied: focus events may change the slots.
    const std::vector<UIPointer*> slots(pointers);
    for (UIPointer* p : slots)
        if (takesFocus(p, cursor) && navigatePointer(p, direction))
            return;
}

// Unlike navigation, this goes through every pointer that takes focus, and the result is false
// whether or not a component handled the key.
bool UIManager::onFocusKey(int cursor, int key) {
    const std::vector<UIPointer*> slots(pointers);
    for (UIPointer* p : slots) {
        if (!takesFocus(p, cursor))
            continue;
        UIComponent* c = p->focusTarget;
        if (!hasFocusBit(c) || !admits(c->cursorMask, p->index) || !admits(c->keyMask, key) ||
            !c->isReachable(p->index))
            continue;
        bool goOn = c->onFocusPress(p, key);
        // The press climbs while handlers return true. Ancestors are tested against focusKeyMask,
        // the target itself against keyMask.
        for (UIComponent* a = c->parent; a && goOn; a = a->parent)
            if ((a->interaction & flags::kFocusIndirect) && admits(a->cursorMask, p->index) &&
                admits(a->focusKeyMask, key))
                goOn = a->onFocusPress(p, key);
    }
    return false;
}

void UIManager::focusAt(UIPointer* p, UIComponent* c) {
    // Rebuilt before the component's cell is read below, since the visit may assign that cell.
    // Unlike tryFocus, no focus events are sent here.
    rebuildFocusGrid();
    placeAtHotspot(p, c);
    p->focusTarget = c;
    p->focusCellX = c->focusGridX;
    p->focusCellY = c->focusGridY;
    p->focusMode = true;
    p->setCursor(p->cursorId, true);
}

bool UIManager::moveFocusTo(UIPointer* p, UIComponent* c) {
    if (!hasFocusBit(c) || !c->isReachable(p->index))
        return false;
    focusAt(p, c);
    return true;
}

UIComponent* UIManager::pickAt(UIPointer* p, float x, float y) {
    refreshLayers();
    UIComponent* found = nullptr;
    // The first layer with a hit ends the search, so a hit without the focus bit gives null even
    // if a focusable component lies in a later layer.
    for (int64_t i = 0; i < lastActiveLayer && !found; ++i)
        found = layers[static_cast<size_t>(i)]->hitTest({x, y, 0}, flags::kPointer, p->index, -1);
    if (!hasFocusBit(found))
        return nullptr;
    focusAt(p, found);
    return found;
}

void UIManager::refreshFocus() {
    if (!focusDirty)
        return;
    const std::vector<UIPointer*> slots(pointers);
    for (UIPointer* p : slots) {
        if (!p || !p->focusMode || !p->enabled)
            continue;
        // The held target is replaced by the result of the tree lookup; when that is null or
        // cannot be focused, a new focus is sought.
        p->focusTarget = root.findInTreeLocked(p->focusTarget);
        if (p->focusTarget && moveFocusTo(p, p->focusTarget))
            continue;
        // A negative index makes ensureFocus skip its early return and search afresh.
        p->focusCellIndex = -1;
        ensureFocus(p);
    }
    focusDirty = false;
}

} // namespace tq
