// Alpha and colour fades of UIComponent on the interface's clock channel.
#include "engine/ui/ui_component.h"

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_task.h"
#include "engine/core/message_bus.h"
#include "engine/ui/ui_messages.h"

#include <cmath>
#include <cstring>

namespace tq {
namespace {

constexpr uint32_t kInterfaceChannel = 5;
constexpr float kOnce = 1.0f;
constexpr float kNoDelay = 0.0f;

float linear(float t) { return t; }

// Queued for the bus's next pump, so that handlers never run inside the tween step.
void postFinished(NameId id, NameId sender, bool fadeIn) {
    Message message;
    message.id = id;
    message.sender = sender;
    // The result is an int32_t 1 or 0, whereas a request carries its flag as a float; the two
    // payloads can't be read the same way.
    const int32_t value = fadeIn ? 1 : 0;
    std::memcpy(message.payload, &value, sizeof value);
    message.size = sizeof value;
    MessageBus::post(message);
}

// A request's payload: fade in unless float 0 is 0 or not a number; float 1, when sent, is the
// duration.
void readRequest(const Message& m, float fallback, bool& fadeIn, float& duration) {
    // NaN compares unequal to 0, hence its own test. A flag of 0.5 means fade in. A size of 4
    // keeps the fallback duration, and a size of 8 supplies one.
    float flag = 0.0f;
    std::memcpy(&flag, m.payload, sizeof flag);
    fadeIn = !std::isnan(flag) && flag != 0.0f;
    duration = fallback;
    if (m.size > sizeof(float))
        std::memcpy(&duration, m.payload + sizeof(float), sizeof duration);
}

} // namespace

// The tween starts from the current alpha, so reversing a fade at 0.4 goes on from 0.4 without a
// jump. The task is created on first use and restarted afterwards.
void UIComponent::fadeAlpha(float duration, bool fadeIn) {
    if (!alphaTween)
        alphaTween = std::make_unique<TweenTask<float>>();
    // Fading out something already at 0 doesn't switch it on; in the other cases it has to be
    // active while it fades.
    setActive(fadeIn || alpha > 0.0f);
    TweenTask<float>& task = *alphaTween;
    task.start([this](const float& value, float) { setAlpha(value, true); }, alpha, fadeIn ? alphaOn : alphaOff,
               duration, kOnce, LoopMode::None, EasingCurve(linear),
               [this, fadeIn](float, bool finished) {
                   // A run that ends unfinished neither deactivates the component nor reports
                   // completion.
                   if (!finished)
                       return;
                   // Depends on the end value, not on the direction: with alphaOff at 0.3 a
                   // faded-out component stays active.
                   if (alphaTween->value <= 0.0f)
                       setActive(false);
                   postFinished(ui_message::kFadeAlphaFinished, nameId, fadeIn);
               },
               kNoDelay, kInterfaceChannel);
}

void UIComponent::fadeHSL(float duration, bool fadeIn) {
    if (!hslTween)
        hslTween = std::make_unique<TweenTask<Vector3>>();
    // A colour fade needs the component active whichever way it runs, and its completion leaves it
    // so.
    setActive(true);
    hslTween->start([this](const Vector3& value, float) { setHSL(value, true); }, hsl, fadeIn ? hslOn : hslOff,
                    duration, kOnce, LoopMode::None, EasingCurve(linear),
                    [this, fadeIn](float, bool finished) {
                        if (finished)
                            postFinished(ui_message::kFadeHSLFinished, nameId, fadeIn);
                    },
                    kNoDelay, kInterfaceChannel);
}

void UIComponent::subscribeFadeMessages() {
    // Clearing first keeps repeated calls from stacking handlers. A component without a parent
    // ends up with no fade subscriptions.
    fadeSubscriptions.clear();
    if (!parent)
        return;
    fadeSubscriptions.addFromSender(ui_message::kFadeAlpha, nameId, [this](const Message& m) {
        bool fadeIn = false;
        float duration = 0.0f;
        // The default duration is read when the request arrives, so later changes to alphaFadeTime
        // take effect without subscribing again.
        readRequest(m, alphaFadeTime, fadeIn, duration);
        fadeAlpha(duration, fadeIn);
        return true;
    });
    fadeSubscriptions.addFromSender(ui_message::kFadeHSL, nameId, [this](const Message& m) {
        bool fadeIn = false;
        float duration = 0.0f;
        readRequest(m, hslFadeTime, fadeIn, duration);
        fadeHSL(duration, fadeIn);
        return true;
    });
}

} // namespace tq
