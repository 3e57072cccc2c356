// The side's four income rates and the per-frame tick that pours income into its skills' charges.
#include "engine/core/game_clock.h"
#include "game/player/achievements_control.h"
#include "game/rules/cooldown.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/skill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kResources85Rate = 85.0f;

// The element a skill's income comes from, 0 to 4; an empty slot has none.
int elementOf(const Skill& skill) { return std::clamp(skill.costElement, 0, kElementCount); }

// Fills a free skill; otherwise adds the share, capped at the maximum, and returns what did not fit.
float pour(Skill& skill, float share) {
    skill.previousCharge = skill.charge;
    if (!(skill.cost > 0)) {
        skill.charge = skill.maxCharge;
        return share;
    }
    const float filled = skill.charge + share / skill.cost;
    skill.charge = filled <= skill.maxCharge ? filled : skill.maxCharge;
    return std::max(filled - skill.maxCharge, 0.0f) * skill.cost;
}

// The sweep of the later-ending of the two cooldowns (the own one on a tie).
float sweepOf(const Cooldown& own, const Cooldown* global, double now) {
    const Cooldown& later = global && global->endTime > own.endTime ? *global : own;
    const double span = later.endTime - later.startTime;
    return span > 0 ? static_cast<float>(std::max(later.endTime - now, 0.0) / span) : 0.0f;
}

} // namespace

void GamePlayer::setIncomeRates(const ElementAmounts& rates) {
    for (size_t e = 0; e < resources.size(); ++e)
        resources[e].setBase(rates[e]);
    writeResourceTexts();
}

void GamePlayer::addResources(const ElementAmounts& amounts) { changeResources(kUnsourced, amounts, {1, 1, 1, 1}); }

void GamePlayer::scaleResourceRates(const ElementAmounts& factors) {
    changeResources(kUnsourced, {0, 0, 0, 0}, factors);
}

void GamePlayer::changeResources(StatSource source, const ElementAmounts& amounts, const ElementAmounts& factors) {
    for (size_t e = 0; e < resources.size(); ++e)
        resources[e].change(source, amounts[e], factors[e]);
    writeResourceTexts();
}

bool GamePlayer::undoResources(StatSource source) {
    bool undone = false;
    for (StatBlock<float>& rate : resources)
        undone = rate.undo(source) || undone;
    if (undone)
        writeResourceTexts();
    return undone;
}

void GamePlayer::resetResourceModifiers() {
    for (StatBlock<float>& rate : resources) {
        rate.clearChanges();
        rate.max = std::numeric_limits<float>::max();
        rate.value = rate.base;
    }
    writeResourceTexts();
}

ElementAmounts GamePlayer::incomeRates() const {
    return {resources[0].value, resources[1].value, resources[2].value, resources[3].value};
}

void GamePlayer::writeResourceTexts() {
    skillBar_->setResourceTexts(resources[0].value, resources[1].value, resources[2].value, resources[3].value);
}

void GamePlayer::tickResources(const ElementAmounts& amounts, ShareRule rule, IncomeScale scale) {
    chargeSnapshot_.assign(skills.size(), 0);
    skillsOfElement_.fill(0);
    for (size_t i = 0; i < skills.size(); ++i) {
        if (!skills[i])
            continue;
        chargeSnapshot_[i] = static_cast<int>(skills[i]->charge);
        ++skillsOfElement_[static_cast<size_t>(elementOf(*skills[i]))];
    }
    ownCooldownIdle_.resize(skills.size(), 0);
    const float factor = scale == IncomeScale::PerFrame ? context_.matchChannel().deltaF : 1.0f;
    ElementAmounts scaled = amounts;
    for (float& amount : scaled)
        amount *= factor;
    if (rule == ShareRule::Smart)
        shareSmartly(scaled);
    else
        shareEvenly(scaled);
    refreshButtons();
    unlockResources85(amounts);
}

void GamePlayer::shareEvenly(const ElementAmounts& amounts) {
    const std::array<int, kElementCount + 1>& count = skillsOfElement_;
    // Each skill's part of its element's amount; element 0 earns nothing (a free skill still
    // fills up). The same quotient a skill would compute for itself, divided once.
    std::array<float, kElementCount + 1> share{};
    for (size_t element = 1; element < share.size(); ++element) {
        if (count[element] > 0)
            share[element] = amounts[element - 1] / static_cast<float>(count[element]);
    }
    for (const std::unique_ptr<Skill>& skill : skills) {
        if (skill)
            pour(*skill, share[static_cast<size_t>(elementOf(*skill))]);
    }
}

void GamePlayer::shareSmartly(const ElementAmounts& amounts) {
    // The unfilled skills of each element, in slot order. A free skill is full whatever its
    // element: the sharing below walks elements 1 to 4 only.
    for (std::vector<Skill*>& candidates : candidates_)
        candidates.clear();
    for (const std::unique_ptr<Skill>& skill : skills) {
        if (!skill)
            continue;
        const int element = elementOf(*skill);
        if (element == kElementNone && !(skill->cost > 0))
            pour(*skill, 0.0f);
        else if (element != kElementNone && skill->maxCharge > skill->charge)
            candidates_[static_cast<size_t>(element - 1)].push_back(skill.get());
    }
    for (size_t e = 0; e < candidates_.size(); ++e) {
        std::vector<Skill*>& candidates = candidates_[e];
        float amount = amounts[e];
        while (amount > 0 && !candidates.empty()) {
            const float share = amount / static_cast<float>(candidates.size());
            float leftover = 0;
            for (Skill* skill : candidates)
                leftover += pour(*skill, share);
            // Full skills leave, and so do those the share was too small to change.
            std::erase_if(candidates,
                          [](const Skill* s) { return s->charge >= s->maxCharge || s->charge == s->previousCharge; });
            amount = leftover;
        }
    }
}

void GamePlayer::refreshButtons() {
    const double now = context_.matchTime();
    const bool globalRunning = globalCooldown && globalCooldown->active;
    const size_t buttons = skillBar_->buttonCount();
    for (size_t i = 0; i < skills.size(); ++i) {
        if (!skills[i])
            continue;
        const Skill& skill = *skills[i];
        const bool ownRunning = skill.cooldown->active;
        if (i < buttons) {
            skillBar_->setRadial(i, sweepOf(*skill.cooldown, globalCooldown.get(), now));
            skillBar_->setProgress(i, skill.charge);
            const int before = chargeSnapshot_[i];
            const int after = static_cast<int>(skill.charge);
            // Ready when the first charge arrives outside the own cooldown, or, holding one, when the
            // own cooldown has just ended (or the slot is new).
            if (!ownRunning && ((after > before && before < 1) || (before >= 1 && !ownCooldownIdle_[i])))
                skillBar_->showReady(i);
            if (ownRunning)
                skillBar_->showNotReady(i);
            skillBar_->setCastable(i, !globalRunning && skill.charge >= 1 && !ownRunning);
        }
        ownCooldownIdle_[i] = !ownRunning;
    }
}

void GamePlayer::unlockResources85(const ElementAmounts& rates) {
    if (!countsForAchievements())
        return;
    const float largest = *std::max_element(rates.begin(), rates.end());
    const float product = rates[0] * rates[1] * rates[2] * rates[3];
    AchievementsControl* achievements = context_.achievements;
    if (achievements && largest >= kResources85Rate && product > 0)
        achievements->unlock(AchievementsControl::kResources85);
}
