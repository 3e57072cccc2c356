/*
 * Builds the screens around a match, from countdown and pause to the results, as still pictures,
 * and registers them with their probes. Most scenes first write the words and numbers into the
 * current string table, then load a layout and switch its parts on or off to fit the moment. The
 * bool of a template chooses between two variants of one screen, so both share a layout and the
 * checks on it. A build returns false with a reason in why when a part it insists on is missing.
 */
#include "tools/lookbook/match_screen_scenes.h"

#include "engine/core/name_id.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_progress_bar.h"
#include "tools/lookbook/interface_scene.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kStartGamePath = "data/ui/StartGame/StartGame.xml";
constexpr const char* kPausePath = "data/ui/PauseMenuPvE/PauseMenuPvE.xml";
constexpr const char* kOnlinePausePath = "data/ui/PauseMenuPvPOnline/PauseMenuPvPOnline.xml";
constexpr const char* kEndPath = "data/ui/EndGamePvE/EndGamePvE.xml";
constexpr const char* kVersusPath = "data/ui/EndGamePvP/EndGamePvP.xml";
constexpr const char* kOnlinePath = "data/ui/EndGamePvPOnline/EndGamePvPOnline.xml";

// Does nothing when there is no current string table. The scenes that use it call it before
// addLayout, so the table holds their words by the time the layout is loaded.
void setText(const char* token, const char* text) {
    if (StringTable* table = StringTable::current.load())
        table->set(token, text);
}

// The countdown at a step, both texts fully shown (the white one gone at the fight word).
template <bool Fight>
class CountdownScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        setText("TextStartGameOrange", Fight ? "@ButtonFight@" : "3");
        UIComponent* layout = addLayout(stage, kStartGamePath, why);
        if (!layout)
            return false;
        // A layout without this text is accepted: the scene then builds without touching it.
        if (UIComponent* white = layout->findByName<UIComponent>("StartGame_WhiteText"))
            white->setAlpha(Fight ? 0.0f : 1.0f, true);
        return true;
    }
};

// The pause panel fully shown; online its restart button grey.
template <bool Online>
class PauseScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        UIComponent* layout = addLayout(stage, Online ? kOnlinePausePath : kPausePath, why);
        if (!layout)
            return false;
        // Looked up in both variants, so the offline scene fails as well if the button is missing,
        // although only the online one recolours it.
        UIComponent* restart = layout->findByName<UIComponent>("EndGamePvE_RestartBtn");
        if (!restart) {
            why = "no restart button";
            return false;
        }
        // The grey is the button's own hslOff value, not a colour chosen here.
        if (Online)
            restart->setHSL(restart->hslOff, true);
        return true;
    }
};

// A won match against the computer at its end, results revealed; with the warning, the restart
// asked after a redraft.
template <bool Warning>
class EndScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        setText("EndGameWhiteText", "@TextEndgameWhiteSinglePlayer@");
        setText("EndGameOrangeText", "@TextEndgameOrangeVictory@");
        setText("MatchTime", "2:41");
        setText("BlueTowerHP", "4");
        setText("RedTowerHP", "0");
        setText("RetryWarningText", "@RedraftRetryMsg@");
        UIComponent* layout = addLayout(stage, kEndPath, why);
        if (!layout)
            return false;
        // An id can occur more than once in the layout, so every match is hidden; finding none is
        // no failure.
        for (const char* name : {"EndGame_EndlessScore", "EndGame_AttackScore"}) {
            std::vector<UIComponent*> labels;
            layout->findAllById(hashString(name), labels);
            for (UIComponent* label : labels)
                label->setActive(false);
        }
        UIComponent* warning = layout->findByName<UIComponent>("EndGamePvE_RetryWarning");
        if (!warning) {
            why = "no restart warning";
            return false;
        }
        // Alpha and active state are set together, so the outcome does not depend on how the
        // layout has left either of them.
        warning->setAlpha(Warning ? 1.0f : 0.0f, true);
        warning->setActive(Warning);
        return true;
    }
};

// Shows the named parts of the layout or hides them; a missing one fails the scene.
bool showParts(UIComponent& layout, std::initializer_list<const char*> names, bool shown, std::string& why) {
    for (const char* name : names) {
        std::vector<UIComponent*> parts;
        layout.findAllById(hashString(name), parts);
        if (parts.empty()) {
            why = std::string("no ") + name;
            return false;
        }
        for (UIComponent* part : parts) {
            part->setActive(shown);
            part->setAlpha(shown ? 1.0f : 0.0f, true);
        }
    }
    return true;
}

// The restart warnings the screen takes out of its layout at load.
bool hideWarnings(UIComponent& layout, std::string& why) {
    return showParts(layout,
                     {"EndGamePvE_RetryWarning", "EndGamePvE_RetryWarningCampaign", "EndGamePvE_RetryWarningCampaignEasy"},
                     false, why);
}

// The combat score labels only, as a combat match's end shows them.
void combatLabelsOnly(UIComponent& layout) {
    for (const char* name : {"EndGame_EndlessScore", "EndGame_AttackScore"}) {
        std::vector<UIComponent*> labels;
        layout.findAllById(hashString(name), labels);
        for (UIComponent* label : labels)
            label->setActive(false);
    }
}

// A match against the computer at its end. Won: mid-roll, the level just gained (its message
// shown), the bar partly filled and the first star growing in at twice its size. Lost: nothing
// paid, the old star and two empty ones.
template <bool Won>
class PvEResultScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        // The texts and the bar are set separately, so their numbers have to be kept equal by
        // hand: 40 and 360 when won, 75 and 220 when lost, both here and at the bar below.
        setText("EndGameWhiteText", "@TextEndgameWhiteSinglePlayer@");
        setText("EndGameOrangeText", Won ? "@TextEndgameOrangeVictory@" : "@TextEndgameOrangeDefeat@");
        setText("MatchTime", "3:12");
        setText("BlueTowerHP", Won ? "3" : "0");
        setText("RedTowerHP", Won ? "0" : "2");
        setText("RewardXP", Won ? "120" : "0");
        setText("RewardReagents", Won ? "6" : "0");
        setText("RewardClues", Won ? "2" : "0");
        setText("PlayerLevel", Won ? "3" : "2");
        setText("PlayerCurrXP", Won ? "40" : "75");
        setText("PlayerNextXP", Won ? "360" : "220");
        UIComponent* layout = addLayout(stage, kEndPath, why);
        if (!layout)
            return false;
        combatLabelsOnly(*layout);
        auto* bar = componentCast<UIProgressBar>(layout->findByName<UIComponent>("EndGamePvE_XpBar"));
        if (!bar) {
            why = "no experience bar";
            return false;
        }
        // The range is set before the progress, so setProgress already works with the new bounds.
        // Won, the bar is filled to 40 / 360, about a ninth; lost, to 75 / 220, about a third.
        bar->minimum = 0.0f;
        bar->maximum = Won ? 360.0f : 220.0f;
        bar->setProgress(Won ? 40.0f : 75.0f);
        // The level and star messages show only for a win, and the best-score message in neither
        // variant. The chain stops at the first part that is missing, so why names that one.
        if (!showParts(*layout, {"EndGame_LevelUpMsg", "EndGame_NewStarMsg"}, Won, why) ||
            !showParts(*layout, {"EndGame_BestScoreMsg"}, false, why) || !hideWarnings(*layout, why))
            return false;
        std::vector<UIComponent*> full;
        std::vector<UIComponent*> empty;
        layout->findAllById(hashString("EndGame_StarFull"), full);
        layout->findAllById(hashString("EndGame_StarEmpty"), empty);
        // Full and empty stars are paired by their position in the two lists. With three of each,
        // the full ones become on, off, off and the empty ones off, on, on. If the lists differ in
        // length, the extra stars stay as they were loaded.
        for (size_t i = 0; i < full.size() && i < empty.size(); ++i) {
            full[i]->setActive(i == 0);
            empty[i]->setActive(i != 0);
        }
        if (Won && !full.empty()) {
            // The scale is written straight into the transform, so its version is raised by hand
            // along with it to mark the change.
            full[0]->localTransform.scale = {2.0f, 2.0f, 2.0f};
            ++full[0]->localTransform.version;
        }
        return true;
    }
};

// A versus match's end: blue won its third match of the series, red has one.
class VersusResultScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        setText("EndGameWhiteText", "@TextEndgameWhiteBluePlayer@");
        setText("EndGameOrangeText", "@TextEndgameOrangeVictory@");
        setText("MatchTime", "4:05");
        setText("BlueTowerHP", "2");
        setText("RedTowerHP", "0");
        setText("BlueScore", "3");
        setText("RedScore", "1");
        UIComponent* layout = addLayout(stage, kVersusPath, why);
        if (!layout)
            return false;
        combatLabelsOnly(*layout);
        // The versus layout has to contain the same three warnings as the one against the
        // computer.
        return hideWarnings(*layout, why);
    }
};

// An online match's end: the rematch countdown at 0:05, or, the other player gone, why there is
// none.
template <bool Coward>
class OnlineResultScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        setText("EndGameWhiteText", "@TextEndgameWhiteBluePlayer@");
        setText("EndGameOrangeText", "@TextEndgameOrangeVictory@");
        setText("MatchTime", "2:58");
        setText("BlueTowerHP", "1");
        setText("RedTowerHP", "0");
        setText("BlueScore", "2");
        setText("RedScore", "2");
        setText("PvPOnlineCountdown", "0:05");
        UIComponent* layout = addLayout(stage, kOnlinePath, why);
        if (!layout)
            return false;
        combatLabelsOnly(*layout);
        // The countdown parts and the coward text get opposite states from the one flag, so just
        // one of the two shows, and the error text is off in both variants. The first missing part
        // ends the chain and fails the scene.
        return hideWarnings(*layout, why) &&
               showParts(*layout, {"EndGamePvPOnline_Text", "EndGamePvPOnline_TimerText"}, !Coward, why) &&
               showParts(*layout, {"EndGamePvPOnline_CowardText"}, Coward, why) &&
               showParts(*layout, {"EndGamePvPOnline_ErrorText"}, false, why);
    }
};

// Regions are left, top, right and bottom as fractions of the picture, counted from its top left
// corner. At 640x360 this one runs from about x 269 to 371 and from y 137 to 216.
constexpr Region kCount{0.42f, 0.38f, 0.58f, 0.6f};
// The same height as kCount but half the picture wide, since a whole word stands where the digit
// was.
constexpr Region kFightWord{0.25f, 0.38f, 0.75f, 0.6f};
constexpr Region kReady{0.35f, 0.29f, 0.65f, 0.39f};
constexpr Region kPanel{0.36f, 0.27f, 0.64f, 0.73f};
constexpr Region kPauseTitle{0.40f, 0.25f, 0.60f, 0.31f};
// A narrow strip just below the title, 0.03 of the width or about 19 pixels at 640.
constexpr Region kPauseSign{0.485f, 0.33f, 0.515f, 0.39f};
constexpr Region kEndPanel{0.22f, 0.22f, 0.78f, 0.78f};
// Lies inside kEndPanel, as does kWarningMiddle, so these probes look at a part of the panel more
// closely.
constexpr Region kEndButtons{0.3f, 0.66f, 0.7f, 0.74f};
constexpr Region kWarningMiddle{0.3f, 0.4f, 0.7f, 0.6f};
// Lies outside all the panels, so something lit here has strayed from its place or covers too
// much.
constexpr Region kFarCorner{0.0f, 0.0f, 0.1f, 0.1f};
// The countdown and the coward text are both looked for in this band, as they take turns on the
// same screen.
constexpr Region kOnlineLine{0.3f, 0.55f, 0.7f, 0.66f};

} // namespace

// The part of a name after "screens/" also serves selection by prefix: "screens/end-" picks the
// six result screens but not "screens/retry-warning".
void addMatchScreenScenes(SceneRegistry& registry) {
    registry.add(firstFrameEntry<CountdownScene<false>>(
        "screens/countdown-3", "A match begins: \"Get ready\" in white over the orange 3 of the countdown.",
        {litPixels("the orange 3", kCount, 0.03f, 0.6f), litPixels("the white line", kReady, 0.03f, 0.6f),
         litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    // The white line is looked for in the same region as in the scene before, this time to show
    // that it is gone; its alpha of 0 in CountdownScene is what this rests on.
    registry.add(firstFrameEntry<CountdownScene<true>>(
        "screens/countdown-fight", "The countdown's last step: the fight word alone, wide and orange.",
        {litPixels("the fight word", kFightWord, 0.03f, 0.6f), litPixels("no white line", kReady, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<PauseScene<false>>(
        "screens/pause-pve", "The pause panel over a dimmed board: resume, restart, menu and options.",
        {litPixels("the panel", kPanel, 0.95f, 1.0f)}));
    // The two colours differ by 35, 33 and 30 in red, green and blue: the title's band is expected
    // brighter because of its words, and the place of the sign darker because nothing is drawn
    // there.
    registry.add(firstFrameEntry<PauseScene<true>>(
        "screens/pause-online",
        "The online pause panel over a match that goes on, as its title says, with no pause sign: the same buttons, "
        "restart grey (an online match cannot restart), finish.",
        {litPixels("the panel", kPanel, 0.95f, 1.0f), regionColour("the title's words", kPauseTitle, {61, 69, 91, 255}, 8),
         regionColour("no pause sign", kPauseSign, {26, 36, 61, 255}, 6)}));
    registry.add(firstFrameEntry<EndScene<false>>(
        "screens/end-buttons",
        "A won match's end screen: the result lines over their gold light, towers and time, a tip, and menu, restart and options.",
        {litPixels("the panel", kEndPanel, 0.6f, 1.0f), litPixels("the buttons", kEndButtons, 0.3f, 1.0f),
         litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    // The same class as "screens/end-buttons" with the warning on, so the middle of the panel is
    // checked in place of the buttons.
    registry.add(firstFrameEntry<EndScene<true>>(
        "screens/retry-warning", "Restart asked after a redraft: the red warning with retry, new draft and cancel over the end screen.",
        {litPixels("the warning", kWarningMiddle, 0.95f, 1.0f)}));
    // The numbers in this line repeat those set in PvEResultScene and have to change with them.
    registry.add(firstFrameEntry<PvEResultScene<true>>(
        "screens/end-pve-won",
        "A won match mid-roll: 120 experience, 6 reagents, 2 clues, level 3 just reached with its message, the bar at 40 of 360, the first star growing in.",
        {litPixels("the panel", kEndPanel, 0.6f, 1.0f), litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<PvEResultScene<false>>(
        "screens/end-pve-lost", "A lost match: nothing paid, level 2 with its bar at 75 of 220, the one old star and two empty.",
        {litPixels("the panel", kEndPanel, 0.6f, 1.0f), litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<VersusResultScene>(
        "screens/end-versus", "A versus match's end: blue won, the series' scores 3 (blue) and 1 (red).",
        {litPixels("the panel", kEndPanel, 0.4f, 1.0f), litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    // Both online scenes use the same two regions, and the flag alone decides which text fills the
    // lower one.
    registry.add(firstFrameEntry<OnlineResultScene<false>>(
        "screens/end-online-countdown", "An online match's end: the scores and the rematch countdown at 0:05.",
        {litPixels("the panel", kEndPanel, 0.4f, 1.0f), litPixels("the countdown", kOnlineLine, 0.01f, 1.0f)}));
    registry.add(firstFrameEntry<OnlineResultScene<true>>(
        "screens/end-online-coward", "An online match's end with the other player gone: the coward text, no countdown.",
        {litPixels("the panel", kEndPanel, 0.4f, 1.0f), litPixels("the coward text", kOnlineLine, 0.01f, 1.0f)}));
}

} // namespace tq::lookbook
