// The draft's rules on the game's draft screen: slots, adding and removing, completeness, locks,
// the passives' bonuses, a side's turn and what goes into the match.
#include "engine/ui/ui_context_help.h"
#include "engine/ui/ui_std_component.h"
#include "tests/game/frontend/draft_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tq::test::DraftGlTest;
using tq::test::FixtureSkill;

// Elementals of tier 1 (the list's order by tier, then group, then element): 191 air, 192 water,
// 193 fire, 194 earth, 195 and 196 none.
const std::vector<FixtureSkill> kSix = {
    {.key = 191, .element = 0}, {.key = 192, .element = 1}, {.key = 193, .element = 2},
    {.key = 194, .element = 3}, {.key = 195},               {.key = 196},
};

class DraftRulesGlTest : public DraftGlTest {
protected:
    // Twelve elementals 291 to 299 and 391 to 393, in that order in the list, all known.
    void useTwelve() {
        std::vector<FixtureSkill> skills;
        for (int32_t key : {291, 292, 293, 294, 295, 296, 297, 298, 299, 391, 392, 393}) {
            skills.push_back({.key = key});
            know({key});
        }
        useFixtureRecipes(skills);
    }
    void openTwelve() {
        useTwelve();
        open();
    }
    // A match file of the folder that locks the skills; each a file of its own, as the resource
    // manager keeps the documents it read.
    std::string lockingMatch(const std::string& ids) {
        return folder.write("match" + std::to_string(++matches_) + ".xml",
                            "<gameprofile><lockskill id=\"" + ids + "\"/></gameprofile>");
    }

private:
    int matches_ = 0;
};

TEST_F(DraftRulesGlTest, ExtraSlotPassivesOpenSlotsAndTheOthersAreLocked) {
    know({413, 711});
    useGameRecipes();
    open();
    EXPECT_EQ(draft->slotCount(), 10);
    EXPECT_EQ(draft->usableSlots(), 10u);
    std::vector<UISkillButton*> layoutSlots;
    draft->root->findAllById(tq::hashString("DraftMenu_DraftSlot"), layoutSlots);
    ASSERT_EQ(layoutSlots.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(layoutSlots[i]->isLocked(), i >= 10) << i;

    // Resting on slot 11 shows its help after a quarter of a second.
    auto* help = rig_->ui.root.findByName<tq::UIComponent>("TooltipMouseOver");
    ASSERT_NE(help, nullptr);
    rig_->strings->set("ContextHelp", "-");
    rig_->pointAt(layoutSlots[10]);
    rig_->advance(0.2);
    EXPECT_EQ(rig_->strings->lookup("ContextHelp"), "-");
    rig_->advance(0.1);
    EXPECT_EQ(rig_->strings->lookup("ContextHelp"), "@TextDraftMMOver03@");
    rig_->advance(0.2);
    EXPECT_GT(help->alpha, 0.5f);
}

TEST_F(DraftRulesGlTest, AddingAndRemovingKeepTheSlotsInListOrder) {
    openTwelve();
    draft->addSkill(297);
    draft->addSkill(292);
    draft->addSkill(295);
    EXPECT_EQ(slots(), (std::vector<int32_t>{292, 295, 297, 0, 0, 0, 0, 0}));
    // Already drafted, and not listed: nothing.
    draft->addSkill(295);
    draft->addSkill(101);
    EXPECT_EQ(slots(), (std::vector<int32_t>{292, 295, 297, 0, 0, 0, 0, 0}));
    // Out of the middle: no hole.
    EXPECT_TRUE(draft->removeSkill(295));
    EXPECT_FALSE(draft->removeSkill(295));
    EXPECT_EQ(slots(), (std::vector<int32_t>{292, 297, 0, 0, 0, 0, 0, 0}));
    // Full slots take no more.
    for (int32_t key : {291, 293, 294, 296, 298, 299, 391})
        draft->addSkill(key);
    EXPECT_EQ(slots(), (std::vector<int32_t>{291, 292, 293, 294, 296, 297, 298, 299}));
    EXPECT_EQ(draft->slotSkill(0), 291);
    EXPECT_TRUE(draft->isComplete());
    // Each slot shows its skill, and a drafted skill's tile greys.
    EXPECT_EQ(draft->draftSlots[0]->skillKey, 291);
    EXPECT_TRUE(draft->draftSlots[0]->icon->isActive());
    rig_->advance(0.3);
    EXPECT_FLOAT_EQ(tile(291)->hsl.y, -1.0f);
    EXPECT_FLOAT_EQ(tile(391)->hsl.y, 0.0f);
    draft->clearSlots();
    EXPECT_EQ(slots(), std::vector<int32_t>(8, 0));
    EXPECT_FALSE(draft->draftSlots[0]->icon->isActive());
    rig_->advance(0.3);
    EXPECT_FLOAT_EQ(tile(291)->hsl.y, 0.0f);
}

// Six draftable skills, eight slots: complete with five when the sixth is locked; unlocking it
// makes the draft incomplete again.
TEST_F(DraftRulesGlTest, LockedSkillsDoNotCountTowardCompleteness) {
    useFixtureRecipes(kSix);
    know({191, 192, 193, 194, 195, 196});
    match.matchFile = lockingMatch("196");
    open();
    for (int32_t key : {191, 192, 193, 194, 195})
        draft->addSkill(key);
    EXPECT_TRUE(draft->isComplete()) << "the entry applied the match's locks";
    match.matchFile.clear();
    draft->applySkillLocks();
    EXPECT_FALSE(draft->isComplete());
    draft->addSkill(196);
    EXPECT_TRUE(draft->isComplete());

    // A drafted skill that a lock takes leaves its slot, greys and refuses the pointer.
    match.matchFile = lockingMatch("194");
    draft->applySkillLocks();
    EXPECT_EQ(slots(), (std::vector<int32_t>{191, 192, 193, 195, 196, 0, 0, 0}));
    rig_->advance(0.3);
    EXPECT_TRUE(tile(194)->isLocked());
    EXPECT_FLOAT_EQ(tile(194)->hsl.y, -1.0f);
    rig_->doubleClick(tile(194)->icon);
    rig_->click(tile(194)->icon, 1);
    EXPECT_EQ(slots(), (std::vector<int32_t>{191, 192, 193, 195, 196, 0, 0, 0}));
    EXPECT_TRUE(draft->isComplete());
}

TEST_F(DraftRulesGlTest, WithoutADraftableSkillTheDraftIsComplete) {
    useFixtureRecipes({{.key = 491, .category = "Passive"}, {.key = 492, .category = "Disguise"}});
    know({491, 492});
    open();
    EXPECT_TRUE(draft->listButtons.empty());
    EXPECT_TRUE(draft->isComplete());
    EXPECT_FALSE(draft->skillImage->isActive());
}

// Locks come from the match file and from the first global effect's definition; an effect without
// a readable definition (0 is "none") leaves the match's locks in force.
TEST_F(DraftRulesGlTest, LocksOfTheMatchAndTheGlobalEffect) {
    useFixtureRecipes(kSix);
    know({191, 192, 193, 194, 195, 196});
    open();
    folder.write("data/geffects/0077/effect.xml", "<effect><lockskill id=\"193\"/></effect>");
    const auto lockedKeys = [&] {
        std::vector<int32_t> keys;
        for (const UISkillButton* button : draft->listButtons)
            if (const_cast<UISkillButton*>(button)->isLocked())
                keys.push_back(button->skillKey);
        return keys;
    };
    const struct {
        const char* name;
        std::string matchLocks;
        std::vector<int> effects;
        std::vector<int32_t> locked;
    } cases[] = {
        {"match only", "191", {}, {191}},
        {"none as the effect", "191", {0}, {191}},
        {"the effect adds its own", "191", {77, 0}, {191, 193}},
        {"only the first effect counts", "", {0, 77}, {}},
        {"no match file", "", {77}, {193}},
    };
    for (const auto& c : cases) {
        match.matchFile = c.matchLocks.empty() ? "" : lockingMatch(c.matchLocks);
        match.globalEffects = c.effects;
        {
            const tq::test::WorkingDirectory inFolder(folder.path());
            draft->applySkillLocks();
        }
        EXPECT_EQ(lockedKeys(), c.locked) << c.name;
    }
    // A locked tile says why.
    match.matchFile = lockingMatch("195");
    draft->applySkillLocks();
    EXPECT_EQ(tile(195)->icon->contextHelp->text, "@TextDraftMMOver11@");
    EXPECT_EQ(tile(195)->tooltipKind, 1);
}

// A layout with fewer slots than the player has: the draft uses those it has, with one line.
TEST_F(DraftRulesGlTest, ALayoutWithFewerSlotsUsesThose) {
    std::string layout = gameLayoutFile("DraftMenu.xml");
    for (int removed = 0; removed < 4; ++removed) {
        const size_t slot = layout.rfind("<name>DraftMenu_DraftSlot</name>");
        ASSERT_NE(slot, std::string::npos);
        const size_t start = layout.rfind("<child", slot);
        const size_t end = layout.find("</child>", slot) + std::string("</child>").size();
        layout.erase(start, end - start);
    }
    draft->layoutPath = layoutWith("DraftMenu.xml", layout);
    know({413, 515, 610, 711});
    useTwelve();
    tq::test::LogCapture log;
    open();
    EXPECT_NE(log.text().find("holds 8 \"DraftMenu_DraftSlot\" of the 12 slots"), std::string::npos) << log.text();
    EXPECT_EQ(draft->slotCount(), 12);
    EXPECT_EQ(draft->usableSlots(), 8u);
    for (int32_t key : {291, 292, 293, 294, 295, 296, 297, 298, 299, 391})
        draft->addSkill(key);
    EXPECT_EQ(slots(), (std::vector<int32_t>{291, 292, 293, 294, 295, 296, 297, 298}));
    EXPECT_TRUE(draft->isComplete());
    EXPECT_TRUE(draft->removeSkill(292));
    EXPECT_FALSE(draft->isComplete());
}

// The game's passives: each tower-health passive adds in the modes its "gamemodes" lists; a King
// match shows the stored value times the mode's score target times 0.1.
TEST_F(DraftRulesGlTest, TowerHealthOfTheGamesPassives) {
    know({304, 703, 710, 1132, 1160});
    useGameRecipes();
    open();
    const std::string target = folder.write("king.xml", "<gamemode rid=\"GC04\"><gameplay><scoretarget>2.5"
                                                        "</scoretarget></gameplay></gamemode>");
    const struct {
        const char* name;
        int mode;
        std::string modeFile;
        int32_t stored;
        int32_t after;
        int32_t shown;
    } cases[] = {
        {"combat: 304, 703, 1132, 1160", 1, "data/gamemodes/combat.xml", 10, 14, 14},
        {"endless: 710, 1160", 2, "data/gamemodes/endless.xml", 10, 14, 14},
        {"attack: 1160", 3, "data/gamemodes/attack.xml", 10, 12, 12},
        {"king: 1132, scaled", 4, target, 12, 13, 3},
        {"king without a score target", 4, "data/gamemodes/king.xml", 12, 13, 13},
        {"king without its file", 4, "", 12, 13, 13},
        {"tutorial: none", 0, "", 7, 7, 7},
    };
    for (const auto& c : cases) {
        match.gameMode = c.mode;
        match.gameModeFile = c.modeFile;
        int32_t stored = c.stored;
        EXPECT_EQ(draft->towerHealth(stored), c.shown) << c.name;
        EXPECT_EQ(stored, c.after) << c.name;
        EXPECT_EQ(rig_->strings->lookup("TowerHP"), std::to_string(c.shown)) << c.name;
    }
}

TEST_F(DraftRulesGlTest, ResourcePassivesAddToTheirElements) {
    useGameRecipes();
    know({411, 1139});
    open();
    std::array<float, 4> resources{10, 10, 10, 10};
    draft->addPassiveResources(resources);
    EXPECT_EQ(resources, (std::array<float, 4>{12, 11, 11, 11}));
    know({415, 417, 510});
    resources = {0, 0, 0, 0};
    draft->addPassiveResources(resources);
    EXPECT_EQ(resources, (std::array<float, 4>{2, 2, 2, 2}));
}

// A side's turn: the campfire follows skill 210 every time; the bonuses come once, and a redraft
// keeps the stored values and drafts the stored skills again.
TEST_F(DraftRulesGlTest, ASidesTurnAndItsRedraft) {
    useFixtureRecipes(kSix);
    know({191, 192, 193, 210, 411, 1132});
    match.gameMode = 1;
    match.players[0].towerHp = 10;
    match.players[0].resources = {5, 5, 5, 5};
    open();
    EXPECT_EQ(rig_->strings->lookup("TowerHP"), "11") << "the entry prepares side 1";
    EXPECT_TRUE(match.players[0].campfire);
    EXPECT_EQ(match.players[0].towerHp, 11);
    EXPECT_EQ(match.players[0].resources, (std::array<float, 4>{6, 5, 5, 5}));
    EXPECT_EQ(slots(), std::vector<int32_t>(8, 0));

    match.redrafted = true;
    match.players[0].campfire = false;
    match.players[0].skills = {{.key = 193}, {.key = 191}, {.key = 999}};
    EXPECT_EQ(draft->prepareSideDraft(1), 11);
    EXPECT_TRUE(match.players[0].campfire);
    EXPECT_EQ(match.players[0].towerHp, 11);
    EXPECT_EQ(match.players[0].resources, (std::array<float, 4>{6, 5, 5, 5}));
    EXPECT_EQ(rig_->strings->lookup("TowerHP"), "11");
    EXPECT_EQ(slots(), (std::vector<int32_t>{191, 193, 0, 0, 0, 0, 0, 0}));

    player.skills.erase(player.skills.begin() + 3);
    player.skillIndex.erase(210);
    match.redrafted = false;
    draft->prepareSideDraft(2);
    EXPECT_FALSE(match.players[1].campfire);
}

// What goes into the match: the filled slots in slot order, the "+" form where the slot shows its
// marker, the look the player chose for each, and the side played here.
TEST_F(DraftRulesGlTest, ASidesDraftGoesIntoTheMatch) {
    useFixtureRecipes({{.key = 191, .element = 2},
                       {.key = 291, .group = 4, .plusGroup = 7},
                       {.key = 251, .category = "Passive", .upgrade = 291},
                       {.key = 281, .category = "Disguise", .skin = 191}});
    know({191, 291, 251, 281});
    player.setKnownSkill(191, SkillNews::Seen, SkillLook::Skin);
    match.players[1].ai = true;
    match.players[1].skills = {{.key = 105}};
    open();
    EXPECT_TRUE(UISkillButton::partActive(tile(291)->passiveMarker));
    EXPECT_TRUE(UISkillButton::partActive(tile(191)->disguiseMarker));
    draft->addSkill(291);
    draft->addSkill(191);
    EXPECT_TRUE(UISkillButton::partActive(draft->draftSlots[1]->passiveMarker));
    draft->writeSideDraft(2);
    const PlayerSetup& side = match.players[1];
    EXPECT_FALSE(side.ai);
    ASSERT_EQ(side.skills.size(), 2u);
    EXPECT_EQ(side.skills[0].key, 191);
    EXPECT_FALSE(side.skills[0].enhanced);
    EXPECT_EQ(side.skills[0].skin, 1);
    EXPECT_EQ(side.skills[1].key, 291);
    EXPECT_TRUE(side.skills[1].enhanced);
    EXPECT_EQ(side.skills[1].skin, 0);
    EXPECT_TRUE(match.players[0].skills.empty());
}

} // namespace
