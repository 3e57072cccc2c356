/*
 * Turns requests for the idle, active or hold state into one of nine images picked by the check
 * value. The plain request is remembered, so a toggle can show the same pointer state in the new
 * value's family. The input handlers toggle first and then hand the event to UIButton, so the
 * announcement of a new value goes out before the button's own handling.
 */
#include "engine/ui/ui_checkbox.h"

#include "engine/core/message_bus.h"
#include "engine/core/resource_type_registry.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_states.h"

#include <tinyxml2.h>

#include <cstring>

namespace tq {

TQ_REGISTER_RESOURCE(UICheckbox);

namespace {

bool isPointerState(NameId id) { return id == ui_state::kIdle || id == ui_state::kActive || id == ui_state::kHold; }

// The image of a pointer state in the family of the value; other ids pass unchanged.
NameId familyImage(NameId requested, int32_t value) {
    static constexpr NameId kFamilies[3][3] = {
        {ui_state::kUncheckedIdle, ui_state::kUncheckedActive, ui_state::kUncheckedHold},
        {ui_state::kCheckedIdle, ui_state::kCheckedActive, ui_state::kCheckedHold},
        {ui_state::kHalfCheckedIdle, ui_state::kHalfCheckedActive, ui_state::kHalfCheckedHold},
    };
    // The range test guards the table index. For example, hold with value 2 gives row 2, column 2,
    // the half-checked hold image.
    if (!isPointerState(requested) || value < 0 || value > 2)
        return requested;
    const int column = requested == ui_state::kIdle ? 0 : requested == ui_state::kActive ? 1 : 2;
    return kFamilies[value][column];
}

} // namespace

UICheckbox::UICheckbox(const UICheckbox& other)
    : UIButton(other),
      rememberedState(other.rememberedState),
      checkValue(other.checkValue),
      toggleOnPress(other.toggleOnPress),
      toggleOnRelease(other.toggleOnRelease) {}

Resource* UICheckbox::clone() const { return new UICheckbox(*this); }

ResourceState UICheckbox::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    // Without the element both flags keep their values, so release toggling stays on by default.
    // With it, a missing attribute counts as false: "down" alone turns release toggling off.
    if (const tinyxml2::XMLElement* filter = element->FirstChildElement("keyfilter")) {
        toggleOnPress = filter->BoolAttribute("down", false);
        toggleOnRelease = filter->BoolAttribute("up", false);
    }
    const ResourceState result = UIButton::readXml(element, manager);
    // Reset before setState, which picks the image family from this value.
    checkValue = 0;
    setState(rememberedState);
    MessageBus* bus = MessageBus::global;
    if (bus && bus->onDeliveryThread())
        announceChecked();
    return result;
}

void UICheckbox::setState(NameId newState) {
    const NameId before = state;
    showState(familyImage(newState, checkValue));
    // A request that leaves the state unchanged also leaves the remembered one alone. One outside
    // the three pointer states is remembered as idle, so the next toggle returns to an idle image.
    if (state != before)
        rememberedState = isPointerState(newState) ? newState : ui_state::kIdle;
}

void UICheckbox::toggle() {
    if (checkValue == 0 || checkValue == 1)
        checkValue = 1 - checkValue;
    setState(rememberedState);
    announceChecked();
}

void UICheckbox::announceChecked() {
    eventMessage.id = ui_message::kOnChecked;
    eventMessage.sender = nameId;
    const UICheckbox* self = this;
    // Copies the pointer itself, not the checkbox.
    std::memcpy(eventMessage.payload, &self, sizeof self);
    eventMessage.payload[8] = static_cast<uint8_t>(checkValue);
    eventMessage.size = kMessageSize;
    if (MessageBus* bus = MessageBus::global)
        bus->send(eventMessage);
}

bool UICheckbox::onPointerDown(UIPointer* pointer, int key) {
    if (toggleOnPress)
        toggle();
    return UIButton::onPointerDown(pointer, key);
}

bool UICheckbox::onPointerUp(UIPointer* pointer, int key, bool inside) {
    if (toggleOnRelease && inside)
        toggle();
    return UIButton::onPointerUp(pointer, key, inside);
}

bool UICheckbox::onFocusPress(UIPointer* pointer, int key) {
    // Focus and hot-key presses toggle whatever the two flags say.
    toggle();
    return UIButton::onFocusPress(pointer, key);
}

bool UICheckbox::onHotKeyPress(UIPointer* pointer, int key, bool onTop) {
    toggle();
    return UIButton::onHotKeyPress(pointer, key, onTop);
}

} // namespace tq
