#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/core/message_timer.h"
#include "engine/input/input_subscription.h"
#include "game/rules/effect.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace tq {
class UIComponent;
}

// What the four stages of the tutorial share: a panel of their own ("tutorial", an inline UI
// component of the definition) whose named children they fade in and out, timers on clock
// channel 1 (which the match's pause stops), and the common start (the panel joins the match's UI
// root, transparent; no end; side 1 owns the stage). A stage without a usable panel, or in a
// match without a UI root, shows nothing but keeps its timers and steps. Game thread only.
class TutorialStage : public Effect {
public:
    using Effect::Effect;
    ~TutorialStage() override;

    // The panel (only when the match has a UI root and the element makes a UIComponent; one log
    // line otherwise), then the effect's own definition.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // The stage's panel; null without one.
    tq::UIComponent* ui() const { return ui_; }

protected:
    // The start every stage makes first.
    void startStage();
    // The named child of the panel; null when the stage has no panel or the panel no such child.
    tq::UIComponent* panel(std::string_view name) const;
    // Fades the named child in (0.75 s) or out (0.25 s); false when it is not found.
    bool show(std::string_view name);
    void hide(std::string_view name);
    // Replaces the timer's action without arming it.
    void setAction(tq::MessageTimer& timer, std::function<void()> action);
    // Replaces the timer's action and arms it for the seconds on channel 1.
    void arm(tq::MessageTimer& timer, double seconds, std::function<void()> action);
    // Arms the timer again, keeping whatever action it holds.
    void restart(tq::MessageTimer& timer, double seconds);
    // The panel leaves the UI root and is deleted.
    void destroyUi();
    void setPaused(bool value);

private:
    tq::UIComponent* ui_ = nullptr;
};

// Stage 1: the towers and the skill bar pointed at 3, 4 and 5 s in; the first unit without air
// brings the combat wheel's hint, the first tower hit the health hint; side 1's first ready skill
// fills side 2's second skill once.
class GETutorial1 : public TutorialStage {
public:
    explicit GETutorial1(MatchContext& context, int32_t category, int32_t index, Variant variant);

    void onStart() override;
    void onTick() override;
    void onEnd() override;
    bool onUnitSpawned(Elemental* unit) override;
    bool onTowerHit(Elemental* unit) override;

    tq::MessageTimer timerA;
    tq::MessageTimer timerB;
    tq::MessageTimer timerC;
    bool firstTowerHit = true;
    bool firstUnit = true;
    bool waitingForReady = true;
};

// What stages 2 and 3 share: pages that pause the match, turned by the OK button of a page or by
// side 1's skill key, whose listener stands above the controls while a page waits.
class TutorialPagedStage : public TutorialStage {
public:
    using TutorialStage::TutorialStage;

    // The panel, its timer, its message and input subscriptions all go.
    void onEnd() override;
    // The OK button's or the skill key's turn of the page.
    virtual void advance() = 0;

    int32_t step = 0;
    tq::MessageSubscriptionList messages;
    tq::InputSubscriptionList inputs;
    tq::MessageTimer timer;

protected:
    // Stage start, every child of the panel made inactive, the wheel shown, both signals heard
    // (the skill key's listener suspended until a page shows).
    void startPaged();
    // Arms the timer to show the page, pausing the match and hearing the skill key, when the page
    // is found and the match still in play.
    void armPage(double seconds, std::string_view page);
    void resumeMatch();
};

// Stage 2: four seconds after the first unit without air, three pages about the wheel, the
// match paused until the third is turned.
class GETutorial2 : public TutorialPagedStage {
public:
    explicit GETutorial2(MatchContext& context, int32_t category, int32_t index, Variant variant);

    void onStart() override;
    bool onUnitSpawned(Elemental* unit) override;
    void advance() override;
};

// Stage 3: the cost page at 5 s unless side 1 made a unit first, and the cooldown page 2 s after
// side 1's first unit; each pauses until turned.
class GETutorial3 : public TutorialPagedStage {
public:
    explicit GETutorial3(MatchContext& context, int32_t category, int32_t index, Variant variant);

    void onStart() override;
    bool onUnitSpawned(Elemental* unit) override;
    void advance() override;
};

// Stage 4: free play with the wheel on screen.
class GETutorial4 : public TutorialStage {
public:
    using TutorialStage::TutorialStage;

    void onStart() override;
    void onEnd() override;
};
