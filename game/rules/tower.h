#pragma once

#include "engine/scene/entity.h"
#include "game/rules/tower_display.h"

#include <cstdint>
#include <memory>

// Whether a change of hit points stays within the maximum and the floor.
enum class HitpointBounds : bool { Free, Clamped };
// Whether a loss of hit points plays the tower's hit layer.
enum class HitLayer : bool { Still, Played };

// A side's tower: the entity at its end of the board whose hit points are the side's life. World
// data and game modes create it by the class name "Tower" or the alias "PTWR"; a player owns the
// tower of its side. What the tower shows goes to its display, which the presentation gives it
// when a player takes it. Game thread only, except reading on the match loader task.
class Tower : public tq::Entity {
    TQ_RESOURCE_CLASS(Tower)

    // Hit sounds take these sources in turn.
    static constexpr uint32_t kHitSources = 5;

    Tower* asTower() override { return this; }

    // The entity's reader, then "properties" > "hitpoints" (current and maximum) and "fadetimes"
    // ("damage", "window", "door", in seconds; an absent one keeps 0.5). The entity's state is
    // kept: a tower without a renderable reads as incomplete, which the match accepts. Refused,
    // with a log line, when "hitpoints" is no integer or a fade time no number from 0 up.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Current and maximum hit points := hp; the display rests at the level of hp: undamaged, or
    // destroyed for hp of 0 or less.
    void setHitpoints(int32_t hp);
    // Adds the amount (below 0 hurts, above 0 heals), within the maximum and then the floor when
    // clamped; the new hit points. A changed damage level is shown, fading in when it grew and at
    // once when it fell; a loss plays the hit layer when asked.
    int32_t applyDamage(int32_t amount, HitpointBounds bounds, HitLayer hit);
    // The hit sound of a strike that did that much damage ("Hit"; "HitShield" for none) on the
    // next hit source. The sources advance whether or not anything plays.
    void playHitSound(int32_t damageDealt);
    // The unit of that air count entering the board at this tower flashes the door light (no air)
    // or the window light. True.
    bool flashLight(int32_t air);
    void playVictory();
    void playDefeat();
    // 1 - max(hp, 0) / maximum, from 0 (undamaged) to 1 (destroyed); a maximum of 0 or less
    // counts as destroyed.
    float damageFraction(int32_t hp) const;

    int32_t hitpoints = 100;
    int32_t maxHitpoints = 100;
    int32_t floorHitpoints = 0;
    int32_t previousHitpoints = 0;
    // Seconds of a new damage level's fade, and of a window or door flash.
    float damageFadeTime = 0.5f;
    float windowFadeTime = 0.5f;
    float doorFadeTime = 0.5f;
    uint32_t nextHitSource = 0;

    // What the tower shows.
    TowerDisplay& display() const { return *display_; }

private:
    friend class GamePlayer;

    void showChange(float before, float after);

    std::unique_ptr<TowerDisplay> display_ = std::make_unique<NullTowerDisplay>();
};
