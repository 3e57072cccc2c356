#pragma once

#include "engine/core/message_bus.h"

namespace tq::test {

// Makes a bus (or, with null, none) the process's global bus for a scope; the bus published
// before comes back at its end.
class ScopedGlobalBus {
public:
    explicit ScopedGlobalBus(MessageBus* bus) : previous_(MessageBus::global.exchange(bus)) {}
    ~ScopedGlobalBus() { MessageBus::global = previous_; }
    ScopedGlobalBus(const ScopedGlobalBus&) = delete;
    ScopedGlobalBus& operator=(const ScopedGlobalBus&) = delete;

private:
    MessageBus* previous_;
};

} // namespace tq::test
