#pragma once

#include "engine/core/message_timer.h"
#include "game/frontend/front_end_screen.h"

#include <cstdint>
#include <vector>

struct MenuServices;

namespace tq {
class UIComponent;
class UIContainer;
} // namespace tq

// The achievements of the current profile over the play menu: every achievement but id 0, the
// unlocked ones first (the latest first) with a full star, then the locked ones by id with an
// empty star, those unlocked since the screen last loaded marked new. The entries stand in
// columns of four on a strip that two buttons and the paging actions scroll a column at a time; a
// tips button shows the next tip for 5 s. Game thread only.
//
// A button here takes a plain click and a double click alike.
class AchievementsMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/AchievementsMenu/Achievements.xml";
    // Ids 1 to 38 are listed.
    static constexpr int32_t kListed = 38;
    static constexpr uint32_t kRows = 4;
    // Where place k stands: column k / 4 and row k % 4, in the list's units.
    static constexpr float kColumnStep = 505.0f;
    static constexpr float kRowStep = 170.0f;
    static constexpr float kFirstX = -495.0f;
    static constexpr float kFirstY = 225.0f;
    static constexpr double kTipTime = 5.0;

    // Loads the screen afresh, hidden, its counts and entries filled from the current profile,
    // whose unlocked achievements then all count as seen (not saved here); binds the buttons and paging actions.
    // A layout without the entry prototype or the list is refused with a log line: no screen.
    void load(const MenuServices& services);
    // Deletes the screen, drops its handlers and stops the tip.
    void unload();
    // The next tip in "TooltipTip", the shared tooltip hidden, for 5 s.
    void showTip();
    void hideTip();
    // Scrolls the list by a column back (-1) or forward (1) over the list's scroll time.
    void page(int direction);

    // The entries in place order; owned by the list.
    std::vector<tq::UIComponent*> entries;
    tq::MessageTimer tipTimer;

private:
    void buildList(tq::UIComponent& prototype, tq::UIContainer& list);
    tq::UIComponent* makeEntry(tq::UIComponent& prototype, int32_t id, bool unlocked);
    void subscribeButton(const char* name, void (AchievementsMenu::*handler)());
    void subscribePaging(const char* action, int direction);
    void pageBack() { page(-1); }
    void pageForward() { page(1); }

    const MenuServices* services_ = nullptr;
};
