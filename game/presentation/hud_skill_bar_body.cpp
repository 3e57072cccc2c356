/*
 * Builds a side's skill bar from its layout and connects it to the match rules. make picks the
 * layout, loads it, checks its type and runs the bar's setup; attach then puts it under the
 * interface root, and show and hide switch it. The body owns the bar throughout, while the
 * interface only links to it.
 */
#include "game/presentation/hud_skill_bar_body.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_manager.h"
#include "game/presentation/hud_buff_bar.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"

namespace {

constexpr const char* kLayoutFolder = "data/ui/InGame/SkillBar/";

std::vector<BarSkill> barSkillsOf(const GamePlayer& side) {
    std::vector<BarSkill> listed;
    // A null skill still adds an empty entry, because the position in the list is the button's
    // slot. Category 3 with index 7 gives key 307.
    for (const std::unique_ptr<Skill>& skill : side.skills)
        listed.push_back(skill ? BarSkill{true, skill->category() * 100 + skill->index(), skill->upgraded()} : BarSkill{});
    return listed;
}

} // namespace

SkillBarBody::SkillBarBody(std::unique_ptr<UISkillBar> bar, const SkillBarBodyDef& definition)
    : bar_(std::move(bar)), ui_(definition.ui), padLayout_(definition.padLayout) {}

SkillBarBody::~SkillBarBody() {
    // Unlinks the bar from the interface root before bar_ destroys it, or the root would keep a
    // dangling child.
    if (attached_)
        bar_->detach();
}

std::string SkillBarBody::layoutPathOf(const GamePlayer& side) {
    const char* file = side.side == 1 ? "SkillBarP1.xml" : side.opponentNotLocal ? "SkillBarP2b.xml" : "SkillBarP2.xml";
    return std::string(kLayoutFolder) + file;
}

std::unique_ptr<SkillBarBody> SkillBarBody::make(GamePlayer& side, const SkillBarBodyDef& definition) {
    if (!definition.resources)
        return nullptr;
    const std::string path = layoutPathOf(side);
    std::unique_ptr<tq::Resource> made(definition.resources->createInstance(path, false, tq::ResourceOwnership::Caller));
    // Checked before release, so a resource of the wrong type is still freed by made.
    if (!tq::resourceCast<UISkillBar>(made.get())) {
        tq::logLine("%s holds no skill bar; side %d plays without one", path.c_str(), side.side);
        return nullptr;
    }
    std::unique_ptr<UISkillBar> bar(static_cast<UISkillBar*>(made.release()));
    bar->setup({.side = side.side, .skills = barSkillsOf(side), .online = side.opponentNotLocal, .gamepad = side.keySelection},
               definition.padLayout);
    if (bar->onlineOpponentText)
        bar->onlineOpponentText->setActive(side.online);
    // Loaded but hidden until show.
    bar->setActive(false);
    return std::make_unique<SkillBarBody>(std::move(bar), definition);
}

void SkillBarBody::attach() {
    // A second call does nothing, and without an interface the bar is never linked, so the
    // destructor has nothing to undo.
    if (attached_ || !ui_)
        return;
    ui_->root.addChild(bar_.get());
    attached_ = true;
}

void SkillBarBody::pressButton(size_t button) {
    // The index must be below buttonCount; it is not checked here. A button without a usable
    // foreground has null and plays nothing.
    if (tq::UIButton* face = bar_->buttons[button]->foreground)
        face->playPressAnimation();
}

BuffBarView* SkillBarBody::buffBar() { return bar_->buffBar; }

BuffBarView* SkillBarBody::debuffBar() { return bar_->debuffBar; }
