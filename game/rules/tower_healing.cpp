/*
 * Packs a tower healing into a message as two floats and reads it back, refusing a payload that is
 * too short or holds unusable numbers.
 */
#include "game/rules/tower_healing.h"

#include "engine/core/log.h"

#include <array>
#include <cmath>
#include <cstring>

tq::Message makeTowerHealing(const TowerHealing& healing) {
    const std::array<float, 2> fields{healing.side, healing.fraction};
    tq::Message message("TowerHealing");
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    return message;
}

std::optional<TowerHealing> readTowerHealing(const tq::Message& message) {
    std::array<float, 2> fields{};
    // Only a short payload is refused; of a longer one the first 8 bytes are read and the rest is
    // ignored.
    if (message.size < sizeof fields) {
        tq::logLine("Tower healing ignored: %u bytes, 8 expected", message.size);
        return std::nullopt;
    }
    std::memcpy(fields.data(), message.payload, sizeof fields);
    // This comes before the sign test because a NaN fraction compares false with 0 and would slip
    // past it.
    if (!std::isfinite(fields[0]) || !std::isfinite(fields[1])) {
        tq::logLine("Tower healing ignored: side or fraction not a finite number");
        return std::nullopt;
    }
    // A healing never takes points away: a negative fraction would end a king match at once.
    if (fields[1] < 0) {
        tq::logLine("Tower healing ignored: a negative fraction");
        return std::nullopt;
    }
    return TowerHealing{.side = fields[0], .fraction = fields[1]};
}
