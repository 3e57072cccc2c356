// The input events of UIComponent: each becomes a "UIC_" message on the bus.
#include "engine/ui/ui_component.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"

#include <cstring>

namespace tq {
namespace {

namespace msg = ui_message;
namespace flags = ui_interaction;

constexpr uint32_t kInterfaceChannel = 5;
// The test against this is strict, so a gap of exactly 0.5 on the clock channel still makes a
// double click.
constexpr double kDoubleClickWindow = 0.5;

// Copies bytes, so the offset need not be aligned for T. Nothing checks the range: offset plus
// sizeof value must lie inside the payload.
template <class T>
void put(Message& m, uint32_t offset, const T& value) {
    std::memcpy(m.payload + offset, &value, sizeof value);
}

} // namespace

// The key is cut to one byte, as the senders do, so 256 compares equal to 0. The second release of
// a double click is not a click here.
bool isUIClick(const Message& message, int key) {
    const uint8_t* p = message.payload;
    return message.id == msg::kOnPointerUp && p[msg::kKeyOffset] == static_cast<uint8_t>(key) &&
           p[msg::kInsideOffset] && p[msg::kClickOffset] && !p[msg::kDoubleOffset];
}

// One message object is reused for the component's events, and bytes of an earlier event stay in
// the payload. Callers therefore write their own fields first and pass a size that covers them.
// Without a bus the message is filled but goes nowhere.
void UIComponent::sendEvent(NameId id, UIPointer* pointer, uint32_t size) {
    eventMessage.id = id;
    eventMessage.sender = nameId;
    eventMessage.size = size;
    put(eventMessage, msg::kPointerOffset, pointer);
    put(eventMessage, msg::kComponentOffset, this);
    if (MessageBus* bus = MessageBus::global)
        bus->send(eventMessage);
}

// The click byte may be set while the inside byte is not, when a press ends outside; readers have
// to test both.
void UIComponent::writeKeyBytes(uint8_t key, bool inside, bool click, bool doubleClick) {
    uint8_t* p = eventMessage.payload;
    p[msg::kKeyOffset] = key;
    p[msg::kInsideOffset] = inside;
    p[msg::kClickOffset] = click;
    p[msg::kDoubleOffset] = doubleClick;
}

bool UIComponent::onPointerDown(UIPointer* pointer, int key) {
    pressed = true;
    eventMessage.payload[msg::kKeyOffset] = static_cast<uint8_t>(key);
    sendEvent(msg::kOnPointerDown, pointer, msg::kKeySize);
    return true;
}

// With a press before each release, a release inside at 10.0 stores that time and key, and one at
// 10.4 with the same key is a double click. That clears the record, so a third at 10.6 counts as a
// plain click again.
bool UIComponent::onPointerUp(UIPointer* pointer, int key, bool inside) {
    const double now = GameClock::instance().channelTime(kInterfaceChannel);
    const bool doubleClick = !(now - lastClickTime > kDoubleClickWindow) && inside && pressed && lastClickKey == key;
    writeKeyBytes(static_cast<uint8_t>(key), inside, pressed, doubleClick);
    if (doubleClick) {
        lastClickKey = -1;
        lastClickTime = 0.0;
    } else if (inside && pressed) {
        lastClickTime = now;
        lastClickKey = key;
    }
    // Cleared after the click bytes are computed but before sending, so handlers already find the
    // component released.
    pressed = false;
    sendEvent(msg::kOnPointerUp, pointer, msg::kUpSize);
    return true;
}

bool UIComponent::onPointerIn(UIPointer* pointer) {
    hovered = true;
    if ((interaction & flags::kPointer) && (interaction & flags::kPointerSwap) && pointer)
        pointer->setCursor(ui_cursor::kPointer, false);
    sendEvent(msg::kOnPointerIn, pointer, msg::kPlainSize);
    if (pointer && !pointer->focusMode && (interaction & flags::kContextHelp) && contextHelp)
        contextHelp->startHover(static_cast<uint32_t>(pointer->index));
    return true;
}

bool UIComponent::onPointerOut(UIPointer* pointer) {
    hovered = false;
    if ((interaction & flags::kPointer) && (interaction & flags::kPointerSwap) && pointer)
        pointer->setCursor(ui_cursor::kDefault, false);
    sendEvent(msg::kOnPointerOut, pointer, msg::kPlainSize);
    // Hides whatever the pointer's focus mode is, although that mode keeps onPointerIn from
    // starting the hover.
    if ((interaction & flags::kContextHelp) && contextHelp)
        contextHelp->hide();
    return true;
}

bool UIComponent::onPointerOver(UIPointer* pointer) {
    sendEvent(msg::kOnPointerOver, pointer, msg::kPlainSize);
    return true;
}

bool UIComponent::onFocusGained(UIPointer* pointer) {
    sendEvent(msg::kOnFocusGained, pointer, msg::kPlainSize);
    return true;
}

bool UIComponent::onFocusLost(UIPointer* pointer) {
    sendEvent(msg::kOnFocusLost, pointer, msg::kPlainSize);
    return true;
}

bool UIComponent::onFocusPress(UIPointer* pointer, int key) {
    // Emulation replaces the focus message with a full press and release. Passing inside as true
    // makes the pair count as a click.
    if (interaction & flags::kPointerEmulationFocus) {
        onPointerDown(pointer, key);
        return onPointerUp(pointer, key, true);
    }
    eventMessage.payload[msg::kKeyOffset] = static_cast<uint8_t>(key);
    sendEvent(msg::kOnFocusPress, pointer, msg::kKeySize);
    return true;
}

bool UIComponent::onHotKeyPress(UIPointer* pointer, int key, bool onTop) {
    if (interaction & flags::kPointerEmulationHotKey) {
        onPointerDown(pointer, key);
        return onPointerUp(pointer, 0, true);
    }
    // The inside byte carries onTop, and the click byte stays false, so isUIClick rejects this
    // message.
    writeKeyBytes(static_cast<uint8_t>(key), onTop, false, false);
    sendEvent(msg::kOnPointerUp, pointer, msg::kUpSize);
    return true;
}

bool UIComponent::onScroll(UIPointer* pointer, float amount) {
    put(eventMessage, msg::kAmountOffset, amount);
    sendEvent(msg::kOnScroll, pointer, msg::kUpSize);
    return true;
}

bool UIComponent::onHScroll(UIPointer* pointer, float amount) {
    put(eventMessage, msg::kAmountOffset, amount);
    sendEvent(msg::kOnHScroll, pointer, msg::kUpSize);
    return true;
}

} // namespace tq
