// The data folder as the game ships it, checked whole without a window: every file a data file
// names exists, the screens' layouts hold the parts their screens read, every string token shown
// is in every language table, and every skill, global effect, achievement and match the menus
// count on has its files and texts. Each check fails with the list of what is missing.
#include "engine/core/string_table.h"
#include "game/player/run_time_tokens.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Index 0, the English table, stands for all four in the later checks of skills, global effects
// and achievements; that is enough because EveryTokenShownIsInEveryLanguageTable demands the same
// tokens of each table. A language added here is taken into that comparison and into the expansion
// test.
constexpr const char* kLanguageTables[] = {"data/strings/pc_en.xml", "data/strings/pc_es.xml",
                                           "data/strings/pc_fr.xml", "data/strings/pc_ca.xml"};


// Takes the bare name, without its @ signs, as the patterns below capture it, and compares it
// whole and case-sensitively.
bool writtenAtRunTime(const std::string& token) {
    return std::ranges::any_of(kRunTimeTokens, [&](const RunTimeToken& t) { return t.name == token; });
}

// What the data knowingly lacks, each with its reason; nothing else may be missing.
const std::map<std::string, const char*> kKnownHoles = {};

// Reads the bytes as they lie on disk. A file that cannot be opened gives an empty string and no
// error, so callers find no matches in it; where a missing file matters, it is tested with
// fs::exists or shows as an empty token set.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks every subfolder too. A folder that does not exist makes the iterator throw, which fails
// the test instead of passing over nothing. Only the exact extension ".xml" counts, so "A.XML"
// would be left out.
std::vector<fs::path> xmlFilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path());
    // The order of a directory walk is unspecified; sorting keeps the lists of missing entries the
    // same from run to run and machine to machine.
    std::sort(files.begin(), files.end());
    return files;
}

// Gives the first capture group of each match, in text order and with duplicates kept, so every
// pattern passed in needs one group around the part wanted. The search runs over raw text, not
// parsed XML: it also finds matches inside XML comments and depends on how the tags are spelled.
std::vector<std::string> matchesOf(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// A "file://" reference: from the data folder's root when it starts there, else beside the file.
fs::path referenced(const fs::path& from, const std::string& reference) {
    // Such a path is already relative to the source folder, which the fixture makes the working
    // directory.
    if (reference.starts_with("data/"))
        return reference;
    // For example "../Icons/a.tex" named in data/ui/X/X.xml becomes data/ui/Icons/a.tex. The
    // normalising works on the path's text alone, and it lets layoutNames recognise a file reached
    // by two relative routes as the same one.
    return (from.parent_path() / reference).lexically_normal();
}

// The tokens a table defines, without repeats. The pattern wants `token` as the first attribute,
// one space after the tag name; an entry written otherwise would count as absent.
std::set<std::string> tokensOf(const char* table) {
    const std::vector<std::string> found =
        matchesOf(readText(table), std::regex(R"re(<string token="([^"]+)")re"));
    return {found.begin(), found.end()};
}

// The component names of a layout and of the files it takes in.
std::set<std::string> layoutNames(const fs::path& root) {
    // A walk over the graph of layouts with a stack of files still to read: each file adds its
    // names, then pushes the files it refers to. Where a name was found is not kept, so a part
    // counts for the root layout even when it lies several files down.
    std::set<std::string> names;
    // Layouts may share files or refer back to one another; a file already here is not read again,
    // which is what ends the walk on a cycle.
    std::set<fs::path> seen;
    std::vector<fs::path> open{root};
    // The child pattern follows references to .xml files alone, since textures and other resources
    // hold no component names.
    const std::regex name(R"(<name>([^<]+)</name>)"), child(R"re("file://([^"]+\.xml)")re");
    while (!open.empty()) {
        const fs::path file = open.back();
        open.pop_back();
        // A missing file is passed over quietly here, because EveryFileADataFileNamesExists
        // reports it; its names then show up as lacking in the layout test.
        if (!seen.insert(file).second || !fs::exists(file))
            continue;
        const std::string text = readText(file);
        for (const std::string& n : matchesOf(text, name))
            names.insert(n);
        for (const std::string& c : matchesOf(text, child))
            open.push_back(referenced(file, c));
    }
    return names;
}

// One entry a line, each on a new line after the first quote of the failure message. Tests compare
// the outcome with "", so an empty string means nothing is missing. An entry is forgiven when
// kKnownHoles has a key equal to its whole text, for instance "data/a.xml names b.tex", not merely
// the file's name.
std::string listed(const std::vector<std::string>& missing) {
    std::string out;
    for (const std::string& m : missing)
        if (!kKnownHoles.contains(m))
            out += "\n  " + m;
    return out;
}

// Every path in these tests is relative ("data/...", "game"), so they all need this fixture.
class ContentCompleteTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the working directory is set before the
    // body opens its first file.
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
};

// Every data file reads as XML, and every file it names through "file://" exists.
TEST_F(ContentCompleteTest, EveryFileADataFileNamesExists) {
    // The tests gather all gaps and compare once at the end, so that one run shows the full list
    // and not just the first gap.
    std::vector<std::string> missing;
    // Unlike the pattern in layoutNames, this takes any extension: textures, sounds and models are
    // checked as well as XML.
    const std::regex reference(R"re("file://([^"]+)")re");
    for (const fs::path& file : xmlFilesUnder("data")) {
        tinyxml2::XMLDocument document;
        // A malformed file is reported and still searched below, since the search needs the text
        // alone; its dangling references appear in the same run.
        if (document.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS)
            missing.push_back(file.string() + ": not well-formed XML");
        for (const std::string& r : matchesOf(readText(file), reference))
            if (!fs::exists(referenced(file, r)))
                missing.push_back(file.string() + " names " + r);
    }
    EXPECT_EQ(listed(missing), "");
}

// Each screen's layout holds the parts the screen reads by name.
TEST_F(ContentCompleteTest, TheLayoutsHoldThePartsTheirScreensRead) {
    // One row for each layout. Names are compared exactly, so uneven spellings such as
    // "Draftmenu_SeparatorText" and "Skillbutton_Lock" must match the layouts letter for letter. A
    // name may sit in a file the layout takes in, which is how several rows can share
    // "SpellBook_NextBtn". When a screen starts to read another part, its name belongs in its row.
    const struct {
        const char* layout;
        std::vector<const char*> names;
    } layouts[] = {
        {"data/ui/External/External.xml",
         {"LoadingCourtain", "LoadingCourtainPrompt", "BlackBar_Holder", "HotKeyFaceProviderPS",
          "HotKeyFaceProviderXB", "InfoBlock"}},
        {"data/ui/MainPSIntro/MainPSIntro.xml", {"MainPSIntro_Background", "MainPSIntro_PressText"}},
        {"data/ui/CreditsMenu/CreditsMenu.xml", {"CreditsMenu_MoreBtn", "Credits2Menu_Background"}},
        {"data/ui/OptionsPC/Options.xml",
         {"OptionsPS_Popup", "OptionsPS_OK", "OptionsPS_SoundBtn", "OptionsPS_VideoBtn", "Options_VideoBtnBox",
          "OptionsSound", "OptionsVideo", "OptionsPS_MasterLeft", "OptionsPS_MasterRight", "OptionsPS_MusicLeft",
          "OptionsPS_MusicRight", "OptionsPS_EffectsLeft", "OptionsPS_EffectsRight", "OptionsPS_NumberMaster",
          "OptionsPS_NumberMusic", "OptionsPS_NumberEffects", "OptionsPS_LanguageLeft", "OptionsPS_LanguageRight",
          "OptionsPS_ResolutionLeft", "OptionsPS_ResolutionRight", "OptionsPS_WindowedLeft",
          "OptionsPS_WindowedRight", "OptionsPS_VSyncLeft", "OptionsPS_VSyncRight", "OptionsPS_MSAALeft",
          "OptionsPS_MSAARight", "OptionsPS_TextureLeft", "OptionsPS_TextureRight", "OptionsVideo_ResolutionResult",
          "OptionsVideo_WindowedResult", "OptionsVideo_VSyncResult", "OptionsVideo_MSAAResult",
          "OptionsVideo_TextureResult"}},
        {"data/ui/AchievementsMenu/Achievements.xml",
         {"Achievements_AchievementList", "Achievements_MessageBg", "FullStar", "EmptyStar", "SkillButton_New",
          "TooltipTip", "SpellBook_NextBtn", "SpellBook_PrevBtn", "SpellBook_TipsBtn"}},
        {"data/ui/MainMenu/MainMenu.xml",
         {"MainMenu_PlayBtn", "MainMenu_VersusBtn", "MainMenu_ChangeBtn", "MainMenu_OptionsBtn", "MainMenu_CreditsBtn",
          "MainMenu_ExitBtn", "MainMenu_ChooseUserNameText"}},
        {"data/ui/PlayMenu/PlayMenu.xml",
         {"PlayMenu_CampaignList", "PlayMenu_SeparatorCampaign", "PlayMenu_SeparatorEliteBralls",
          "PlayMenu_TutorialBtnPrototype", "PlayMenu_CombatBtnPrototype", "PlayMenu_EndlessBtnPrototype",
          "PlayMenu_AttackBtnPrototype", "PlayMenu_KingBtnPrototype", "PlayMenu_CaptureBtnPrototype",
          "PlayMenu_GameBtnGlow", "PlayMenu_DifficultyBackground", "PlayMenu_EasyBtn", "PlayMenu_NormalBtn",
          "PlayMenu_HardBtn", "PlayMenu_RewardEasy", "PlayMenu_RewardNormal", "PlayMenu_RewardHard",
          "PlayMenu_ChallengeDescription", "PlayMenu_PveRecordsContainer", "PlayMenu_TooltipTitleText",
          "PlayMenu_TooltipDescriptionText", "PlayMenu_TooltipGameModeText", "PlayMenu_EndCampaignPopup",
          "PlayMenu_CampaignOK", "PlayMenu_CampaignBtn", "PlayMenu_PvPBtn", "PlayMenu_ResearchBtn",
          "PlayMenu_NewReagents", "EndGamePvE_XpBar", "SpellBook_NextBtn", "SpellBook_PrevBtn", "SpellBook_TipsBtn",
          "Tooltip_OkBtn"}},
        {"data/ui/DraftMenu/DraftMenu.xml",
         {"DraftMenu_SpellList", "DraftMenu_Separator", "Draftmenu_SeparatorText", "DraftMenu_DraftSlot",
          "DraftMenu_HotkeyText", "DraftMenu_FightBtnBg", "DraftMenu_FightBtn", "DraftMenu_Backbtn",
          "DraftMenu_ModifyBtnBg", "DraftMenu_ModifyBtn", "DraftMenu_ChooseGEPopup", "DraftMenu_ChooseGEEntry",
          "DraftMenu_GEIcon", "DraftMenu_SelectedGE", "DraftMenu_WarningPopup", "DraftMenu_WarningPopupRedraft",
          "DraftMenu_YesBtn", "DraftMenu_NoBtn", "DraftMenu_ChoosePvPGame", "DraftMenu_CombatPvPBtn",
          "DraftMenu_KingPvPBtn", "DraftMenu_CapturePvPBtn", "DraftMenu_RestartBtn", "DraftMenu_ChangePvPBtn",
          "DraftMenu_FinishPvPBtn", "DraftMenu_ClosePvPBtn", "DraftMenu_SkillsPvPPopup", "DraftMenu_OverlayBlue",
          "DraftMenu_OverlayRed", "DraftMenu_EndPvP", "DraftMenu_EndPvPError", "DraftMenu_OnlineOpponentText",
          "DraftMenu_PlayerStatsBackground", "DraftMenu_PlayerStatsBackground_Campfire", "DraftMenu_ResourceBar",
          "DraftMenu_TowerHealthResultText", "DraftMenu_ZonesResultText", "DraftMenu_ModeResultText",
          "DraftMenu_GameResultText", "DraftMenu_Tooltip", "DraftMenu_TooltipPassiveIcon", "SpellBook_TierBtn",
          "SpellBook_ElementBtn", "SpellBook_CategoryBtn", "SpellBook_DisguiseBtn", "SpellBook_SkillImage",
          "SpellBook_TooltipCDGroup", "SpellBook_NextBtn", "SpellBook_PrevBtn", "SpellBook_TipsBtn",
          "SpellBook_BackBtnBg", "Tooltip_OkBtn"}},
        {"data/ui/Spellbook/Spellbook.xml",
         {"SpellBook_SpellList", "SpellBook_Separator", "SpellBook_SeparatorText", "SpellBook_LabSlot1",
          "SpellBook_LabSlot2", "SpellBook_CombineBtn", "SpellBook_LockBtn", "SpellBook_ClueBtn",
          "SpellBook_ClueReminderBtn", "SpellBook_ClueReminderBg", "SpellBook_CluePopup", "SpellBook_ClueOK",
          "SpellBook_ClueText", "SpellBook_ClueSlot1", "SpellBook_ClueSlot2", "SpellBook_ClueSlot3",
          "SpellBook_NewCluePopup", "SpellBook_CombineFailedPopup", "SpellBook_CombineSuccessPopup",
          "SpellBook_SuccessBigIcon", "SpellBook_SuccessOK", "SpellBook_SuccessTooltip",
          "SpellBook_SuccessTooltipPassive", "SpellBook_AlreadyKnownPopup", "SpellBook_AlreadyKnownSkillIcon",
          "SpellBook_EndSpellBookPopup", "SpellBook_EndSpellBookOK", "SpellBook_LogSlotText", "SpellBook_LogSlotYes",
          "SpellBook_LogSlotNo", "SpellBook_ParentSlot1", "SpellBook_ParentSlot2", "SpellBook_ReagentsText",
          "SpellBook_ScoreText", "SpellBook_SkillImage", "SpellBook_Tooltip", "SpellBook_TooltipPassive",
          "SpellBook_TooltipPassiveIcon", "SpellBook_TooltipCDGroup", "SpellBook_TierBtn", "SpellBook_ElementBtn",
          "SpellBook_CategoryBtn", "SpellBook_DisguiseBtn", "SpellBook_NextBtn", "SpellBook_PrevBtn",
          "SpellBook_TipsBtn", "SpellBook_BackBtn"}},
        {"data/ui/SkillButton/SkillButton.xml",
         {"SkillButton_Front", "SkillButton_Active", "SkillButton_Glow", "SkillButton_CDGroup", "SkillButton_Text",
          "SkillButton_Passive", "SkillButton_Disguise", "SkillButton_New", "Skillbutton_Lock", "SkillButton_Clue",
          "SkillButton_Empty"}},
        {"data/ui/StartGame/StartGame.xml", {"StartGame_WhiteText", "StartGame_OrangeText"}},
        {"data/ui/EndGamePvE/EndGamePvE.xml",
         {"EndGamePvE_Background", "EndGamePvE_Light", "EndGamePvE_WhiteText", "EndGamePvE_OrangeText",
          "EndGamePvE_TooltipText", "EndGamePvE_Level", "EndGamePvE_XpBar", "EndGamePvE_XpBarText",
          "EndGame_CombatScore", "EndGame_EndlessScore", "EndGame_AttackScore", "EndGame_LevelUpMsg",
          "EndGame_BestScoreMsg", "EndGame_NewStarMsg", "EndGame_StarFull", "EndGame_StarEmpty",
          "EndGamePvE_MenuBtn", "EndGamePvE_RestartBtn", "MainMenu_OptionsBtn", "EndGamePvE_RetryWarning",
          "EndGamePvE_RetryWarningCampaign", "EndGamePvE_RetryWarningCampaignEasy", "EndGamePvE_RetryBtn",
          "EndGamePvE_RedraftBtn", "EndGamePvE_ReduceBtn", "EndGamePvE_CancelBtn"}},
        {"data/ui/EndGamePvP/EndGamePvP.xml",
         {"EndGamePvP_Background", "EndGamePvE_Light", "EndGamePvE_WhiteText", "EndGamePvE_OrangeText",
          "EndGamePvE_TooltipText", "EndGame_CombatScore", "EndGame_EndlessScore", "EndGame_AttackScore",
          "EndGamePvE_MenuBtn", "EndGamePvE_RestartBtn", "MainMenu_OptionsBtn", "EndGamePvE_RetryWarning"}},
        {"data/ui/EndGamePvPOnline/EndGamePvPOnline.xml",
         {"EndGamePvPOnline_Background", "EndGamePvE_Light", "EndGamePvE_WhiteText", "EndGamePvE_OrangeText",
          "EndGamePvE_TooltipText", "BluePvPScore", "RedPvPScore", "EndGamePvPOnline_Text", "EndGamePvPOnline_TimerText",
          "EndGamePvPOnline_CowardText", "EndGamePvPOnline_ErrorText", "EndGamePvPOnline_FinishPvPBtn",
          "MainMenu_OptionsBtn"}},
        {"data/ui/PauseMenuPvE/PauseMenuPvE.xml",
         {"PauseMenuPvE_Fons", "EndGamePvE_PauseBtn", "EndGamePvE_MenuBtn", "EndGamePvE_RestartBtn",
          "MainMenu_OptionsBtn"}},
    };
    std::vector<std::string> missing;
    for (const auto& layout : layouts) {
        // A layout that is absent gives one entry; without the `continue` each of its names would
        // be listed as lacking too.
        if (!fs::exists(layout.layout)) {
            missing.push_back(layout.layout);
            continue;
        }
        const std::set<std::string> names = layoutNames(layout.layout);
        for (const char* name : layout.names)
            if (!names.contains(name))
                missing.push_back(std::string(layout.layout) + " lacks " + name);
    }
    EXPECT_EQ(listed(missing), "");
}

// The language tables hold the same tokens, and every token a data file or the game's code shows
// is in them (or written by the game at run time).
TEST_F(ContentCompleteTest, EveryTokenShownIsInEveryLanguageTable) {
    std::vector<std::string> missing;
    // Keyed by the table's path, which then serves as the start of the message.
    std::map<std::string, std::set<std::string>> tables;
    // The union of all the tables. No language is the model here: a token found in the French
    // table alone is reported as lacking in the other three.
    std::set<std::string> every;
    for (const char* table : kLanguageTables) {
        tables[table] = tokensOf(table);
        every.insert(tables[table].begin(), tables[table].end());
    }
    // Table against union, so a token missing from two tables gives two entries, one naming each
    // file.
    for (const auto& [table, tokens] : tables)
        for (const std::string& token : every)
            if (!tokens.contains(token))
                missing.push_back(table + " lacks " + token);
    // A token is letters, digits, "_" or "+" between two @ signs; a space or a dot after an @
    // stops the match, so a lone @ in a text is not taken for one. The closing @ is used up by its
    // match and cannot open the next token.
    const std::regex shown(R"(@([A-Za-z0-9_+]+)@)");
    for (const fs::path& file : xmlFilesUnder("data")) {
        // The tables' own texts are left to EveryTextExpandsWithoutABareToken, which follows the
        // tokens nested in them.
        if (file.parent_path() == "data/strings")
            continue;
        // Membership in the union is enough at this point, because the loop above has already
        // reported any table that lacks a token of it.
        for (const std::string& token : matchesOf(readText(file), shown))
            if (!every.contains(token) && !writtenAtRunTime(token))
                missing.push_back(file.string() + " shows @" + token + "@");
    }
    // Texts the game's code shows by a token of its own, as the skill bar's tooltips do.
    const std::regex literal(R"re("@([A-Za-z0-9_+]+)@")re");
    // Source files are searched by a stricter pattern: the token must fill a whole string literal,
    // as in "@Some_Name@". A token inside a longer literal, or one put together from pieces, is
    // not seen here, nor is one in a header, since only .cpp files are read.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("game")) {
        if (entry.path().extension() != ".cpp")
            continue;
        for (const std::string& token : matchesOf(readText(entry.path()), literal))
            if (!every.contains(token) && !writtenAtRunTime(token))
                missing.push_back(entry.path().string() + " shows @" + token + "@");
    }
    // A value written at run time is no table's entry.
    for (const RunTimeToken& token : kRunTimeTokens)
        if (every.contains(std::string(token.name)))
            missing.push_back(std::string(token.name) + " is in the tables, yet " + std::string(token.writer) + " writes it");
    EXPECT_EQ(listed(missing), "");
}

// Every text a player may read, expanded as the game expands it in each language, its run-time
// tokens seeded as the game seeds them: each table's own texts (which name further tokens) and every text
// of the screens' layouts. None reaches the screen as a bare token name.
TEST_F(ContentCompleteTest, EveryTextExpandsWithoutABareToken) {
    // Copies of the texts, gathered once and expanded in each language; they must be copies
    // because each document, and the characters GetText points to, ends with its turn of the loop.
    std::vector<std::string> layoutTexts;
    for (const fs::path& file : xmlFilesUnder("data/ui")) {
        tinyxml2::XMLDocument document;
        document.LoadFile(file.c_str());
        // A depth-first walk with its own stack. The root is null when the file did not load,
        // hence the tests of `element` below; such a file adds no texts, and the first test of
        // this suite reports it.
        std::vector<const tinyxml2::XMLElement*> open{document.RootElement()};
        while (!open.empty()) {
            const tinyxml2::XMLElement* element = open.back();
            open.pop_back();
            for (const tinyxml2::XMLElement* child = element ? element->FirstChildElement() : nullptr; child;
                 child = child->NextSiblingElement())
                open.push_back(child);
            // GetText is null for an element that is empty or begins with a child element, and a
            // std::string must not be built from null.
            if (element && std::string_view(element->Name()) == "text" && element->GetText())
                layoutTexts.push_back(element->GetText());
        }
    }
    // Gathers the complaints of all languages, so that a failure in one table does not hide those
    // of the next.
    std::string bare;
    for (const char* path : kLanguageTables) {
        tinyxml2::XMLDocument document;
        // This one is an ASSERT: without a root element there is no table to read, and the lines
        // below would work on nothing.
        ASSERT_EQ(document.LoadFile(path), tinyxml2::XML_SUCCESS) << path;
        // A new table for each language, so that no text of the previous language can fill a gap
        // in this one.
        tq::StringTable table;
        table.readXml(document.RootElement(), nullptr);
        // These values are in no table file, so they have to be put in before the first expand;
        // otherwise texts that show them would be reported as bare.
        seedRunTimeTokens(table);
        // The capture starts after loading and seeding, so that what it holds comes from the
        // expansions. The expanded strings themselves are dropped: the verdict rests on what
        // expand logs.
        tq::test::LogCapture log;
        // Asking for "@X@" expands the text of X together with the tokens inside it.
        for (const std::string& token : tokensOf(path))
            table.expand("@" + token + "@");
        for (const std::string& text : layoutTexts)
            table.expand(text);
        // Any logged line counts as a failure, whatever it says; the table's path in front tells
        // which language it belongs to.
        if (const std::string lines = log.take(); !lines.empty())
            bare += std::string("\n") + path + ":" + lines;
    }
    EXPECT_EQ(bare, "");
}

// One entry of the recipe file. `result` is a skill key of the form TTNN, the number skillFolder
// turns into a folder name. `category` is empty when the entry has none, and then matches none of
// the category checks.
struct Recipe {
    int32_t result = 0;
    std::string category;
    bool upgrade = false;
    bool disguise = false;
};

// A file that is missing or has another root gives an empty list, not an error; the caller's check
// of the count turns that into a failure.
std::vector<Recipe> recipes() {
    tinyxml2::XMLDocument document;
    document.LoadFile("data/player/quorvy.xml");
    std::vector<Recipe> out;
    // The misspelt "recipie" below is the element name looked up in the data, so it has to stay as
    // it is unless the file changes with it.
    const tinyxml2::XMLElement* root = document.FirstChildElement("quorvy");
    for (const tinyxml2::XMLElement* r = root ? root->FirstChildElement("recipie") : nullptr; r;
         r = r->NextSiblingElement("recipie"))
        out.push_back({.result = r->IntAttribute("result"),
                       .category = r->Attribute("category") ? r->Attribute("category") : "",
                       .upgrade = r->Attribute("upgrade") != nullptr,
                       .disguise = r->Attribute("skin") != nullptr});
    return out;
}

// "TT_NN" of a skill key TTNN.
std::string skillFolder(int32_t key) {
    // Key 1203 gives 1203 / 100 = 12 and 1203 % 100 = 3, so "12_03"; key 305 gives "03_05", the
    // zeros filling both parts to two digits.
    char name[16];
    std::snprintf(name, sizeof name, "%02d_%02d", key / 100, key % 100);
    return name;
}

// Every recipe's result has its texts in every table and its big icon; the skills a draft holds
// have their skill and effect files, a unit its disguised icon too; an upgrade's "+" files lie
// beside the skill it upgrades.
TEST_F(ContentCompleteTest, EverySkillHasItsFilesIconsAndTexts) {
    const std::vector<Recipe> all = recipes();
    // An exact count, so adding or removing a recipe means changing this number. It also keeps the
    // loop below from passing on an empty list. Being an EXPECT, it lets the file checks run even
    // when the count is off.
    EXPECT_EQ(all.size(), 182u);
    std::vector<std::string> missing;
    const std::set<std::string> english = tokensOf(kLanguageTables[0]);
    // The categories a draft can hold. A recipe of any other category needs its texts and icon,
    // but no skill or effect file.
    const std::set<std::string> drafted = {"Elemental", "Spell", "Enchant", "Buff"};
    for (const Recipe& r : all) {
        const std::string id = skillFolder(r.result);
        // For key 1203 these are 12_03_Name, 12_03_NameS, 12_03_Tooltip and 12_03_TooltipS.
        for (const std::string& token : {id + "_Name", id + "_NameS", id + "_Tooltip", id + "_TooltipS"})
            if (!english.contains(token))
                missing.push_back(id + ": token " + token);
        const std::string icon = "data/ui/Icons/Big/I_" + id + ".tex";
        if (!fs::exists(icon))
            missing.push_back(id + ": " + icon);
        // The unit category; its second icon has the same name with "_D" before the extension.
        if (r.category == "Elemental" && !fs::exists("data/ui/Icons/Big/I_" + id + "_D.tex"))
            missing.push_back(id + ": its disguised icon");
        // This holds for upgrades too: one of a drafted category needs these files in its own
        // folder besides the "+" files checked next.
        if (drafted.contains(r.category))
            for (const char* file : {"skill.xml", "effect.xml"})
                if (!fs::exists("data/skills/" + id + "/" + file))
                    missing.push_back(id + ": data/skills/" + id + "/" + file);
        if (r.upgrade) {
            // An upgrade's key is that of its base skill plus 50: 1253 - 50 = 1203, so the files
            // looked for are data/skills/12_03/skill+.xml and effect+.xml. The message starts with
            // the upgrade's id, the path with the base's.
            const std::string base = skillFolder(r.result - 50);
            for (const char* file : {"skill+.xml", "effect+.xml"})
                if (!fs::exists("data/skills/" + base + "/" + file))
                    missing.push_back(id + ": data/skills/" + base + "/" + file);
        }
    }
    EXPECT_EQ(listed(missing), "");
}

// Every global effect has its file and its name and description in the tables.
TEST_F(ContentCompleteTest, EveryGlobalEffectHasItsFileAndTexts) {
    std::vector<std::string> missing;
    const std::set<std::string> english = tokensOf(kLanguageTables[0]);
    size_t effects = 0;
    // Looks at the direct subfolders alone, and the folder's name is the effect's id: a folder 07
    // needs its effect.xml and the tokens GE_07_Name and GE_07_Description. Loose files beside the
    // folders are ignored.
    for (const fs::directory_entry& entry : fs::directory_iterator("data/geffects")) {
        if (!entry.is_directory())
            continue;
        ++effects;
        const std::string id = entry.path().filename().string();
        if (!fs::exists(entry.path() / "effect.xml"))
            missing.push_back(id + ": effect.xml");
        for (const char* part : {"_Name", "_Description"})
            if (!english.contains("GE_" + id + part))
                missing.push_back(id + ": GE_" + id + part);
    }
    // Guards the loop above, which would find nothing missing in a folder with no effects at all.
    EXPECT_GT(effects, 1u);
    EXPECT_EQ(listed(missing), "");
}

// The totals the game counts on: the achievements with their texts, the match files of each kind,
// a spell build for every mode and a brain for every one a match names.
TEST_F(ContentCompleteTest, TheTotalsTheGameCountsOn) {
    std::vector<std::string> missing;
    const std::set<std::string> english = tokensOf(kLanguageTables[0]);
    // Ids run from 0 to 38, written with two digits: Ach_00_Name up to Ach_38_Description. A new
    // achievement needs this bound raised, or its texts go unchecked.
    for (int id = 0; id < 39; ++id) {
        char name[32];
        for (const char* part : {"Name", "Description"}) {
            std::snprintf(name, sizeof name, "Ach_%02d_%s", id, part);
            if (!english.contains(name))
                missing.push_back(std::string("achievement text ") + name);
        }
    }
    // Counts through xmlFilesUnder, so files in subfolders are included.
    const auto count = [](const char* folder) { return xmlFilesUnder(folder).size(); };
    // The campaign has a lower bound and may grow freely; the other three kinds must have exactly
    // the number given, so a match file added there needs its figure changed here.
    EXPECT_GE(count("data/bralls/campaign"), 17u);
    EXPECT_EQ(count("data/bralls/elite"), 5u);
    EXPECT_EQ(count("data/bralls/arcade"), 3u);
    EXPECT_EQ(count("data/bralls/online"), 3u);
    // A plain search for the tag itself: it shows that a map is named, not that the map exists.
    for (const fs::path& online : xmlFilesUnder("data/bralls/online"))
        if (readText(online).find("<map>") == std::string::npos)
            missing.push_back(online.string() + " names no map");
    const std::regex brain(R"(<aibrain>([^<]+)</aibrain>)");
    for (const fs::path& match : xmlFilesUnder("data/bralls"))
        for (const std::string& b : matchesOf(readText(match), brain))
            if (!fs::exists(b))
                missing.push_back(match.string() + " names the brain " + b);
    // A build without a modes list suits every mode.
    std::set<int> served;
    // Takes one number from each gamemodes element. The pattern admits digits alone, so std::stoi
    // below is never handed a text that is not a number.
    const std::regex mode(R"re(<gamemodes include="([0-9]+)")re");
    for (const fs::path& build : xmlFilesUnder("data/ai/spellbuilds")) {
        const std::vector<std::string> modes = matchesOf(readText(build), mode);
        if (modes.empty())
            served.insert({1, 2, 3, 4, 5});
        for (const std::string& m : modes)
            served.insert(std::stoi(m));
    }
    // The five modes are numbered from 1. One build that suits a mode is enough, so this fails
    // when the last build serving a mode is removed or restricted to others.
    for (int m = 1; m <= 5; ++m)
        if (!served.contains(m))
            missing.push_back("no spell build for mode " + std::to_string(m));
    EXPECT_EQ(listed(missing), "");
}

} // namespace
