// The spellbook's hints: the main sequence that walks a new player through selecting, filling the
// lab and combining, the clue sequence, the first discovery of each category, and the end popup.
#include "game/frontend/spellbook.h"

#include "engine/animation/tween_animator.h"

#include "engine/ui/ui_component.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"

#include <array>

namespace {

namespace flags = tq::ui_interaction;

// The roles of these times: a hint fades in over 0.75 s and out over 0.5 s, and a delayed one
// waits a further second before its fade begins.
constexpr float kHintFadeIn = 0.75f;
constexpr float kHintFadeOut = 0.5f;
constexpr double kHintDelay = 1.0;
constexpr int32_t kFinished = 99;

struct CategoryHint {
    int32_t PlayerProfile::*flag;
    const char* name;
};

// By category index minus one: spells, enchants, buffs, passives, disguises.
constexpr std::array<CategoryHint, 5> kCategoryHints = {{
    {&PlayerProfile::firstSpell, "TutorialSpellbookSpells"},
    {&PlayerProfile::firstEnchant, "TutorialSpellbookEnchants"},
    {&PlayerProfile::firstBuff, "TutorialSpellbookBuffs"},
    {&PlayerProfile::firstPassive, "TutorialSpellbookPassives"},
    {&PlayerProfile::firstSkin, "TutorialSpellbookDisguises"},
}};

} // namespace

// Six main hints, three clue hints, then the category hints, each hidden with alpha 0.
void Spellbook::collectHints() {
    // The order of the names fixes the positions that fadeInHint and delayHint take. The main and
    // clue hints must come first, because setTutorialPhase uses a step as a position and
    // showClueHint counts on from kMainHints.
    for (const char* name : {"TutorialSpellbookCombine", "TutorialSpellbookClue", "TutorialSpellbookEnchants",
                             "TutorialSpellbookSpells", "TutorialSpellbookBuffs", "TutorialSpellbookPassives",
                             "TutorialSpellbookDisguises"})
        root->findAllById(tq::hashString(name), tutorialHints);
    for (tq::UIComponent* hint : tutorialHints) {
        hint->setActive(false);
        hint->setAlpha(0.0f, true);
    }
}

// Plays one step of the main sequence and leaves the stored phase at the next one expected. A step
// ahead of the phase jumps to it, step 0 restarts a sequence still at 0 to 3, and other steps
// count only when they equal the phase. With the phase at 2, step 1 does nothing, while step 2
// shows its hint after a delay and leaves 3.
void Spellbook::setTutorialPhase(int32_t step) {
    gameThread_.claim();
    PlayerProfile* profile = player();
    if (!root || !profile)
        return;
    int32_t& phase = profile->spellbookPhase;
    int32_t s = step;
    if (s > phase) {
        phase = s;
    } else if (s == 0) {
        if (phase < 0 || phase > 3) {
            if (profile->spellbookCluesPhase == 0 && profile->clues > 0)
                showClueHint(0);
            return;
        }
        phase = 0;
        setBackEnabled(false);
    } else {
        if (s != phase)
            return;
        // Without reagents, hints 3 and 4 are passed over for 5; the phase itself moves from 3 to
        // 4.
        if (s == 3 && profile->reagents == 0)
            s = 5;
    }
    if (s >= 4)
        setBackEnabled(true);
    fadeOutHints();
    std::vector<tq::UIComponent*> arrows;
    root->findAllById(tq::hashString("Arrow"), arrows);
    for (tq::UIComponent* arrow : arrows)
        arrow->getTweenAnimator().playScript("Pulse", kChannel);
    // Returning before the increment keeps the phase at 99, so the same step is accepted again and
    // can still open the popup once the last results are known.
    if (s == kFinished) {
        showEndPopup();
        return;
    }
    if (s != 1 && s != 2 && s != 5) {
        fadeInHint(static_cast<size_t>(s));
        if (s != 4) {
            phase += 1;
            return;
        }
        // Step 4 shows its hint at once and queues hint 5 behind it, taking the phase from 4 to 6
        // in one call.
        phase += 1;
        s = 5;
    }
    delayHint(static_cast<size_t>(s));
    phase += 1;
    if (s == 5)
        profile->save();
}

void Spellbook::showClueHint(size_t index) {
    PlayerProfile* profile = player();
    fadeOutHints();
    if (!profile || profile->spellbookCluesPhase != 0)
        return;
    fadeInHint(kMainHints + index);
    // The last of the three clue hints closes the clue sequence; from then on showClueHint only
    // fades out what is showing.
    if (index > 1)
        profile->spellbookCluesPhase = 2;
}

void Spellbook::showCategoryHint(int32_t index) {
    PlayerProfile* profile = player();
    if (!root || !profile || index < 0 || index >= static_cast<int32_t>(kCategoryHints.size()))
        return;
    const CategoryHint& hint = kCategoryHints[static_cast<size_t>(index)];
    if (profile->*hint.flag != 0)
        return;
    // The flag is raised before the hint is looked up, so a layout without it still uses up the
    // first discovery.
    profile->*hint.flag = 1;
    if (tq::UIComponent* shown = part(hint.name)) {
        shown->fadeAlpha(kHintFadeIn, true);
        shown->getTweenAnimator().playScript("Pop", kChannel);
    }
}

void Spellbook::fadeOutHints() {
    for (tq::UIComponent* hint : tutorialHints)
        hint->fadeAlpha(kHintFadeOut, false);
}

// A position beyond the layout's hints is skipped.
void Spellbook::fadeInHint(size_t index) {
    if (index < tutorialHints.size())
        tutorialHints[index]->fadeAlpha(kHintFadeIn, true);
}

void Spellbook::delayHint(size_t index) {
    if (index >= tutorialHints.size())
        return;
    tq::UIComponent* hint = tutorialHints[index];
    hint->setActive(true);
    hint->setAlpha(0.0f, true);
    // The callback keeps the bare pointer, so the hint must live until the timer has fired or
    // stopped.
    hintTimer.start(kHintDelay, kChannel, [hint](const tq::Message&) {
        hint->fadeAlpha(kHintFadeIn, true);
        return true;
    });
}

void Spellbook::setBackEnabled(bool enabled) {
    tq::UIComponent* back = part("SpellBook_BackBtn");
    if (!back)
        return;
    back->setInteraction(flags::kPointer, enabled);
    back->hslOff = disabledOffset();
    back->fadeHSL(back->hslFadeTime, enabled);
}

// Only once every result is known.
void Spellbook::showEndPopup() {
    if (!combinationData || knownResultCount() < combinationData->results().size())
        return;
    tq::UIComponent* popup = part("SpellBook_EndSpellBookPopup");
    popup->setAlpha(0.0f, true);
    popup->fadeAlpha(kHintFadeIn, true);
    popup->getTweenAnimator().playScript("Pop", kChannel);
    playSound("SkillFound");
}
