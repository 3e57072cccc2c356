#pragma once

#include "engine/core/name_id.h"

#include <cstdint>
#include <functional>

namespace tq {

// A fired action as its listeners receive it.
struct InputEvent {
    NameId actionId = 0;
    uint64_t valueCount = 0;
    // The first of the action's floats; valid only while the listeners of this event run.
    const float* values = nullptr;
    // Index of the first float in the frame's value array.
    uint64_t valueOffset = 0;
};

// A listener: returns true to let the later listeners of the same event run.
using InputCallback = std::function<bool(const InputEvent&)>;

} // namespace tq
