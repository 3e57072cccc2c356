#pragma once

#include "game/presentation/hud_skill_bar.h"
#include "game/rules/skill_bar_view.h"

#include <memory>

namespace tq {
class ResourceManager;
class UIManager;
} // namespace tq

class GamePlayer;

// What a side's HUD bar is made with.
struct SkillBarBodyDef {
    tq::ResourceManager* resources = nullptr;
    // Whose root the bar joins at attach.
    tq::UIManager* ui = nullptr;
    PadLayoutOf padLayout;
};

// A side's skill bar in the match: the rules' view over a UISkillBar read from the side's layout
// ("SkillBarP1.xml"; for side 2 "SkillBarP2b.xml" when the other side is not local, else
// "SkillBarP2.xml") and set up over the side's skills. The bar joins the interface's root at
// attach, inactive, and leaves it with the body.
class SkillBarBody : public SkillBarView {
public:
    SkillBarBody(std::unique_ptr<UISkillBar> bar, const SkillBarBodyDef& definition);
    ~SkillBarBody() override;
    SkillBarBody(const SkillBarBody&) = delete;
    SkillBarBody& operator=(const SkillBarBody&) = delete;

    // The side's bar read and set up (on the match's loader task); null, with one log line, when
    // the layout holds no skill bar.
    static std::unique_ptr<SkillBarBody> make(GamePlayer& side, const SkillBarBodyDef& definition);
    static std::string layoutPathOf(const GamePlayer& side);

    size_t buttonCount() const override { return bar_->buttons.size(); }
    void setRadial(size_t button, float sweep) override { bar_->buttons[button]->setRadial(sweep); }
    void setProgress(size_t button, float charge) override { bar_->buttons[button]->setProgress(charge); }
    void showReady(size_t button) override { bar_->buttons[button]->showReady(); }
    void showNotReady(size_t button) override { bar_->buttons[button]->showNotReady(); }
    void setCastable(size_t button, bool castable) override { bar_->buttons[button]->castable = castable; }
    void pressButton(size_t button) override;
    void setResourceTexts(float air, float water, float fire, float earth) override {
        bar_->setResourceTexts(air, water, fire, earth);
    }
    BuffBarView* buffBar() override;
    BuffBarView* debuffBar() override;
    void showGlobalEffect(uint32_t icon, const std::string& description) override {
        bar_->showGlobalEffect(icon, description);
    }
    void attach() override;
    void show() override { bar_->setActive(true); }
    void hide() override { bar_->setActive(false); }
    void highlightSelection(int slot, bool red, bool up, bool cancel) override {
        bar_->highlightSelection(slot, red, up, cancel);
    }
    void endButtonInteraction(int slot) override { bar_->endButtonInteraction(slot); }
    void endAllInteractions() override { bar_->endAllInteractions(); }
    void refreshHotkeyTexts(bool gamepad, bool online) override {
        bar_->refreshHotkeyTexts(gamepad, online, padLayout_);
    }

    UISkillBar& bar() { return *bar_; }

private:
    std::unique_ptr<UISkillBar> bar_;
    tq::UIManager* ui_;
    PadLayoutOf padLayout_;
    bool attached_ = false;
};
