#pragma once

#include "engine/core/owner_thread.h"
#include "engine/core/vector.h"
#include "engine/input/input_event.h"
#include "engine/input/input_subscription.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_main_container.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

namespace tq {

class UIPointer;

// The service that joins input to the component tree: it owns the root, keeps the pointers in
// slots by cursor index, turns pointer positions into hover events, keeps the flat, sorted layer
// list that orders drawing (back to front) and picking (front to back), and walks the focus grid
// by which keyboards and gamepads move between focusable components.
//
// Game thread only, except what the root allows other threads (adding and removing top-level
// components): the changes those report are applied by the game thread before its next pick,
// rebuild or draw. The game thread is the one that last drew or rebuilt the layers (until then,
// the one that made the manager).
//
// View space: pointer positions and hit tests use the root's projection; a normalised position
// n (0 to 1 across the view, y up) is (viewAspect * n.x, n.y) when the view is at least as wide
// as the design, else (n.x, n.y / viewAspect).
class UIManager {
public:
    // The manager of the process, published by its owner; null before and after.
    static inline std::atomic<UIManager*> global{nullptr};

    static constexpr int kCursors = 16;
    static constexpr int kPointerKeys = 5;
    static constexpr int kFocusKeys = 32;
    static constexpr int kHotKeys = 32;

    // Slot i holds the pointer of cursor i, or null; the pointers are not owned.
    std::vector<UIPointer*> pointers;
    // The subscriptions of bindInputActions.
    InputSubscriptionList bindings;
    // Nonzero: every pointer takes every cursor's move, key and scroll, focus or hot-key actions.
    int32_t anyCursor = 0;
    int32_t anyFocus = 0;
    int32_t anyHotKey = 0;
    UIMainContainer root;
    // The whole tree, active entries first, deeper ones first; the root is the last active entry.
    UIComponent::List layers;
    // Index of the last active entry (the root); -1 when none.
    int64_t lastActiveLayer = 0;
    // Cell key (y << 16 | x & 0xFFFF) to the focusable components of the cell.
    std::unordered_map<uint32_t, UIComponent::List> focusGrid;
    bool gridDirty = true;
    bool focusDirty = true;
    int32_t gridMinX = 0;
    int32_t gridMinY = 0;
    int32_t gridMaxX = 0;
    int32_t gridMaxY = 0;
    // Components with hot keys, back to front.
    UIComponent::List hotKeyList;
    bool hotKeysDirty = true;
    float designAspect = 1.0f;
    float viewAspect = 1.0f;
    // How many times the layer list was rebuilt.
    uint64_t layerBuilds = 0;

    UIManager();
    // Clears `global` when it names this manager and lets every pointer go (not deleted).
    ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // Subscribes the 1,296 actions of the sixteen cursors through the global dispatcher:
    // "Cursor<i>_Move", "_Scroll", "_HScroll", "_Key<j>_Down" and "_Up" (j 0-4), then
    // "_FocusPrevX", "_FocusNextX", "_FocusPrevY", "_FocusNextY" and "_FocusKey<k>" (k 0-31),
    // then "_HotKey<k>" (k 0-31).
    void bindInputActions();
    // Game thread, with the context current: unbinds the actions, lets the pointers go, deletes
    // the tree below the root and frees the quad's GL objects, and leaves `global`.
    void shutDown();

    // Action handlers: each handles every pointer that takes the action (not null, enabled, and
    // the bit of the cursor in the kind's mask or the kind's override set).
    // The cursor axis' nine floats (value, delta, scale): absolute pointers take the value,
    // the others the delta times their speed.
    void onPointerMove(int cursor, const InputEvent& event);
    // The amount is the first float.
    void onPointerScroll(int cursor, const InputEvent& event);
    void onPointerHScroll(int cursor, const InputEvent& event);
    void onPointerKeyDown(int cursor, int key);
    // The component under the pointer hears inside true, a different pressed one inside false.
    void onPointerKeyUp(int cursor, int key);
    // The hot key goes to one component: the first of the back-to-front list that takes it.
    void onHotKey(int cursor, int key);
    bool takesCursor(const UIPointer* pointer, int cursor) const;
    bool takesHotKey(const UIPointer* pointer, int cursor) const;

    // Once a frame: re-seats focused pointers, refreshes the layers, draws every active component
    // back to front, then the enabled, visible pointers (not a focused one over an empty grid).
    void update();
    // Deletes the component, already out of the tree, at once; during update's walk over the
    // layers, which may still hold it, once the walk is over.
    void deleteAfterDraw(UIComponent* detached);
    // Rebuilds the layer list when the root's hit cache was reset or the root moved.
    void refreshLayers();
    // The front-most active component (the root excepted) that the hit test of the point takes.
    UIComponent* pick(const Vector3& point, uint64_t mask, int cursor, int key);

    // Puts the pointer (or null) into the slot, growing the list; the pointer leaves wherever it
    // was and, asked to, takes the slot's masks. A pointer already in the slot is let go. Nothing
    // happens for index -1.
    void setPointer(UIPointer* pointer, int index, bool setMasks);
    // Forgets the targets of every pointer that have left the tree.
    void validatePointers();
    // Sends out and in (bubbling to "movementIndirect" ancestors) when the component under the
    // pointer changes, and over to a "hoover" component under it.
    void updatePointerHover(UIPointer* pointer);
    // The pointer leaves what it hovers, as a move off it would: the component, when still in the
    // tree, hears out (bubbling as above); one that has left it leaves the pointer its default
    // face. The pointer forgets it. For game code about to take a pointer out of its slot, which
    // forgets its targets without a word.
    void leaveHover(UIPointer* pointer);
    void setPointerPosition(UIPointer* pointer, float nx, float ny);
    // Moves by a normalised delta, kept within the view.
    void movePointerBy(UIPointer* pointer, float dx, float dy);
    // The aspect rule.
    Vector3 viewPosition(float nx, float ny) const;

    // Focus navigation (direction 0 previous x, 1 next x, 2 previous y, 3 next y) for the
    // pointers that take cursor j's focus actions.
    void navigateFocus(int cursor, int direction);
    // Presses the focused component of each pointer that takes the action; false to the
    // dispatcher.
    bool onFocusKey(int cursor, int key);
    // Puts the pointer's focus on the component without focus events; false when it is null, not
    // focusable or not the front-most pointer target at its position.
    bool moveFocusTo(UIPointer* pointer, UIComponent* c);
    // The focusable component under the point, given the focus; null when none.
    UIComponent* pickAt(UIPointer* pointer, float x, float y);
    bool ensureFocus(UIPointer* pointer);
    bool tryFocus(UIComponent* c, UIPointer* pointer);
    void rebuildFocusGrid();
    void refreshFocus();
    // The components of a cell; null for a cell never filled.
    const UIComponent::List* cell(int32_t x, int32_t y) const;

    // What the root reports of a change below it; from another thread it waits for the game
    // thread.
    void onRootChildEvent(int code, UIComponent* child);
    // The root's list changed: the layers are rebuilt before their next use.
    void requestLayerRebuild();
    // A component was removed below a container, whose events stop there: the pointers forget it
    // and the grid, focus and hot keys are rebuilt.
    void onDescendantRemoved();
    // Applies on the game thread what the root's events asked for.
    void applyChildEvents();

private:
    // While update draws the layers, and what was deleted meanwhile, deleted after the walk.
    bool drawingLayers_ = false;
    std::vector<std::unique_ptr<UIComponent>> deleteAfterDraw_;
    enum Effect : uint32_t {
        kValidate = 1,
        kResetLayers = 2,
        kGridDirty = 4,
        kFocusDirty = 8,
        kHotKeysDirty = 16,
        kAllDirty = kGridDirty | kFocusDirty | kHotKeysDirty,
    };

    bool onGameThread() const;
    void scroll(int cursor, const InputEvent& event, bool horizontal);
    void refreshHotKeys();
    void unbindPointers();
    void claimGameThread();
    void request(uint32_t effects);
    void sortLayers();
    // Whether the pointer takes focus actions of the cursor.
    bool takesFocus(const UIPointer* pointer, int cursor) const;
    // The pointer at the hotspot of the component, in focus mode or not.
    void placeAtHotspot(UIPointer* pointer, UIComponent* c);
    void visitForGrid(UIComponent* c);
    bool offerCell(UIPointer* pointer, int32_t x, int32_t y);
    bool walkLine(UIPointer* pointer, int32_t x, int32_t y, bool alongX, int step, int32_t bound);
    bool searchCrossLines(UIPointer* pointer, bool alongX, int step, int32_t bound);
    bool wrapLine(UIPointer* pointer, bool alongX, int step);
    bool navigatePointer(UIPointer* pointer, int direction);
    void focusAt(UIPointer* pointer, UIComponent* c);

    std::atomic<uint32_t> pendingEffects_{0};
    OwnerThread gameThread_;
};

} // namespace tq
