#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Effect;

// A player's bar of effect icons on the HUD: icons grouped by their icon id. Game thread only.
class BuffBarView {
public:
    virtual ~BuffBarView() = default;

    // Shows the effect's icon; how many effects now share that icon.
    virtual int addEffect(const Effect& effect) = 0;
    // Takes the effect's icon off; nothing when it is not shown.
    virtual void removeEffect(const Effect& effect) = 0;
};

// What the match tells a side's skill bar on the HUD: per button the cooldown sweep, the charge,
// the ready and not-ready looks, the castable flag and the press, the side's four income rates, and
// its buff and debuff bars. The HUD implements it over its skill bar, and the presentation makes
// one for each side at every match start (MatchPresentation::makeSkillBar). Game thread only.
class SkillBarView {
public:
    virtual ~SkillBarView() = default;

    // Buttons 0 to buttonCount() - 1 exist; slots past them get no calls.
    virtual size_t buttonCount() const = 0;
    // The remaining fraction, 0 to 1, of the longer-running of the global and the own cooldown.
    virtual void setRadial(size_t button, float sweep) = 0;
    // The charge (the button shows at most 1).
    virtual void setProgress(size_t button, float charge) = 0;
    virtual void showReady(size_t button) = 0;
    virtual void showNotReady(size_t button) = 0;
    // No global cooldown, a charge of at least 1 and no own cooldown.
    virtual void setCastable(size_t button, bool castable) = 0;
    // Plays the button's press.
    virtual void pressButton(size_t button) = 0;
    virtual void setResourceTexts(float air, float water, float fire, float earth) = 0;
    // The icons of the side's own effects and of those set on it by the other side; null for none.
    virtual BuffBarView* buffBar() = 0;
    virtual BuffBarView* debuffBar() = 0;
    // A global effect of the match: its icon and the token of its description. The HUD shows it
    // from the presentation on; until then nothing is shown.
    virtual void showGlobalEffect(uint32_t /*icon*/, const std::string& /*description*/) {}

    // What the side's controls and the match's screens tell the bar. The bar is made on the
    // match's loader task and joins the interface, hidden, on the game thread at the match's
    // begin (attach; again is nothing); show and hide then switch it.
    virtual void attach() {}
    virtual void show() {}
    virtual void hide() {}
    // The selection marker of the slot's button (-1: none), red for side 2, up over a bar at
    // the top, cancel while the slot's selection runs.
    virtual void highlightSelection(int /*slot*/, bool /*red*/, bool /*up*/, bool /*cancel*/) {}
    virtual void endButtonInteraction(int /*slot*/) {}
    virtual void endAllInteractions() {}
    // The bound keys, or pad glyphs, shown on the buttons again.
    virtual void refreshHotkeyTexts(bool /*gamepad*/, bool /*online*/) {}
};

// A bar without buttons or icon bars.
class NullSkillBar : public SkillBarView {
public:
    size_t buttonCount() const override { return 0; }
    void setRadial(size_t, float) override {}
    void setProgress(size_t, float) override {}
    void showReady(size_t) override {}
    void showNotReady(size_t) override {}
    void setCastable(size_t, bool) override {}
    void pressButton(size_t) override {}
    void setResourceTexts(float, float, float, float) override {}
    BuffBarView* buffBar() override { return nullptr; }
    BuffBarView* debuffBar() override { return nullptr; }
};
