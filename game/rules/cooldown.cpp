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

Cooldown::Cooldown() { subscribe(); }

double Cooldown::now() {
    const tq::MessageBus* bus = tq::MessageBus::global;
    return bus ? bus->clock().channelTime(kMatchChannel) : 0.0;
}

void Cooldown::subscribe() {
    subscription_.subscribeFromSender("SkillCooldownMessage", reinterpret_cast<uint64_t>(this),
                                      [this](const tq::Message&) { return onMessage(); });
}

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
    tq::MessageBus* bus = tq::MessageBus::global;
    if (!bus)
        return;
    // A cooldown made before the bus was published subscribes now, so that its end arrives.
    if (subscription_.bus() != bus)
        subscribe();
    tq::Message message = cooldownMessage();
    message.sender = reinterpret_cast<uint64_t>(this);
    bus->postDelayed(message, delay, 0.0, kMatchChannel);
}

bool Cooldown::onMessage() {
    if (now() >= endTime)
        active = false;
    return true;
}
