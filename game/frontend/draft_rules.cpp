// What a draft decides: the slots, adding and removing skills, locks, completeness, the bonuses of
// the learned passives, and what goes into a side of the match definition.
#include "game/frontend/draft_menu.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_std_component.h"
#include "game/frontend/draft_passives.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"
#include "game/rules/effect.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>

namespace {

namespace flags = tq::ui_interaction;

// The passives the draft reads, in the order they are visited.
constexpr int32_t kExtraSlotSkills[] = {413, 515, 610, 711};
constexpr int32_t kKingMode = 4;
constexpr int32_t kCampfireSkill = 210;
constexpr int32_t kGlobalEffectCategory = 100;
constexpr float kGreyFade = 0.2f;
constexpr const char* kSlotHelp = "@TextDraftMMOver02@";
constexpr const char* kLockedHelp = "@TextDraftMMOver11@";
constexpr int32_t kLockedTooltipKind = 1;

// The key splits into its hundreds and the rest: 1132 gives 11 and 32.
std::string effectPath(int32_t key) { return effectXmlPath(key / 100, key % 100, Variant::Basic); }

// Greys the tile (saturation -1) or brings its colours back, fading; a hidden tile stays hidden.
void fadeGrey(UISkillButton& button, bool grey) {
    const bool wasActive = button.active;
    button.hslOff = {0.0f, -1.0f, 0.0f};
    button.fadeHSL(kGreyFade, !grey);
    button.setActive(wasActive);
}

} // namespace

PlayerProfile* DraftMenu::player() const { return services_.currentProfile; }

// A profile without a user name is not written.
void DraftMenu::saveProfile() const {
    PlayerProfile* profile = player();
    if (profile && !profile->userName.empty())
        profile->save();
}

// Without a profile no skill is known, so the passives below add nothing.
bool DraftMenu::knows(int32_t key) const {
    const PlayerProfile* profile = player();
    return profile && profile->skillIndex.contains(key);
}

// Gives null for an empty path, a document that could not be had or one without a root; the
// readers of the passives accept null, so callers pass the result straight on.
const tinyxml2::XMLElement* DraftMenu::documentRoot(const std::string& path) const {
    if (path.empty())
        return nullptr;
    const std::string& key = services_.resources.xmlKey();
    const tinyxml2::XMLDocument* document =
        services_.resources.getXmlDocument(path, key.data(), key.size(), false, false);
    return document ? document->RootElement() : nullptr;
}

// Null before there is combination data and for a skill without a tile in the list. sortSlots also
// asks with key 0, for empty slots.
UISkillButton* DraftMenu::listButtonOf(int32_t key) const {
    return combinationData ? combinationData->record(key).button : nullptr;
}

// The base slots plus one for each known skill among the extra-slot passives, so at most four
// more.
int32_t DraftMenu::slotCount() const {
    return kBaseSlots + static_cast<int32_t>(std::count_if(std::begin(kExtraSlotSkills), std::end(kExtraSlotSkills),
                                                           [this](int32_t key) { return knows(key); }));
}

// Adds the known passives' bonuses to the stored value in place, so a second call on the same
// value would add them twice. The King scaling touches only the returned number: 2000 stored with
// a bonus of 500 and a target of 1.0 leaves 2500 stored and returns 250.
int32_t DraftMenu::towerHealth(int32_t& stored) const {
    const int32_t mode = matchProfile ? matchProfile->gameMode : 0;
    for (const int32_t key : kTowerHealthSkills)
        if (knows(key))
            stored = addTowerHealth(stored, towerHealthBonus(documentRoot(effectPath(key)), mode));
    int32_t shown = stored;
    if (mode == kKingMode && matchProfile)
        if (const std::optional<float> target = scoreTarget(documentRoot(matchProfile->gameModeFile)))
            shown = scaledTowerHealth(stored, *target);
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->setValue("TowerHP", shown);
    return shown;
}

// Adds on top of what the array holds, so it must run once per set-up, as towerHealth does.
void DraftMenu::addPassiveResources(std::array<float, 4>& resources) const {
    for (const int32_t key : kResourceSkills)
        if (knows(key))
            addResourceBonus(documentRoot(effectPath(key)), resources);
}

// ---------------------------------------------------------------------------------------------
// Slots

void DraftMenu::addSkill(int32_t key) {
    gameThread_.claim();
    UISkillButton* button = listButtonOf(key);
    // A skill without a list tile or already in a slot is ignored, so no skill takes two slots.
    if (!button || std::find(slotKeys_.begin(), slotKeys_.end(), key) != slotKeys_.end())
        return;
    // Key 0 marks an empty slot. When none is left the skill is dropped without a message.
    const auto empty = std::find(slotKeys_.begin(), slotKeys_.end(), 0);
    if (empty == slotKeys_.end())
        return;
    showSlot(static_cast<size_t>(empty - slotKeys_.begin()), key);
    fadeGrey(*button, true);
    sortSlots();
    // Sorting may have moved the skill away from the slot it was put in, so its place is looked up
    // again before the pulse.
    const auto placed = std::find(slotKeys_.begin(), slotKeys_.end(), key);
    draftSlots[static_cast<size_t>(placed - slotKeys_.begin())]->pulse();
    updateTutorials();
}

bool DraftMenu::removeSkill(int32_t key) {
    gameThread_.claim();
    const auto held = std::find(slotKeys_.begin(), slotKeys_.end(), key);
    const bool removed = held != slotKeys_.end();
    if (removed) {
        hideSlot(static_cast<size_t>(held - slotKeys_.begin()));
        if (UISkillButton* button = listButtonOf(key))
            fadeGrey(*button, false);
    }
    // Sorting closes the gap the skill left. It also runs when nothing was removed, and then still
    // redraws a slot whose skill has changed form.
    sortSlots();
    return removed;
}

// Empties the slots directly instead of through removeSkill, which would sort after each removal
// and shift keys under the loop.
void DraftMenu::clearSlots() {
    gameThread_.claim();
    for (size_t i = 0; i < slotKeys_.size(); ++i) {
        if (slotKeys_[i] == 0)
            continue;
        if (UISkillButton* button = listButtonOf(slotKeys_[i]))
            fadeGrey(*button, false);
        hideSlot(i);
    }
    sortSlots();
}

// Needs combination data and a valid slot index. The form comes from the list tile: when its
// passive marker is active, the slot takes the "+" cooldown group and shows the marker too.
void DraftMenu::showSlot(size_t slot, int32_t key) {
    UISkillButton& tile = *draftSlots[slot];
    const RecipeRecord& record = combinationData->record(key);
    const UISkillButton* button = record.button;
    const bool plus = button && UISkillButton::partActive(button->passiveMarker);
    slotKeys_[slot] = key;
    // Remembered so that sortSlots can tell when the list tile has changed form since the slot was
    // drawn.
    slotPlus_[slot] = plus;
    tile.setIconVisible(true);
    if (tile.cooldownGroupIcon)
        tile.cooldownGroupIcon->setActive(true);
    tile.setSkill(key, record.listIndex, plus ? record.cooldownGroupPlus : record.cooldownGroup);
    if (tile.passiveMarker)
        tile.passiveMarker->setActive(plus);
    tile.setContextHelp(kSlotHelp, record.categoryIndex);
}

// Leaves the skill's list tile alone: removeSkill and clearSlots bring its colours back
// themselves, while sortSlots empties a slot whose skill has only moved and must stay grey.
void DraftMenu::hideSlot(size_t slot) {
    UISkillButton& tile = *draftSlots[slot];
    slotKeys_[slot] = 0;
    slotPlus_[slot] = 0;
    tile.setIconVisible(false);
    for (tq::UIComponent* part : {static_cast<tq::UIComponent*>(tile.cooldownGroupIcon), tile.passiveMarker})
        if (part)
            part->setActive(false);
    tile.clearContextHelp();
}

// The filled slots in the list's ordering, then the empty ones; a slot whose skill and form stay
// is left as it is.
void DraftMenu::sortSlots() {
    // Starts as zeros, so what lies past the copied keys reads as empty slots. By tier, slots
    // holding 0, 703, 304 become 304, 703, 0.
    std::array<int32_t, kMaxSlots> keys{};
    const auto filledEnd = std::copy_if(slotKeys_.begin(), slotKeys_.end(), keys.begin(),
                                        [](int32_t key) { return key != 0; });
    std::sort(keys.begin(), filledEnd,
              [this](int32_t x, int32_t y) { return skillBefore(x, y, ordering_); });
    for (size_t i = 0; i < slotKeys_.size(); ++i) {
        const int32_t key = keys[i];
        const UISkillButton* button = listButtonOf(key);
        const bool plus = button && UISkillButton::partActive(button->passiveMarker);
        // Comparing the key alone would miss a skill that stayed in place but gained or lost its
        // "+" form.
        if (key == slotKeys_[i] && plus == (slotPlus_[i] != 0))
            continue;
        if (key == 0)
            hideSlot(i);
        else
            showSlot(i, key);
    }
}

bool DraftMenu::isComplete() const {
    const auto unlocked = static_cast<size_t>(std::count_if(
        listButtons.begin(), listButtons.end(), [](UISkillButton* b) { return !b->isLocked(); }));
    // A player with fewer unlocked tiles than slots can't fill them all, so the smaller count is
    // enough: with three unlocked tiles, three filled slots complete the draft.
    const size_t required = std::min(unlocked, slotKeys_.size());
    // Checking just the leading slots works because sortSlots keeps the filled ones in front.
    return std::all_of(slotKeys_.begin(), slotKeys_.begin() + static_cast<std::ptrdiff_t>(required),
                       [](int32_t key) { return key != 0; });
}

// Replaces the side's skills with the filled slots, in slot order, and marks the side as not
// played by the AI. Sides count from 1, the players array from 0. Without a profile the skin is 0.
void DraftMenu::writeSideDraft(int32_t side) {
    gameThread_.claim();
    TQ_ASSERT(side == 1 || side == 2);
    if (!matchProfile)
        return;
    PlayerSetup& setup = matchProfile->players[static_cast<size_t>(side - 1)];
    setup.ai = false;
    setup.skills.clear();
    const PlayerProfile* profile = player();
    for (size_t i = 0; i < slotKeys_.size(); ++i)
        if (slotKeys_[i] != 0)
            setup.skills.push_back({.key = slotKeys_[i],
                                    .enhanced = slotPlus_[i] != 0,
                                    .skin = profile ? profile->skillSkin(slotKeys_[i]) : 0});
}

// Sets up the side before drafting and returns the tower health to show. A first draft adds the
// passives' bonuses to the set-up. A redraft must not, since the set-up keeps its values and they
// would count twice; it puts the side's earlier skills back into the slots instead.
int32_t DraftMenu::prepareSideDraft(int32_t side) {
    gameThread_.claim();
    TQ_ASSERT(side == 1 || side == 2);
    if (!matchProfile)
        return 0;
    PlayerSetup& setup = matchProfile->players[static_cast<size_t>(side - 1)];
    setup.campfire = knows(kCampfireSkill);
    if (!matchProfile->redrafted) {
        addPassiveResources(setup.resources);
        return towerHealth(setup.towerHp);
    }
    for (const SkillEntry& skill : setup.skills)
        addSkill(skill.key);
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->setValue("TowerHP", setup.towerHp);
    return setup.towerHp;
}

// ---------------------------------------------------------------------------------------------
// Locks

void DraftMenu::applySkillLocks() {
    // Earlier locks are lifted first, so the result depends on the current match alone and the
    // method can run again. Without a match every tile ends up unlocked.
    gameThread_.claim();
    for (UISkillButton* button : listButtons)
        if (button->isLocked())
            lockListButton(*button, false);
    if (!matchProfile)
        return;
    std::vector<int32_t> locked;
    appendLockedSkills(documentRoot(matchProfile->matchFile), locked);
    // Only the first global effect is read for locks, and front() needs a non-empty list. Its keys
    // join those from the match file.
    if (!matchProfile->globalEffects.empty()) {
        const int32_t effect = matchProfile->globalEffects.front();
        appendLockedSkills(documentRoot(effectXmlPath(kGlobalEffectCategory, effect, Variant::Basic)), locked);
    }
    for (const int32_t key : locked) {
        UISkillButton* button = listButtonOf(key);
        if (!button)
            continue;
        // Must come before the lock: removing a drafted skill brings its tile's colours back, and
        // in the other order the locked tile would lose its grey.
        removeSkill(key);
        lockListButton(*button, true);
    }
}

// Keeps the tile's grey, its locked state and its help text in step. Unlocking looks up the
// category for the help text, so it needs combination data.
void DraftMenu::lockListButton(UISkillButton& button, bool locked) {
    fadeGrey(button, locked);
    button.setLocked(locked);
    if (locked)
        button.setContextHelp(kLockedHelp, kLockedTooltipKind);
    else
        button.setContextHelp("@TextDraftMMOver01@", combinationData->record(button.skillKey).categoryIndex);
}
