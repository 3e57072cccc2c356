#pragma once

#include "game/rules/skill_key.h"

// The skill keys the rules and the computer opponent name, one name each: a key named here is
// written no other way (not as a number, not as a category and an index). Each key's definition
// is the folder of data/skills/ the key names, whose file says what it is.
namespace skill_keys {

// Units with rules of their own.
inline constexpr SkillKey kWeakUnit = 208;
inline constexpr SkillKey kTornado = 405;
inline constexpr SkillKey kTempest = 501;
inline constexpr SkillKey kSnowball = 602;
inline constexpr SkillKey kAsh = 603;
inline constexpr SkillKey kShadow = 607;

// Player skills the rules or the computer single out.
inline constexpr SkillKey kHaste = 204;
inline constexpr SkillKey kCampfire = 210;
inline constexpr SkillKey kLightningStrike = 303;
inline constexpr SkillKey kImmunity = 807;
// The sentence whose skill grows dearer with every unit it sentenced.
inline constexpr SkillKey kPricedSentence = 902;
inline constexpr SkillKey kProtection = 903;
inline constexpr SkillKey kMeteor = 1002;

// The rules' internal effects (category 99).
inline constexpr SkillKey kSnowballFreeze = 9901;
inline constexpr SkillKey kPrismAura = 9902;
inline constexpr SkillKey kTempestStrike = 9903;
inline constexpr SkillKey kTornadoContact = 9904;
inline constexpr SkillKey kCaptureNerf = 9905;
inline constexpr SkillKey kPlagueSlow = 9906;
inline constexpr SkillKey kFlagCarrier = 9907;
inline constexpr SkillKey kTimeSlow = 9908;
inline constexpr SkillKey kTimeDrain = 9909;
inline constexpr SkillKey kDeathPenalty = 9910;
inline constexpr SkillKey kStrikeShield = 9912;
inline constexpr SkillKey kDrainMarker = 9917;
inline constexpr SkillKey kTowerShield = 9999;

} // namespace skill_keys

