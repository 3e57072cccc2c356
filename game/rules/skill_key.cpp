/*
 * Turns a skill's category and index into the text and folder that locate its definition, and
 * packs a key with its upgraded flag and side into one 32-bit word and back. Both directions share
 * the same masks, so a change to the layout changes what the two peers exchange.
 */
#include "game/rules/skill_key.h"

#include <cstdio>

namespace {

constexpr uint32_t kKeyMask = 0x3FFFFFFFu;
constexpr uint32_t kUpgradedBit = 1u << 30;
constexpr uint32_t kSide2Bit = 1u << 31;

} // namespace

std::string keyText(int32_t category, int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%02d", category, index);
    return text;
}

std::string keyFolder(int32_t category, int32_t index) {
    if (category <= kLastSkillCategory)
        return "data/skills/" + keyText(category, index) + "/";
    // Global effects count on past 99 into category 101 (key 10100 is global effect 100); a match
    // definition's start effects (category 999, the hack 99999) keep their index.
    const int32_t global = category == kLastSkillCategory + 2 ? 100 + index : index;
    char text[48];
    std::snprintf(text, sizeof text, "data/geffects/%04d/", global);
    return text;
}

// Key 208, upgraded, on side 2 becomes 0xC00000D0. A side other than 2 leaves bit 31 clear and
// decodes as 1.
uint32_t encodeElementalWireCode(const ElementalWireCode& code) {
    uint32_t word = static_cast<uint32_t>(code.key) & kKeyMask;
    if (code.upgraded)
        word |= kUpgradedBit;
    if (code.side == 2)
        word |= kSide2Bit;
    return word;
}

ElementalWireCode decodeElementalWireCode(uint32_t word) {
    return {static_cast<SkillKey>(word & kKeyMask), (word & kUpgradedBit) != 0, (word & kSide2Bit) ? 2 : 1};
}
