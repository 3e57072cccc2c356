/*
 * Sets marks on tiles found through the caller's lookup, so this code needs no knowledge of the
 * list itself; a tile the lookup does not return, or a marker a tile lacks, is passed over.
 */
#include "game/frontend/skill_tile_marks.h"

#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

void moveSelectionGlow(UISkillButton*& selected, UISkillButton& tile) {
    // The old glow goes out before the new one lights, so choosing the selected tile again leaves
    // it lit.
    if (selected && selected->glow)
        selected->glow->setVisible(false);
    selected = &tile;
    if (tile.glow)
        tile.glow->setVisible(true);
}

UISkillButton* markKnownSkill(const QuorvyData& data, const RecipeRecord& record, int32_t key,
                              const std::function<UISkillButton*(int32_t)>& tileOf) {
    // A key of 0 means there is no related skill, and the lookup is not asked.
    if (UISkillButton* dressed = record.skin ? tileOf(record.skin) : nullptr)
        if (dressed->disguiseMarker)
            dressed->disguiseMarker->setActive(true);
    if (UISkillButton* upgraded = record.upgrade ? tileOf(record.upgrade) : nullptr) {
        if (upgraded->passiveMarker)
            upgraded->passiveMarker->setActive(true);
        upgraded->setCooldownGroupIcon(data.record(record.upgrade).cooldownGroupPlus);
    }
    UISkillButton* own = tileOf(key);
    if (!own)
        return nullptr;
    own->setIconVisible(true);
    for (tq::UIComponent* shown :
         {static_cast<tq::UIComponent*>(own->nameLabel), static_cast<tq::UIComponent*>(own->cooldownGroupIcon)})
        if (shown)
            shown->setActive(true);
    return own;
}
