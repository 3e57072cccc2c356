#pragma once

#include <cstdint>
#include <functional>

class QuorvyData;
class UISkillButton;
struct RecipeRecord;

// What the screens listing skill tiles (the draft, the spellbook) show of the skills a player knows.

// The glow leaves the selected tile, if any, for the tile, which becomes the selected one.
void moveSelectionGlow(UISkillButton*& selected, UISkillButton& tile);

// Marks among the listed tiles what a known skill's record relates to: the tile of the skill a
// known disguise dresses, and the "+" form of the skill a known upgrade upgrades. The known skill's
// own tile shows its icon, name and cooldown group. That own tile; null when it is not listed.
UISkillButton* markKnownSkill(const QuorvyData& data, const RecipeRecord& record, int32_t key,
                              const std::function<UISkillButton*(int32_t)>& tileOf);
