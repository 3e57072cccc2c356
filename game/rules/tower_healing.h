#pragma once

#include "engine/core/message.h"

#include <optional>

// "TowerHealing": the forest effect healed a side's tower by a fraction of the tower's maximum.
// Payload: the healed side as a float (1.0 or 2.0), then the fraction as a float.
struct TowerHealing {
    float side = 0;
    float fraction = 0;
};

tq::Message makeTowerHealing(const TowerHealing& healing);
// The payload when it holds both floats, both finite and the fraction not negative; otherwise
// nothing, with a log line.
std::optional<TowerHealing> readTowerHealing(const tq::Message& message);
