#pragma once

#include "engine/core/vector.h"

#include <cstdint>
#include <string_view>

// The tower's two lights: the windows high up, the door low down.
enum class TowerLight : uint8_t { Top, Bottom };

// What a side's tower shows and plays of its rules: its damage level, the fade of a new level,
// its hit layer, its light flashes, its end of match, its hit sounds. The tower drives it; the
// match presentation implements it over the tower's material, animation state machine and sound
// sources, and makes it for each tower a side takes (MatchPresentation::makeTowerDisplay). Game
// thread only.
class TowerDisplay {
public:
    virtual ~TowerDisplay() = default;

    // The damage level and the one before it, each the damage fraction times 10: 0 undamaged,
    // 10 destroyed, below 0 for hit points above the maximum.
    virtual void showDamage(float damage, float previous) = 0;
    // The new, higher level fades in over the seconds, the damage layer following it.
    virtual void fadeInDamage(float seconds) = 0;
    // A running fade stops and the level shows whole.
    virtual void cutDamageFade() = 0;
    // The hit layer plays once, out and back.
    virtual void playHit() = 0;
    // The light is lit after the seconds and out again after twice them.
    virtual void flashLight(TowerLight light, float seconds) = 0;
    // The resting state, without damage or hit layer.
    virtual void rest() = 0;
    virtual void playVictory() = 0;
    virtual void playDefeat() = 0;
    // A random entry of the sound table's list ("Hit", "HitShield") plays on the hit source of
    // that number (0 to 4); an empty or missing list plays nothing.
    virtual void playHitSound(std::string_view list, uint32_t source) = 0;
    // The model takes the scenery's hue, saturation and lightness ("HueSatLight").
    virtual void tint(const tq::Vector3& /*hueSatLight*/) {}
    // The model joins the match world's drawn effects, as the tower joins them at every reset
    // (which empties them first).
    virtual void enterWorld() {}
};

// A tower that shows and plays nothing.
class NullTowerDisplay : public TowerDisplay {
public:
    void showDamage(float, float) override {}
    void fadeInDamage(float) override {}
    void cutDamageFade() override {}
    void playHit() override {}
    void flashLight(TowerLight, float) override {}
    void rest() override {}
    void playVictory() override {}
    void playDefeat() override {}
    void playHitSound(std::string_view, uint32_t) override {}
};
