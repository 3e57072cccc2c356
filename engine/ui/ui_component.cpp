/*
 * Keeps a tree of interface elements in which placement, visibility, activity, state, alpha and
 * colour flow from a component down to its children, while events about changes climb through
 * onChildEvent until an ancestor declines. Each component stores its own flags beside those
 * received from above, and isActive and isShown combine the two. Bounds are worked out in the
 * parent's child space and serve alignment; hit tests use the world-space hit box and then the
 * optional mask. Setters of size, work area and origin all end in setOrigin, which recomputes
 * areaTransform and its inverse, childTransform, so these values must not be written on their own.
 */
#include "engine/ui/ui_component.h"

#include "engine/animation/tween_animator.h"
#include "engine/animation/tween_task.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/ui/ui_geometry.h"
#include "engine/ui/ui_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {

TQ_REGISTER_RESOURCE(UIComponent);

const NameId UIComponent::kIdleState = hashString("idle");

namespace {

using ui_geometry::grow;
using ui_geometry::kEmptyRect;
using ui_geometry::mapPoint;

// The fixed offset that an alignment code gives the span (x0, x1) of the bounds.
float alignOffset(int32_t code, float low, float high) {
    // The offset is measured for a span centred on 0.5. For 0.4 to 0.6 the halves are -0.1 and
    // 0.1, so code 0 gives 0.1, code 1 gives 0.5 and code 2 gives 0.9; adding these puts the span
    // at 0 to 0.2, 0.4 to 0.6 and 0.8 to 1.
    const float x0 = low - 0.5f;
    const float x1 = high - 0.5f;
    switch (code) {
    case 0:
        return -x0;
    case 1:
        return 0.5f - x0 - (x1 - x0) * 0.5f;
    case 2:
        return 1.0f - x1;
    default:
        return 0.0f;
    }
}

template <class T>
void removeAllSwapLast(std::vector<T>& list, const T& value) {
    // The index stays put after a removal because the entry moved in from the end is still
    // untested. The order of the rest is not kept: removing B from A, B, C, D leaves A, D, C.
    for (size_t i = 0; i < list.size();) {
        if (list[i] == value) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

UIComponent::UIComponent() { linkTransforms(); }

UIComponent::UIComponent(const UIComponent& other)
    : Resource(),
      nameId(other.nameId),
      hsl(other.hsl),
      alpha(other.alpha),
      hslToChildren(other.hslToChildren),
      alphaToChildren(other.alphaToChildren),
      hotspot(other.hotspot),
      interaction(other.interaction),
      cursorMask(other.cursorMask),
      keyMask(other.keyMask),
      parentStates(other.parentStates),
      workArea(other.workArea),
      hslOff(other.hslOff),
      hslOn(other.hslOn),
      alphaOff(other.alphaOff),
      alphaOn(other.alphaOn),
      hslFadeTime(other.hslFadeTime),
      alphaFadeTime(other.alphaFadeTime),
      active(other.active),
      visible(other.visible),
      shown(other.shown),
      inheritWorkArea(other.inheritWorkArea) {
    // Values only: the links stay this component's own.
    static_cast<Transform&>(localTransform) = other.localTransform;
    static_cast<Transform&>(childTransform) = other.childTransform;
    hitMask = other.hitMask;
    linkTransforms();
    // The collider's accessors are not const; reading the size changes nothing.
    hitBox.localTransform().scale = const_cast<AlignedBox&>(other.hitBox).localTransform().scale;
    // The scale is written directly, so the version has to be raised by hand, as in setSize.
    ++hitBox.localTransform().version;
    if (other.contextHelp)
        contextHelp = std::make_unique<UIContextHelp>(*other.contextHelp);
    for (const UIComponent* child : other.children) {
        // The virtual clone keeps each child's own type. Calls on this component made from here
        // reach UIComponent's versions, since a subclass part is not built yet.
        auto* copy = static_cast<UIComponent*>(child->clone());
        addChild(copy);
        // The copy hears the state change that the stored state stands for, so children bound to
        // parent states get the right activity. The state is then assigned directly, which avoids
        // telling them twice.
        copy->onParentStateChanged(kIdleState, other.state);
    }
    state = other.state;
    setOrigin(other.origin.x, other.origin.y);
}

UIComponent::~UIComponent() {
    hideHelpUnless(false);
    deleteChildren();
    if (UIComponent* old = parent) {
        // The link is cut before the old parent is involved. removeChild tells only the ancestors
        // above the old parent, so the old parent gets its own call. By then the subclass part of
        // this component is destroyed, and handlers can rely on the base part only.
        parent = nullptr;
        old->removeChild(this);
        old->onChildEvent(kChildRemoved, this);
    }
    if (tweenAnimator)
        tweenAnimator->stop();
}

Resource* UIComponent::clone() const { return new UIComponent(*this); }

bool UIComponent::isKindOf(TypeId id) const { return id == kTypeId; }

void UIComponent::clear() { deleteChildren(); }

void UIComponent::deleteChildren() {
    while (!children.empty()) {
        UIComponent* child = children.back();
        // Taken off the list and unlinked before the delete, so the child's destructor does not
        // come back to change this list, and no removal event is sent.
        children.pop_back();
        child->parent = nullptr;
        delete child;
    }
}

void UIComponent::linkTransforms() {
    // The links hold addresses of this object's own members, so each constructor has to make them
    // itself.
    localTransform.setParent(&areaTransform);
    childTransform.setParent(&localTransform);
    hitBox.attachTo(&localTransform);
}

void UIComponent::setState(NameId newState) {
    // The children are told while the old state is still stored here; a handler that reads the
    // parent's state sees the old one.
    for (UIComponent* child : children)
        child->onParentStateChanged(state, newState);
    state = newState;
}

void UIComponent::setStateByName(std::string_view name) { setState(hashString(name)); }

void UIComponent::onParentStateChanged(NameId, NameId newState) {
    if (!parentStates.empty())
        setActive(std::find(parentStates.begin(), parentStates.end(), newState) != parentStates.end());
}

void UIComponent::setVisible(bool value) {
    if (value == visible)
        return;
    visible = value;
    // Showing a component under a hidden ancestor changes nothing for its children, so that walk
    // is skipped.
    if (!value || parentVisible)
        for (UIComponent* child : children)
            child->setParentVisible(isShown());
    hideHelpUnless(visible && parentVisible);
}

void UIComponent::setShownFlag(bool value) {
    // isShown does not read this flag, so the children are not told.
    shown = value;
    hideHelpUnless(visible && parentVisible);
}

void UIComponent::setParentVisible(bool value) {
    parentVisible = value;
    // The child's own flag is untouched: a child hidden by itself stays hidden when its parent is
    // shown again.
    for (UIComponent* child : children)
        child->setParentVisible(isShown());
    hideHelpUnless(visible && parentVisible);
}

void UIComponent::setActive(bool value) { setActiveFlag(value, true); }

void UIComponent::setActiveQuietly(bool value) { setActiveFlag(value, false); }

void UIComponent::setActiveFlag(bool value, bool tellAncestorsToo) {
    if (value == active)
        return;
    active = value;
    if (!value || parentActive)
        for (UIComponent* child : children)
            child->setParentActive(isActive());
    // Sent after the children are updated, so an ancestor's handler finds the subtree's activity
    // already settled.
    if (tellAncestorsToo)
        tellAncestors(value ? kChildActivated : kChildDeactivated, this);
    hideHelpUnless(active && parentActive);
}

void UIComponent::setParentActive(bool value) {
    parentActive = value;
    for (UIComponent* child : children)
        child->setParentActive(isActive());
    hideHelpUnless(active && parentActive);
}

void UIComponent::hideHelpUnless(bool stillThere) {
    if (!stillThere && hovered && (interaction & ui_interaction::kContextHelp) && contextHelp)
        contextHelp->hide();
}

UIRect UIComponent::getOwnBounds() {
    const Vector3 size = hitBox.localTransform().scale;
    const Vector3& p = localTransform.position;
    const Vector3& s = localTransform.scale;
    const Matrix4x4& area = areaTransform.currentMatrix();
    UIRect r = kEmptyRect;
    // The position is the centre of the box. Position 50, scale 2 and width 10 span 40 to 60,
    // which a work area of 0 to 100 with a centred origin turns into 0.4 to 0.6.
    grow(r, mapPoint(area, p.x - s.x * size.x / 2, p.y - s.y * size.y / 2));
    grow(r, mapPoint(area, p.x + s.x * size.x / 2, p.y + s.y * size.y / 2));
    return r;
}

bool UIComponent::childrenRectangle(UIRect& out) {
    out = kEmptyRect;
    bool any = false;
    const Matrix4x4& child = childTransform.currentMatrix();
    for (UIComponent* c : children) {
        // Only the child's own flag counts, so a subtree made inactive from above still has
        // bounds.
        if (!c->active)
            continue;
        UIRect r;
        c->getBounds(r);
        grow(out, mapPoint(child, r.minX, r.minY));
        grow(out, mapPoint(child, r.maxX, r.maxY));
        any = true;
    }
    return any;
}

bool UIComponent::getChildrenBounds(UIRect& out) {
    UIRect inner;
    if (!childrenRectangle(inner))
        return false;
    // childrenRectangle has already applied childTransform, so the component's own transform and
    // then its area transform remain.
    const Matrix4x4 toParent = localTransform.currentMatrix() * areaTransform.currentMatrix();
    out = kEmptyRect;
    grow(out, mapPoint(toParent, inner.minX, inner.minY));
    grow(out, mapPoint(toParent, inner.maxX, inner.maxY));
    return true;
}

void UIComponent::getBounds(UIRect& out) {
    out = getOwnBounds();
    UIRect inner;
    if (getChildrenBounds(inner))
        ui_geometry::join(out, inner);
}

void UIComponent::refreshHitBox() {
    // The stored version spares a component that has not moved the update on repeated hit tests.
    const uint64_t version = localTransform.world().version;
    if (version == hitCacheVersion)
        return;
    hitBox.update();
    hitCacheVersion = version;
}

UIComponent* UIComponent::hitTest(const Vector3& point, uint32_t mask, int cursor, int key) {
    if (!(interaction & mask) || !isActive())
        return nullptr;
    // The upper limit comes before the shift because shifting a 32-bit value by 32 or more is
    // undefined. Cursor 3, for example, needs bit 3 of the mask.
    if (cursor >= 0 && (cursor > 31 || !(cursorMask >> cursor & 1u)))
        return nullptr;
    if (key >= 0 && (key > 31 || !(keyMask >> key & 1u)))
        return nullptr;
    return onHitBox(point) ? this : nullptr;
}

bool UIComponent::onHitBox(const Vector3& point) {
    refreshHitBox();
    const Vector3& low = hitBox.minimum();
    const Vector3& high = hitBox.maximum();
    // Depth plays no part in the test.
    if (point.x < low.x || point.x > high.x || point.y < low.y || point.y > high.y)
        return false;
    return !hitMask || maskHit(point);
}

bool UIComponent::maskHit(const Vector3& point) {
    const Vector3& centre = hitBox.cachedWorldTransform().position;
    // The point as a fraction of the box: centre 10, half length 5 and x 12.5 give 0.75. For a box
    // of no width this is 0/0, a NaN that fails the comparison below and so does not reach the
    // integer conversion, which is undefined for it.
    const float u = (point.x - centre.x) / (2.0f * hitBox.halfLengths.x) + 0.5f;
    const float v = (point.y - centre.y) / (2.0f * hitBox.halfLengths.y) + 0.5f;
    // A box of no size gives no fraction at all.
    if (!(u >= 0.0f && v >= 0.0f))
        return false;
    // The fraction is scaled by the reported size but checked against the stored one. With both 64
    // wide, 0.75 gives column 48, while the far edge gives column 64 and misses.
    const auto column = static_cast<uint64_t>(u * hitMask->reportedWidth);
    const auto row = static_cast<uint64_t>(v * hitMask->reportedHeight);
    if (column >= hitMask->width || row >= hitMask->height)
        return false;
    return hitMask->test(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
}

void UIComponent::setAlpha(float value, bool toChildren) {
    alpha = value;
    // Remembered because addChild hands the alpha to later children when it is set. Passing false
    // changes this component alone and ends that inheritance.
    alphaToChildren = toChildren;
    if (toChildren)
        for (UIComponent* child : children)
            child->setAlpha(value, true);
}

void UIComponent::setHSL(const Vector3& value, bool toChildren) {
    hsl = value;
    hslToChildren = toChildren;
    if (toChildren)
        for (UIComponent* child : children)
            child->setHSL(value, true);
}

void UIComponent::addChild(UIComponent* child) {
    if (!child)
        return;
    // Adding a child that is already here does not list it twice, but the steps below still run
    // and hand it the current values again.
    if (child->parent != this)
        children.push_back(child);
    if (!child->isManaged())
        child->setOwnership(ResourceOwnership::Parent);
    child->areaTransform.setParent(&childTransform);
    // Also takes the child out of a different old parent's list.
    child->setParent(this);
    child->setParentActive(isActive());
    child->setParentVisible(isShown());
    if (child->inheritWorkArea && workArea.right != workArea.left && workArea.top != workArea.bottom) {
        child->setWorkArea(workArea.left, workArea.bottom, workArea.right, workArea.top);
        // setWorkArea clears this flag, since a work area of one's own ends the inheritance. It is
        // set again here, or later changes of the parent's work area would no longer reach the
        // child.
        child->inheritWorkArea = true;
    }
    if (alphaToChildren)
        child->setAlpha(alpha, true);
    if (hslToChildren)
        child->setHSL(hsl, true);
    if (onChildEvent(kChildAdded, child))
        tellAncestors(kChildAdded, child);
}

// The component is not deleted, and it keeps the activity and visibility it last received from
// above.
void UIComponent::detach() { setParent(nullptr); }

void UIComponent::refresh() {
    for (UIComponent* child : children)
        child->refresh();
}

void UIComponent::draw() {}

void UIComponent::drawTree() {
    // A parent draws before its children, and they follow in list order. Neither visibility nor
    // activity is checked here.
    draw();
    for (UIComponent* child : children)
        child->drawTree();
}

void UIComponent::collect(List& list, uint64_t mask) {
    if (interaction & mask) {
        list.push_back(this);
        // Updates the box without recording the version, so the next refreshHitBox may update it
        // once more.
        hitBox.update();
    }
    for (UIComponent* child : children)
        child->collectAll(list);
}

void UIComponent::collectAll(List& list) {
    list.push_back(this);
    hitBox.update();
    for (UIComponent* child : children)
        child->collectAll(list);
}

UIComponent::List* UIComponent::getDrawList() { return nullptr; }

void UIComponent::setParent(UIComponent* p) {
    UIComponent* old = parent;
    parent = p;
    if (old && p != old) {
        // On a move to another parent the old parent's ancestors hear of the removal, but the old
        // parent itself does not.
        old->removeChild(this);
        if (!p)
            old->onChildEvent(kChildRemoved, this);
    }
}

void UIComponent::removeChild(UIComponent* child) {
    removeAllSwapLast(children, child);
    tellAncestors(kChildRemoved, child);
}

bool UIComponent::onChildEvent(int, UIComponent*) { return true; }

void UIComponent::tellAncestors(int code, UIComponent* about) {
    // The next link is read after the handler returns, so a handler must not delete the component
    // it runs on.
    for (UIComponent* p = parent; p; p = p->parent)
        if (!p->onChildEvent(code, about))
            return;
}

void UIComponent::setInteraction(UIInteractionFlags bits, bool on) {
    // The event goes out even when the bits were already as asked.
    interaction = on ? interaction | bits : interaction & ~bits;
    tellAncestors(kChildInteractionChanged, this);
}

void UIComponent::setWorkArea(float left, float bottom, float right, float top) {
    if (left == right || bottom == top) {
        logLine("UIComponent %016llx (%s): work area (%g, %g, %g, %g) has no width or height; refused",
                static_cast<unsigned long long>(nameId), getPath().c_str(), left, bottom, right, top);
        return;
    }
    workArea = {left, bottom, right, top};
    // Maps the work area to 0 to 1: for left 20 and right 120 the position is -0.2 and the scale
    // 0.01, so x 70 lands at 0.7 - 0.2 = 0.5.
    areaTransform.position = {-left / (right - left), -bottom / (top - bottom), 0.0f};
    areaTransform.scale = {1.0f / (right - left), 1.0f / (top - bottom), 1.0f};
    ++areaTransform.version;
    // Must follow the new scale, which it reads to add the origin's shift to the position and to
    // renew childTransform.
    setOrigin(origin.x, origin.y);
    inheritWorkArea = false;
    for (UIComponent* child : children) {
        if (!child->inheritWorkArea)
            continue;
        child->setWorkArea(left, bottom, right, top);
        child->inheritWorkArea = true;
    }
}

void UIComponent::setSize(float width, float height) {
    HierarchyTransform& box = hitBox.localTransform();
    box.scale = {width, height, 1.0f};
    ++box.version;
    setOrigin(origin.x, origin.y);
}

void UIComponent::setOrigin(float x, float y) {
    origin = {x, y};
    const Vector3 size = hitBox.localTransform().scale;
    const UIWorkArea& a = workArea;
    // Shifts the box so that the origin point sits at the local position. In a work area of 0 to
    // 100, width 20 at scale 1 with origin 0 shifts by 0.01 * 20 * 0.5 = 0.1, half the width,
    // leaving the left edge there. The local scale is read only now, so a later change of it needs
    // another call.
    areaTransform.position = {
        areaTransform.scale.x * localTransform.scale.x * size.x * (0.5f - x) - a.left / (a.right - a.left),
        areaTransform.scale.y * localTransform.scale.y * size.y * (0.5f - y) - a.bottom / (a.top - a.bottom), 0.0f};
    ++areaTransform.version;
    Matrix4x4 inverse;
    // Without an inverse, childTransform keeps its former value.
    if (!areaTransform.currentMatrix().inverse(inverse))
        return;
    const Transform decomposed(inverse);
    // Assigns the values only and keeps the link to localTransform. As it undoes areaTransform,
    // children of a component whose localTransform is at rest are placed as if directly in the
    // parent's child space.
    static_cast<Transform&>(childTransform) = decomposed;
}

void UIComponent::alignX(int32_t code) {
    UIRect r;
    getBounds(r);
    // childTransform turns the offset back into work-area units: in a work area of 0 to 100 with a
    // centred origin, 0.1 becomes x 10. The result replaces the position instead of adding to it.
    const Vector3 p = mapPoint(childTransform.currentMatrix(), alignOffset(code, r.minX, r.maxX), 0.0f);
    localTransform.moveTo({p.x, localTransform.position.y, localTransform.position.z});
    lastAlignX = code;
}

void UIComponent::alignY(int32_t code) {
    UIRect r;
    getBounds(r);
    const Vector3 p = mapPoint(childTransform.currentMatrix(), 0.0f, alignOffset(code, r.minY, r.maxY));
    localTransform.moveTo({localTransform.position.x, p.y, localTransform.position.z});
    lastAlignY = code;
}

bool UIComponent::hasFlagsInSubtree(UIInteractionFlags mask) const {
    // The component's own flags are not tested.
    for (const UIComponent* child : children)
        if ((child->interaction & mask) || child->hasFlagsInSubtree(mask))
            return true;
    return false;
}

void UIComponent::deactivateChildren() {
    for (UIComponent* child : children)
        child->setActive(false);
}

void UIComponent::invalidateHitCache() {
    hitCacheVersion = 0;
    for (UIComponent* child : children)
        child->invalidateHitCache();
}

void UIComponent::addParentState(NameId parentState) {
    // Removing it first keeps the list free of duplicates. Activity is not re-evaluated here; that
    // waits for the parent's next state change.
    removeAllSwapLast(parentStates, parentState);
    parentStates.push_back(parentState);
}

TweenAnimator& UIComponent::getTweenAnimator() {
    if (!tweenAnimator) {
        tweenAnimator = std::make_unique<TweenAnimator>();
        tweenAnimator->stop();
        tweenAnimator->target = &localTransform;
    }
    return *tweenAnimator;
}

// Leaves are tested in their parent's loop, without a call of their own.
UIComponent* UIComponent::findBelow(NameId id) {
    for (UIComponent* child : children) {
        if (child->nameId == id)
            return child;
        if (!child->children.empty())
            if (UIComponent* found = child->findBelow(id))
                return found;
    }
    return nullptr;
}

UIComponent* UIComponent::findById(NameId id) { return nameId == id ? this : findBelow(id); }

UIComponent* UIComponent::findInTree(UIComponent* c) {
    if (!c)
        return nullptr;
    // The pointer is only compared, not read through.
    if (c == this)
        return c;
    for (UIComponent* child : children)
        if (child->findInTree(c))
            return c;
    return nullptr;
}

void UIComponent::setContextHelp(bool on) {
    // Turning the help off clears just the interaction bit; the record stays and is used again
    // when the help is turned back on.
    if (on && !contextHelp)
        contextHelp = std::make_unique<UIContextHelp>();
    setInteraction(ui_interaction::kContextHelp, on);
}

UIComponent* getUIComponent(ResourceManager& manager, const tinyxml2::XMLElement* element, const std::string& path) {
    return manager.resolveReferenceAs<UIComponent>(element, path, nullptr);
}

UIMask* getUIMask(ResourceManager& manager, const tinyxml2::XMLElement* element, const std::string& path) {
    return manager.resolveReferenceAs<UIMask>(element, path, nullptr);
}

} // namespace tq
