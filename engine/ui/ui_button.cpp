/*
 * Makes a button slide by a displacement while it is pressed and back when released, on top of the
 * standard component's behaviour. Pointer events start one-way slides, whereas focus and hot key
 * presses play an out-and-back movement. Both use pressTween, whose steps are added to the local
 * position as differences.
 */
#include "engine/ui/ui_button.h"

#include "engine/core/resource_type_registry.h"
#include "engine/ui/ui_states.h"

#include <tinyxml2.h>

namespace tq {

TQ_REGISTER_RESOURCE(UIButton);

namespace {

constexpr uint32_t kInterfaceChannel = 5;
constexpr float kNoDelay = 0.0f;

} // namespace

// The slide is not copied, because its callback captures the button that started it; a clone
// begins with a fresh one.
UIButton::UIButton(const UIButton& other)
    : UIStdComponent(other), displacement(other.displacement), timeDown(other.timeDown), timeUp(other.timeUp) {}

Resource* UIButton::clone() const { return new UIButton(*this); }

ResourceState UIButton::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (const tinyxml2::XMLElement* d = element->FirstChildElement("displacement")) {
        // A missing coordinate becomes 0, while a missing time keeps its current value.
        displacement = {d->FloatAttribute("x", 0.0f), d->FloatAttribute("y", 0.0f)};
        d->QueryFloatAttribute("timeup", &timeUp);
        d->QueryFloatAttribute("timedown", &timeDown);
    }
    return UIStdComponent::readXml(element, manager);
}

// Each step moves the button by the slide's change, x then y, each raising the version.
TweenTask<Vector2>::UpdateCallback UIButton::followSlide() {
    return [this](const Vector2& value, float) {
        // Adding only the change preserves the position the button was given: a slide going from 2
        // to 3 moves it by 1.
        localTransform.position.x += value.x - pressTween.previous.x;
        ++localTransform.version;
        localTransform.position.y += value.y - pressTween.previous.y;
        ++localTransform.version;
    };
}

void UIButton::slideTo(const Vector2& target, float duration) {
    // Starts from the slide's present value, so releasing halfway, say at 2.5 of 4, returns from
    // 2.5 without a jump.
    pressTween.startWithoutFinish(followSlide(),
        pressTween.value, target, duration, 1.0f, LoopMode::None, getEasingCurve("quadraticOut"), kNoDelay,
        kInterfaceChannel);
}

bool UIButton::onPointerDown(UIPointer* pointer, int key) {
    slideTo(displacement, timeDown);
    return UIStdComponent::onPointerDown(pointer, key);
}

bool UIButton::onPointerUp(UIPointer* pointer, int key, bool inside) {
    slideTo({0, 0}, timeUp);
    return UIStdComponent::onPointerUp(pointer, key, inside);
}

void UIButton::playPressAnimation() {
    // A slide still running is left to finish rather than restarted from zero.
    if (!pressTween.finished)
        return;
    constexpr float kOutAndBack = 2.0f;
    pressTween.startWithoutFinish(followSlide(), Vector2{0, 0}, displacement, timeDown, kOutAndBack, LoopMode::PingPong, getEasingCurve("quadraticInOut"),
        kNoDelay, kInterfaceChannel);
}

bool UIButton::onFocusPress(UIPointer* pointer, int key) {
    playPressAnimation();
    if (interaction & ui_interaction::kPointerEmulationFocus) {
        // The base handlers are called directly because the button's own would start further
        // slides over the press animation.
        UIStdComponent::onPointerDown(pointer, key);
        return UIStdComponent::onPointerUp(pointer, key, true);
    }
    return UIComponent::onFocusPress(pointer, key);
}

bool UIButton::onHotKeyPress(UIPointer* pointer, int key, bool onTop) {
    playPressAnimation();
    if (!(interaction & ui_interaction::kPointerEmulationHotKey))
        return UIComponent::onHotKeyPress(pointer, key, onTop);
    UIStdComponent::onPointerDown(pointer, key);
    // The base class's onPointerUp is bypassed below, so the state after the press is chosen here
    // from whether the pointer hovers.
    if (autoState)
        setState(hovered ? ui_state::kActive : ui_state::kIdle);
    return UIComponent::onPointerUp(pointer, 0, true);
}

} // namespace tq
