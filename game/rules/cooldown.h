#pragma once

#include "engine/core/subscription.h"

#include <cstdint>

namespace tq {
class MessageBus;
}

// A cooldown shared by name among the skills of one side (and a player's global cooldown). Times
// are seconds of its bus's clock's match channel (7), which stands still while the match is
// paused. A start posts "SkillCooldownMessage" from this cooldown, due at its end; the cooldown
// ends in the first pump at or after that time. The address is the sender identity, so a cooldown
// is shared by pointer and never moves.
//
// Game thread, except that the match loader task creates cooldowns (subscribing is thread-safe).
class Cooldown {
public:
    static constexpr uint32_t kMatchChannel = 7;

    // Subscribes to its own message on the match's bus.
    explicit Cooldown(tq::MessageBus& bus);
    Cooldown(const Cooldown&) = delete;
    Cooldown& operator=(const Cooldown&) = delete;

    // Starts for the duration: false, changing nothing, while running; true and nothing more for a
    // duration not above 0.
    bool start(double duration);
    // Stops at once: inactive, start and end now, and a message posted without delay.
    bool reset();

    bool active = false;
    double startTime = 0;
    // What skills without a time of their own take (from the match configuration).
    double defaultDuration = 0;
    double endTime = 0;

private:
    double now() const;
    void post(double delay);
    bool onMessage();

    tq::MessageBus& bus_;
    tq::Subscription subscription_;
};
