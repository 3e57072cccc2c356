#pragma once

#include "engine/core/owner_thread.h"
#include "game/frontend/front_end_screen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class InputContext;
class InputManager;
class UIPointer;
class UISoftPointer;
struct Message;
} // namespace tq

struct LobbyServices;

// The popup where two players at one machine claim the blue (left) and the red (right) tower
// before their draft. Every mouse that moves and every pad that is pushed gets a pointer of its
// own; a player clicks a tower with it (a right click, or a pad's back button, gives it back);
// once both towers are claimed either player confirms, and the devices are renumbered so that the
// blue tower's is player 1's (mouse number 1 or pad 33) and the red tower's player 2's (2 or 34).
// A mouse player sets the pointer's speed with plus and minus. Closing sends
// "ControlSelectionClosed" with one byte: 1 confirmed, 0 cancelled.
//
// The two player pointers are the UI manager's pointers in slots 0 and 1 when the popup opens;
// a side is claimed while its player pointer holds a slot. Claiming hands the device pointer's
// slot and masks to the player pointer. Device pointers are the menu's own: a mouse i's sits in
// slot i and follows cursor i; a pad i's sits in slot 16 + i, past the sixteen cursor slots, and
// its key and focus masks (bit i) drive it, never its slot. They are detached at close and freed
// at the next build (the closing click may come from one of them) or with the menu.
//
// Game thread only: the UI events and the detection actions arrive there. The popup joins the
// interface's root at the first build, which owns it from then on; the menu keeps it cached in
// the resource manager, so each build finds the same popup.
class ControlSelectionMenu : public FrontEndScreen {
public:
    enum class Side : uint8_t { Blue, Red };

    static constexpr const char* kLayoutPath = "data/ui/MainMenu/MainMenu_ChooseControlPopup.xml";
    static constexpr const char* kDetectionPath = "data/input/detect.kctx";
    static constexpr const char* kClosedMessage = "ControlSelectionClosed";
    // The front end's channel of fades and tween scripts.
    static constexpr uint32_t kInterfaceChannel = 5;
    // Pad i's device pointer takes slot kPadSlots + i.
    static constexpr int kPadSlots = 16;

    ControlSelectionMenu();
    // Closes detection and frees the menu's own pointers.
    ~ControlSelectionMenu() override;

    // Called once by the lobby: what the menu works with. The services it names outlive the menu;
    // the record itself may not (the destructor keeps only the input manager).
    void attach(LobbyServices& services);

    // Run before every opening: finds the popup and its parts (one log line and nothing more when
    // the layout is missing), keeps each mouse and pad under its own number, and subscribes the
    // popup's events.
    void build();
    // Shows the popup and starts detection. After a confirmation both sides start claimed by the
    // pointers in slots 0 and 1.
    void open();
    // Open and not yet closed.
    bool isOpen() const { return open_; }

    // Whether the side's player pointer holds a slot.
    bool assigned(Side side) const;
    // A side's pointer speed: the player pointer's x sensitivity times 16,000.
    static float pointerSpeed(const tq::UIPointer& pointer);

    // Parts of the popup, null when it lacks them.
    tq::UIComponent* blueTower = nullptr;
    tq::UIComponent* redTower = nullptr;
    tq::UIComponent* blueSelectedText = nullptr;
    tq::UIComponent* redSelectedText = nullptr;
    // Player 1's and player 2's pointers: slot 0's and slot 1's when the popup opened.
    tq::UIPointer* bluePointer = nullptr;
    tq::UIPointer* redPointer = nullptr;
    // The device pointers that claimed the towers.
    tq::UIPointer* blueDevicePointer = nullptr;
    tq::UIPointer* redDevicePointer = nullptr;
    // Set by the first confirmation and kept.
    bool confirmed = false;

private:
    // What one side is made of.
    struct SideParts {
        tq::UIComponent*& tower;
        tq::UIComponent*& selectedText;
        tq::UIPointer*& player;
        tq::UIPointer*& device;
        const char* speedToken;
        const char* speedBackground;
    };
    SideParts parts(Side side);
    // The side whose player pointer this is; false for any other pointer.
    bool sideOf(const tq::UIPointer* pointer, Side& side) const;

    void findParts();
    void subscribeEvents();
    void subscribeClick(const char* component, void (ControlSelectionMenu::*handler)(tq::UIPointer*));
    void subscribeSpeedButton(const char* component, Side side, int step);

    void assign(tq::UIPointer* pointer, Side side);
    void assignBlue(tq::UIPointer* pointer) { assign(pointer, Side::Blue); }
    void assignRed(tq::UIPointer* pointer) { assign(pointer, Side::Red); }
    void unassign(tq::UIPointer* pointer);
    void confirmBy(tq::UIPointer* pointer);
    void confirm();
    void cancel(tq::UIPointer*) { close(0); }
    void close(uint8_t result);
    void stepSpeed(Side side, int step);
    // The side's speed entry of the string table, from its player pointer.
    void showSpeedValue(Side side);
    void showSpeed(Side side, bool shown);
    void enableBackButton(bool enabled);
    void showOpeningState();

    // Detection of the devices that move.
    void startDetection();
    void stopDetection();
    void bindDetection(const tinyxml2::XMLElement& action, const std::string& name, const std::string& device,
                       const char* key);
    void mouseMoved(int mouse);
    void gamepadMoved(int gamepad, Side toward);
    // A fresh pointer of the menu's own; null when it cannot be made.
    tq::UIPointer* makeDevicePointer();
    void freeRetiredPointers();

    LobbyServices* services_ = nullptr;
    // For the destructor, which may run after the lobby's services record has gone.
    tq::InputManager* input_ = nullptr;
    tq::OwnerThread gameThread_;
    bool open_ = false;
    std::unique_ptr<tq::InputContext> detection_;
    std::vector<std::unique_ptr<tq::UISoftPointer>> devicePointers_;
    // Detached at the last close, freed at the next build.
    std::vector<std::unique_ptr<tq::UISoftPointer>> retiredPointers_;
};
