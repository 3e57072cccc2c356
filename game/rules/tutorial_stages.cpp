/*
 * Runs the tutorial's stages as effects that answer match events and timers by fading named
 * children of a panel in and out. readXml makes the panel and startStage hangs it on the match's
 * UI root, so the definition has to be read before onStart; destroyUi takes it down again. In the
 * paged stages the start or a spawned unit arms one timer, which shows a page, pauses the match
 * and wakes the skill key's listener; the OK button or that key then leads to advance, which turns
 * the page or resumes the match. The step counter decides which events count.
 */
#include "game/rules/tutorial_stages.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/skill.h"

#include <tinyxml2.h>

#include <array>
#include <utility>

namespace {

// The stages' timers run on the channel the match's pause stops.
constexpr uint32_t kStageChannel = 1;
constexpr float kShowSeconds = 0.75f;
constexpr float kHideSeconds = 0.25f;
// Above the players' controls, which then hear no skill key while a page waits.
constexpr uint64_t kSkillKeyPriority = 200;

constexpr std::string_view kBlueTower = "Stage1_BlueTower";
constexpr std::string_view kRedTower = "Stage1_RedTower";
constexpr std::string_view kSkills = "Stage1_Skills";
constexpr std::string_view kWheelPreview = "TutorialStage1CombatWheelPrev";
constexpr std::string_view kWheel = "TutorialStage1CombatWheel";
constexpr std::string_view kHealth = "TutorialStage1Health";
constexpr std::array<std::string_view, 3> kWheelPages = {"TutorialStage2a", "TutorialStage2b", "TutorialStage2c"};
constexpr std::string_view kCostPage = "TutorialStage3Cost";
constexpr std::string_view kCooldownPage = "TutorialStage3CD";

// A plain click of the first pointer key inside the button.
bool isOkClick(const tq::Message& message) {
    namespace msg = tq::ui_message;
    // The offsets below are read straight from the payload, so a shorter message counts as no
    // click.
    if (message.size < msg::kUpSize)
        return false;
    const uint8_t* p = message.payload;
    return p[msg::kKeyOffset] == 0 && p[msg::kInsideOffset] && p[msg::kClickOffset] && !p[msg::kDoubleOffset];
}

// A skill of the bar that could be cast now: a full charge and its own cooldown idle.
bool isReady(const Skill* skill) {
    // An empty slot is not ready, and a skill without a cooldown object is judged by its charge
    // alone.
    return skill && skill->charge >= 1.0f && !(skill->cooldown && skill->cooldown->active);
}

} // namespace

// TutorialStage ----------------------------------------------------------------------------

TutorialStage::~TutorialStage() { destroyUi(); }

tq::ResourceState TutorialStage::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    // A definition read again replaces the panel; without this the old one would stay behind once
    // ui_ is overwritten.
    destroyUi();
    const tinyxml2::XMLElement* tutorial = element->FirstChildElement("tutorial");
    if (context.uiRoot && manager) {
        tq::Resource* made = manager->createInlineInstance(tutorial, getPath(), this, false);
        ui_ = tq::componentCast<tq::UIComponent>(made);
        // The cast also fails for a resource that was made but is no UIComponent; that one is
        // deleted here, as nothing else in the stage refers to it.
        if (!ui_) {
            tq::logLine("Tutorial stage %s: no usable \"tutorial\" panel; the stage shows nothing", getPath().c_str());
            if (made)
                removeDependent(made, true);
        }
    }
    return Effect::readXml(element, manager);
}

void TutorialStage::startStage() {
    if (ui_ && context.uiRoot)
        context.uiRoot->addChild(ui_);
    endTime = -1;
    owner = context.player(1);
    if (ui_)
        ui_->setAlpha(0.0f, true);
}

tq::UIComponent* TutorialStage::panel(std::string_view name) const {
    return ui_ ? ui_->findByName<tq::UIComponent>(name) : nullptr;
}

bool TutorialStage::show(std::string_view name) {
    // The result lets a caller chain on it: the next timer is armed, or the match paused, when the
    // child was really there.
    tq::UIComponent* found = panel(name);
    if (found)
        found->fadeAlpha(kShowSeconds, true);
    return found != nullptr;
}

void TutorialStage::hide(std::string_view name) {
    if (tq::UIComponent* found = panel(name))
        found->fadeAlpha(kHideSeconds, false);
}

void TutorialStage::setAction(tq::MessageTimer& timer, std::function<void()> action) {
    timer.setCallback([action = std::move(action)](const tq::Message&) {
        action();
        return true;
    });
}

void TutorialStage::arm(tq::MessageTimer& timer, double seconds, std::function<void()> action) {
    // The action goes in before the timer is armed, so the new delay cannot run the old action.
    setAction(timer, std::move(action));
    restart(timer, seconds);
}

void TutorialStage::restart(tq::MessageTimer& timer, double seconds) { timer.restart(seconds, kStageChannel); }

void TutorialStage::destroyUi() {
    // onEnd and the destructor both come here; the second call finds null and returns.
    if (!ui_)
        return;
    if (ui_->parent)
        ui_->parent->removeChild(ui_);
    // The member is cleared before the deletion, so nothing that runs meanwhile can reach the
    // dying panel through ui().
    tq::UIComponent* gone = std::exchange(ui_, nullptr);
    removeDependent(gone, true);
}

void TutorialStage::setPaused(bool value) { context.match().setPaused(value); }

// Stage 1 -------------------------------------------------------------------------------------

GETutorial1::GETutorial1(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : TutorialStage(context, category, index, variant) {
    for (tq::MessageTimer* timer : {&timerA, &timerB, &timerC})
        timer->setBus(&context.bus);
}

void GETutorial1::onStart() {
    startStage();
    attachPlayer(context.player(1));
    attachPlayer(context.player(2));
    setAction(timerA, [this] {
        if (show(kBlueTower))
            restart(timerB, 1.0);
    });
    // The first unit without air hides the start panels for good: a panel still due after it would
    // stay on screen to the match's end, over its results.
    setAction(timerB, [this] {
        if (firstUnit && show(kRedTower))
            restart(timerC, 1.0);
    });
    setAction(timerC, [this] {
        if (firstUnit)
            show(kSkills);
    });
    // Each panel found arms the next timer a second later, giving 3, 4 and 5 s; a missing panel
    // ends the chain there.
    restart(timerA, 3.0);
}

bool GETutorial1::onUnitSpawned(Elemental* unit) {
    if (!firstUnit)
        return false;
    // A unit with air hides the panels too but leaves firstUnit set, so a start panel still due
    // can appear after it.
    for (std::string_view name : {kBlueTower, kRedTower, kSkills})
        hide(name);
    if (unit->air >= 1)
        return false;
    show(kWheelPreview);
    // Taking over timerA also cancels a blue tower step still pending: with a first unit at 2 s
    // the chain never starts, and the preview gives way to the wheel at 10 s.
    arm(timerA, 8.0, [this] {
        hide(kWheelPreview);
        show(kWheel);
    });
    firstUnit = false;
    return false;
}

bool GETutorial1::onTowerHit(Elemental* /*unit*/) {
    if (!firstTowerHit)
        return false;
    show(kHealth);
    // This replaces the red tower's action in timerB, and the skill bar's panel goes with it if
    // that step was pending, since it alone arms timerC.
    arm(timerB, 20.0, [this] { hide(kHealth); });
    firstTowerHit = false;
    return false;
}

void GETutorial1::onTick() {
    if (!waitingForReady || !owner)
        return;
    GamePlayer* other = context.player(owner->side == 1 ? 2 : 1);
    for (const std::unique_ptr<Skill>& skill : owner->skills) {
        if (!isReady(skill.get()))
            continue;
        // Cleared before the other side's skill is looked up, so the attempt is confined to one
        // tick even when that slot is empty.
        waitingForReady = false;
        // A slot whose skill did not load stays empty: nothing to fill then.
        Skill* second = other && other->skills.size() > 1 ? other->skills[1].get() : nullptr;
        if (!second)
            continue;
        // The old charge has to be saved before it is overwritten: 0.3 becomes previousCharge 0.3
        // and charge 1.0.
        second->previousCharge = second->charge;
        second->charge = 1.0f;
    }
}

void GETutorial1::onEnd() {
    for (tq::MessageTimer* timer : {&timerA, &timerB, &timerC})
        timer->stop();
    destroyUi();
}

// Stages 2 and 3 ------------------------------------------------------------------------------

void TutorialPagedStage::startPaged() {
    startStage();
    // All children go off before the wheel is shown; the other order would switch the wheel off
    // again.
    if (ui())
        ui()->deactivateChildren();
    show(kWheel);
    // Subscribed by the sender's name, so this one handler serves the OK button of whichever page
    // is up.
    messages.addFromNamedSender(tq::ui_message::kOnPointerUp, "Tooltip_OkBtn", [this](const tq::Message& message) {
        if (isOkClick(message))
            advance();
        return true;
    });
    // Without a dispatcher the pages can still be turned with the button.
    if (context.actions) {
        inputs.subscribe(
            *context.actions, "SkillApply_Player1",
            [this](const tq::InputEvent&) {
                advance();
                return false;
            },
            kSkillKeyPriority);
    }
    inputs.suspend();
}

// A match that ended before the page was due keeps it shut: it would cover the results and stop
// the clocks behind the end screen.
void TutorialPagedStage::armPage(double seconds, std::string_view page) {
    // The page's name is captured as a view, so it must outlive the timer; the constants above do.
    arm(timer, seconds, [this, page] {
        // A page that is not found must not pause the match, as there would be nothing on screen
        // to turn.
        if (!context.play.inProgress || !show(page))
            return;
        setPaused(true);
        inputs.resume();
    });
}

void TutorialPagedStage::resumeMatch() {
    setPaused(false);
    inputs.suspend();
}

void TutorialPagedStage::onEnd() {
    destroyUi();
    timer.stop();
    messages.clear();
    inputs.clear();
}

GETutorial2::GETutorial2(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : TutorialPagedStage(context, category, index, variant) {
    timer.setBus(&context.bus);
}

void GETutorial2::onStart() {
    startPaged();
    attachPlayer(context.player(1));
    attachPlayer(context.player(2));
}

bool GETutorial2::onUnitSpawned(Elemental* unit) {
    // Step 0 means no unit without air yet; later units must not arm the first page again.
    if (step != 0 || unit->air > 0)
        return false;
    step = 1;
    armPage(4.0, kWheelPages[0]);
    return false;
}

void GETutorial2::advance() {
    const int32_t s = step;
    if (s < 1 || s > 3)
        return;
    // Step s has page s - 1 on screen: step 1 swaps page 0 for page 1, while step 3 hides page 2
    // and has no next page to index. Step 4 then ignores further turns.
    hide(kWheelPages[static_cast<size_t>(s - 1)]);
    if (s == 3)
        resumeMatch();
    else
        show(kWheelPages[static_cast<size_t>(s)]);
    step = s + 1;
}

GETutorial3::GETutorial3(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : TutorialPagedStage(context, category, index, variant) {
    timer.setBus(&context.bus);
}

void GETutorial3::onStart() {
    startPaged();
    attachPlayer(context.player(1));
    armPage(5.0, kCostPage);
    step = 1;
}

bool GETutorial3::onUnitSpawned(Elemental* unit) {
    if (step != 1 || !unit->owner || unit->owner->side != 1)
        return false;
    // The timer is shared with the cost page, so a unit at 3 s replaces that page and the cooldown
    // page comes at 5 s.
    armPage(2.0, kCooldownPage);
    step = 2;
    return false;
}

void GETutorial3::advance() {
    if (step != 1 && step != 2)
        return;
    // The turn leaves step alone; side 1's first unit is what moves it from the cost page to the
    // cooldown page.
    hide(step == 1 ? kCostPage : kCooldownPage);
    resumeMatch();
}

// Stage 4 -------------------------------------------------------------------------------------

void GETutorial4::onStart() {
    // This stage has no timers or steps, so its end has just the panel to remove.
    startStage();
    attachPlayer(context.player(1));
    if (ui())
        ui()->deactivateChildren();
    show(kWheel);
}

void GETutorial4::onEnd() { destroyUi(); }
