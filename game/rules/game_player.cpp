#include "game/rules/game_player.h"

#include "engine/core/log.h"
#include "engine/core/quaternion.h"
#include "engine/scene/world_manager.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/match_context.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <numbers>

#include <string>

GamePlayer::GamePlayer(MatchContext& context, int side) : side(side), context_(context) {}

GamePlayer::~GamePlayer() { clearMatch(); }

void GamePlayer::prepareForMatch() {
    const std::string digit = std::to_string(side);
    globalCooldown = context_.sharedCooldown("GCDPlayer" + digit + digit);
    unitsSpawned = 0;
}

void GamePlayer::setSkill(int32_t category, int32_t index, Variant variant, int32_t skin, int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) >= skills.size())
        skills.resize(static_cast<size_t>(slot) + 1);
    std::unique_ptr<Skill> skill = createSkill(context_, category, index, variant);
    if (!skill || slot < 0)
        return;
    if (!skill->load(side)) {
        tq::logLine("Skill %s not loaded: its slot stays empty", skill->keyText().c_str());
        return;
    }
    skill->skin = skin;
    skills[static_cast<size_t>(slot)] = std::move(skill);
}

void GamePlayer::resetSkills() {
    for (const std::unique_ptr<Skill>& skill : skills) {
        if (!skill)
            continue;
        skill->endInteraction(*this);
        skill->cooldown->reset();
        skill->previousCharge = skill->charge;
        skill->charge = 0;
    }
    if (globalCooldown)
        globalCooldown->reset();
}

void GamePlayer::clearMatch() {
    skills.clear();
    units.clear();
    towerGroup.clear();
    tower.reset();
}

void GamePlayer::addElemental(std::unique_ptr<Elemental> unit) {
    unit->owner = this;
    units.push_back(std::move(unit));
    ++unitsSpawned;
    if (!countsForAchievements())
        return;
    if (unitsSpawned == AchievementsControl::kUnitsOfOneMatch && context_.achievements)
        context_.achievements->unlock(AchievementsControl::kElementalsCreate100);
    context_.countInProfile(&ProfileRecord::elementalsCreated, AchievementsControl::kElementalsCreate500);
}

std::unique_ptr<Elemental> GamePlayer::releaseElemental(const Elemental* unit) {
    const auto at = std::find_if(units.begin(), units.end(),
                                 [unit](const std::unique_ptr<Elemental>& held) { return held.get() == unit; });
    if (at == units.end())
        return nullptr;
    std::unique_ptr<Elemental> released = std::move(*at);
    units.erase(at);
    return released;
}

void GamePlayer::setTower(std::unique_ptr<Tower> made) {
    tower = std::move(made);
    towerGroup.clear();
    if (!tower)
        return;
    towerGroup.add(tower.get());
    if (context_.world) {
        if (tq::WorldArea::VisibilityGroup* effects = context_.world->area.findVisibilityGroup("Effects"))
            effects->remove(tower.get());
    }
    if (side == 2) {
        tq::Transform& placement = tower->transform();
        placement.rotation = placement.rotation * tq::Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, true);
        ++placement.version;
    }
}
