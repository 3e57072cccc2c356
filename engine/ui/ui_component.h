#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/message.h"
#include "engine/core/message_subscription_list.h"
#include "engine/core/resource.h"
#include "engine/core/vector.h"
#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_context_help.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tq {

class TweenAnimator;
class UIMask;
class UIPointer;
template <class T>
class TweenTask;

// Which input a component takes (the keywords of the layout's "interaction" element).
using UIInteractionFlags = uint64_t;
namespace ui_interaction {
inline constexpr UIInteractionFlags kMovement = 0x1;
inline constexpr UIInteractionFlags kPointer = 0x4;
inline constexpr UIInteractionFlags kFocus = 0x8;
inline constexpr UIInteractionFlags kScroll = 0x10;
inline constexpr UIInteractionFlags kHoover = 0x20;
// No keyword: only the root's child-event test counts it.
inline constexpr UIInteractionFlags kRootCounted = 0x40;
inline constexpr UIInteractionFlags kMovementIndirect = 0x80;
inline constexpr UIInteractionFlags kPointerIndirect = 0x100;
inline constexpr UIInteractionFlags kFocusIndirect = 0x200;
inline constexpr UIInteractionFlags kScrollIndirect = 0x400;
inline constexpr UIInteractionFlags kHooverIndirect = 0x800;
inline constexpr UIInteractionFlags kPointerSwap = 0x1000;
inline constexpr UIInteractionFlags kContextHelp = 0x2000;
inline constexpr UIInteractionFlags kPointerEmulationFocus = 0x4000;
inline constexpr UIInteractionFlags kPointerEmulationHotKey = 0x8000;
// The focus-grid cell is computed from the position.
inline constexpr UIInteractionFlags kAutoFocusCell = 0x40000000;
// Every bit from 31 up: set by containers, whose draw lists the focus grid descends into.
inline constexpr UIInteractionFlags kContainerBits = ~UIInteractionFlags{0} << 31;
// "movement", "pointer", "focus", "scroll" and "pointerswap".
inline constexpr UIInteractionFlags kDefault = 0x101D;
} // namespace ui_interaction

// What a descendant tells its ancestors through onChildEvent.
enum UIChildEvent : int {
    kChildInteractionChanged = 1,
    kChildAdded = 2,
    kChildRemoved = 3,
    kChildTextChanged = 5,
    kChildLayoutChanged = 6,
    kChildActivated = 7,
    kChildDeactivated = 8,
};

// A rectangle by its corners.
struct UIRect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

// The coordinate range a component is placed in: left maps to 0 and right to 1 of the parent's
// child space, bottom and top likewise.
struct UIWorkArea {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 1.0f;
    float top = 1.0f;
};

// The base of every element of the user interface: a node of a tree that owns its children,
// placed in its parent by three linked transforms, hit through an axis-aligned box (refined by
// an image mask), with a state name, visibility and activity that follow the ancestors, and an
// alpha and colour offset that drawable subclasses apply. Read from layout XML; game thread only
// (the root container guards its own tree operations).
//
// Placement: parent's childTransform -> areaTransform (the work area and the origin) ->
// localTransform (the component's own position, scale and rotation in work-area units) ->
// childTransform (the inverse of areaTransform) -> the children's areaTransform.
class UIComponent : public Resource {
    TQ_RESOURCE_CLASS(UIComponent)

    using List = std::vector<UIComponent*>;

    // First, side by side: what tree searches and state switches read.
    NameId nameId = 0;
    // Owned; in insertion order.
    List children;
    NameId state = kIdleState;
    Vector3 hsl{0, 0, 0};
    float alpha = 1.0f;
    bool hslToChildren = false;
    bool alphaToChildren = false;
    HierarchyTransform localTransform;
    // Not owned.
    UIComponent* parent = nullptr;
    // Not owned.
    UIMask* hitMask = nullptr;
    // Attached to localTransform; its local scale is the component's size (width, height, 1).
    AlignedBox hitBox;
    // Where a pointer that takes the focus is placed, in localTransform's coordinates.
    Vector3 hotspot{0, 0, 0};
    int32_t focusGridX = 0;
    int32_t focusGridY = 0;
    UIInteractionFlags interaction = ui_interaction::kDefault;
    uint32_t cursorMask = ~0u;
    uint32_t keyMask = ~0u;
    uint32_t hotKeyMask = 0;
    uint32_t focusKeyMask = ~0u;
    // States of the parent in which this component is active; empty: not bound to them.
    std::vector<NameId> parentStates;
    UIWorkArea workArea;
    // The point of the hit box, as a fraction of its size, that sits at localTransform's position.
    Vector2 origin{0.5f, 0.5f};
    // The alignment codes last applied; -1 none.
    int32_t lastAlignX = -1;
    int32_t lastAlignY = -1;
    Vector3 hslOff{0, 0, 0};
    Vector3 hslOn{0, 0, 0};
    float alphaOff = 0.0f;
    float alphaOn = 1.0f;
    float hslFadeTime = 0.15f;
    float alphaFadeTime = 0.15f;
    // Created by the first fade of each kind.
    std::unique_ptr<TweenTask<Vector3>> hslTween;
    std::unique_ptr<TweenTask<float>> alphaTween;
    bool active = true;
    bool parentActive = true;
    bool visible = true;
    bool parentVisible = true;
    bool shown = true;
    // World version of localTransform when hitBox was last refreshed; 0 forces a refresh.
    uint64_t hitCacheVersion = 0;
    bool hovered = false;
    bool pressed = false;
    int32_t lastClickKey = -1;
    double lastClickTime = 0.0;
    HierarchyTransform areaTransform;
    HierarchyTransform childTransform;
    bool inheritWorkArea = true;
    // Answers to fade requests (subscribeFadeMessages).
    MessageSubscriptionList fadeSubscriptions;
    std::unique_ptr<UIContextHelp> contextHelp;
    // Created on first use (getTweenAnimator).
    std::unique_ptr<TweenAnimator> tweenAnimator;
    // The record every event of this component is sent with.
    Message eventMessage;
    // Kept by containers; the base leaves it zero.
    UIRect cachedBounds;

    static const NameId kIdleState;

    UIComponent();
    // A copy of the settings and of the whole subtree; the resource part starts new (no path,
    // not managed). Position in a tree, focus cell, hot and focus key masks, alignment codes,
    // tweens, animator and pointer state are not copied.
    UIComponent(const UIComponent& other);
    // Deletes the children, last first, and leaves the parent, which hears code 3.
    ~UIComponent() override;
    Resource* clone() const override;
    bool isKindOf(TypeId id) const override;
    // Deletes the children, so that a reload does not add them twice.
    void clear() override;
    // Needs a resource manager (state 3 without one); reads what it finds and reports state 1.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Tells every child (old state, new state), then stores the new state.
    virtual void setState(NameId newState);
    virtual void setStateByName(std::string_view name);
    // Bound to parent states: active exactly while the parent's state is one of them.
    virtual void onParentStateChanged(NameId oldState, NameId newState);
    virtual void setVisible(bool value);
    virtual void setShownFlag(bool value);
    virtual void setParentVisible(bool value);
    // Changes tell the children and then each ancestor (7 or 8) until one declines.
    virtual void setActive(bool value);
    // setActive without telling the ancestors.
    virtual void setActiveQuietly(bool value);
    virtual void setParentActive(bool value);
    // The own rectangle joined with the active children's, in the parent's child space.
    virtual void getBounds(UIRect& out);
    // This component when it takes the mask's input from that cursor and key (negative: any)
    // and the point lies on its hit box (edges included) and, with a mask, on a set bit.
    virtual UIComponent* hitTest(const Vector3& point, uint32_t mask, int cursor, int key);
    virtual void setAlpha(float value, bool toChildren);
    virtual void setHSL(const Vector3& value, bool toChildren);
    // Null is ignored. Hands the child this component's transform, activity, visibility, work
    // area (when it inherits one) and propagated colours, then tells this component and its
    // ancestors (2) while they agree.
    virtual void addChild(UIComponent* child);
    virtual void detach();
    virtual void refresh();
    virtual void draw();
    virtual void drawTree();

    // Input events, raised by the UI manager for the component under a pointer or holding its
    // focus. Each sends its "UIC_" message (sender: nameId) on the global bus, delivered before it
    // returns; true lets the event go on to the ancestors that ask for it.
    virtual bool onPointerDown(UIPointer* pointer, int key);
    // Tracks clicks: a click is a release inside after a press here; a double click the second of
    // two clicks of one key at most 0.5 s of channel 5 apart.
    virtual bool onPointerUp(UIPointer* pointer, int key, bool inside);
    virtual bool onPointerIn(UIPointer* pointer);
    virtual bool onPointerOut(UIPointer* pointer);
    virtual bool onPointerOver(UIPointer* pointer);
    virtual bool onFocusGained(UIPointer* pointer);
    virtual bool onFocusLost(UIPointer* pointer);
    // With "pointerEmulationFocus": a press and release of the key.
    virtual bool onFocusPress(UIPointer* pointer, int key);
    // With "pointerEmulationHotKey": a click of key 0 (the press carries the hot key's index).
    // Otherwise a pointer-up record that is never a click.
    virtual bool onHotKeyPress(UIPointer* pointer, int key, bool onTop);
    virtual bool onScroll(UIPointer* pointer, float amount);
    virtual bool onHScroll(UIPointer* pointer, float amount);
    // Appends this component when its interaction shares a bit with the mask, then the whole
    // subtree below (unfiltered), refreshing the hit boxes.
    virtual void collect(List& list, uint64_t mask);
    virtual void collectAll(List& list);
    // Null: only containers draw a list of their own.
    virtual List* getDrawList();
    // Answers "UIC_FadeAlpha" and "UIC_FadeHSL" requests sent to this component's name, while it
    // has a parent; drops earlier answers.
    virtual void subscribeFadeMessages();
    // Only links: a different old parent forgets this component (and hears 3 when p is null).
    virtual void setParent(UIComponent* p);
    // Removes every entry of the child, then tells the ancestors (3) until one declines.
    virtual void removeChild(UIComponent* child);
    // True lets the event go on to the next ancestor.
    virtual bool onChildEvent(int code, UIComponent* child);

    // Sets or clears the bits, then tells the ancestors (1) until one declines.
    void setInteraction(UIInteractionFlags bits, bool on);
    // Refused, with a log line, when left = right or bottom = top.
    void setWorkArea(float left, float bottom, float right, float top);
    void setSize(float width, float height);
    void setOrigin(float x, float y);
    // Moves a component that its layout centred in its work area: 0 to the left (bottom) edge,
    // 1 to the centre, 2 to the right (top) edge; any other code to the work area's corner.
    void alignX(int32_t code);
    void alignY(int32_t code);
    bool isActive() const { return active && parentActive; }
    // Active, and what the UI manager picks for pointer keys at this component's position.
    bool isReachable(int cursor);
    bool isShown() const { return visible && parentVisible; }
    bool hasFlagsInSubtree(UIInteractionFlags mask) const;
    void deactivateChildren();
    void invalidateHitCache();
    void addParentState(NameId parentState);
    // Created on first use, stopped, animating localTransform.
    TweenAnimator& getTweenAnimator();
    // c when it is this component or lies below it; else null.
    UIComponent* findInTree(UIComponent* c);

    // Tweens the alpha (propagated to the subtree) from its value to alphaOn or alphaOff on clock
    // channel 5. Active at once unless fading out from 0; inactive at the end when it reached 0.
    // Posts "UIC_FadeAlpha_Finished" (1 after fading in, 0 after fading out) when done.
    void fadeAlpha(float duration, bool fadeIn);
    // The same for the colour offset, toward hslOn or hslOff, always active.
    void fadeHSL(float duration, bool fadeIn);

    // Depth first, this component first: the first whose nameId is the id.
    UIComponent* findById(NameId id);
    // findById of the name, when the component found is a T; a later T of the name is not looked
    // for.
    template <class T>
    T* findByName(std::string_view name);
    // Appends every T of the subtree with that name id, in search order.
    template <class T>
    void findAllById(NameId id, std::vector<T*>& out);
    // Appends every T of the subtree, in search order.
    template <class T>
    void collectByType(std::vector<T*>& out);
    // The rectangle of the own hit box, in the parent's child space; rotation ignored.
    UIRect getOwnBounds();
    // The union of the active children's rectangles, each mapped through childTransform's local
    // matrix; false (and the empty rectangle: largest float low, its negative high) without any.
    bool childrenRectangle(UIRect& out);
    // That union's corners mapped on through localTransform and areaTransform: the children's
    // rectangle in the parent's child space; false without an active child.
    bool getChildrenBounds(UIRect& out);
    // Refreshes hitBox when localTransform's world has moved since the last refresh.
    void refreshHitBox();
    // Whether the point lies on the hit box (edges included) and, with a mask, on a set bit.
    bool onHitBox(const Vector3& point);
    // True creates the context-help record when there is none; the "contexthelp" bit follows.
    void setContextHelp(bool on);

protected:
    // Runs the event on each ancestor from the parent up while they return true.
    void tellAncestors(int code, UIComponent* about);
    // Fills the event record's common fields and sends it on the global bus, when there is one.
    void sendEvent(NameId id, UIPointer* pointer, uint32_t size);
    void writeKeyBytes(uint8_t key, bool inside, bool click, bool doubleClick);

private:
    void linkTransforms();
    // findById below this component.
    UIComponent* findBelow(NameId id);
    // Last first, each unlinked before it goes.
    void deleteChildren();
    void setActiveFlag(bool value, bool tellAncestorsToo);
    bool maskHit(const Vector3& point);
    // Hides the context help of a hovered component that is no longer shown or active.
    void hideHelpUnless(bool stillThere);
};

// The component when it is a T (by type or family); null otherwise and for null.
template <class T>
T* componentCast(Resource* resource) {
    return resourceCast<T>(resource);
}

template <class T>
T* UIComponent::findByName(std::string_view name) {
    return componentCast<T>(findById(hashString(name)));
}

template <class T>
void UIComponent::findAllById(NameId id, std::vector<T*>& out) {
    if (nameId == id)
        if (T* match = componentCast<T>(this))
            out.push_back(match);
    for (UIComponent* child : children)
        child->findAllById(id, out);
}

template <class T>
void UIComponent::collectByType(std::vector<T*>& out) {
    if (T* match = componentCast<T>(this))
        out.push_back(match);
    for (UIComponent* child : children)
        child->collectByType(out);
}

// Whether the message is a plain click of the key: "UIC_OnPointerUp" of that key, released
// inside after a press on the component, and not a double click.
bool isUIClick(const Message& message, int key);

// The component an element refers to when it is one (by type or family); null otherwise.
UIComponent* getUIComponent(ResourceManager& manager, const tinyxml2::XMLElement* element, const std::string& path);
// The same for masks.
UIMask* getUIMask(ResourceManager& manager, const tinyxml2::XMLElement* element, const std::string& path);

} // namespace tq
