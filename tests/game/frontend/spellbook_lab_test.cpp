// The spellbook's lab on the game's layout: what a combination costs and gives, free clues, the
// lock, known and new results, the achievements of 50, 100 and every skill, what is saved, and
// spending clues.
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_text_component.h"
#include "tests/game/frontend/spellbook_fixture.h"
#include "tests/support/loopback_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::SpellbookGlTest;
using tq::test::SpellbookRecipe;

constexpr uint32_t kSkills50 = 2;
constexpr uint32_t kSkills100 = 3;
constexpr uint32_t kSkillsAll = 4;

std::string shownText(const tq::UITextComponent* text) { return static_cast<const tq::Text&>(*text).text(); }

class SpellbookLabGlTest : public SpellbookGlTest {
protected:
    // Base price 4; 101, 102 and 103 priced 3 each; 101 + 102 make 201, 101 + 101 make 202,
    // 102 + 102 make 203; 101 + 103 make nothing.
    void useLabRecipes(const char* category201 = "Spell") {
        useRecipes({{.result = 101, .price = 3},
                    {.result = 102, .price = 3},
                    {.result = 103, .price = 3},
                    {.result = 104, .price = 3},
                    {.result = 201, .a = 101, .b = 102, .category = category201, .upgrade = 103, .skin = 104},
                    {.result = 202, .a = 101, .b = 101},
                    {.result = 203, .a = 102, .b = 102}},
                   4);
    }
    void reopen() {
        book->unload();
        open();
    }
    UISkillButton* slot(const char* name) { return book->root->findByName<UISkillButton>(name); }
    // The edges of a component's box on the screen, in interface units.
    static float topOf(tq::UIComponent* c) { return edgeOf(c, 1.0f); }
    static float bottomOf(tq::UIComponent* c) { return edgeOf(c, -1.0f); }
    static float edgeOf(tq::UIComponent* c, float side) {
        c->refreshHitBox();
        const tq::Transform& box = c->hitBox.worldTransform();
        return box.position.y + side * box.scale.y / 2;
    }
};

// A combination costs the base price and both skills' prices, the same skill counted twice; only
// a known result is free. Short of the cost, the combine button stays disabled and nothing happens.
TEST_F(SpellbookLabGlTest, WhatACombinationCosts) {
    useLabRecipes();
    struct Case {
        const char* what;
        int32_t a, b;
        uint32_t reagents;
        uint32_t left;
        size_t attempts;
    };
    const Case cases[] = {
        {"no recipe", 101, 103, 10, 0, 1},  {"new skill", 101, 102, 10, 0, 1}, {"itself", 101, 101, 10, 0, 1},
        {"known result", 102, 102, 10, 10, 1}, {"short by one", 101, 102, 9, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knowOnly({101, 102, 103, 203});
        player().attempts.clear();
        player().reagents = c.reagents;
        reopen();
        putInLab(c.a);
        putInLab(c.b);
        EXPECT_EQ(book->labSkill(1), c.a);
        EXPECT_EQ(book->labSkill(2), c.b);
        const bool affordable = c.attempts > 0;
        EXPECT_EQ((book->combineButton->interaction & tq::ui_interaction::kPointer) != 0, affordable);
        book->combine();
        EXPECT_EQ(player().reagents, c.left);
        EXPECT_EQ(player().attempts.size(), c.attempts);
        // Without the lock both slots empty after an attempt.
        EXPECT_EQ(book->labSkill(1), affordable ? 0 : c.a);
        EXPECT_EQ(book->labSkill(2), affordable ? 0 : c.b);
    }
}

// Failures 1 to 9 show a failure message and sound, the 10th and 20th a free clue instead.
TEST_F(SpellbookLabGlTest, EveryTenthFailureGivesAClue) {
    useLabRecipes();
    know({101, 102, 103});
    player().reagents = 1000;
    player().freeclue = 10;
    open();
    std::vector<int> clueAt;
    std::map<std::string, int> messages;
    for (int n = 1; n <= 20; ++n) {
        const uint32_t clues = player().clues;
        combine(101, 103);
        const std::string token = text("CombineFailedMessage");
        if (player().clues == clues + 1) {
            clueAt.push_back(n);
            EXPECT_EQ(token.substr(0, 15), "@CombineNewClue") << n;
            EXPECT_TRUE(shown("SpellBook_NewCluePopup"));
        } else {
            ++messages[token];
            EXPECT_TRUE(shown("SpellBook_CombineFailedPopup"));
        }
        // A click on the popup closes it.
        tq::UIComponent* popup = part(player().clues == clues ? "SpellBook_CombineFailedPopup" : "SpellBook_NewCluePopup");
        ui->click(popup);
        ui->advance(1.0);
        EXPECT_FALSE(popup->isActive()) << n;
    }
    EXPECT_EQ(clueAt, (std::vector<int>{10, 20}));
    EXPECT_EQ(player().failedAttempts, 20u);
    for (const auto& [token, count] : messages) {
        ASSERT_EQ(token.size(), 24u) << token;
        const int n = std::stoi(token.substr(21, 2));
        EXPECT_TRUE(token.starts_with("@CombineFailedMessage") && n >= 1 && n <= 19) << token;
    }
    EXPECT_GT(messages.size(), 3u);
}

// The lock keeps the first skill in the lab after an attempt; taking the first skill out by hand
// unlocks it.
TEST_F(SpellbookLabGlTest, TheLockKeepsTheFirstSlot) {
    useLabRecipes();
    know({101, 102, 103});
    player().reagents = 100;
    open();
    ui->click(book->lockButton);
    ASSERT_EQ(book->lockButton->checkValue, 1);
    combine(101, 103);
    EXPECT_EQ(book->labSkill(1), 101);
    EXPECT_EQ(book->labSkill(2), 0);
    putInLab(102);
    EXPECT_EQ(book->labSkill(2), 102);
    // Taking the first out moves the second into its place.
    ui->click(book->labSlot1, 1);
    EXPECT_EQ(book->labSkill(1), 102);
    EXPECT_EQ(book->labSkill(2), 0);
    EXPECT_EQ(book->lockButton->checkValue, 0);
    EXPECT_FALSE(book->combineButton->interaction & tq::ui_interaction::kPointer);
}

// A known result shows its popup and costs nothing, but is an attempt: its new mark and skin choice
// are cleared and the profile is saved.
TEST_F(SpellbookLabGlTest, AKnownResult) {
    useLabRecipes();
    know({101, 102});
    player().setKnownSkill(203, SkillNews::New, SkillLook::Skin);
    player().reagents = 10;
    open();
    const uint32_t saves = player().saveRequests();
    combine(102, 102);
    EXPECT_TRUE(shown("SpellBook_AlreadyKnownPopup"));
    EXPECT_EQ(slot("SpellBook_AlreadyKnownSkillIcon")->skillKey, 203);
    EXPECT_EQ(player().reagents, 10u);
    ASSERT_EQ(player().attempts.size(), 1u);
    EXPECT_EQ(player().attempts[0].skills, 3);
    EXPECT_EQ(player().skillSkin(203), 0);
    EXPECT_EQ(player().skills.back().isNew, 0);
    EXPECT_EQ(player().saveRequests(), saves + 1);
}

// A new skill shows on its tile with its new mark, marks the skill it upgrades and the one it
// dresses, shows the success popup (the passive tooltip for a passive) and drops the clue target.
TEST_F(SpellbookLabGlTest, ANewSkill) {
    for (const char* category : {"Spell", "Passive"}) {
        SCOPED_TRACE(category);
        useLabRecipes(category);
        knowOnly({101, 102, 103, 104});
        player().reagents = 10;
        player().lastClueSkill = 201;
        player().lastClueLevel = 1;
        player().firstSpell = player().firstPassive = 0;
        reopen();
        ui->click(book->groupHeaders[1]);
        ASSERT_EQ(book->groupHeaders[1]->checkValue, 1);
        combine(101, 102);
        UISkillButton* made = tile(201);
        EXPECT_TRUE(made->icon->isActive());
        EXPECT_TRUE(UISkillButton::partActive(made->newMarker));
        EXPECT_TRUE(UISkillButton::partActive(made->nameLabel));
        EXPECT_TRUE(UISkillButton::partActive(tile(103)->passiveMarker));
        EXPECT_TRUE(UISkillButton::partActive(tile(103)->newMarker));
        EXPECT_TRUE(UISkillButton::partActive(tile(104)->disguiseMarker));
        EXPECT_EQ(player().skillSkin(104), 1);
        EXPECT_EQ(book->groupHeaders[1]->checkValue, 0) << "headers open again";
        EXPECT_TRUE(shown("SpellBook_CombineSuccessPopup"));
        const bool passive = category[0] == 'P';
        // The first skill of its category brings its hint, above the popup that covers the middle.
        const char* hint = passive ? "TutorialSpellbookPassives" : "TutorialSpellbookSpells";
        EXPECT_TRUE(shown(hint));
        EXPECT_GE(bottomOf(part(hint)), topOf(part("SpellBook_CombineSuccessPopup")));
        EXPECT_EQ(part("SpellBook_SuccessTooltipPassive")->active, passive);
        EXPECT_EQ(part("SpellBook_SuccessTooltip")->active, !passive);
        EXPECT_EQ(player().lastClueSkill, 0);
        EXPECT_FALSE(part("SpellBook_ClueReminderBg")->active);
        EXPECT_EQ(player().reagents, 0u);
        EXPECT_EQ(player().skills.back().key, 201);
        EXPECT_EQ(player().skills.back().isNew, 1);
        ui->click(part("SpellBook_SuccessOK"));
        ui->advance(1.0);
        EXPECT_FALSE(part("SpellBook_CombineSuccessPopup")->isActive());
    }
}

// The list scrolls a new skill's tile into sight, whole and clear of the page arrow, wherever the
// tile lies in the list.
TEST_F(SpellbookLabGlTest, ANewSkillsTileIsScrolledIntoSight) {
    useRecipes(chain(60));
    player().reagents = 1000;
    for (const int32_t made : {202, 250}) {
        SCOPED_TRACE(made);
        knowOnly({});
        for (int32_t key = 200; key < made; ++key)
            player().setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        reopen();
        // The far pair's tiles are out of sight: put in the lab as a click on them would.
        book->placeInLab(made - 2);
        book->placeInLab(made - 1);
        ui->click(part("SpellBook_CombineBtn"));
        ui->advance(1.0);
        ASSERT_EQ(player().skills.back().key, made);
        const std::array<float, 2> tileSpan = ui->pixelSpanOf(tile(made));
        EXPECT_GE(tileSpan[0], ui->pixelSpanOf(part("SpellBook_PrevBtn"))[1]);
        EXPECT_LE(tileSpan[1], static_cast<float>(tq::test::InterfaceRig::kWidth));
    }
}

// After an attempt, the slot read back holds the attempt, the skill, reagents, clues and failures.
TEST_F(SpellbookLabGlTest, EachAttemptIsSaved) {
    useLabRecipes();
    know({101, 102, 103});
    player().reagents = 25;
    player().clues = 2;
    open();
    combine(101, 103);
    combine(101, 102);
    player().waitForSave();
    PlayerProfile read;
    read.loadForUser("Water");
    ASSERT_EQ(read.attempts.size(), 2u);
    EXPECT_EQ(read.attempts[1].a, 101);
    EXPECT_EQ(read.attempts[1].b, 102);
    EXPECT_EQ(read.attempts[1].skills, 3);
    EXPECT_NE(read.skillSkin(201), 1);
    EXPECT_EQ(read.knownSkillCount(), 4u);
    EXPECT_EQ(read.reagents, 5u);
    EXPECT_EQ(read.clues, 2u);
    EXPECT_EQ(read.failedAttempts, 1u);
}

// The 50th known skill unlocks "Skills50", the 100th "Skills100", the last result "SkillsAll",
// which also ends reagents and clues; a spellbook of 50 results unlocks only "Skills50" at its end.
TEST_F(SpellbookLabGlTest, AchievementsOfKnownSkills) {
    struct Case {
        int32_t results;
        int32_t knownBefore;
        std::vector<uint32_t> unlocked;
        bool complete;
    };
    const Case cases[] = {{120, 49, {kSkills50}, false},
                          {120, 99, {kSkills100}, false},
                          {120, 119, {kSkillsAll}, true},
                          {50, 49, {kSkills50}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.results << " results, " << c.knownBefore << " known");
        useRecipes(chain(c.results));
        knowOnly({});
        player().achievements.clear();
        for (int32_t i = 0; i < c.knownBefore; ++i)
            know({200 + i});
        player().reagents = 50;
        player().clues = 3;
        player().spellbookComplete = false;
        book->unload();
        open();
        book->placeInLab(200 + c.knownBefore - 2);
        book->placeInLab(200 + c.knownBefore - 1);
        book->combine();
        ASSERT_EQ(player().knownSkillCount(), static_cast<size_t>(c.knownBefore + 1));
        for (const uint32_t id : {kSkills50, kSkills100, kSkillsAll}) {
            const bool expected = std::find(c.unlocked.begin(), c.unlocked.end(), id) != c.unlocked.end();
            EXPECT_EQ(achievements->control.isUnlocked(id), expected) << id;
        }
        EXPECT_EQ(player().spellbookComplete, c.complete);
        EXPECT_EQ(player().reagents, c.complete ? 0u : 50u);
        EXPECT_EQ(player().clues, c.complete ? 0u : 3u);
    }
}

// A known key that no recipe yields does not count toward the end: knowing it and all results but
// two, discovering one more leaves the spellbook open, its reagents and clues kept.
TEST_F(SpellbookLabGlTest, AForeignKnownKeyDoesNotCompleteTheBook) {
    useRecipes(chain(10));
    know({200, 201, 202, 203, 204, 205, 206, 207, 999});
    player().reagents = 50;
    player().clues = 3;
    open();
    book->placeInLab(206);
    book->placeInLab(207);
    book->combine();
    EXPECT_EQ(player().knownSkillCount(), 10u);
    EXPECT_FALSE(achievements->control.isUnlocked(kSkillsAll));
    EXPECT_FALSE(player().spellbookComplete);
    EXPECT_EQ(player().reagents, 50u);
    EXPECT_EQ(player().clues, 3u);
}

// The sounds of the outcomes play on the spellbook's own source, one of the table's buffers of the
// name, at the source's gain times the effects and master volumes.
class SpellbookSoundGlTest : public SpellbookLabGlTest {
protected:
    static void SetUpTestSuite() {
        audio_ = std::make_unique<tq::test::LoopbackAudio>();
        SpellbookLabGlTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        SpellbookLabGlTest::TearDownTestSuite();
        audio_.reset();
    }
    bool playing(const char* name) {
        const std::vector<tq::SoundBuffer*>& sounds = book->soundTable->lookup(name);
        return std::find(sounds.begin(), sounds.end(), book->soundSource->buffer) != sounds.end();
    }

    static inline std::unique_ptr<tq::test::LoopbackAudio> audio_;
};

TEST_F(SpellbookSoundGlTest, OutcomesPlayOnTheSpellbooksSource) {
    ASSERT_TRUE(audio_->ready());
    useLabRecipes();
    know({101, 102, 103, 203});
    player().reagents = 100;
    gain = 0.4f;
    open();
    ASSERT_NE(book->soundTable, nullptr);
    ASSERT_NE(book->soundSource, nullptr);
    const struct {
        int32_t a, b;
        const char* sound;
    } outcomes[] = {{101, 103, "SkillFailed"}, {101, 102, "SkillFound"}, {102, 102, "SkillKnown"}};
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.sound);
        combine(outcome.a, outcome.b);
        ASSERT_NE(book->soundSource->source, 0u);
        EXPECT_TRUE(playing(outcome.sound));
        float heard = 0.0f;
        alGetSourcef(book->soundSource->source, AL_GAIN, &heard);
        EXPECT_FLOAT_EQ(heard, book->soundSource->gain * gain);
    }
}

// ---------------------------------------------------------------------------------------------
// Clues

class SpellbookClueGlTest : public SpellbookLabGlTest {
protected:
    // 301, 402 and 505 known; 301 + 402 make 601, 505 + 505 make 602; 1201 + 101 make 1301.
    void useClueRecipes() {
        useRecipes({{.result = 101},
                    {.result = 301},
                    {.result = 402},
                    {.result = 505},
                    {.result = 1201},
                    {.result = 601, .a = 301, .b = 402},
                    {.result = 602, .a = 505, .b = 505},
                    {.result = 1301, .a = 1201, .b = 101},
                    {.result = 99, .a = 101, .b = 101}});
        know({101, 301, 402, 505});
    }
    UISkillButton* clueSlot(int n) {
        return slot(n == 1 ? "SpellBook_ClueSlot1" : n == 2 ? "SpellBook_ClueSlot2" : "SpellBook_ClueSlot3");
    }
};

// What the clue button and the reminder do in each state: nothing without clues or candidates, a
// new target after the last level, never a base result; the reminder never spends.
TEST_F(SpellbookClueGlTest, SpendingClues) {
    useClueRecipes();
    player().reagents = 0;
    open();
    {
        // No clues: nothing, whatever the target.
        player().clues = 0;
        player().lastClueSkill = 601;
        player().lastClueLevel = 0;
        ui->click(book->clueButton);
        EXPECT_EQ(player().lastClueLevel, 0);
        EXPECT_FALSE(shown("SpellBook_CluePopup"));
    }
    {
        // The reminder shows the target again and spends nothing.
        player().clues = 3;
        player().lastClueLevel = 1;
        book->refreshCounters();
        ui->click(part("SpellBook_ClueReminderBtn"));
        ui->advance(1.0);
        EXPECT_EQ(player().clues, 3u);
        EXPECT_EQ(player().lastClueLevel, 1);
        EXPECT_TRUE(shown("SpellBook_CluePopup"));
        ui->click(part("SpellBook_ClueOK"));
        ui->advance(1.0);
        EXPECT_FALSE(part("SpellBook_CluePopup")->isActive());
    }
    {
        // After level 2 the next clue picks a target anew, at level 0.
        player().lastClueLevel = 2;
        book->useClue(Spellbook::ClueSource::Button);
        EXPECT_EQ(player().lastClueLevel, 0);
        EXPECT_EQ(player().clues, 2u);
    }
    {
        // Every makeable result known (99 is a base result, never a target): nothing is spent.
        know({601, 602, 1301});
        player().lastClueSkill = 0;
        book->useClue(Spellbook::ClueSource::Button);
        EXPECT_EQ(player().lastClueSkill, 0);
        EXPECT_EQ(player().clues, 2u);
    }
    {
        // A target the recipes no longer make counts as none.
        knowOnly({101, 301, 402, 505, 601, 602, 1201});
        player().lastClueSkill = 4242;
        player().lastClueLevel = 0;
        book->useClue(Spellbook::ClueSource::Button);
        EXPECT_EQ(player().lastClueSkill, 1301);
        EXPECT_EQ(player().lastClueLevel, 0);
    }
}

// A result made by two ordered pairs of known skills is twice as likely as one made by one pair.
TEST_F(SpellbookClueGlTest, TargetsByTheirPairs) {
    useClueRecipes();
    know({1301});
    open();
    std::map<int32_t, int> picks;
    for (int n = 0; n < 3000; ++n) {
        player().lastClueSkill = 0;
        book->chooseClueTarget();
        ++picks[player().lastClueSkill];
    }
    ASSERT_EQ(picks.size(), 2u);
    const double ratio = static_cast<double>(picks[601]) / picks[602];
    EXPECT_NEAR(ratio, 2.0, 0.1);
}

// Each level reveals more: the target with two hidden ingredients, their tiers (tier 12 reads 10),
// then the first ingredient. The popup closes on its button only once shown.
TEST_F(SpellbookClueGlTest, TheThreeLevels) {
    useClueRecipes();
    achievements->strings.set("TooltipTier", "Tier");
    player().clues = 3;
    player().lastClueSkill = 1301;
    player().lastClueLevel = -1;
    open();
    book->useClue(Spellbook::ClueSource::Button);
    EXPECT_EQ(player().lastClueLevel, 0);
    EXPECT_EQ(clueSlot(3)->skillKey, 1301);
    EXPECT_TRUE(clueSlot(3)->icon->isActive());
    for (int n : {1, 2}) {
        EXPECT_FALSE(clueSlot(n)->icon->isActive());
        EXPECT_TRUE(UISkillButton::partActive(clueSlot(n)->findByName<tq::UIComponent>("SkillButton_Clue")));
    }
    EXPECT_EQ(part("SpellBook_ClueReminderBtn")->state, tq::hashString("clue-one"));
    book->useClue(Spellbook::ClueSource::Button);
    EXPECT_EQ(player().lastClueLevel, 1);
    EXPECT_EQ(shownText(clueSlot(1)->nameLabel), "Tier 10");
    EXPECT_EQ(shownText(clueSlot(2)->nameLabel), "Tier 1");
    EXPECT_FALSE(clueSlot(1)->icon->isActive());
    book->useClue(Spellbook::ClueSource::Button);
    EXPECT_EQ(player().lastClueLevel, 2);
    EXPECT_EQ(clueSlot(1)->skillKey, 1201);
    EXPECT_TRUE(clueSlot(1)->icon->isActive());
    EXPECT_EQ(part("SpellBook_ClueReminderBtn")->state, tq::hashString("clue-three"));
    EXPECT_EQ(player().clues, 0u);
    // Below half its alpha the popup ignores its button.
    tq::UIComponent* popup = part("SpellBook_CluePopup");
    popup->setAlpha(0.4f, true);
    player().spellbookCluesPhase = 0;
    book->closeCluePopup();
    EXPECT_EQ(player().spellbookCluesPhase, 0);
    popup->setAlpha(1.0f, true);
    book->closeCluePopup();
    EXPECT_EQ(player().spellbookCluesPhase, 2);
}

} // namespace
