#pragma once

#include <cstdint>
#include <string>

// A skill key names a skill, the unit it spawns and the effect it casts: category x 100 + index,
// the index 0 to 99. Categories 1 to 11 are player skills, 99 the rules' internal effects, 100
// the global effects and tutorial stages, 999 the hack effect.
using SkillKey = int32_t;

// The last category whose definitions live in "data/skills/"; above it, "data/geffects/".
inline constexpr int32_t kLastSkillCategory = 99;

// Which definition of a key an object uses: the basic one or the upgraded ("+") one.
enum class Variant : bool { Basic, Upgraded };

inline constexpr SkillKey makeSkillKey(int32_t category, int32_t index) { return category * 100 + index; }
inline constexpr int32_t keyCategory(SkillKey key) { return key / 100; }
inline constexpr int32_t keyIndex(SkillKey key) { return key % 100; }

// The category and the index, each with a leading "0" below 10, joined by "_" ("01_02", "11_37").
std::string keyText(int32_t category, int32_t index);

// The data folder of a key: "data/skills/" + key text + "/" up to category 99, above it
// "data/geffects/" + the global effect's number in four zero-filled digits + "/" (10001:
// "data/geffects/0001/", 10100: "data/geffects/0100/"; the hack 99999: "data/geffects/0099/").
std::string keyFolder(int32_t category, int32_t index);

// A unit created on the host travels to the guest as a 32-bit word: the key in bits 0 to 29, the
// upgraded flag in bit 30, side 2 in bit 31.
struct ElementalWireCode {
    SkillKey key = 0;
    bool upgraded = false;
    // 1 or 2.
    int side = 1;
};

uint32_t encodeElementalWireCode(const ElementalWireCode& code);
ElementalWireCode decodeElementalWireCode(uint32_t word);
