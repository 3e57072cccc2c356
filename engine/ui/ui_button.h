#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/vector.h"
#include "engine/ui/ui_std_component.h"

namespace tq {

// A picture that slides by its displacement while pressed and back on release, on the
// interface's clock channel; a key-triggered press plays the slide out and back once. The slide
// adds its changes to wherever the button stands, so other movement stays in effect.
//
// XML, before the picture's: "displacement" with "x", "y" (0 when absent), "timeup" and "timedown".
class UIButton : public UIStdComponent {
    TQ_RESOURCE_CLASS(UIButton)

    // In the parent's units.
    Vector2 displacement{0, 0};
    float timeDown = 0.2f;
    float timeUp = 0.2f;
    // Its value is the offset currently applied.
    TweenTask<Vector2> pressTween;

    UIButton() = default;
    // The picture's copy with the slide's settings; the copy's slide starts at rest.
    UIButton(const UIButton& other);
    Resource* clone() const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    bool onPointerDown(UIPointer* pointer, int key) override;
    bool onPointerUp(UIPointer* pointer, int key, bool inside) override;
    // The press animation, then with "pointerEmulationFocus" the picture's press and release
    // (the slide bypassed), else the base's focus press.
    bool onFocusPress(UIPointer* pointer, int key) override;
    // The press animation, then with "pointerEmulationHotKey" a click of key 0, else the base's
    // hot-key report.
    bool onHotKeyPress(UIPointer* pointer, int key, bool onTop) override;

    // Out to the displacement and back in twice time down, unless a slide runs.
    void playPressAnimation();

private:
    TweenTask<Vector2>::UpdateCallback followSlide();
    void slideTo(const Vector2& target, float duration);
};

} // namespace tq
