/*
 * Lets two players claim the blue and red sides with a mouse or a pad. After attach, build loads
 * the popup and binds its handlers; open takes the player pointers from slots 0 and 1 and starts
 * detection, which gives a moving device its own pointer. A click on a tower replaces that device
 * pointer with the side's player pointer in the same slot, and unassign reverses this. Confirming
 * renumbers both devices; closing returns the player pointers to slots 0 and 1 and announces the
 * result.
 */
#include "game/frontend/control_selection_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_soft_pointer.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/pointer_faces.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using Side = ControlSelectionMenu::Side;
namespace msg = tq::ui_message;

constexpr const char* kDevicePointerPath = "data/ui/cursors/LobbyCursor/LobbyCursor.xml";
constexpr const char* kPopupName = "MainMenu_ChooseControlPopup";
constexpr const char* kBackButton = "MainMenu_BackBtn";
constexpr const char* kCancelButton = "MainMenu_CancelBtn";
// Below the interface's own context, which matches first: a pad's focus move comes before the
// detection that puts its pointer on a tower.
constexpr int32_t kDetectionPriority = 1;
constexpr uint8_t kSecondaryKey = 1;
constexpr uint8_t kBackFocusKey = 2;
// Speeds: the x sensitivity times 10 times 1,600; back by 0.000625 and 0.0011111111, each with
// the tenth, so that pixels move alike across and up a 16:9 view.
constexpr float kSpeedPerSensitivity = 10.0f * 1600.0f;
constexpr float kSensitivityX = 0.000625f;
constexpr float kSensitivityY = 0.0011111111f;
constexpr float kSensitivityTenth = 0.1f;
constexpr float kSlowest = 1.0f;

// A pad pushed west claims its pointer for the blue tower's side of the screen, east the red one's.
struct PadPush {
    const char* action;
    Side toward;
    const char* keys[2];
};
constexpr PadPush kPadPushes[] = {{"TestMoveLeftGP", Side::Blue, {"lstick_west", "west"}},
                                  {"TestMoveRightGP", Side::Red, {"lstick_east", "east"}}};

// The payload is plain bytes holding a pointer's address; memcpy reads it without assuming that
// the bytes are aligned for a pointer.
tq::UIPointer* pointerOf(const tq::Message& message) {
    tq::UIPointer* pointer = nullptr;
    std::memcpy(&pointer, message.payload + msg::kPointerOffset, sizeof pointer);
    return pointer;
}

// A click of the first key, or its double click.
bool isPress(const tq::Message& message) {
    const uint8_t* p = message.payload;
    return message.id == msg::kOnPointerUp && p[msg::kKeyOffset] == 0 && p[msg::kInsideOffset] && p[msg::kClickOffset];
}

void play(tq::UIComponent* component, const char* script) {
    if (component)
        component->getTweenAnimator().playScript(script, ControlSelectionMenu::kInterfaceChannel);
}

void fadeColour(tq::UIComponent* component, bool on) {
    if (component)
        component->fadeHSL(component->hslFadeTime, on);
}

void fadeAlpha(tq::UIComponent* component, bool in) {
    if (component)
        component->fadeAlpha(component->alphaFadeTime, in);
}

// Its hover and press state cleared and its active flag too.
void reset(tq::UIPointer* pointer) {
    // The masks, position and slot number are left alone, which assign and unassign rely on: both
    // still copy from a pointer after resetting it.
    pointer->hoverTarget = nullptr;
    pointer->pressTarget = nullptr;
    pointer->enabled = false;
}

// A pointer sits in a slot while it has a manager; for a player pointer in the open popup this
// means that its side is claimed.
bool holdsSlot(const tq::UIPointer* pointer) { return pointer && pointer->manager; }

// Pad pointers are given a cursor mask of 0, so any bit there marks a mouse.
bool isMousePointer(const tq::UIPointer* pointer) { return pointer->cursorMask != 0; }

void copyMasks(tq::UIPointer* to, const tq::UIPointer& from) {
    to->cursorMask = from.cursorMask;
    to->hotKeyMask = from.hotKeyMask;
    to->focusMask = from.focusMask;
}

void copyPosition(tq::UIPointer* to, const tq::UIPointer& from) {
    to->position = from.position;
    to->normalizedPosition = from.normalizedPosition;
}

void setMaskBits(tq::UIPointer* pointer, uint32_t cursor, uint32_t keysAndFocus) {
    pointer->cursorMask = cursor;
    pointer->hotKeyMask = keysAndFocus;
    pointer->focusMask = keysAndFocus;
}

// The device that drives a claimed side's pointer: a mouse by its cursor bit, a pad by its key
// bit (a pad pointer's slot says nothing of its pad).
struct Claim {
    bool mouse = false;
    uint16_t index = 0;

    uint16_t first() const { return mouse ? tq::kDeviceMouse : tq::kDeviceGamepad; }
    uint16_t number() const { return static_cast<uint16_t>(first() + index); }
};

Claim claimOf(const tq::UIPointer& pointer) {
    const bool mouse = isMousePointer(&pointer);
    const uint32_t mask = mouse ? pointer.cursorMask : pointer.hotKeyMask;
    // The lowest set bit is the device index: a mask of 4 gives 2. An empty mask is handled apart,
    // since countr_zero would return 32 for it.
    return {mouse, static_cast<uint16_t>(mask ? std::countr_zero(mask) : 0)};
}

} // namespace

ControlSelectionMenu::ControlSelectionMenu() = default;

// The input manager holds the address of the pushed detection context, so it has to outlive a menu
// whose detection is running.
ControlSelectionMenu::~ControlSelectionMenu() { stopDetection(); }

void ControlSelectionMenu::attach(LobbyServices& services) {
    services_ = &services;
    input_ = &services.input;
}

ControlSelectionMenu::SideParts ControlSelectionMenu::parts(Side side) {
    if (side == Side::Blue)
        return {blueTower, blueSelectedText, bluePointer, blueDevicePointer, "BlueMouseSpeed",
                "MainMenu_ChooseControlBlueMouseSpeedBackground"};
    return {redTower, redSelectedText, redPointer, redDevicePointer, "RedMouseSpeed",
            "MainMenu_ChooseControlRedMouseSpeedBackground"};
}

bool ControlSelectionMenu::sideOf(const tq::UIPointer* pointer, Side& side) const {
    // Null is tested first because a player pointer can itself be null. On a false result the side
    // is left untouched, so callers use it only after a true one.
    if (!pointer || (pointer != bluePointer && pointer != redPointer))
        return false;
    side = pointer == bluePointer ? Side::Blue : Side::Red;
    return true;
}

bool ControlSelectionMenu::assigned(Side side) const {
    return holdsSlot(side == Side::Blue ? bluePointer : redPointer);
}

float ControlSelectionMenu::pointerSpeed(const tq::UIPointer& pointer) { return pointer.speedX * kSpeedPerSensitivity; }

// ---------------------------------------------------------------------------------------------
// Build, open and close

void ControlSelectionMenu::build() {
    TQ_ASSERT(services_);
    gameThread_.claim();
    freeRetiredPointers();
    tq::ResourceManager& resources = services_->resources;
    root = tq::resourceCast<tq::UIComponent>(resources.get(kLayoutPath, {}, false, tq::ResourceOwnership::Caller));
    if (root) {
        if (root->parent != &services_->ui.root) {
            root->setActive(false);
            services_->ui.root.addChild(root);
        }
        root->setAlpha(0.0f, true);
    } else {
        tq::logLine("Control selection: %s is no layout; the popup closes at once", kLayoutPath);
    }
    // This runs without a root too, so that the parts become null instead of keeping addresses
    // from an earlier build.
    findParts();
    // Handlers from an earlier build are dropped first; otherwise one click would run its handler
    // twice.
    messages.clear();
    services_->mouse.singleMouse = false;
    services_->gamepads.singleGamepad = false;
    subscribeEvents();
}

void ControlSelectionMenu::findParts() {
    const auto find = [this](const char* name) { return root ? root->findByName<tq::UIComponent>(name) : nullptr; };
    blueTower = find("MainMenu_ChooseControlBlueTower");
    redTower = find("MainMenu_ChooseControlRedTower");
    blueSelectedText = find("MainMenu_ChooseControlSelectedBlueText");
    redSelectedText = find("MainMenu_ChooseControlSelectedRedText");
}

void ControlSelectionMenu::subscribeEvents() {
    subscribeClick("MainMenu_ChooseControlBlueTower", &ControlSelectionMenu::assignBlue);
    subscribeClick("MainMenu_ChooseControlRedTower", &ControlSelectionMenu::assignRed);
    // The secondary key on the popup gives a claim back. A device that has claimed nothing changes
    // nothing here, since unassign ignores pointers that are not a claimed player's.
    messages.addFromSender(msg::kOnPointerDown, tq::hashString(kPopupName), [this](const tq::Message& m) {
        if (m.payload[msg::kKeyOffset] == kSecondaryKey)
            unassign(pointerOf(m));
        return true;
    });
    messages.addFromSender(msg::kOnFocusPress, tq::hashString(kPopupName), [this](const tq::Message& m) {
        if (m.payload[msg::kKeyOffset] == kBackFocusKey)
            unassign(pointerOf(m));
        return true;
    });
    subscribeClick(kBackButton, &ControlSelectionMenu::confirmBy);
    subscribeClick(kCancelButton, &ControlSelectionMenu::cancel);
    subscribeSpeedButton("BlueSpeedPlus", Side::Blue, 1);
    subscribeSpeedButton("BlueSpeedMinus", Side::Blue, -1);
    subscribeSpeedButton("RedSpeedPlus", Side::Red, 1);
    subscribeSpeedButton("RedSpeedMinus", Side::Red, -1);
}

void ControlSelectionMenu::subscribeClick(const char* component, void (ControlSelectionMenu::*handler)(tq::UIPointer*)) {
    messages.addFromSender(msg::kOnPointerUp, tq::hashString(component), [this, handler](const tq::Message& m) {
        // The handlers stay bound from build on, also while the popup is closed, so the open state
        // is tested when the click arrives.
        if (open_ && tq::isUIClick(m, 0))
            (this->*handler)(pointerOf(m));
        return true;
    });
}

void ControlSelectionMenu::subscribeSpeedButton(const char* component, Side side, int step) {
    messages.addFromSender(msg::kOnPointerUp, tq::hashString(component), [this, side, step](const tq::Message& m) {
        // Double clicks count as well, so two quick clicks on a speed button move the speed by two
        // steps.
        if (open_ && isPress(m))
            stepSpeed(side, step);
        return true;
    });
}

void ControlSelectionMenu::open() {
    TQ_ASSERT(services_);
    gameThread_.check();
    tq::UIManager& ui = services_->ui;
    const auto slot = [&ui](size_t i) { return i < ui.pointers.size() ? ui.pointers[i] : nullptr; };
    // Both are taken before the test of the root, because close puts them back into slots 0 and 1
    // even when there is no popup to show.
    bluePointer = slot(0);
    redPointer = slot(1);
    if (!root) {
        close(0);
        return;
    }
    services_->ui.root.addChild(root);
    fadeAlpha(root, true);
    play(root, "Pop");
    open_ = true;
    showOpeningState();
    startDetection();
}

// Both sides as the last confirmation left them (a mouse player's speed shown), or neither claimed.
void ControlSelectionMenu::showOpeningState() {
    const bool claimed = confirmed;
    // The device pointers of an earlier opening were retired by close, so sides that start out
    // claimed have no device pointer to hand back to.
    blueDevicePointer = redDevicePointer = nullptr;
    for (Side side : {Side::Blue, Side::Red}) {
        SideParts s = parts(side);
        if (s.selectedText) {
            s.selectedText->setAlpha(claimed ? 1.0f : 0.0f, true);
            s.selectedText->setActive(claimed);
        }
        fadeColour(s.tower, claimed);
        play(s.tower, claimed ? "Pop" : "Depop");
        if (s.player) {
            s.player->enabled = claimed;
            // Detaching an unclaimed player frees its slot, so a moving device can get its own
            // pointer there and the side counts as open.
            if (!claimed) {
                reset(s.player);
                s.player->detach();
            }
        }
        if (tq::UIComponent* speed = root->findByName<tq::UIComponent>(s.speedBackground)) {
            const bool shown = claimed && s.player && isMousePointer(s.player);
            if (shown) {
                // The number goes into the string table first, since the refresh is what brings it
                // into the text.
                showSpeedValue(side);
                speed->refresh();
            }
            speed->setAlpha(shown ? 1.0f : 0.0f, true);
            speed->setActive(shown);
        }
    }
    enableBackButton(claimed);
}

void ControlSelectionMenu::close(uint8_t result) {
    // Cleared first: the click and speed handlers and unassign test it, so input arriving from
    // here on changes no claim.
    open_ = false;
    fadeAlpha(root, false);
    play(root, "Depop");
    tq::UIManager& ui = services_->ui;
    // The other pointers may still hover over or press parts of the closing popup, so those
    // targets are cleared and the pointers disabled.
    for (tq::UIPointer* pointer : ui.pointers)
        if (pointer && pointer != bluePointer && pointer != redPointer)
            reset(pointer);
    // The menu's device pointers leave their slots before the players return to 0 and 1. They are
    // set aside rather than destroyed, because close can run inside a click handler whose message
    // still carries a raw pointer; the next build frees them.
    for (std::unique_ptr<tq::UISoftPointer>& own : devicePointers_) {
        own->detach();
        retiredPointers_.push_back(std::move(own));
    }
    devicePointers_.clear();
    blueDevicePointer = redDevicePointer = nullptr;
    ui.setPointer(bluePointer, 0, false);
    ui.setPointer(redPointer, 1, false);
    stopDetection();
    // This holds for an earlier confirmation too: a side given back since then has left its player
    // disabled, and closing enables it again.
    if (confirmed) {
        for (tq::UIPointer* player : {bluePointer, redPointer})
            if (player)
                player->enabled = true;
    }
    // Sent last, so that listeners find the player pointers back in place and detection stopped.
    // The one payload byte is the result: 1 from confirm, 0 when open found no layout.
    tq::Message closed;
    closed.id = tq::hashString(kClosedMessage);
    closed.payload[0] = result;
    closed.size = 1;
    services_->bus.send(closed);
}

void ControlSelectionMenu::freeRetiredPointers() { retiredPointers_.clear(); }

// ---------------------------------------------------------------------------------------------
// Claims

void ControlSelectionMenu::assign(tq::UIPointer* pointer, Side side) {
    // A player pointer already stands for a side, so it cannot claim another one.
    if (!pointer || pointer == bluePointer || pointer == redPointer)
        return;
    SideParts s = parts(side);
    // The first claim on a side stands until it is given back; a later click by another device is
    // ignored.
    if (!s.player || holdsSlot(s.player))
        return;
    s.device = pointer;
    fadeColour(s.tower, true);
    play(s.tower, "Pop");
    fadeAlpha(s.selectedText, true);
    tq::UIManager& ui = services_->ui;
    const bool mouse = isMousePointer(pointer);
    // The player pointer takes over the slot and masks, so the same device now drives it. For
    // example, mouse 2 in slot 2 with cursor mask 4 leaves the blue player in slot 2 with mask 4.
    // The slot number is read before the device pointer is detached.
    reset(pointer);
    s.player->enabled = true;
    ui.setPointer(s.player, pointer->index, false);
    copyMasks(s.player, *pointer);
    pointer->detach();
    if (mouse) {
        showSpeed(side, true);
        copyPosition(s.player, *pointer);
    } else {
        // A pad works by focus rather than by position, so its player starts out on the claimed
        // tower instead of taking over a place.
        ui.moveFocusTo(s.player, s.tower);
    }
    if (!assigned(Side::Blue) || !assigned(Side::Red))
        return;
    enableBackButton(true);
    // With both sides claimed, the leftover pointers in the slots below kPadSlots, where each
    // moving mouse gets its pointer, lose their targets and are disabled. Pad slots begin at
    // kPadSlots and are not touched.
    for (int slot = 0; slot < kPadSlots && slot < static_cast<int>(ui.pointers.size()); ++slot)
        if (tq::UIPointer* other = ui.pointers[static_cast<size_t>(slot)]; other && other != bluePointer && other != redPointer)
            reset(other);
}

// The tower goes back to the device's own pointer; after a confirmation the device has none
// until it moves again.
void ControlSelectionMenu::unassign(tq::UIPointer* pointer) {
    Side side = Side::Blue;
    // The popup's press handlers do not test the open state, so it is tested here. A player
    // pointer outside the slots has no claim to give back.
    if (!open_ || !sideOf(pointer, side) || !holdsSlot(pointer))
        return;
    SideParts s = parts(side);
    tq::UIPointer* device = s.device;
    fadeColour(s.tower, false);
    play(s.tower, "Depop");
    fadeAlpha(s.selectedText, false);
    const bool mouse = isMousePointer(pointer);
    // A pad presses what its focus is on.
    tq::UIComponent* pressed = pointer->pressTarget ? pointer->pressTarget : pointer->focusTarget;
    const int slot = pointer->index;
    // The pressed component and the slot number are read above because this clears the press
    // target and the detach below gives up the slot. The masks survive and go back to the device
    // pointer.
    reset(pointer);
    if (device) {
        device->enabled = true;
        services_->ui.setPointer(device, slot, false);
        copyMasks(device, *pointer);
    }
    pointer->detach();
    if (mouse)
        showSpeed(side, false);
    else if (device)
        services_->ui.moveFocusTo(device, pressed);
    // The device pointer carries on from where the player pointer stood, so it does not jump.
    if (device)
        copyPosition(device, *pointer);
    s.device = nullptr;
    // One open side is enough to block confirming.
    enableBackButton(false);
}

void ControlSelectionMenu::confirmBy(tq::UIPointer* pointer) {
    Side side = Side::Blue;
    // A pointer without a side, such as that of a third mouse, cannot confirm for the two players.
    if (sideOf(pointer, side))
        confirm();
}

// Blue's device becomes number 1 (or 33), then red's number 2 (or 34). When red's device held
// blue's target number before, blue's swap moved it to blue's former number.
void ControlSelectionMenu::confirm() {
    // Disabling the back button takes away just its pointer interaction, so the claims themselves
    // are tested again here.
    if (!assigned(Side::Blue) || !assigned(Side::Red))
        return;
    const Claim blue = claimOf(*bluePointer);
    const Claim red = claimOf(*redPointer);
    const auto swap = [this](bool mouse, uint16_t a, uint16_t b) {
        if (mouse)
            services_->mouse.swapPlayerSlots(a, b);
        else
            services_->gamepads.swapPlayerSlots(a, b);
    };
    swap(blue.mouse, blue.number(), blue.first());
    // The masks follow the new numbers: bit 0 for blue and, below, bit 1 for red, in the cursor
    // mask for a mouse or in the key and focus masks for a pad. Red gets bit 1 even when blue uses
    // the other kind of device.
    setMaskBits(bluePointer, blue.mouse ? 1u : 0u, blue.mouse ? 0u : 1u);
    // Say blue holds mouse 2 and red mouse 0. Blue's swap exchanges the two, which leaves red's
    // mouse at index 2, so red's swap must go from 2 to 1 and not from 0. Mice and pads are
    // swapped separately, hence the test for the same kind.
    const bool movedByBlue = red.mouse == blue.mouse && red.index == 0;
    swap(red.mouse, movedByBlue ? blue.number() : red.number(), static_cast<uint16_t>(red.first() + 1));
    setMaskBits(redPointer, red.mouse ? 2u : 0u, red.mouse ? 0u : 2u);
    confirmed = true;
    close(1);
}

void ControlSelectionMenu::enableBackButton(bool enabled) {
    tq::UIComponent* back = root ? root->findByName<tq::UIComponent>(kBackButton) : nullptr;
    if (!back)
        return;
    fadeColour(back, enabled);
    // The colour is only a sign to the player; this flag is what stops pointer clicks.
    back->setInteraction(tq::ui_interaction::kPointer, enabled);
}

// ---------------------------------------------------------------------------------------------
// Pointer speed

void ControlSelectionMenu::stepSpeed(Side side, int step) {
    SideParts s = parts(side);
    tq::UIComponent* background = root ? root->findByName<tq::UIComponent>(s.speedBackground) : nullptr;
    if (!background || !s.player)
        return;
    const float speed = pointerSpeed(*s.player);
    // The speed has a floor of 1 and no upper limit here. One step up from 20 stores 21 * 0.000625
    // * 0.1 = 0.0013125 as speedX, and pointerSpeed reads it back as 0.0013125 * 16,000 = 21.
    const float next = step > 0 ? speed + 1.0f : std::max(speed - 1.0f, kSlowest);
    s.player->speedX = next * kSensitivityX * kSensitivityTenth;
    s.player->speedY = next * kSensitivityY * kSensitivityTenth;
    showSpeedValue(side);
    background->refresh();
}

void ControlSelectionMenu::showSpeedValue(Side side) {
    SideParts s = parts(side);
    // The conversion to speedX and back can land just beside a whole number, so the value is
    // rounded, not cut off: 20.999 shows as 21.
    if (tq::StringTable* strings = services_->strings.load(); strings && s.player)
        strings->setValue(s.speedToken, static_cast<int32_t>(std::lround(pointerSpeed(*s.player))));
}

void ControlSelectionMenu::showSpeed(Side side, bool shown) {
    tq::UIComponent* background = root ? root->findByName<tq::UIComponent>(parts(side).speedBackground) : nullptr;
    if (!background)
        return;
    if (shown) {
        showSpeedValue(side);
        background->refresh();
    }
    fadeAlpha(background, shown);
    play(background, shown ? "Pop" : "Depop");
}

// ---------------------------------------------------------------------------------------------
// Detection

// Each opening binds the template anew from the cached document, which stays as it was read.
void ControlSelectionMenu::startDetection() {
    // A context that is still pushed must leave the input manager before a new one replaces it
    // below.
    stopDetection();
    tq::ResourceManager& resources = services_->resources;
    const std::string& key = resources.xmlKey();
    // The file is used in two ways: as a document, whose first action is the template to copy, and
    // as an input context, which receives the finished copies.
    const tinyxml2::XMLDocument* document = resources.getXmlDocument(kDetectionPath, key.data(), key.size(), false, false);
    const tinyxml2::XMLElement* action = document && document->RootElement()
                                             ? document->RootElement()->FirstChildElement("action")
                                             : nullptr;
    tq::Resource* read = resources.get(kDetectionPath, {}, false, tq::ResourceOwnership::Transient);
    detection_.reset(tq::resourceCast<tq::InputContext>(read));
    // A resource of another type fails the cast and would leak if it were not deleted here;
    // deleting null does nothing.
    if (!detection_)
        delete read;
    // bindDetection uses the template's input element without testing it, so a template that lacks
    // one is refused here.
    if (!detection_ || !action || !action->FirstChildElement("input")) {
        tq::logLine("Control selection: %s holds no template action; no device is detected", kDetectionPath);
        detection_.reset();
        return;
    }
    // Each mouse has an action of its own, so the handler knows which one moved: mouse 2 raises
    // "TestMove2" on device "mouse2" and calls mouseMoved(2).
    for (int i = 0; i < tq::kDevicesPerKind; ++i) {
        const std::string n = std::to_string(i);
        bindDetection(*action, "TestMove" + n, "mouse" + n, nullptr);
        inputs.subscribe(services_->actions, "TestMove" + n, [this, i](const tq::InputEvent&) {
            mouseMoved(i);
            return true;
        });
    }
    for (int i = 0; i < tq::kDevicesPerKind; ++i) {
        const std::string n = std::to_string(i);
        for (const PadPush& push : kPadPushes) {
            // Both keys share one action name: on pad 1, "lstick_west" and "west" each raise
            // "TestMoveLeftGP1", and one subscription serves both.
            for (const char* key : push.keys)
                bindDetection(*action, std::string(push.action) + n, "gamepad" + n, key);
            const Side toward = push.toward;
            inputs.subscribe(services_->actions, std::string(push.action) + n, [this, i, toward](const tq::InputEvent&) {
                gamepadMoved(i, toward);
                return true;
            });
        }
    }
    input_->pushContext(detection_.get(), kDetectionPriority);
}

// One binding from an untouched copy of the template: its other attributes apply to every device.
void ControlSelectionMenu::bindDetection(const tinyxml2::XMLElement& action, const std::string& name,
                                         const std::string& device, const char* key) {
    // The scratch document owns the copy and frees it on return. As the template itself is not
    // changed, a key set for one device cannot carry over to the next binding.
    tinyxml2::XMLDocument scratch;
    auto* copy = action.DeepClone(&scratch)->ToElement();
    scratch.InsertEndChild(copy);
    copy->SetAttribute("name", name.c_str());
    tinyxml2::XMLElement* input = copy->FirstChildElement("input");
    input->SetAttribute("device", device.c_str());
    if (key)
        input->SetAttribute("key", key);
    detection_->readAction(copy);
}

void ControlSelectionMenu::stopDetection() {
    // The context is removed before it is destroyed, or the input manager would keep a dangling
    // address. The subscriptions are dropped even when there is no context, because their handlers
    // refer to this menu.
    if (detection_) {
        input_->removeContext(detection_.get());
        detection_.reset();
    }
    inputs.clear();
}

// Listed by the resource manager while it lives, as the menu's own.
tq::UIPointer* ControlSelectionMenu::makeDevicePointer() {
    tq::Resource* made = services_->resources.createInstance(kDevicePointerPath, false, tq::ResourceOwnership::Caller);
    auto* pointer = tq::resourceCast<tq::UISoftPointer>(made);
    if (!pointer) {
        delete made;
        return nullptr;
    }
    // Each mouse moves its own pointer: by its movement, not the one system cursor's place.
    pointer->hardware = false;
    // Ownership lies here from now on. The slots and side records hold plain addresses, which is
    // why close detaches these pointers and clears the records.
    devicePointers_.emplace_back(pointer);
    return pointer;
}

void ControlSelectionMenu::mouseMoved(int mouse) {
    tq::UIManager& ui = services_->ui;
    const auto slot = [&ui](size_t i) { return i < ui.pointers.size() ? ui.pointers[i] : nullptr; };
    // Mouse i uses slot i. Whatever already sits there, a claimed player or an earlier device
    // pointer, is used again, so further movement creates no more pointers.
    tq::UIPointer* pointer = slot(static_cast<size_t>(mouse));
    if (!pointer) {
        // The starting place is looked up before the new pointer enters its slot; for mouse 0 a
        // later lookup would find the new pointer itself. When slot 0 is empty, the detached blue
        // player supplies its last position.
        const tq::UIPointer* from = slot(0) ? slot(0) : bluePointer;
        pointer = makeDevicePointer();
        if (!pointer)
            return;
        ui.setPointer(pointer, mouse, false);
        if (from)
            copyPosition(pointer, *from);
    }
    pointer->enabled = true;
    setMaskBits(pointer, 1u << mouse, 0);
}

void ControlSelectionMenu::gamepadMoved(int gamepad, Side toward) {
    // A player pointer out of its slot keeps the masks of its last device, but nothing drives it.
    const auto drivenBy = [gamepad](const tq::UIPointer* p) {
        return holdsSlot(p) && (p->hotKeyMask >> gamepad & 1u) && p->cursorMask == 0;
    };
    // A pad that already drives a player is left alone; otherwise its next push would pull the
    // focus back to a tower.
    if (drivenBy(bluePointer) || drivenBy(redPointer))
        return;
    tq::UIManager& ui = services_->ui;
    // Pads sit above the mouse slots, so pad 1 uses slot kPadSlots + 1.
    const auto slot = static_cast<size_t>(kPadSlots + gamepad);
    tq::UIPointer* pointer = slot < ui.pointers.size() ? ui.pointers[slot] : nullptr;
    if (!pointer) {
        pointer = makeDevicePointer();
        if (!pointer)
            return;
        ui.setPointer(pointer, static_cast<int>(slot), false);
    }
    pointer->enabled = true;
    setMaskBits(pointer, 0, 1u << gamepad);
    if (auto* soft = dynamic_cast<tq::UISoftPointer*>(pointer))
        showGamepadFaces(soft, services_->gamepads, static_cast<uint16_t>(tq::kDeviceGamepad + gamepad));
    // The push just moves the focus; the side is claimed when the tower is then clicked.
    ui.moveFocusTo(pointer, toward == Side::Blue ? blueTower : redTower);
}
