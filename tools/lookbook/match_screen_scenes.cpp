#include "tools/lookbook/match_screen_scenes.h"

#include "engine/core/name_id.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "tools/lookbook/interface_scene.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"

#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kStartGamePath = "data/ui/StartGame/StartGame.xml";
constexpr const char* kPausePath = "data/ui/PauseMenuPvE/PauseMenuPvE.xml";
constexpr const char* kOnlinePausePath = "data/ui/PauseMenuPvPOnline/PauseMenuPvPOnline.xml";
constexpr const char* kEndPath = "data/ui/EndGamePvE/EndGamePvE.xml";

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
        UIComponent* restart = layout->findByName<UIComponent>("EndGamePvE_RestartBtn");
        if (!restart) {
            why = "no restart button";
            return false;
        }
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
        warning->setAlpha(Warning ? 1.0f : 0.0f, true);
        warning->setActive(Warning);
        return true;
    }
};

constexpr Region kCount{0.42f, 0.38f, 0.58f, 0.6f};
constexpr Region kFightWord{0.25f, 0.38f, 0.75f, 0.6f};
constexpr Region kReady{0.35f, 0.29f, 0.65f, 0.39f};
constexpr Region kPanel{0.36f, 0.27f, 0.64f, 0.73f};
constexpr Region kEndPanel{0.22f, 0.22f, 0.78f, 0.78f};
constexpr Region kEndButtons{0.3f, 0.66f, 0.7f, 0.74f};
constexpr Region kWarningMiddle{0.3f, 0.4f, 0.7f, 0.6f};
constexpr Region kFarCorner{0.0f, 0.0f, 0.1f, 0.1f};

} // namespace

void addMatchScreenScenes(SceneRegistry& registry) {
    registry.add(firstFrameEntry<CountdownScene<false>>(
        "screens/countdown-3", "A match begins: \"Get ready\" in white over the orange 3 of the countdown.",
        {litPixels("the orange 3", kCount, 0.03f, 0.6f), litPixels("the white line", kReady, 0.03f, 0.6f),
         litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<CountdownScene<true>>(
        "screens/countdown-fight", "The countdown's last step: the fight word alone, wide and orange.",
        {litPixels("the fight word", kFightWord, 0.03f, 0.6f), litPixels("no white line", kReady, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<PauseScene<false>>(
        "screens/pause-pve", "The pause panel over a dimmed board: resume, restart, menu and options.",
        {litPixels("the panel", kPanel, 0.95f, 1.0f)}));
    registry.add(firstFrameEntry<PauseScene<true>>(
        "screens/pause-online", "The online pause panel: the same buttons, restart grey (an online match cannot restart), finish.",
        {litPixels("the panel", kPanel, 0.95f, 1.0f)}));
    registry.add(firstFrameEntry<EndScene<false>>(
        "screens/end-buttons",
        "A won match's end screen: the result lines over their gold light, towers and time, a tip, and menu, restart and options.",
        {litPixels("the panel", kEndPanel, 0.6f, 1.0f), litPixels("the buttons", kEndButtons, 0.3f, 1.0f),
         litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<EndScene<true>>(
        "screens/retry-warning", "Restart asked after a redraft: the red warning with retry, new draft and cancel over the end screen.",
        {litPixels("the warning", kWarningMiddle, 0.95f, 1.0f)}));
}

} // namespace tq::lookbook
