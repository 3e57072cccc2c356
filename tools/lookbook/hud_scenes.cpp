#include "tools/lookbook/hud_scenes.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_std_component.h"
#include "game/frontend/achievement_popup_body.h"
#include "game/player/achievements_control.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/hud_buff_bar.h"
#include "game/presentation/hud_skill_bar.h"
#include "game/rules/effect.h"
#include "game/rules/match_context.h"
#include "game/rules/match_presentation.h"
#include "tools/lookbook/interface_scene.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"

#include <memory>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr uint32_t kMatchChannel = 7;
constexpr double kMatchTime = 100.0;

// The icons are the skills' places in the recipes, as the game registers them at its start.
void registerRecipes(ResourceManager& resources) {
    if (resources.find(QuorvyData::kResourceId))
        return;
    auto data = std::make_unique<QuorvyData>();
    if (resources.registerResource(data.get(), QuorvyData::kResourceId, ResourceOwnership::Manager))
        static_cast<void>(data.release());
}

// A side's bar set up over eight skills: the first cooling down half way, the second charging,
// the third ready; four income rates and a global effect.
template <int Side>
class HudBarScene : public InterfaceScene {
protected:
    bool build(Stage& stage, std::string& why) override {
        stage.clock.channels[kMatchChannel].time.store(kMatchTime);
        const std::string path = std::string("data/ui/InGame/SkillBar/") + (Side == 1 ? "SkillBarP1.xml" : "SkillBarP2.xml");
        bar_ = resourceCast<UISkillBar>(stage.resources.createInstance(path, false, ResourceOwnership::Caller));
        if (!bar_) {
            why = "no skill bar in " + path;
            return false;
        }
        ui_.root.addChild(bar_);
        registerRecipes(stage.resources);
        SkillBarSetup setup{.side = Side};
        for (const int32_t key : {101, 202, 305, 403, 104, 201, 302, 404})
            setup.skills.push_back({true, key, false});
        bar_->setup(setup, {});
        if (bar_->buttons.size() < 3) {
            why = "fewer than three buttons";
            return false;
        }
        bar_->buttons[0]->setRadial(0.5f);
        bar_->buttons[1]->setProgress(0.4f);
        bar_->buttons[2]->showReady();
        bar_->setResourceTexts(1.5f, 2, 0.25f, 10);
        bar_->showGlobalEffect(5, "@GE_0005_Description@");
        return true;
    }

    UISkillBar* bar_ = nullptr;
};

// The blue bar with both effect rows filled: three kinds of buffs (stacks of 3, 1 and 2, the first
// in its last seconds) and two debuffs cast by the other side (mirrored).
class HudBuffsScene : public HudBarScene<1> {
    bool build(Stage& stage, std::string& why) override {
        if (!HudBarScene<1>::build(stage, why))
            return false;
        if (!bar_->buffBar || !bar_->debuffBar) {
            why = "no effect rows";
            return false;
        }
        bus_ = std::make_unique<MessageBus>(stage.clock);
        match_ = std::make_unique<MatchContext>(MatchEnvironment{
            .clock = stage.clock, .bus = *bus_, .resources = &stage.resources, .presentation = &presentation_});
        for (int i = 0; i < 3; ++i)
            bar_->buffBar->addEffect(effect(2, kMatchTime - 2 - i, 9.4, 1));
        bar_->buffBar->addEffect(effect(3, kMatchTime - 1, 20, 1));
        bar_->buffBar->addEffect(effect(4, kMatchTime - 6, 30, 1));
        bar_->buffBar->addEffect(effect(4, kMatchTime - 1, -1, 1));
        bar_->debuffBar->addEffect(effect(6, kMatchTime - 3, 6, 2));
        bar_->debuffBar->addEffect(effect(7, kMatchTime - 1, 40, 2));
        return true;
    }

    Effect& effect(uint32_t icon, double start, double duration, int ownerSide) {
        auto& made = effects_.emplace_back(std::make_unique<Effect>(*match_, 1, static_cast<int32_t>(icon), Variant::Basic));
        made->iconId = icon;
        made->startTime = start;
        made->duration = duration;
        made->endTime = duration < 0 ? duration : start + duration;
        made->owner = match_->player(ownerSide);
        return *made;
    }

    NullPresentation presentation_;
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<MatchContext> match_;
    std::vector<std::unique_ptr<Effect>> effects_;
};

// The blue bar with the tooltip of its resource row shown, as after the cursor rests on it: the
// frame wholly faded in over the text the bar puts in "TooltipFrameMessage".
class HudResourceTooltipScene : public HudBarScene<1> {
    bool build(Stage& stage, std::string& why) override {
        if (!HudBarScene<1>::build(stage, why))
            return false;
        if (!bar_->tooltipFrame) {
            why = "no tooltip frame";
            return false;
        }
        if (StringTable* table = StringTable::current.load())
            table->set("TooltipFrameMessage", "@ResourceBarTooltips@");
        bar_->tooltipFrame->setActive(true);
        bar_->tooltipFrame->setAlpha(1.0f, true);
        bar_->tooltipFrame->refresh();
        return true;
    }
};

// The blue bar of an online match: the opponent's name beside it, as the matchmaker found it.
class HudOnlineScene : public HudBarScene<1> {
    bool build(Stage& stage, std::string& why) override {
        if (!HudBarScene<1>::build(stage, why))
            return false;
        if (!bar_->onlineOpponentText) {
            why = "no opponent text";
            return false;
        }
        if (StringTable* table = StringTable::current.load())
            table->set("OnlineOpponentName", "Birch");
        bar_->onlineOpponentText->setActive(true);
        bar_->onlineOpponentText->refresh();
        return true;
    }
};

// An achievement just unlocked over the main menu: the popup wholly shown with its name and
// description.
class AchievementPopupScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        if (!addLayout(stage, "data/ui/MainMenu/MainMenu.xml", why))
            return false;
        if (StringTable* table = StringTable::current.load()) {
            table->set("AchievementName", AchievementsControl::nameToken(7));
            table->set("AchievementDesc", AchievementsControl::descriptionToken(7));
        }
        popup_ = AchievementPopupBody::make(stage.resources, ui_);
        if (!popup_) {
            why = std::string("no popup in ") + AchievementPopupBody::kLayoutPath;
            return false;
        }
        popup_->show();
        popup_->popup().setAlpha(1.0f, true);
        return true;
    }

    std::unique_ptr<AchievementPopupBody> popup_;
};

// In fractions of the picture from its top-left corner.
constexpr Region kBlueButtons{0.2f, 0.9f, 0.75f, 0.98f};
constexpr Region kRedButtons{0.2f, 0.02f, 0.75f, 0.1f};
constexpr Region kBlueRates{0.81f, 0.89f, 0.89f, 0.98f};
constexpr Region kMiddle{0.3f, 0.3f, 0.7f, 0.7f};
// Left of the opponent's name over the blue bar, where the word naming it stands.
constexpr Region kOpponentWord{0.112f, 0.845f, 0.135f, 0.862f};
constexpr Region kBuffRow{0.2f, 0.81f, 0.36f, 0.89f};
constexpr Region kPopupPlate{0.25f, 0.1f, 0.75f, 0.19f};
constexpr Region kTooltip{0.25f, 0.7f, 0.75f, 0.78f};
// Inside the tooltip, right of its short second line: a popup's dark slate panel.
constexpr Region kTooltipPanel{0.68f, 0.762f, 0.71f, 0.775f};

} // namespace

void addHudScenes(SceneRegistry& registry) {
    registry.add(firstFrameEntry<HudBarScene<1>>(
        "hud-blue",
        "Side 1's skill bar along the bottom: eight skills (the first cooling, the second charging, the third ready), "
        "its four rates, the global effect.",
        {litPixels("the buttons", kBlueButtons, 0.15f, 1.0f), litPixels("the rates", kBlueRates, 0.04f, 1.0f),
         litPixels("nothing in the middle", kMiddle, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<HudBarScene<2>>(
        "hud-red", "Side 2's skill bar along the top, its icons mirrored.",
        {litPixels("the buttons", kRedButtons, 0.15f, 1.0f), litPixels("nothing in the middle", kMiddle, 0.0f, 0.0f)}));
    registry.add(firstFrameEntry<HudBuffsScene>(
        "hud-buffs",
        "Side 1's effect rows: three buffs (a stack of 3 counting down from 7, one, a stack of 2) and two "
        "debuffs of the other side, mirrored.",
        {litPixels("the buff row", kBuffRow, 0.1f, 1.0f)}));
    registry.add(firstFrameEntry<HudResourceTooltipScene>(
        "hud-resource-tooltip",
        "Side 1's skill bar with the tooltip of its resource row: what the four income rates are, in English.",
        {litPixels("the buttons", kBlueButtons, 0.15f, 1.0f), litPixels("the tooltip", kTooltip, 0.85f, 1.0f),
         regionColour("the tooltip's panel, beside its words", kTooltipPanel, {26, 36, 61, 255}, 8)}));
    registry.add(firstFrameEntry<HudOnlineScene>(
        "hud-online", "Side 1's skill bar in an online match, the opponent named beside it: \"Opponent: Birch\".",
        {litPixels("the buttons", kBlueButtons, 0.15f, 1.0f), litPixels("\"Opponent:\" before the name", kOpponentWord, 0.05f, 1.0f)}));
    registry.add(firstFrameEntry<AchievementPopupScene>(
        "achievement-popup", "An achievement unlocked over the main menu: its violet popup with name and description.",
        {litPixels("the popup", kPopupPlate, 0.9f, 1.0f)}));
}

} // namespace tq::lookbook
