/*
 * Adds or removes an effect's icon on its owner's buff bar, and counts how many of the owner's
 * listed effects share that icon.
 */
#include "game/rules/effect_icons.h"

#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/skill_bar_view.h"

#include <algorithm>

namespace {

BuffBarView* ownerBar(const Effect& effect) {
    return effect.owner ? effect.owner->buffBar() : nullptr;
}

} // namespace

void showOwnerIcon(const Effect& effect) {
    if (BuffBarView* bar = ownerBar(effect))
        bar->addEffect(effect);
}

void hideOwnerIcon(const Effect& effect) {
    if (BuffBarView* bar = ownerBar(effect))
        bar->removeEffect(effect);
}

int showCountedOwnerIcon(const Effect& effect) {
    showOwnerIcon(effect);
    if (!effect.owner)
        return 1;
    const std::vector<Effect*>& listed = effect.owner->effects();
    // The effect itself is skipped here and counted by the 1 below, so the answer does not depend
    // on whether the owner lists it yet: two others with the icon give 3.
    const auto others = std::count_if(listed.begin(), listed.end(), [&effect](const Effect* other) {
        return other && other != &effect && other->owner == effect.owner && other->iconId == effect.iconId;
    });
    return 1 + static_cast<int>(others);
}
