#pragma once

#include "engine/animation/tween_task.h"
#include "engine/ui/ui_component.h"

#include <cstdint>

namespace tq {

class GLMaterial;
class TransformState;

// A window onto a larger content: the children hang under a scroll transform that the wheel and
// game code move within limits set by the content's extent and four margins; the content is
// clipped through the stencil buffer to the mask material's shape and a cover is drawn over it.
// It keeps its own draw list of its subtree (a nested container counts as one entry), sorted by
// depth, by which it draws, hit-tests and lets focus navigation see inside. Children scrolled out
// of view are switched invisible. Game thread only.
//
// XML, before the component keywords: "transformstate"; "states" with "mask" and "cover"
// materials; "scroll" with the steps "x", "y", the times "timex", "timey", "invert" and the
// margins "leftmargin", "bottommargin", "rightmargin", "topmargin".
class UIContainer : public UIComponent {
    TQ_RESOURCE_CLASS(UIContainer)

    // Parent localTransform; childTransform hangs from it. Its position is the scroll offset.
    HierarchyTransform scrollTransform;
    // One wheel notch per axis; 0 disables that axis.
    float stepX = 0.0f;
    float stepY = 0.0f;
    float timeX = 0.2f;
    float timeY = 0.2f;
    TweenTask<float> horizontalTween;
    TweenTask<float> verticalTween;
    float leftMargin = 0.0f;
    float bottomMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    // From the last relayout.
    float upperX = 0.0f;
    float upperY = 0.0f;
    float lowerX = 0.0f;
    float lowerY = 0.0f;
    // Swaps the wheel axes.
    bool invert = false;
    // The subtree, shown entries first, deeper ones first; not owned.
    List drawList;
    // The last entry that is active with its ancestors; -1 when none.
    int64_t lastShown = -1;
    bool listDirty = true;
    bool boundsDirty = true;
    // The depth of the front entry at the last rebuild.
    float coverDepth = 0.0f;
    // Not owned.
    GLMaterial* maskMaterial = nullptr;
    GLMaterial* coverMaterial = nullptr;
    TransformState* transformState = nullptr;

    UIContainer();
    // Settings, limits and materials; the scroll at rest and the draw list to be rebuilt.
    UIContainer(const UIContainer& other);
    Resource* clone() const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Each as the base, then a relayout.
    void setVisible(bool value) override;
    void setShownFlag(bool value) override;
    void setParentVisible(bool value) override;
    void setActive(bool value) override;
    void setActiveQuietly(bool value) override;
    void setParentActive(bool value) override;
    // Its own rectangle only: content never enlarges a container.
    void getBounds(UIRect& out) override;
    // An entry of the draw list that takes the point, front to back, else the container itself.
    UIComponent* hitTest(const Vector3& point, uint32_t mask, int cursor, int key) override;
    // Also the cover's "transparency".
    void setAlpha(float value, bool toChildren) override;
    // Also the cover's "HueSatLight".
    void setHSL(const Vector3& value, bool toChildren) override;
    void refresh() override;
    // The content inside the mask's shape (unclipped without a mask), then the cover.
    void draw() override;
    // One notch of the axis' step, smoothly, whatever the wheel's magnitude; then the base's report.
    bool onScroll(UIPointer* pointer, float amount) override;
    bool onHScroll(UIPointer* pointer, float amount) override;
    // Itself only: its content is reached through it.
    void collectAll(List& list) override;
    // Rebuilt first when a child event made it stale.
    List* getDrawList() override;
    void setParent(UIComponent* p) override;
    // Any event of the subtree: rebuild and relayout, and the event goes no further, except that a
    // removal still has the UI manager forget what it held of the removed component.
    bool onChildEvent(int code, UIComponent* child) override;

    // Horizontal scroll at once, within the limits.
    void scrollBy(float delta);
    // Horizontal and vertical smooth scrolls on the interface's clock channel; a scroll still
    // running carries its remaining distance into the new one.
    void smoothScrollBy(float delta, float duration);
    void smoothScrollByY(float delta, float duration);
    // A horizontal page of a paged list over its time: forward by a positive delta, back by a
    // negative one, going back no further than the rest offset 0 where the content starts, so that
    // the pages lead back to the first view as it opened, not into the margin or a page short of it
    // after the far end's limit.
    void pageBy(float delta);

    // Keeps the offsets within the content's limits (0 on an axis without a step).
    void relayout();
    // Shows the direct children that overlap the viewport and hides the others; tells the
    // ancestors (code 6).
    void updateChildVisibility();
    void rebuildDrawList();

private:
    void linkScroll();
    bool shownInTree() const;
    // Moves the offset of one axis by a step of a smooth scroll, within the limits.
    void scrollStep(bool horizontal, float change);
    void smoothScroll(bool horizontal, float delta, float duration);
    void wheel(bool horizontal, float amount);
    void afterScroll();
};

} // namespace tq
