#pragma once

#include "game/frontend/front_end_screen.h"

#include <array>
#include <cstdint>
#include <string>

struct MenuServices;

namespace tq {
class UIComponent;
}

// The popup of the main menu that chooses the current profile slot ("Water", "Fire", "Earth",
// "Air"), shows each slot's level, stars and known skills, and resets a slot to the default
// profile after a warning. Each opening loads the popup afresh; closing it posts
// "ProfilePopupClosed" 0.15 s later, whereupon the lobby drops it. Game thread only.
//
// The "CheatProfile" action, subscribed at the first load and kept, replaces slots 3 and 2 by the
// prepared cheat profiles while the platform setting allows it (TQ_CHEAT_PROFILES=1).
class ProfileSelectionMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/MainMenu/MainMenu_ChooseUserPopup.xml";
    static constexpr std::array<const char*, 4> kSlotNames = {"Water", "Fire", "Earth", "Air"};
    static constexpr double kClosedDelay = 0.15;
    // The warning's animations run on this clock channel, the popup's on the interface's.
    static constexpr uint32_t kWarningChannel = 1;
    static constexpr int32_t kNoSlot = -1;

    // Loads the popup afresh (an earlier one goes), transparent, the warning hidden, each slot's
    // texts filled, and binds the buttons. A layout without the warning or one of a slot's five
    // components is refused with a log line: no popup.
    void load(const MenuServices& services);
    // Adds the popup to the interface and fades it in with its "Pop" script.
    void open();
    // Fades the popup out with its "Depop" script and posts "ProfilePopupClosed" 0.15 s later.
    void close();
    // Makes the slot current, applies and saves the options (the slot is the last profile), and
    // closes; slots from 4 on are ignored.
    void choose(uint32_t slot);
    // Shows the warning for the slot, which waits in pendingDelete.
    void askDelete(uint32_t slot);
    // Gives the slot the default profile, saved, shows its texts as never played and hides the
    // warning; the current slot stays current. Slots outside 0 to 3 are ignored.
    void deleteSlot(int32_t slot);
    // The lobby's side of "ProfilePopupClosed": the popup and its bus subscriptions go.
    void dropPopup();

    int32_t pendingDelete = kNoSlot;
    // Inside root; null without one.
    tq::UIComponent* warning = nullptr;

private:
    bool complete() const;
    void showSlot(uint32_t slot);
    void subscribeSlot(uint32_t slot);
    void subscribeWarning();
    void subscribeCheatProfiles();
    void hideWarning();
    void loadCheatProfiles();

    const MenuServices* services_ = nullptr;
};
