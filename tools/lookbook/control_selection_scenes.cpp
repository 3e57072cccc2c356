/*
 * Pictures the popup in which two players claim their towers, with neither, the blue or both
 * claimed, and gives each picture probes that check it. Two flags, blue then red, drive
 * everything: the scene's build turns them into tower colours, texts, panels and pointers, and
 * sideProbes turns the same flags into expected colours and lit areas. Building must succeed
 * before drawing, since it creates the pointers that draw places over the popup.
 */
#include "tools/lookbook/control_selection_scenes.h"

#include "engine/ui/ui_soft_pointer.h"
#include "tools/lookbook/interface_scene.h"

#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kPopupPath = "data/ui/MainMenu/MainMenu_ChooseControlPopup.xml";
constexpr const char* kDevicePointerPath = "data/ui/cursors/LobbyCursor/LobbyCursor.xml";
constexpr const char* kPlayerPointerPaths[] = {"data/ui/cursors/GameCursor/Player1/Cursor.xml",
                                               "data/ui/cursors/GameCursor/Player2/Cursor.xml"};

// What one tower's side of the popup is made of, and where its pointer stands.
struct SideLook {
    const char* tower;
    const char* selectedText;
    const char* speed;
    float pointerX;
};
// Index 0 is blue and index 1 is red, the order that claimed_, kPlayerPointerPaths and pointers_
// share; reordering one alone would mix up the sides.
constexpr SideLook kSides[] = {
    {"MainMenu_ChooseControlBlueTower", "MainMenu_ChooseControlSelectedBlueText",
     "MainMenu_ChooseControlBlueMouseSpeedBackground", 0.31f},
    {"MainMenu_ChooseControlRedTower", "MainMenu_ChooseControlSelectedRedText",
     "MainMenu_ChooseControlRedMouseSpeedBackground", 0.75f},
};

// The popup fully faded in with the towers claimed as given, each by a mouse: a claimed tower in
// its colour with its line and speed panel, its player's pointer on it; an unclaimed one grey,
// with a device's own pointer beside it; play enabled once both are claimed.
class ControlSelectionScene : public InterfaceScene {
public:
    ControlSelectionScene(bool blue, bool red) : claimed_{blue, red} {}

private:
    bool build(Stage& stage, std::string& why) override {
        UIComponent* popup = addLayout(stage, kPopupPath, why);
        if (!popup)
            return false;
        popup->setAlpha(1.0f, true);
        for (size_t side = 0; side < 2; ++side) {
            const SideLook& look = kSides[side];
            UIComponent* tower = popup->findByName<UIComponent>(look.tower);
            UIComponent* text = popup->findByName<UIComponent>(look.selectedText);
            UIComponent* speed = popup->findByName<UIComponent>(look.speed);
            // If one of the three is missing the scene fails, and the message names the side by
            // its tower, whichever part was absent.
            if (!tower || !text || !speed) {
                why = std::string("no tower, line or speed panel of ") + look.tower;
                return false;
            }
            const bool claimed = claimed_[side];
            tower->setHSL(claimed ? tower->hslOn : tower->hslOff, true);
            text->setActive(claimed);
            speed->setActive(claimed);
            const char* pointerPath = claimed ? kPlayerPointerPaths[side] : kDevicePointerPath;
            // Each side asks for an instance of its own, even when both are unclaimed and share
            // the device pointer's path.
            auto* pointer = resourceCast<UISoftPointer>(stage.resources.createInstance(pointerPath, false, ResourceOwnership::Caller));
            if (!pointer) {
                why = std::string("no pointer ") + pointerPath;
                return false;
            }
            // Takes ownership of the instance, as ResourceOwnership::Caller requires. Exactly one
            // is added per side, in side order, so draw can index by side once build has returned
            // true.
            pointers_.emplace_back(pointer);
        }
        UIComponent* play = popup->findByName<UIComponent>("MainMenu_BackBtn");
        if (!play) {
            why = "no play button";
            return false;
        }
        // One claim is not enough: with blue alone the button keeps its off look.
        play->setHSL(claimed_[0] && claimed_[1] ? play->hslOn : play->hslOff, true);
        return true;
    }

    // The popup goes first so that the pointers lie on top of it, both at height 0.45.
    void draw(Stage& stage) override {
        InterfaceScene::draw(stage);
        for (size_t side = 0; side < 2; ++side)
            drawPointerAt(*pointers_[side], kSides[side].pointerX, 0.45f);
    }

    bool claimed_[2];
    std::vector<std::unique_ptr<UISoftPointer>> pointers_;
};

// Carrying the flags in the type leaves a constructor without arguments, so the registration
// passes only a type and no values.
template <bool Blue, bool Red>
class Claimed : public ControlSelectionScene {
public:
    Claimed() : ControlSelectionScene(Blue, Red) {}
};

// Parts of the picture, x and y from the top-left corner.
constexpr Region kBackdropCorner{0.02f, 0.02f, 0.12f, 0.12f};
constexpr Region kBlueLine{0.22f, 0.67f, 0.34f, 0.73f};
constexpr Region kRedLine{0.66f, 0.67f, 0.78f, 0.73f};
constexpr Region kBlueSpeed{0.2f, 0.75f, 0.36f, 0.81f};
constexpr Region kRedSpeed{0.64f, 0.75f, 0.8f, 0.81f};
constexpr Region kBlueTowerWall{0.25f, 0.52f, 0.27f, 0.545f};
constexpr Region kRedTowerWall{0.73f, 0.52f, 0.75f, 0.545f};
constexpr Colour kBackdrop{11, 16, 29, 255};
// Both walls have 140 as their largest channel and 28 as their smallest, so their HSL lightness is
// equal: (140 + 28) / 2 = 84, the grey that remains without saturation.
constexpr Colour kBlueWall{28, 63, 140, 255};
constexpr Colour kRedWall{140, 28, 28, 255};
// Both walls lose their hue to the same grey.
constexpr Colour kGreyWall{84, 84, 84, 255};

// Two probes hold for every state; a claimed side adds three and an unclaimed one two, so blue
// alone gives 2 + 3 + 2 = 7.
std::vector<Probe> sideProbes(bool blue, bool red) {
    std::vector<Probe> probes{regionColour("the backdrop", kBackdropCorner, kBackdrop, 4),
                              litPixels("the towers", {0.22f, 0.3f, 0.78f, 0.6f}, 0.2f, 1)};
    const auto side = [&](bool claimed, const char* name, Region line, Region speed) {
        const std::string what(name);
        // Inside the lambda this says which side is probed, hiding the outer flag of the same
        // name, which says whether blue is claimed.
        const bool blue = what == "blue";
        probes.push_back(regionColour(claimed ? "the " + what + " tower in its colour" : "the " + what + " tower grey",
                                      blue ? kBlueTowerWall : kRedTowerWall,
                                      claimed ? (blue ? kBlueWall : kRedWall) : kGreyWall, 6));
        if (claimed) {
            probes.push_back(litPixels(what + "'s claimed line", line, 0.05f, 1));
            probes.push_back(litPixels(what + "'s speed panel", speed, 0.5f, 1));
        } else {
            // The unclaimed line's area must match the plain backdrop, so a text left active there
            // shows up.
            probes.push_back(regionColour("no line under " + what, line, kBackdrop, 4));
        }
    };
    side(blue, "blue", kBlueLine, kBlueSpeed);
    side(red, "red", kRedLine, kRedSpeed);
    return probes;
}

} // namespace

// The flags appear twice in each entry, as template arguments for the scene and as arguments for
// its probes; the two pairs must agree or the probes describe another state.
void addControlSelectionScenes(SceneRegistry& registry) {
    registry.add(firstFrameEntry<Claimed<false, false>>(
        "menus/control-selection",
        "Two players claim their towers: both grey, play greyed, a device's white pointer beside each.",
        sideProbes(false, false)));
    registry.add(firstFrameEntry<Claimed<true, false>>(
        "menus/control-selection-blue",
        "The blue tower claimed by a mouse: in colour, its line and speed panel shown, player 1's pointer on it.",
        sideProbes(true, false)));
    registry.add(firstFrameEntry<Claimed<true, true>>(
        "menus/control-selection-both",
        "Both towers claimed by mice, each with its speed panel and its player's pointer; play enabled.",
        sideProbes(true, true)));
}

} // namespace tq::lookbook
