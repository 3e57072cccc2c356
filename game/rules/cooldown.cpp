/*
 * Ends a cooldown by a delayed message to itself instead of a check each frame: start and reset
 * both set endTime and post, and onMessage clears the flag once the clock has reached it.
 */
#include "game/rules/cooldown.h"

#include "engine/core/message_bus.h"

namespace {

const tq::Message& cooldownMessage() {
    static const tq::Message message = [] {
        tq::Message m;
        m.id = tq::hashString("SkillCooldownMessage");
        return m;
    }();
    return message;
}

} // namespace

Cooldown::Cooldown(tq::MessageBus& bus)
    : bus_(bus), subscription_(bus.subscribe(tq::hashString("SkillCooldownMessage"), reinterpret_cast<uint64_t>(this),
                                             [this](const tq::Message&) { return onMessage(); })) {}

double Cooldown::now() const { return bus_.clock().channelTime(kMatchChannel); }

bool Cooldown::start(double duration) {
    if (active)
        return false;
    if (!(duration > 0))
        return true;
    active = true;
    startTime = now();
    endTime = startTime + duration;
    post(duration);
    return true;
}

bool Cooldown::reset() {
    active = false;
    startTime = endTime = now();
    post(0.0);
    return true;
}

void Cooldown::post(double delay) {
    tq::Message message = cooldownMessage();
    message.sender = reinterpret_cast<uint64_t>(this);
    bus_.postDelayed(message, delay, 0.0, kMatchChannel);
}

bool Cooldown::onMessage() {
    // A message of an earlier start can still arrive: started for 10 at 0, reset at 4, started for
    // 10 at 5, the one due at 10 finds endTime 15 and changes nothing.
    if (now() >= endTime)
        active = false;
    return true;
}
