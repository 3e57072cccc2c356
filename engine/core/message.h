#pragma once

#include "engine/core/name_id.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace tq {

// The bus record, copied whole wherever it is queued. Its payload layout is defined by each
// message; `size` says how many payload bytes are used.
struct Message {
    static constexpr uint32_t kPayloadCapacity = 128;

    // Every field and the payload zero.
    Message() : payload{} {}
    // The name's id with every other field zero; the payload is left as it is.
    explicit Message(std::string_view name) : id(hashString(name)) {}

    NameId id = 0;
    // A name id, an object's identity, or 0 for an anonymous message.
    uint64_t sender = 0;
    // Seconds on `channel`: when a delayed message becomes due, and its repeat interval.
    double due = 0.0;
    double interval = 0.0;
    uint32_t channel = 0;
    alignas(8) uint8_t payload[kPayloadCapacity];
    uint32_t size = 0;
};

// Answers whether later handlers still receive the message.
using MessageHandler = std::function<bool(const Message&)>;

// The sender filter that accepts every sender.
inline constexpr uint64_t kAnySender = ~uint64_t{0};

} // namespace tq
