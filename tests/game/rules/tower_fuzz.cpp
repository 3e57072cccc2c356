// Offers arbitrary bytes as a tower. The tower is refused, or reads with its maximum equal to its
// hit points and each fade time a finite number from 0 up.
#include "engine/core/resource_manager.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool isFadeTime(float seconds) { return std::isfinite(seconds) && seconds >= 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tq::ResourceManager manager;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    Tower tower;
    const tq::ResourceState state = tower.loadFromXml(doc.RootElement(), &manager);
    if (state == tq::ResourceState::Refused)
        return 0;
    if (tower.maxHitpoints != tower.hitpoints || !isFadeTime(tower.damageFadeTime) ||
        !isFadeTime(tower.windowFadeTime) || !isFadeTime(tower.doorFadeTime))
        std::abort();
    // Whatever the maximum, the damage level is a number.
    for (int32_t hp : {tower.hitpoints, 0, INT32_MIN, INT32_MAX})
        if (std::isnan(tower.damageFraction(hp)))
            std::abort();
    return 0;
}
