#pragma once

#include <string_view>

namespace tq {
class StringTable;
}

// A token the game writes into the current string table while it runs (the text shown is the
// value it writes, so no language table holds it), with what writes it.
struct RunTimeToken {
    std::string_view name;
    std::string_view writer;
};

inline constexpr RunTimeToken kRunTimeTokens[] = {
    {"AchievementCount", "the achievements list, per entry"},
    {"AchievementDesc", "the achievements list, per entry"},
    {"AchievementName", "the achievements list, per entry"},
    {"TotalAchievements", "the achievements list"},
    {"TipQuote", "the tips, from the TipQuoteN entries"},
    {"CategoryMouseOver", "the draft's skill tooltip"},
    {"ContextHelp", "the context help, from the hovered component"},
    {"Separator_Text", "the skill lists' separators"},
    {"Skill_Category", "the skill tooltips, from the skill's categoryN_N entry"},
    {"Skill_Cooldown", "the skill tooltips, from the skill's cooldownN_N entry"},
    {"Skill_Cost", "the skill tooltips, from the skill's costN_N entry"},
    {"Skill_Element", "the skill tooltips, from the skill's elementN_N entry"},
    {"Skill_Name", "the skill tooltips, from the skill's N_N_Name entry"},
    {"Skill_NameS", "the skill tiles, from the skill's N_N_NameS entry"},
    {"Skill_Tooltip", "the skill tooltips, from the skill's N_N_Tooltip entry"},
    {"CombineFailedMessage", "the spellbook, from the CombineFailedMessageN entries"},
    {"ChallengeText", "the play menu's panel"},
    {"ChallengeValue", "the play menu's panel, from the match's challenge"},
    {"BestDifficulty", "the play menu's panel, from the best result"},
    {"BestScore", "the play menu's panel, from the best result"},
    {"BestTime", "the play menu's panel, from the best result"},
    {"EasyVictories", "the play menu's panel, per difficulty"},
    {"NormalVictories", "the play menu's panel, per difficulty"},
    {"HardVictories", "the play menu's panel, per difficulty"},
    {"CluesCount", "the play menu and the spellbook, from the profile"},
    {"ReagentsCount", "the play menu and the spellbook, from the profile"},
    {"Log_Slot1", "the spellbook's log, per attempt"},
    {"Log_Slot2", "the spellbook's log, per attempt"},
    {"GameButtonTitle", "the play menu's match buttons"},
    {"GameDescription", "the play menu and the draft, from the match file"},
    {"GameModeDescription", "the play menu and the draft, from the mode's entry"},
    {"TooltipTitle", "the play menu and the draft, from the match file"},
    {"DiscoveredSpellsCount", "the profile popup, per slot"},
    {"DiscoveredStarsCount", "the profile popup, per slot"},
    {"TotalSpellsCount", "the profile popup"},
    {"TotalStarsCount", "the profile popup"},
    {"UserName", "the profile popup and the main menu"},
    {"LanguageName", "the options popup, from the language's table"},
    {"FPS", "the info block's readouts"},
    {"FCPUTime", "the info block's readouts"},
    {"FGPUTime", "the info block's readouts"},
    {"GPURenderer", "the info block, from the driver"},
    {"OnlineOpponentName", "the online match's skill bar, from the peer"},
    {"SampleScore", "the look book's sample text label"},
    {"TooltipFrameMessage", "the look book's sample tooltip"},
};

// Gives every run-time token the table lacks an empty text. The screens' layouts expand their texts
// as they load, before the screens that own those values first write them; until then the texts
// show nothing rather than the tokens' bare names.
void seedRunTimeTokens(tq::StringTable& table);
