#include "game/player/achievements_control.h"

#include <algorithm>

void AchievementsControl::unlock(uint32_t index) {
    if (!isUnlocked(index))
        unlocked_.push_back(index);
}

bool AchievementsControl::isUnlocked(uint32_t index) const {
    return std::find(unlocked_.begin(), unlocked_.end(), index) != unlocked_.end();
}
