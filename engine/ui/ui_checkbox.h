#pragma once

#include "engine/ui/ui_button.h"

#include <cstdint>

namespace tq {

// A button with a check value (0 unchecked, 1 checked, 2 half-checked) that shows an image family
// per value ("checked-idle" ... "half-checked-hold"; the checked hold state is "checked_hold"),
// toggles on presses and announces its value as "UIC_OnChecked" (sender its name, payload the
// checkbox at byte 0 and the value at byte 8, size 17).
//
// XML, before the button's: "keyfilter" whose "down" and "up" choose toggling on press and on
// release (each false when missing). Loading resets the value to 0 and announces it, on the
// thread that delivers the bus only: a layout read on a loader thread is not in use yet.
class UICheckbox : public UIButton {
    TQ_RESOURCE_CLASS(UICheckbox)

    static constexpr uint32_t kMessageSize = 17;

    // "idle", "active" or "hold": what the pointer logic last asked for; 0 before.
    NameId rememberedState = 0;
    int32_t checkValue = 0;
    bool toggleOnPress = false;
    bool toggleOnRelease = true;

    UICheckbox() = default;
    UICheckbox(const UICheckbox& other);
    Resource* clone() const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // "idle", "active" and "hold" map to the image family of the value.
    void setState(NameId newState) override;
    bool onPointerDown(UIPointer* pointer, int key) override;
    // Toggles on a release inside when asked to.
    bool onPointerUp(UIPointer* pointer, int key, bool inside) override;
    bool onFocusPress(UIPointer* pointer, int key) override;
    bool onHotKeyPress(UIPointer* pointer, int key, bool onTop) override;

    // 0 and 1 swap, 2 stays; the image follows; the value is announced.
    void toggle();
    // Sends "UIC_OnChecked" at once.
    void announceChecked();
};

} // namespace tq
