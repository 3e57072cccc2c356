/*
 * Keeps a tower's hit points and tells its display what to show of them. Reading the data sets the
 * current and maximum points and the fade times; setHitpoints starts the tower afresh with both
 * equal; applyDamage then moves the current points and sends the display a new damage level only
 * when the damage fraction has changed. Sounds, light flashes and the end of the match go on to
 * the display.
 */
#include "game/rules/tower.h"

#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

TQ_REGISTER_RESOURCE(Tower, "PTWR");

namespace {

using tinyxml2::XMLElement;

constexpr float kLevels = 10;

// An absent element keeps the value; false for one whose text is no integer.
bool readHitpoints(const XMLElement* properties, int32_t& out) {
    const XMLElement* hp = properties ? properties->FirstChildElement("hitpoints") : nullptr;
    // An element that is present but empty has no text to convert, so it fails like one with a
    // wrong text.
    return !hp || hp->QueryIntText(&out) == tinyxml2::XML_SUCCESS;
}

// An absent attribute keeps the value; false for one that is no number from 0 up.
bool readFadeTime(const XMLElement* fades, const char* name, float& out) {
    const char* text = fades ? fades->Attribute(name) : nullptr;
    if (!text)
        return true;
    float seconds = 0;
    // The text is parsed into a local so that a refused value never reaches the field. The finite
    // test is needed because infinity would pass the test for negatives.
    if (!tinyxml2::XMLUtil::ToFloat(text, &seconds) || !std::isfinite(seconds) || seconds < 0)
        return false;
    out = seconds;
    return true;
}

} // namespace

tq::ResourceState Tower::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Entity::readXml(element, manager);
    const XMLElement* properties = element->FirstChildElement("properties");
    if (!readHitpoints(properties, hitpoints)) {
        tq::logLine("Tower %s refused: \"hitpoints\" is no integer", getPath().c_str());
        return tq::ResourceState::Refused;
    }
    maxHitpoints = hitpoints;
    const XMLElement* fades = properties ? properties->FirstChildElement("fadetimes") : nullptr;
    if (!readFadeTime(fades, "damage", damageFadeTime) || !readFadeTime(fades, "window", windowFadeTime) ||
        !readFadeTime(fades, "door", doorFadeTime)) {
        tq::logLine("Tower %s refused: a fade time is no number from 0 up", getPath().c_str());
        return tq::ResourceState::Refused;
    }
    return read;
}

float Tower::damageFraction(int32_t hp) const {
    if (maxHitpoints <= 0)
        return 1;
    // Points below 0 count as 0, but points above the maximum give a negative fraction: with a
    // maximum of 100, 75 gives 0.25 and 120 gives -0.2.
    return 1 - static_cast<float>(std::max(hp, 0)) / static_cast<float>(maxHitpoints);
}

void Tower::setHitpoints(int32_t hp) {
    hitpoints = maxHitpoints = hp;
    // The maximum has just become hp, so the level is either 0 or 10. It is passed as both new and
    // previous level, leaving no difference to fade.
    const float level = damageFraction(hp) * kLevels;
    display_->showDamage(level, level);
    display_->rest();
}

// Out-of-range sums saturate: the amount may come from another machine.
int32_t Tower::applyDamage(int32_t amount, HitpointBounds bounds, HitLayer hit) {
    const int32_t before = hitpoints;
    previousHitpoints = before;
    // The sum is taken in 64 bits, where two 32-bit values cannot overflow. The maximum is applied
    // before the floor, so the floor wins if it is the higher one.
    int64_t hp = int64_t{before} + amount;
    if (bounds == HitpointBounds::Clamped) {
        hp = std::min<int64_t>(hp, maxHitpoints);
        hp = std::max<int64_t>(hp, floorHitpoints);
    }
    hitpoints = static_cast<int32_t>(
        std::clamp<int64_t>(hp, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    // From 30 of 100 points, a clamped loss of 50 ends at 0 and moves the fraction from 0.7 to 1,
    // which fades in as level 10 after level 7.
    showChange(damageFraction(before), damageFraction(hitpoints));
    // The sign of the amount decides, so a strike on a tower already at its floor still plays.
    if (amount < 0 && hit == HitLayer::Played)
        display_->playHit();
    return hitpoints;
}

void Tower::showChange(float before, float after) {
    if (before == after)
        return;
    display_->showDamage(after * kLevels, before * kLevels);
    if (before < after)
        display_->fadeInDamage(damageFadeTime);
    else
        display_->cutDamageFade();
}

void Tower::playHitSound(int32_t damageDealt) {
    display_->playHitSound(damageDealt > 0 ? "Hit" : "HitShield", nextHitSource);
    nextHitSource = (nextHitSource + 1) % kHitSources;
}

bool Tower::flashLight(int32_t air) {
    if (air <= 0)
        display_->flashLight(TowerLight::Bottom, doorFadeTime);
    else
        display_->flashLight(TowerLight::Top, windowFadeTime);
    return true;
}

void Tower::playVictory() {
    display_->playVictory();
}

void Tower::playDefeat() {
    display_->playDefeat();
}
