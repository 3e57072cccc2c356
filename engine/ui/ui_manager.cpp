/*
 * Flattens the component tree into one depth-sorted list, which drawing walks from the last active
 * entry down to 0 and picking walks from 0 up, and drives the pointers' hover events from those
 * picks. Reports of tree changes become bits in pendingEffects_, which the game thread turns into
 * dirty flags, a reset layer cache and pointer validation, at once or on its next refreshLayers.
 * Since pick refreshes the layers itself, it sees what an earlier handler changed. refreshLayers
 * and update make the calling thread the game thread, so other threads must not call them or pick.
 */
#include "engine/ui/ui_manager.h"

#include "engine/core/assert.h"
#include "engine/ui/ui_bubbling.h"
#include "engine/ui/ui_pointer.h"

#include <algorithm>

namespace tq {
namespace {

namespace flags = ui_interaction;
using ui_bubbling::bubble;

// The bits that make a change of interaction matter to the grid and the hot keys.
constexpr UIInteractionFlags kTargetBits = flags::kPointer | flags::kRootCounted | flags::kPointerIndirect;

float worldDepth(UIComponent* c) { return c->hitBox.cachedWorldTransform().position.z; }

} // namespace

UIManager::UIManager() {
    gameThread_.takeOver();
    root.manager = this;
    const Vector3 rootAt = root.localTransform.position;
    root.localTransform.moveTo({rootAt.x, rootAt.y, 0});
}

UIManager::~UIManager() {
    UIManager* self = this;
    global.compare_exchange_strong(self, nullptr);
    unbindPointers();
    // The root is a member and is destroyed after this body, when the members declared below it
    // are already gone, so it must not reach the manager any more.
    root.manager = nullptr;
}

void UIManager::unbindPointers() {
    for (UIPointer* p : pointers) {
        if (p && p->manager == this) {
            p->manager = nullptr;
            p->index = -1;
        }
    }
    pointers.clear();
}

bool UIManager::onGameThread() const { return gameThread_.isOwner(); }

void UIManager::claimGameThread() { gameThread_.takeOver(); }

// From another thread, or while this thread holds the container's lock, the bits only wait here
// for a later refreshLayers, because applying them can search the tree through validatePointers.
void UIManager::request(uint32_t effects) {
    pendingEffects_.fetch_or(effects);
    if (onGameThread() && !UIMainContainer::lockHeldHere())
        applyChildEvents();
}

void UIManager::deleteAfterDraw(UIComponent* detached) {
    TQ_ASSERT(detached && !detached->parent);
    if (drawingLayers_)
        deleteAfterDraw_.emplace_back(detached);
    else
        delete detached;
}

void UIManager::requestLayerRebuild() { request(kResetLayers); }

void UIManager::onDescendantRemoved() { request(kValidate | kAllDirty); }

// Any code, known or not, at least validates the pointers and marks focus dirty. A removed child
// sets all five effect bits (31), code 4 sets 1, 2 and 8 (11), and a layout change sets all but
// the layer reset (29).
void UIManager::onRootChildEvent(int code, UIComponent* child) {
    uint32_t effects = kValidate | kFocusDirty;
    switch (code) {
    case kChildRemoved:
    case kChildAdded:
    case kChildDeactivated:
        effects |= kResetLayers | kAllDirty;
        break;
    case 4:
        effects |= kResetLayers;
        break;
    case kChildLayoutChanged:
        effects |= kAllDirty;
        break;
    case kChildInteractionChanged:
    case kChildActivated:
    case 9:
        if (code == kChildActivated)
            effects |= kResetLayers;
        if (child && ((child->interaction & kTargetBits) || child->hasFlagsInSubtree(kTargetBits)))
            effects |= kAllDirty;
        break;
    default:
        break;
    }
    request(effects);
}

void UIManager::applyChildEvents() {
    // Reads and clears in one step, so a bit another thread sets from here on is kept for the next
    // call.
    const uint32_t effects = pendingEffects_.exchange(0);
    if (effects & kResetLayers)
        root.hitCacheVersion = 0;
    if (effects & kGridDirty)
        gridDirty = true;
    if (effects & kFocusDirty)
        focusDirty = true;
    if (effects & kHotKeysDirty)
        hotKeysDirty = true;
    if (effects & kValidate)
        validatePointers();
}

void UIManager::refreshLayers() {
    claimGameThread();
    // Must precede the version test: a pending kResetLayers zeroes the version compared there.
    applyChildEvents();
    if (root.localTransform.world().version == root.hitCacheVersion)
        return;
    layers.clear();
    root.collectAll(layers);
    sortLayers();
    ++layerBuilds;
}

void UIManager::sortLayers() {
    // Active entries first, deeper ones first; the root last of the active ones, so that it is
    // drawn first (it sets the projection and binds the quad) and never picked.
    std::sort(layers.begin(), layers.end(), [this](UIComponent* a, UIComponent* b) {
        const bool activeA = a->isActive();
        const bool activeB = b->isActive();
        if (activeA != activeB)
            return activeA;
        const bool rootA = a == &root;
        const bool rootB = b == &root;
        if (rootA != rootB)
            return rootB;
        return worldDepth(a) > worldDepth(b);
    });
    // With active depths 1 and 3, the root and one inactive entry, the order is 3, 1, root,
    // inactive; three are active, so lastActiveLayer is 2.
    const auto active = std::count_if(layers.begin(), layers.end(), [](UIComponent* c) { return c->isActive(); });
    lastActiveLayer = static_cast<int64_t>(active) - 1;
}

UIComponent* UIManager::pick(const Vector3& point, uint64_t mask, int cursor, int key) {
    refreshLayers();
    for (int64_t i = 0; i < lastActiveLayer; ++i)
        if (UIComponent* hit = layers[static_cast<size_t>(i)]->hitTest(point, static_cast<uint32_t>(mask), cursor, key))
            return hit;
    return nullptr;
}

void UIManager::update() {
    claimGameThread();
    refreshFocus();
    refreshLayers();
    drawingLayers_ = true;
    for (int64_t i = lastActiveLayer; i >= 0; --i)
        layers[static_cast<size_t>(i)]->draw();
    // Lowered before the list is cleared, so that a component handed over by a destructor is
    // deleted at once and not appended to the list being emptied.
    drawingLayers_ = false;
    deleteAfterDraw_.clear();
    const bool gridEmpty = gridMaxX < gridMinX;
    // Both branches keep x / y equal to designAspect. For a design of 1.5, a view of 3 gives (3,
    // 2) and a view of 1 gives (1.5, 1).
    const Vector3 scale = viewAspect >= designAspect
                              ? Vector3{viewAspect, viewAspect / designAspect, 1}
                              : Vector3{designAspect / viewAspect, 1 / viewAspect, 1};
    for (UIPointer* pointer : pointers) {
        if (!pointer || !pointer->enabled || !pointer->visible || (pointer->focusMode && gridEmpty))
            continue;
        pointer->transform.scale = scale;
        ++pointer->transform.version;
        pointer->drawPointer();
    }
}

void UIManager::setPointer(UIPointer* pointer, int index, bool setMasks) {
    if (index == -1)
        return;
    if (pointer) {
        // Detached while its index and manager still name the old place; both are overwritten
        // next.
        pointer->detach();
        pointer->index = index;
        pointer->manager = this;
        if (setMasks)
            pointer->setMasks(static_cast<uint32_t>(index), static_cast<uint32_t>(index), static_cast<uint32_t>(index));
    }
    const auto slot = static_cast<size_t>(index);
    if (pointers.size() < slot + 1)
        pointers.resize(slot + 1, nullptr);
    // The pointer itself is excepted, or putting it back into its own slot would wipe the manager
    // and index set above.
    if (UIPointer* previous = pointers[slot]; previous && previous != pointer) {
        previous->manager = nullptr;
        previous->index = -1;
    }
    pointers[slot] = pointer;
}

void UIManager::validatePointers() {
    for (UIPointer* p : pointers) {
        if (!p)
            continue;
        // Noted before the lookups, which replace a target that has left the tree with null;
        // afterwards a lost target would look like one never set.
        const bool hovered = p->hoverTarget != nullptr;
        const bool focused = p->focusTarget != nullptr;
        p->pressTarget = root.findInTreeLocked(p->pressTarget);
        p->hoverTarget = root.findInTreeLocked(p->hoverTarget);
        p->focusTarget = root.findInTreeLocked(p->focusTarget);
        if (hovered && (!p->hoverTarget || !(p->hoverTarget->interaction & flags::kPointer)))
            p->setCursor(ui_cursor::kDefault, false);
        if (focused && !p->focusTarget)
            p->focusCellIndex = -1;
    }
}

void UIManager::updatePointerHover(UIPointer* p) {
    UIComponent* c = pick(p->position, flags::kMovement, p->index, -1);
    if (c != p->hoverTarget) {
        if (UIComponent* old = p->hoverTarget)
            bubble(old, flags::kMovementIndirect, p->index, -1, [p](UIComponent* x) { return x->onPointerOut(p); });
        if (c)
            bubble(c, flags::kMovementIndirect, p->index, -1, [p](UIComponent* x) { return x->onPointerIn(p); });
        // Set after both events, so handlers of out and in do not yet find the new component in
        // hoverTarget.
        p->hoverTarget = c;
    }
    // Sent on each call, also when the target has not changed.
    if (c && (c->interaction & flags::kHoover))
        bubble(c, flags::kHooverIndirect, p->index, -1, [p](UIComponent* x) { return x->onPointerOver(p); });
}

void UIManager::leaveHover(UIPointer* p) {
    if (!p || !p->hoverTarget)
        return;
    // A pointer out of its slot is not validated: what it hovered may have been deleted since,
    // and then, as validation does, the pointer shows its default face.
    if (UIComponent* old = root.findInTreeLocked(p->hoverTarget))
        bubble(old, flags::kMovementIndirect, p->index, -1, [p](UIComponent* x) { return x->onPointerOut(p); });
    else
        p->setCursor(ui_cursor::kDefault, false);
    p->hoverTarget = nullptr;
}

Vector3 UIManager::viewPosition(float nx, float ny) const {
    // For a design of 1.5, the centre (0.5, 0.5) maps to (1, 0.5) in a view of aspect 2 and to
    // (0.5, 1) in one of 0.5.
    if (viewAspect >= designAspect)
        return {viewAspect * nx, ny, 0};
    return {nx, ny / viewAspect, 0};
}

void UIManager::setPointerPosition(UIPointer* p, float nx, float ny) {
    p->normalizedPosition = {nx, ny};
    p->position = viewPosition(nx, ny);
    updatePointerHover(p);
}

void UIManager::movePointerBy(UIPointer* p, float dx, float dy) {
    const auto within = [](float v) { return std::max(std::min(v, 1.0f), 0.0f); };
    setPointerPosition(p, within(p->normalizedPosition.x + dx), within(p->normalizedPosition.y + dy));
}

bool UIComponent::isReachable(int cursor) {
    UIManager* manager = UIManager::global;
    if (!isActive() || !manager)
        return false;
    // Tests only the component's own origin, and a child picked there instead of it counts as
    // covering it.
    return manager->pick(localTransform.world().position, flags::kPointer, cursor, -1) == this;
}

} // namespace tq
