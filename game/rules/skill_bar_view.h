#pragma once

#include <cstddef>

// What the match tells a side's skill bar on the HUD: per button the cooldown sweep, the charge,
// the ready and not-ready looks and the castable flag, and the side's four income rates. The HUD
// implements it over its skill bar; a player without one skips the calls. Game thread only.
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
    virtual void setResourceTexts(float air, float water, float fire, float earth) = 0;
};
