#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/name_id.h"
#include "engine/core/vector.h"

#include <cstdint>
#include <string_view>

namespace tq {

class UIComponent;
class UIManager;

// One on-screen cursor of the interface. It sits in a slot of the UI manager (its index), keeps
// its position and the components it hovers, presses and focuses, the masks choosing which
// cursors' actions drive it, and the id of the cursor face it shows. The base draws nothing.
// Game thread only.
class UIPointer {
public:
    // Where faces are drawn: the pointer's position, scaled by the UI manager.
    HierarchyTransform transform;
    // In view space.
    Vector3 position{0, 0, 0};
    // 0 to 1 across the view, y upward.
    Vector2 normalizedPosition{0, 0};
    // Normalised movement per unit of relative input.
    float speedX = 0.001f;
    float speedY = 0.001f;
    // Cursor slot in the UI manager; -1 when detached.
    int32_t index = 0;
    // Not owned.
    UIComponent* hoverTarget = nullptr;
    UIComponent* pressTarget = nullptr;
    UIComponent* focusTarget = nullptr;
    NameId cursorId = 0;
    int32_t focusCellX = 0;
    int32_t focusCellY = 0;
    int32_t focusCellIndex = -1;
    // Which cursors' move, key and scroll actions, focus actions and hot keys the pointer takes.
    uint32_t cursorMask = 0;
    uint32_t focusMask = 0;
    uint32_t hotKeyMask = 0;
    // Positioned from the cursor axis value rather than moved by deltas.
    bool hardware = false;
    bool enabled = true;
    bool visible = true;
    // Last placed by focus navigation.
    bool focusMode = false;
    // The manager whose slot holds the pointer.
    UIManager* manager = nullptr;

    UIPointer() = default;
    UIPointer(const UIPointer&) = delete;
    UIPointer& operator=(const UIPointer&) = delete;
    // Leaves its manager.
    virtual ~UIPointer();

    virtual void setCursor(NameId id, bool force);
    void setCursorByName(std::string_view name, bool force) { setCursor(hashString(name), force); }
    NameId cursor() const { return cursorId; }
    virtual void drawPointer();

    // Each mask becomes 1 shifted by its index, or 0 for an index of 32 or more.
    void setMasks(uint32_t cursor, uint32_t focus, uint32_t hotKey);
    // Leaves every slot of its manager that holds it, then forgets its targets and focus cell.
    // No events are sent.
    void detach();
};

// Name ids of the cursor names the engine itself shows.
namespace ui_cursor {
inline constexpr NameId kDefault = hashString("default");
inline constexpr NameId kPointer = hashString("pointer");
} // namespace ui_cursor

} // namespace tq
