/*
 * Scrolls, clips, draws and hit-tests the content of one interface component. Content is placed
 * through a child transform under a scroll transform, so one offset moves it as a whole. Child
 * events mark the bounds and the draw list dirty and recompute the scroll limits; drawing and hit
 * testing rebuild what is dirty on demand. Wheel input runs a tween per axis, and its steps clamp
 * the offset, hide children outside the view and drop the hit cache. The draw list is sorted once
 * for two uses: hit tests walk it from the front, drawing from the back.
 */
#include "engine/ui/ui_container.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_geometry.h"
#include "engine/ui/ui_main_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_states.h"
#include "engine/ui/ui_stencil.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace tq {

TQ_REGISTER_RESOURCE(UIContainer);

namespace {

using ui_geometry::mapRect;

constexpr uint32_t kInterfaceChannel = 5;
constexpr float kOnce = 1.0f;
constexpr float kNoDelay = 0.0f;

// If the limits cross, lo wins, because it is applied last.
float clampTo(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

float linear(float t) { return t; }

float worldDepth(UIComponent* c) { return c->hitBox.worldTransform().position.z; }

// The UI manager of the tree the component is in, when it is in one.
UIManager* managerOf(UIComponent* c) {
    while (c->parent)
        c = c->parent;
    const auto* root = componentCast<UIMainContainer>(c);
    return root ? root->manager : nullptr;
}

} // namespace

UIContainer::UIContainer() {
    linkScroll();
    setInteraction(ui_interaction::kPointerSwap, false);
    setInteraction(ui_interaction::kContainerBits, true);
}

// The tweens, the draw list and its dirty flags are not copied and start from their defaults. The
// material and transform state pointers are, so both containers refer to the same objects.
UIContainer::UIContainer(const UIContainer& other)
    : UIComponent(other),
      stepX(other.stepX),
      stepY(other.stepY),
      timeX(other.timeX),
      timeY(other.timeY),
      leftMargin(other.leftMargin),
      bottomMargin(other.bottomMargin),
      rightMargin(other.rightMargin),
      topMargin(other.topMargin),
      upperX(other.upperX),
      upperY(other.upperY),
      lowerX(other.lowerX),
      lowerY(other.lowerY),
      invert(other.invert),
      coverDepth(other.coverDepth),
      maskMaterial(other.maskMaterial),
      coverMaterial(other.coverMaterial),
      transformState(other.transformState) {
    // Takes over the scroll position only. The links are then made anew, so that the copy's
    // content follows its own transforms and not those of the source.
    static_cast<Transform&>(scrollTransform) = other.scrollTransform;
    linkScroll();
    // Repeated from the default constructor, so a copy loses pointer swapping even if it was
    // switched on in the source.
    setInteraction(ui_interaction::kPointerSwap, false);
    setInteraction(ui_interaction::kContainerBits, true);
}

void UIContainer::linkScroll() {
    scrollTransform.setParent(&localTransform);
    childTransform.setParent(&scrollTransform);
}

Resource* UIContainer::clone() const { return new UIContainer(*this); }

ResourceState UIContainer::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return UIComponent::readXml(element, manager);
    transformState = manager->resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), getPath(),
                                                                  this);
    if (const tinyxml2::XMLElement* states = element->FirstChildElement("states")) {
        maskMaterial = manager->resolveReferenceAs<GLMaterial>(states->FirstChildElement("mask"), {}, nullptr);
        coverMaterial = manager->resolveReferenceAs<GLMaterial>(states->FirstChildElement("cover"), {}, nullptr);
    }
    // A step left out becomes 0, which switches wheel scrolling off for that axis; a time left out
    // keeps its current value.
    if (const tinyxml2::XMLElement* scroll = element->FirstChildElement("scroll")) {
        stepX = scroll->FloatAttribute("x", 0.0f);
        stepY = scroll->FloatAttribute("y", 0.0f);
        scroll->QueryFloatAttribute("timex", &timeX);
        scroll->QueryFloatAttribute("timey", &timeY);
        invert = scroll->BoolAttribute("invert", false);
        topMargin = scroll->FloatAttribute("topmargin", 0.0f);
        rightMargin = scroll->FloatAttribute("rightmargin", 0.0f);
        bottomMargin = scroll->FloatAttribute("bottommargin", 0.0f);
        leftMargin = scroll->FloatAttribute("leftmargin", 0.0f);
    }
    // Must come last: the base reader ends with setVisible and setActive, which lay out this
    // container again and need the steps and margins read above.
    return UIComponent::readXml(element, manager);
}

// Layout is skipped while the container is hidden or inactive, so each setter that can bring it
// back has to redo it. The same holds for the five setters below.
void UIContainer::setVisible(bool value) {
    UIComponent::setVisible(value);
    relayout();
}

void UIContainer::setShownFlag(bool value) {
    UIComponent::setShownFlag(value);
    relayout();
}

void UIContainer::setParentVisible(bool value) {
    UIComponent::setParentVisible(value);
    relayout();
}

void UIContainer::setActive(bool value) {
    UIComponent::setActive(value);
    relayout();
}

void UIContainer::setActiveQuietly(bool value) {
    UIComponent::setActiveQuietly(value);
    relayout();
}

void UIContainer::setParentActive(bool value) {
    UIComponent::setParentActive(value);
    relayout();
}

void UIContainer::getBounds(UIRect& out) { out = getOwnBounds(); }

bool UIContainer::shownInTree() const { return active && parentActive && visible && parentVisible; }

// The limits are the negated content edges: content from -50 to 150 with a right margin of 10 and
// no left margin lets the offset run from -160 to 50. The stored limits leave out the margins,
// which the scroll functions add themselves.
void UIContainer::relayout() {
    if (!shownInTree())
        return;
    UIRect content;
    if (!getChildrenBounds(content))
        content = ui_geometry::kEmptyRect;
    const UIRect r = mapRect(childTransform.currentMatrix(), content);
    upperX = -r.minX;
    upperY = -r.minY;
    lowerX = -r.maxX;
    lowerY = -r.maxY;
    Vector3& offset = scrollTransform.position;
    // An axis without a step is pinned to 0. The position is written directly, so the version has
    // to be raised by hand.
    offset.x = stepX != 0.0f ? clampTo(offset.x, -r.maxX - rightMargin, -r.minX + leftMargin) : 0.0f;
    ++scrollTransform.version;
    offset.y = stepY != 0.0f ? clampTo(offset.y, -r.maxY - topMargin, -r.minY + bottomMargin) : 0.0f;
    ++scrollTransform.version;
}

// Shows the children that overlap the view and hides the others. With a half width of 100 and an
// offset of -30 the view spans -70 to 130, so a child from 120 to 180 is shown; touching edges
// count as overlap. Child bounds are cached until marked dirty.
void UIContainer::updateChildVisibility() {
    if (boundsDirty) {
        for (UIComponent* child : children)
            child->getBounds(child->cachedBounds);
        boundsDirty = false;
    }
    const Vector3& size = hitBox.localTransform().scale;
    const float halfWidth = localTransform.scale.x * size.x / 2;
    const float halfHeight = localTransform.scale.y * size.y / 2;
    const Vector3& offset = scrollTransform.position;
    const UIRect view{-offset.x - halfWidth, -offset.y - halfHeight, -offset.x + halfWidth, -offset.y + halfHeight};
    const Matrix4x4& toContent = childTransform.currentMatrix();
    // Walks a copy of the list, so a change to the children during setVisible can't break the
    // loop.
    for (UIComponent* child : List(children)) {
        const UIRect r = mapRect(toContent, child->cachedBounds);
        child->setVisible(r.maxX >= view.minX && r.minX <= view.maxX && r.maxY >= view.minY && r.minY <= view.maxY);
    }
    tellAncestors(kChildLayoutChanged, this);
}

// A positive delta lowers the offset. The limits are those of the last relayout, so content
// changed since then must have been laid out first.
void UIContainer::scrollBy(float delta) {
    Vector3& offset = scrollTransform.position;
    offset.x = clampTo(offset.x - delta, lowerX - rightMargin, upperX + leftMargin);
    ++scrollTransform.version;
    ++scrollTransform.version;
    afterScroll();
}

// Moving the content can put another component under the pointer, so cached hits are dropped once
// visibility is current.
void UIContainer::afterScroll() {
    updateChildVisibility();
    invalidateHitCache();
}

void UIContainer::scrollStep(bool horizontal, float change) {
    Vector3& offset = scrollTransform.position;
    if (horizontal)
        offset.x = clampTo(offset.x + change, lowerX - rightMargin, upperX + leftMargin);
    else
        offset.y = clampTo(offset.y + change, lowerY - topMargin, upperY + bottomMargin);
    ++scrollTransform.version;
    ++scrollTransform.version;
    afterScroll();
}

void UIContainer::smoothScroll(bool horizontal, float delta, float duration) {
    TweenTask<float>& tween = horizontal ? horizontalTween : verticalTween;
    // Keeps the unfinished part of a running scroll: with the tween at -40 on its way to -100, 60
    // remain, and a further delta of 20 gives a new run from 0 to -80.
    const float target = (tween.to - tween.value) - delta;
    tween.startWithoutFinish(
        [this, horizontal](const float& value, float) {
            TweenTask<float>& self = horizontal ? horizontalTween : verticalTween;
            // Applies just the change since the last step, so restarting the tween at 0 causes no
            // jump and the two axes stay independent.
            scrollStep(horizontal, value - self.previous);
        },
        0.0f, target, duration, kOnce, LoopMode::None, EasingCurve(linear), kNoDelay, kInterfaceChannel);
}

void UIContainer::smoothScrollBy(float delta, float duration) { smoothScroll(true, delta, duration); }

void UIContainer::smoothScrollByY(float delta, float duration) { smoothScroll(false, delta, duration); }

void UIContainer::pageBy(float delta) {
    // Where the running scroll would land. A negative delta is cut so that the offset stops at 0:
    // from a landing of -30, a delta of -100 becomes -30. A positive delta is left to the clamp in
    // scrollStep.
    const float landing = scrollTransform.position.x + (horizontalTween.to - horizontalTween.value);
    if (delta < 0.0f)
        delta = std::max(delta, landing);
    smoothScroll(true, delta, timeX);
}

// One notch of the axis. An axis without a step does not scroll: a smooth scroll of 0 would
// still clamp its offset into the content's limits.
void UIContainer::wheel(bool horizontal, float amount) {
    // Only the sign of the amount counts: with a step of 40, amounts of 3 and 0.5 both scroll by
    // 40, and -3 by -40.
    const float step = horizontal ? stepX : stepY;
    if (step != 0.0f)
        smoothScroll(horizontal, std::copysign(1.0f, amount) * step, horizontal ? timeX : timeY);
    afterScroll();
}

bool UIContainer::onScroll(UIPointer* pointer, float amount) {
    // invert swaps the axes, so the vertical wheel moves the content sideways. The tween is set up
    // before the event message goes out.
    wheel(invert, amount);
    return UIComponent::onScroll(pointer, amount);
}

bool UIContainer::onHScroll(UIPointer* pointer, float amount) {
    wheel(!invert, amount);
    return UIComponent::onHScroll(pointer, amount);
}

// Refreshes visibility before sorting. The list is flat: children add themselves through
// collectAll, and a nested container adds only itself.
void UIContainer::rebuildDrawList() {
    if (boundsDirty)
        updateChildVisibility();
    if (!listDirty)
        return;
    drawList.clear();
    for (UIComponent* child : children)
        child->collectAll(drawList);
    // Active entries come first, then larger depth first within each group, so the shown entries
    // form one run at the start.
    std::sort(drawList.begin(), drawList.end(), [](UIComponent* a, UIComponent* b) {
        const bool shownA = a->isActive();
        const bool shownB = b->isActive();
        if (shownA != shownB)
            return shownA;
        return worldDepth(a) > worldDepth(b);
    });
    // Index of the last active entry, or -1 when there is none, which makes the loops in draw and
    // hitTest run zero times.
    lastShown = std::count_if(drawList.begin(), drawList.end(), [](UIComponent* c) { return c->isActive(); }) - 1;
    if (!drawList.empty())
        coverDepth = worldDepth(drawList.front());
    listDirty = false;
}

// Points at the member list, whose contents change at the next rebuild; callers shouldn't keep it
// beyond that.
UIComponent::List* UIContainer::getDrawList() {
    rebuildDrawList();
    return &drawList;
}

// A negative cursor or key skips that filter. Values above 31 are refused before the shift, which
// would be undefined for a 32-bit mask.
UIComponent* UIContainer::hitTest(const Vector3& point, uint32_t mask, int cursor, int key) {
    if (!(interaction & mask) || !active)
        return nullptr;
    if (cursor >= 0 && (cursor > 31 || !(cursorMask >> cursor & 1u)))
        return nullptr;
    if (key >= 0 && (key > 31 || !(keyMask >> key & 1u)))
        return nullptr;
    if (!onHitBox(point))
        return nullptr;
    // The list starts with the entry nearest the front, so the first hit is the one drawn on top.
    // The container itself answers when no entry does.
    rebuildDrawList();
    // Every shown entry, the deepest included.
    for (int64_t i = 0; i <= lastShown; ++i)
        if (UIComponent* hit = drawList[static_cast<size_t>(i)]->hitTest(point, mask, cursor, key))
            return hit;
    return this;
}

// The cover is a material and not a child, so it has to be told separately. It takes transparency,
// the complement: alpha 0.25 gives 0.75.
void UIContainer::setAlpha(float value, bool toChildren) {
    if (coverMaterial)
        coverMaterial->updateProperty(ui_state::kTransparency, 1.0f - value);
    UIComponent::setAlpha(value, toChildren);
}

void UIContainer::setHSL(const Vector3& value, bool toChildren) {
    if (coverMaterial)
        coverMaterial->updateProperty(ui_state::kHueSatLight, value);
    UIComponent::setHSL(value, toChildren);
}

void UIContainer::refresh() {
    UIComponent::refresh();
    updateChildVisibility();
}

void UIContainer::draw() {
    if (!shownInTree() || !shown || alpha <= 0.0f)
        return;
    rebuildDrawList();
    // A copy, because the cover pass below shifts it.
    Matrix4x4 model = hitBox.worldTransform().currentMatrix();
    if (transformState) {
        transformState->setModel(model, true);
        transformState->bind();
    }
    // Without a mask the content is drawn unclipped.
    if (maskMaterial) {
        maskMaterial->bind(true, true, true);
        ui_stencil::beginShapes();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ui_stencil::beginClipped();
    }
    // Runs backwards so that the smallest depth is painted first and the front entry last, over
    // the others.
    for (int64_t i = lastShown; i >= 0; --i)
        drawList[static_cast<size_t>(i)]->draw();
    // Ends stencil testing before the cover is drawn, so the mask doesn't clip the cover.
    glDisable(GL_STENCIL_TEST);
    if (!coverMaterial)
        return;
    // With a z axis of (0, 0, 1) and a coverDepth of 5 the quad moves 5 along z. The state is
    // bound again because the matrix has changed since the first bind.
    if (transformState) {
        // In front of the content: the translation moved along the matrix's z axis.
        for (int c = 0; c < 3; ++c)
            model(3, c) += coverDepth * model(2, c);
        transformState->setModel(model, true);
        transformState->bind();
    }
    coverMaterial->bind(true, true, true);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Children are left out on purpose of the caller's list: this container draws and hit-tests them
// through its own.
void UIContainer::collectAll(List& list) {
    list.push_back(this);
    hitBox.update();
}

void UIContainer::setParent(UIComponent* p) {
    UIComponent::setParent(p);
    // Set before the update, so the children's cached bounds are measured again under the new
    // parent.
    boundsDirty = true;
    updateChildVisibility();
}

// The flags are set before relayout, which returns early for a hidden container; they then wait
// for the next draw or hit test.
bool UIContainer::onChildEvent(int code, UIComponent*) {
    listDirty = true;
    boundsDirty = true;
    relayout();
    // The tree above never hears of the removal; the manager must still let go of the removed
    // component before its next use of it.
    if (code == kChildRemoved)
        if (UIManager* manager = managerOf(this))
            manager->onDescendantRemoved();
    return false;
}

} // namespace tq
