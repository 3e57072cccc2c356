#pragma once

#include <cstdint>

namespace tq {

// The key id of a virtual-key code (see engine/platform/virtual_keys.h); 0 for codes that name no
// key of the input tables.
int32_t virtual_key_to_key(uint32_t virtualKey);

} // namespace tq
