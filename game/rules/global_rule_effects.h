#pragma once

#include "game/rules/effect.h"
#include "game/rules/game_player.h"

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

// Global effects that change a rule of the match for both sides: cast once, without an owner or
// targets, when play starts, they change a number of the match at once or adjust effects and units
// as they appear, and end only with the match reset. Their definitions sit in
// "data/geffects/IIII/effect.xml"; each class reads its own keys below "properties", then the base
// reader, whose "target" overrides filter flags a class set. A key's number that is no finite
// number keeps its default, with one log line. Game thread only.

// Scales each element's base income of both sides by the factor of that element; the filter flags
// of the elements whose factor is positive are set. Silent: no player hook reaches it.
class GEffectResourceMult : public Effect {
public:
    using Effect::Effect;

    // "resourceMult": "air", "water", "fire", "earth".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    // Divides each base term by its factor again; a factor of 0 cannot be divided out, so that
    // element gets back the base it had at the start.
    void onEnd() override;

    float air = 1.0f;
    float water = 1.0f;
    float fire = 1.0f;
    float earth = 1.0f;

private:
    ElementAmounts factors() const { return {air, water, fire, earth}; }

    // The base terms of side 1 and side 2 that the start replaced.
    std::array<ElementAmounts, 2> kept_{};
};

// Every lane's capture maximum becomes (add + maximum) x mult. Silent.
class GEffectZoneCap : public Effect {
public:
    using Effect::Effect;

    // "capMod": "add", "mult".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    // maximum / mult - add, the inverse of the start; with mult 0 the maximum the start replaced.
    // The board keeps its maxima from match to match, so each restart starts from the same ones.
    void onEnd() override;

    float mult = 1.0f;
    float add = 0;

private:
    // The lanes' maxima before the start, in lane order.
    std::vector<float> kept_;
};

// Both sides' skill cooldowns and skill costs. Silent.
class GEffectSkillMod : public Effect {
public:
    using Effect::Effect;

    // "costMod" and "cooldownMod": "add", "mult".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The cooldown modifier of each side takes the add term and the factor; every skill of side 1,
    // then of side 2, costs (base cost + costAdd) x costMult. From the base cost, so that a
    // restarted match does not apply it twice.
    void onStart() override;
    // Each cooldown modifier back to its base: no changes, no upper bound. Costs stay as they are.
    void onEnd() override;

    float costMult = 1.0f;
    float costAdd = 0;
    float cooldownMult = 1.0f;
    float cooldownAdd = 0;
};

// Speed-changing unit effects (keys 204, 409, 410, 414, 509) that join the match get a stronger
// speed term: (term + add) x mult, before they are cast.
class GEffectSpeedUp : public Effect {
public:
    GEffectSpeedUp(MatchContext& context, int32_t category, int32_t index, Variant variant)
        : Effect(context, category, index, variant) {
        listener = true;
    }

    // "speedMod": "add", "mult".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    bool onEffectAdded(Effect* added) override;

    float add = 0;
    float mult = 1.0f;
};

// Effects of the listed keys that join the match last (add + duration) x mult, and the freezes
// among them (503, 806) freeze as much longer; 806 keeps its own duration. A listed snowball (602)
// that joins a side freezes longer. An endless (negative) duration stays endless.
class GEffectSkillDuration : public Effect {
public:
    GEffectSkillDuration(MatchContext& context, int32_t category, int32_t index, Variant variant)
        : Effect(context, category, index, variant) {
        listener = true;
    }

    // "durationMod": "add", "mult"; each "effect" with "id" lists a key.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    bool onUnitSpawned(Elemental* unit) override;
    bool onEffectAdded(Effect* added) override;

    float add = 0;
    float mult = 1.0f;
    // Membership only: never walked.
    std::unordered_set<SkillKey> keys;

private:
    double stretched(double seconds) const { return (add + seconds) * mult; }
};

// New units of the chosen elements become giants (strength + 1 and the giant look); special units
// never. A tier-1 unit qualifies by any chosen element it has, a higher-tier unit by air alone.
class GEffectGiants : public Effect {
public:
    using Effect::Effect;

    void onStart() override { startGlobally(); }
    bool onUnitSpawned(Elemental* unit) override;
};

// New units of the chosen elements split in two when they fall.
class GEffectSplitT2 : public Effect {
public:
    using Effect::Effect;

    void onStart() override { startGlobally(); }
    bool onUnitSpawned(Elemental* unit) override;
};

// A cast enchant (other than 402) runs for reduction x its duration and spreads, for as long, to
// every other lane its owner holds: muted copies that neither expire it nor one another.
class GEGlobalEnchants : public Effect {
public:
    GEGlobalEnchants(MatchContext& context, int32_t category, int32_t index, Variant variant)
        : Effect(context, category, index, variant) {
        listener = true;
    }

    // "reduction" (element text).
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    bool onEffectCast(Effect* cast) override;

    float reduction = 0.6f;
    // Set while its own copies are cast, which it must not spread again.
    bool busy = false;

private:
    void spreadCopies(const Effect& enchant);
};

// No lane can be taken or lost any more (capture maximum +infinity); with autoZones the lanes
// between the two home lanes go to the sides in turn, side 2 first, the middle lane of an odd count
// keeping its owner.
class GEFixedZones : public Effect {
public:
    using Effect::Effect;

    // Attribute "autoZones" of "properties".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;

    bool autoZones = true;
};

// On the deciding machine, one lane buff on every lane, upgraded, muted and owned by the lane's
// owner: a key drawn from set 0 for the two home lanes, from set 2 for the middle lane of an odd
// count, from set 1 for the others. It is finished after one frame; the buffs run on.
class GEFixedBuffs : public Effect {
public:
    using Effect::Effect;

    // Each "buff" with "set" (0 when absent; other than 0 to 2 ignored) and "id".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // A set without keys draws nothing, and its lanes stay bare (one log line); the other sets
    // still draw, in set order.
    void onStart() override;

    std::array<std::vector<SkillKey>, 3> sets;

private:
    // 0 when the set is empty.
    SkillKey draw(size_t set);
    void placeBuff(BoardLane& lane, SkillKey key);
};
