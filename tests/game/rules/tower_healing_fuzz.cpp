// Offers arbitrary bytes (up to a message's 128) as "TowerHealing": what the reader accepts is two
// finite numbers and a fraction that is not negative.
#include "game/rules/tower_healing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tq::Message message("TowerHealing");
    message.size = static_cast<uint32_t>(std::min<size_t>(size, tq::Message::kPayloadCapacity));
    if (message.size > 0)
        std::memcpy(message.payload, data, message.size);
    const std::optional<TowerHealing> healing = readTowerHealing(message);
    if (healing && (!std::isfinite(healing->side) || !std::isfinite(healing->fraction) || healing->fraction < 0))
        std::abort();
    return 0;
}
