// The spellbook's lab: placing skills in the two slots, combining them for reagents into a
// failure, a known skill or a new one, and spending clues on a skill that can be made now.
#include "game/frontend/spellbook.h"

#include "engine/animation/tween_animator.h"

#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

// Ids that discover passes to unlockAchievement: for the 50th known skill, for the 100th, and for
// the last result a recipe yields.
constexpr uint32_t kSkills50 = 2;
constexpr uint32_t kSkills100 = 3;
constexpr uint32_t kSkillsAll = 4;
// How many numbered variants each message has. numberedToken picks from 01 up to this number, so
// the string table needs an entry for each of them.
constexpr uint32_t kFailureMessages = 19;
constexpr uint32_t kClueMessages = 7;
constexpr float kScrollTime = 0.5f;
// Results up to this key (the base elementals) are never a clue's target.
constexpr int32_t kLowestClueTarget = 100;
// Cap on the tier a clue names: an ingredient with key 1203 gives 12 and is shown as 10.
constexpr int32_t kTopTier = 10;

// A click or a double click with key 0 or 1. The size is tested first because the payload bytes
// are read right after it.
bool anyClickOrDouble(const tq::Message& m) {
    if (m.id != msg::kOnPointerUp || m.size < msg::kUpSize)
        return false;
    const int key = m.payload[msg::kKeyOffset];
    return (key == 0 || key == 1) && (tq::isUIClick(m, key) || (m.payload[msg::kInsideOffset] && m.payload[msg::kDoubleOffset]));
}

// A key-1 click or double click, or a key-0 double click.
bool isRemoveGesture(const tq::Message& m) {
    if (m.id != msg::kOnPointerUp || m.size < msg::kUpSize)
        return false;
    // The double-click bit counts only when the release was inside the part; key 1 passes either
    // way, key 0 only with this.
    const bool twice = m.payload[msg::kInsideOffset] && m.payload[msg::kDoubleOffset];
    return tq::isUIClick(m, 1) || (twice && m.payload[msg::kKeyOffset] <= 1);
}

// Picks one of the count variants at random. The remainder runs from 0 to count - 1, hence the +
// 1: with 19 variants a draw of 40 leaves 2 and gives "@CombineFailedMessage03@". Two digits are
// padded to match the token names.
std::string numberedToken(const char* stem, uint32_t count) {
    char token[48];
    std::snprintf(token, sizeof token, "@%s%02u@", stem, tq::RandomU32() % count + 1);
    return token;
}

} // namespace

void Spellbook::wireLab() {
    messages.addFromNamedSender(msg::kOnPointerUp, "SpellBook_LabSlot1", [this](const tq::Message& m) {
        if (!isRemoveGesture(m))
            return true;
        gameThread_.claim();
        removeFromLab();
        // The lock makes combine keep the first slot's skill. That skill has just gone or been
        // replaced by the second one, so the lock is released too. The value is written directly,
        // so the checkbox's look and its announcement have to follow by hand.
        lockButton->checkValue = 0;
        lockButton->setState(lockButton->rememberedState);
        lockButton->announceChecked();
        return true;
    });
    messages.addFromNamedSender(msg::kOnPointerUp, "SpellBook_LabSlot2", [this](const tq::Message& m) {
        if (isRemoveGesture(m)) {
            gameThread_.claim();
            emptySecondSlot();
        }
        return true;
    });
    messages.addFromNamedSender(msg::kOnPointerUp, "SpellBook_CombineBtn", [this](const tq::Message& m) {
        if (tq::isUIClick(m, 0) || tq::isUIClick(m, 1)) {
            gameThread_.claim();
            combine();
        }
        return true;
    });
    // Makes a popup close itself when clicked. dropPointer takes back the pointer flag that
    // failCombination set to make the popup clickable; a negative step leaves the tutorial where
    // it is. The name is kept as a bare pointer by the handler, so it must be a string literal or
    // live as long.
    const auto closes = [this](const char* name, bool dropPointer, int32_t step) {
        messages.addFromNamedSender(msg::kOnPointerUp, name, [this, name, dropPointer, step](const tq::Message& m) {
            if (!anyClickOrDouble(m))
                return true;
            gameThread_.claim();
            tq::UIComponent* popup = part(name);
            hidePopup(popup);
            if (dropPointer && popup)
                popup->setInteraction(flags::kPointer, false);
            if (step >= 0)
                setTutorialPhase(step);
            return true;
        });
    };
    closes("SpellBook_CombineFailedPopup", true, 4);
    closes("SpellBook_NewCluePopup", true, -1);
    // This popup keeps its pointer flag, since showKnownResult does not switch it on when showing
    // it.
    closes("SpellBook_AlreadyKnownPopup", false, -1);
    onClickOrDouble("SpellBook_SuccessOK", [this] {
        hidePopup(part("SpellBook_CombineSuccessPopup"));
        // A stored phase of 3 or 4 is resumed as it stands; any other phase, or no profile, passes
        // 99.
        const int32_t phase = player() ? player()->spellbookPhase : 0;
        setTutorialPhase(phase == 3 || phase == 4 ? phase : 99);
    });
    // Both buttons lead to the same reveal, but only the Button source costs a clue and raises the
    // level.
    onClick("SpellBook_ClueBtn", [this] { useClue(ClueSource::Button); });
    onClick("SpellBook_ClueReminderBtn", [this] { useClue(ClueSource::Reminder); });
    onClick("SpellBook_ClueOK", [this] { closeCluePopup(); });
}

// ---------------------------------------------------------------------------------------------
// The slots

int32_t Spellbook::labSkill(int which) const {
    // Any number other than 1 reads the second slot.
    const UISkillButton* slot = which == 1 ? labSlot1 : labSlot2;
    return filled(slot) ? slot->skillKey : 0;
}

// Fills the first slot, then the second; with both filled, or a skill the player does not know,
// nothing happens. The same skill may be put in both slots, as the key is not compared with the
// other slot's.
void Spellbook::placeInLab(int32_t key) {
    gameThread_.claim();
    if (!root || !knows(key))
        return;
    UISkillButton* slot = !filled(labSlot1) ? labSlot1 : !filled(labSlot2) ? labSlot2 : nullptr;
    if (!slot)
        return;
    showInSlot(*slot, key);
    slot->setContextHelp("@TextSpellBookMOver25@", -1);
    // One skill cannot be combined, so the combine button and the tutorial wait until the second
    // slot is filled.
    if (slot == labSlot1) {
        slot->pulse();
        return;
    }
    // The same sum that combine charges: with a base price of 10 and skills priced 5 and 7 it is
    // 22, and exactly 22 reagents are enough.
    const uint32_t cost = combinationData->basePrice() + combinationData->record(labSlot1->skillKey).price +
                          combinationData->record(key).price;
    if (player()->reagents >= cost)
        setEnabled(combineButton, true);
    setTutorialPhase(2);
}

// Takes one skill out and closes the gap: A and B become B and an empty slot, and a second call
// empties both. The second slot is thus not left filled behind an empty first one, which
// placeInLab relies on when it takes a filled first slot to mean the second is being completed.
void Spellbook::removeFromLab() {
    gameThread_.claim();
    if (!root)
        return;
    if (filled(labSlot2)) {
        showInSlot(*labSlot1, labSlot2->skillKey);
        emptySlot(*labSlot2);
    } else {
        emptySlot(*labSlot1);
    }
    // At most one slot is filled now, whichever branch ran.
    setEnabled(combineButton, false);
}

void Spellbook::emptySecondSlot() {
    if (!root)
        return;
    emptySlot(*labSlot2);
    setEnabled(combineButton, false);
}

// ---------------------------------------------------------------------------------------------
// Combining

namespace {

// Does nothing while no achievements control is registered.
void unlockAchievement(uint32_t id) {
    if (AchievementsControl* control = AchievementsControl::global.load())
        control->unlock(id);
}

} // namespace

// Runs one attempt from the two slots. The outcome is shown first and the result stored in the
// profile afterwards, so discover still sees the old counts and adds one itself. The slots are
// emptied next, the price is taken, and the counters and the save come last so that they cover
// every change.
void Spellbook::combine() {
    gameThread_.claim();
    PlayerProfile* profile = player();
    if (!root || !profile || !combinationData || !filled(labSlot1) || !filled(labSlot2))
        return;
    const int32_t a = labSlot1->skillKey;
    const int32_t b = labSlot2->skillKey;
    const uint32_t cost =
        combinationData->basePrice() + combinationData->record(a).price + combinationData->record(b).price;
    // The price is checked again here whatever the button's state; it also keeps the unsigned
    // subtraction below from wrapping.
    if (profile->reagents < cost)
        return;
    // A result of 0 means that the pair makes nothing.
    const int32_t result = combinationData->resultOf(a, b);
    const bool known = result != 0 && knows(result);
    // Old hints and the timer are cleared before the outcome, because discover may bring up a
    // category hint of its own.
    fadeOutHints();
    hintTimer.stop();
    // Taken before the result is stored, so the log entry holds the count the attempt started
    // with: a discovery made with 12 known skills is logged with 12.
    const int32_t knownBefore = static_cast<int32_t>(profile->knownSkillCount());
    if (result == 0)
        failCombination();
    else if (!known)
        discover(result);
    profile->attempts.push_back({.a = a, .b = b, .skills = knownBefore});
    if (result != 0)
        profile->setKnownSkill(result, known ? SkillNews::Seen : SkillNews::New, SkillLook::Plain);
    // With the lock on, the first skill stays for the next attempt. Without it two removals are
    // needed, as the first one merely moves the second skill down.
    if (lockButton->checkValue != 0) {
        emptySlot(*labSlot2);
        setEnabled(combineButton, false);
    } else {
        removeFromLab();
        removeFromLab();
    }
    // Making a known skill again is free; a failure and a discovery both cost the full price.
    if (known)
        showKnownResult(result);
    else
        profile->reagents -= cost;
    // The new result is already stored here, so the count is compared without the + 1 that
    // discover needs. Once the last result is known, the remaining reagents and clues are dropped.
    if (knownResultCount() == combinationData->results().size()) {
        profile->reagents = 0;
        profile->clues = 0;
        profile->spellbookComplete = true;
    }
    refreshCounters();
    profile->save();
}

void Spellbook::failCombination() {
    PlayerProfile* profile = player();
    // The counters stop at their largest value: a profile may come with any.
    if (profile->failedAttempts < UINT32_MAX)
        profile->failedAttempts += 1;
    // With freeclue at 5, failures 5, 10 and 15 bring a clue. A value of 0 is raised to 1, which
    // avoids dividing by zero and makes each failure bring one.
    const bool clue = profile->failedAttempts % std::max(profile->freeclue, 1u) == 0;
    tq::UIComponent* popup;
    if (clue) {
        if (profile->clues < UINT32_MAX)
            profile->clues += 1;
        // Both popups read their message from this one entry, so it is set before the popup is
        // refreshed.
        setText("CombineFailedMessage", numberedToken("CombineNewClue", kClueMessages));
        popup = part("SpellBook_NewCluePopup");
        playSound("ClueFound");
    } else {
        setText("CombineFailedMessage", numberedToken("CombineFailedMessage", kFailureMessages));
        popup = part("SpellBook_CombineFailedPopup");
        playSound("SkillFailed");
    }
    showPopup(popup);
    // Lets the popup receive the click that closes it; its handler in wireLab switches the flag
    // off again.
    popup->setInteraction(flags::kPointer, true);
    popup->refresh();
}

// Shows a first-time result: uncovers its tile, updates related tiles, scrolls to it and opens the
// success popup. The profile does not hold the result yet, as combine stores it after this
// returns. A result without a list tile still gets its popup.
void Spellbook::discover(int32_t result) {
    PlayerProfile* profile = player();
    const RecipeRecord& record = combinationData->record(result);
    // A clue target that has been made needs no more clues. With 0 stored the reminder does
    // nothing and the next clue picks a new target.
    if (profile->lastClueSkill == result)
        profile->lastClueSkill = 0;
    UISkillButton* button = listButtonOf(result);
    if (button) {
        button->setIconVisible(true);
        for (tq::UIComponent* shown : {static_cast<tq::UIComponent*>(button->cooldownGroupIcon),
                                       static_cast<tq::UIComponent*>(button->nameLabel), button->newMarker})
            if (shown)
                shown->setActive(true);
        button->setContextHelp("@TextSpellBookMOver23@", record.categoryIndex);
    }
    markRelatives(result);
    // Unfolds the groups before the layout: layoutList does not move tiles of a folded group, so
    // the new tile would stay hidden and the scroll below would use an outdated position.
    for (tq::UICheckbox* header : groupHeaders) {
        header->checkValue = 0;
        header->setState(header->rememberedState);
    }
    layoutList(ordering);
    // The tile's x plus the scroll offset is its place in view: x 2400 with an offset of -1500
    // gives 900. It must follow layoutList, which sets that x.
    if (button)
        spellList->smoothScrollBy(button->localTransform.position.x + spellList->scrollTransform.position.x,
                                  kScrollTime);
    showSuccessIcon(result);
    if (button)
        button->publishTooltipTexts(elementColorKey(record.element));
    // The first letter of the category picks which of the two tooltips is shown; an empty category
    // gets the plain one.
    const bool passive = !record.category.empty() && (record.category[0] == 'P' || record.category[0] == 'D');
    if (tq::UIComponent* plain = part("SpellBook_SuccessTooltip"))
        plain->setActive(!passive);
    if (tq::UIComponent* passiveTip = part("SpellBook_SuccessTooltipPassive"))
        passiveTip->setActive(passive);
    tq::UIComponent* popup = part("SpellBook_CombineSuccessPopup");
    popup->refresh();
    showPopup(popup);
    // A newly found tile can already carry the marker, because markRelatives sets it even on an
    // undiscovered tile when the upgrade was found first.
    const bool plus = button && UISkillButton::partActive(button->passiveMarker);
    setBadge(popup, plus ? record.cooldownGroupPlus : record.cooldownGroup);
    // The hint index is zero-based, so category 1 asks for hint 0.
    showCategoryHint(record.categoryIndex - 1);
    playSound("SkillFound");
    // Adds the skill combine has yet to store: 49 known before makes this the 50th. The same holds
    // for the result count below.
    const size_t count = profile->knownSkillCount() + 1;
    if (count == 50) {
        unlockAchievement(kSkills50);
    } else if (count == 100) {
        unlockAchievement(kSkills100);
    } else if (knownResultCount() + 1 == combinationData->results().size()) {
        unlockAchievement(kSkillsAll);
        profile->clues = 0;
        profile->spellbookComplete = true;
    }
}

// A discovered skill marks the tile of the skill that dresses it and of the skill it upgrades.
void Spellbook::markRelatives(int32_t result) {
    PlayerProfile* profile = player();
    const RecipeRecord& record = combinationData->record(result);
    // A key of 0 means there is no such skill. The marker is set whether or not that skill is
    // known, but only a known one is stored and flagged as new.
    if (UISkillButton* dressed = record.skin ? listButtonOf(record.skin) : nullptr) {
        if (dressed->disguiseMarker)
            dressed->disguiseMarker->setActive(true);
        if (knows(record.skin)) {
            profile->setKnownSkill(record.skin, SkillNews::New, SkillLook::Skin);
            if (dressed->newMarker)
                dressed->newMarker->setActive(true);
        }
    }
    UISkillButton* upgraded = record.upgrade ? listButtonOf(record.upgrade) : nullptr;
    if (!upgraded)
        return;
    // Set before the cooldown icon is chosen below, since that choice depends on this marker.
    if (upgraded->passiveMarker)
        upgraded->passiveMarker->setActive(true);
    if (!knows(record.upgrade))
        return;
    const RecipeRecord& up = combinationData->record(record.upgrade);
    // Storing the skill again would overwrite its look, so a skin it already has is passed along.
    profile->setKnownSkill(record.upgrade, SkillNews::New,
                           profile->skillSkin(record.upgrade) ? SkillLook::Skin : SkillLook::Plain);
    if (upgraded->newMarker)
        upgraded->newMarker->setActive(true);
    upgraded->publishTooltipTexts(elementColorKey(up.element));
    upgraded->setCooldownGroupIcon(UISkillButton::partActive(upgraded->passiveMarker) ? up.cooldownGroupPlus
                                                                                        : up.cooldownGroup);
}

void Spellbook::showKnownResult(int32_t result) {
    showPopup(part("SpellBook_AlreadyKnownPopup"));
    auto* icon = root->findByName<UISkillButton>("SpellBook_AlreadyKnownSkillIcon");
    // The popup reuses one icon, so the look left by an earlier result is cleared first.
    icon->clearLook();
    showInSlot(*icon, result);
    icon->showName(true, false);
    playSound("SkillKnown");
}

// ---------------------------------------------------------------------------------------------
// Clues

void Spellbook::useClue(ClueSource source) {
    // Handles both clue controls. The reminder shows the current target again at its present
    // level, free of charge; the button goes on with that target or picks a new one, then spends a
    // clue.
    gameThread_.claim();
    PlayerProfile* profile = player();
    if (!root || !profile || !combinationData)
        return;
    if (source == ClueSource::Reminder) {
        if (profile->lastClueSkill != 0)
            revealClue(source);
        return;
    }
    if (profile->clues == 0)
        return;
    // A target the recipes no longer make counts as none.
    const int32_t target = profile->lastClueSkill;
    // A target is continued from level -1 to 1. At level 2 its three steps have been shown, so the
    // next clue starts another; so does a target that has since been learnt.
    const bool keepTarget = target != 0 && profile->lastClueLevel >= -1 && profile->lastClueLevel < 2 &&
                            !knows(target) && isResult(target);
    if (!keepTarget) {
        chooseClueTarget();
        if (profile->lastClueLevel != -1)
            return;
    }
    revealClue(source);
}

// Each ordered pair of known skills that makes an unknown result above the base ones adds it once.
void Spellbook::chooseClueTarget() {
    PlayerProfile* profile = player();
    std::vector<int32_t> candidates;
    for (const KnownSkill& s1 : profile->skills)
        for (const KnownSkill& s2 : profile->skills) {
            // A skill is also paired with itself. The work grows with the square of the known
            // skills: 100 of them mean 10,000 lookups.
            const int32_t r = combinationData->resultOf(s1.key, s2.key);
            if (r > kLowestClueTarget && !knows(r))
                candidates.push_back(r);
        }
    if (candidates.empty())
        return;
    // Repeated entries are kept on purpose here: they give a result its weight in the draw. Level
    // -1 lets the first paid clue raise it to 0.
    profile->lastClueSkill = candidates[tq::RandomU32() % candidates.size()];
    profile->lastClueLevel = -1;
}

namespace {

// Shows a tier in place of the ingredient's name: key 712 reads as tier 7. The text passes through
// one shared string entry, so the slot is refreshed at once, before the next call overwrites it.
void showTierOf(UISkillButton& slot, int32_t ingredient, bool pop) {
    char text[48];
    std::snprintf(text, sizeof text, "@TooltipTier@ %d", std::min(ingredient / 100, kTopTier));
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set("Skill_NameS", text);
    slot.showName(true, pop);
    slot.refresh();
}

} // namespace

// Rebuilds the popup from the stored level, adding to the earlier steps: 0 shows the target, 1 the
// tiers of both ingredients, 2 the first ingredient itself. The second one stays at its tier.
void Spellbook::revealClue(ClueSource source) {
    PlayerProfile* profile = player();
    tq::UIComponent* popup = part("SpellBook_CluePopup");
    popup->getTweenAnimator().playScript("Pop", kChannel);
    popup->fadeAlpha(popup->alphaFadeTime, true);
    // useClue has made sure that a clue is left, so the subtraction cannot wrap.
    if (source == ClueSource::Button) {
        profile->clues -= 1;
        profile->lastClueLevel += 1;
    }
    auto* slot1 = root->findByName<UISkillButton>("SpellBook_ClueSlot1");
    auto* slot2 = root->findByName<UISkillButton>("SpellBook_ClueSlot2");
    auto* slot3 = root->findByName<UISkillButton>("SpellBook_ClueSlot3");
    // The slots still hold the previous reveal, perhaps of another target or a higher level.
    for (UISkillButton* slot : {slot1, slot2, slot3})
        slot->clearLook();
    const int32_t target = profile->lastClueSkill;
    const RecipeRecord& record = combinationData->record(target);
    const int32_t level = profile->lastClueLevel;
    if (level >= 0) {
        slot3->setSkill(target, record.listIndex, UISkillButton::kNoCooldownGroup);
        slot3->setIconVisible(true);
        slot3->showName(true, false);
        slot1->showClue();
        slot2->showClue();
    }
    if (level >= 1) {
        // The pop is asked for at level 1 but not at level 2, where the tiers are merely repeated.
        showTierOf(*slot1, record.a, level == 1);
        showTierOf(*slot2, record.b, level == 1);
    }
    if (level >= 2) {
        // Replaces the tier just written to the first slot, so it has to come after the level 1
        // step.
        slot1->setSkill(record.a, combinationData->record(record.a).listIndex, UISkillButton::kNoCooldownGroup);
        slot1->setIconVisible(true);
        slot1->refresh();
    }
    showClueHint(1);
    profile->save();
    refreshCounters();
}

void Spellbook::closeCluePopup() {
    tq::UIComponent* popup = part("SpellBook_CluePopup");
    // A popup less than half visible counts as closed, so a press on OK does not play the closing
    // script on a hidden popup.
    if (!popup || popup->alpha < 0.5f)
        return;
    popup->fadeAlpha(popup->alphaFadeTime, false);
    popup->getTweenAnimator().playScript("Depop", kChannel);
    showClueHint(2);
}
