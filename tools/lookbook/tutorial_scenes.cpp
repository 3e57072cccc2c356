/*
 * Shows chosen panels of the tutorial's layouts without playing the tutorial. A single base class
 * loads a layout, hides its children and brings back the named panels; each small struct below it
 * only supplies a file and a list of names. addTutorialScenes pairs those structs with probes over
 * fixed regions of the picture, so moving a panel in its layout file means moving its region here
 * as well.
 */
#include "tools/lookbook/tutorial_scenes.h"

#include "engine/ui/ui_component.h"
#include "tools/lookbook/interface_scene.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"

#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

// A stage's layout with only the named panels fully shown, as its fades leave them.
class StagePanelsScene : public InterfaceScene {
protected:
    // Neither the path nor the names are copied, only their pointers, so they must outlive the
    // scene, as string literals do.
    StagePanelsScene(const char* path, std::vector<const char*> shown) : path_(path), shown_(std::move(shown)) {}

    bool build(Stage& stage, std::string& why) override {
        UIComponent* layout = addLayout(stage, path_, why);
        if (!layout)
            return false;
        // Everything is hidden first, so that a panel the layout shows by itself cannot slip into
        // the picture.
        layout->deactivateChildren();
        for (const char* name : shown_) {
            UIComponent* panel = layout->findByName<UIComponent>(name);
            // A name the layout lacks fails the whole build instead of leaving a gap, so renaming
            // a panel in the file needs the same change in the lists below.
            if (!panel) {
                why = std::string("no ") + name;
                return false;
            }
            panel->setActive(true);
            // The alpha is set outright because no fade is played here to raise it.
            panel->setAlpha(1.0f, true);
        }
        return true;
    }

private:
    const char* path_;
    std::vector<const char*> shown_;
};

// Each look is a type with a default constructor, since firstFrameEntry is told which scene to
// make by type alone.
struct TowersScene : StagePanelsScene {
    TowersScene()
        : StagePanelsScene("data/ui/TutorialMenus/Stage1.xml", {"Stage1_BlueTower", "Stage1_RedTower", "Stage1_Skills"}) {}
};
struct WheelScene : StagePanelsScene {
    WheelScene() : StagePanelsScene("data/ui/TutorialMenus/Stage1.xml", {"TutorialStage1CombatWheel", "TutorialStage1Health"}) {}
};
// The wheel panel goes by its Stage1 name in the Stage2 and Stage3 layouts too.
struct PageAScene : StagePanelsScene {
    PageAScene() : StagePanelsScene("data/ui/TutorialMenus/Stage2.xml", {"TutorialStage1CombatWheel", "TutorialStage2a"}) {}
};
struct CostScene : StagePanelsScene {
    CostScene() : StagePanelsScene("data/ui/TutorialMenus/Stage3.xml", {"TutorialStage1CombatWheel", "TutorialStage3Cost"}) {}
};

constexpr Region kBlueHint{0.1f, 0.32f, 0.3f, 0.42f};
// The mirror image of kBlueHint: 1 - 0.3 = 0.7 and 1 - 0.1 = 0.9.
constexpr Region kRedHint{0.7f, 0.32f, 0.9f, 0.42f};
constexpr Region kSkillsHint{0.36f, 0.65f, 0.64f, 0.74f};
constexpr Region kWheel{0.89f, 0.12f, 0.95f, 0.22f};
// Within the wheel: water at the top of the ring, air apart in its middle.
constexpr Region kWheelTop{0.915f, 0.11f, 0.925f, 0.125f};
constexpr Region kWheelMiddle{0.917f, 0.168f, 0.923f, 0.18f};
constexpr Region kHealthHint{0.32f, 0.09f, 0.68f, 0.15f};
constexpr Region kPage{0.3f, 0.3f, 0.7f, 0.58f};
// The bottom left corner, as y runs down.
constexpr Region kFarCorner{0.0f, 0.9f, 0.1f, 1.0f};

} // namespace

void addTutorialScenes(SceneRegistry& registry) {
    // A share of 0 to 0 for the corner means that not one pixel there may stand out from the
    // background, which catches a panel that should have stayed hidden.
    registry.add(firstFrameEntry<TowersScene>(
        "tutorial/stage1-towers", "The first tutorial's opening hints: the blue tower, the red tower and the skill bar.",
        {litPixels("the blue tower's hint", kBlueHint, 0.9f, 1.0f), litPixels("the red tower's hint", kRedHint, 0.9f, 1.0f),
         litPixels("the skills' hint", kSkillsHint, 0.9f, 1.0f), litPixels("nothing in the corner", kFarCorner, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<WheelScene>(
        "tutorial/stage1-wheel", "The combat wheel in the top right corner, and the tower health hint after a tower hit.",
        {litPixels("the wheel", kWheel, 0.3f, 1.0f), litPixels("the health hint", kHealthHint, 0.9f, 1.0f)}));
    // The two colour probes also tell the elements apart: red is 60 for water and 242 for air, far
    // beyond the tolerance of 24, so a wheel with the two swapped fails.
    registry.add(firstFrameEntry<PageAScene>(
        "tutorial/stage2-page-a", "The second tutorial's first page on the combat wheel, with its OK button; the match stands.",
        {litPixels("the page", kPage, 0.95f, 1.0f), litPixels("the wheel", kWheel, 0.3f, 1.0f),
         regionColour("water at the wheel's top", kWheelTop, {60, 120, 230, 255}, 24),
         regionColour("air apart in the wheel's middle", kWheelMiddle, {242, 230, 140, 255}, 24)}));
    registry.add(firstFrameEntry<CostScene>(
        "tutorial/stage3-cost", "The third tutorial's page on a skill's cost, with its OK button.",
        {litPixels("the page", kPage, 0.95f, 1.0f)}));
}

} // namespace tq::lookbook
