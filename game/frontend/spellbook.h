#pragma once

#include "game/frontend/front_end_screen.h"

namespace tq {
class UIComponent;
}

// The spellbook: new skills from two known ones. Still to be made: it loads nothing.
class Spellbook : public FrontEndScreen {
public:
    // Loader task.
    void load() {}
    // Game thread, once shown: the counters of reagents and clues, the tooltip of a skill button
    // (null: none), the tutorial's phase.
    void refreshCounters() {}
    void showTooltip(tq::UIComponent*) {}
    void setTutorialPhase(int) {}
    // The first button of the skill list; null when the list is empty.
    tq::UIComponent* firstButton() const { return nullptr; }
};
