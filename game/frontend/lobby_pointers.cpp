// The front end's pointers, and the hot-key faces that follow the last device used.
#include "game/frontend/lobby_module.h"

#include "engine/input/gamepad_device.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_hot_key_face.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_soft_pointer.h"
#include "game/frontend/pointer_faces.h"
#include "game/match/game_module.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kAllPointerBits = -1;
constexpr int32_t kOwnPointerBits = 0;
// Device numbers of the first and second pad.
constexpr uint16_t kGamepad0 = 33;
// Around the centre of the window, for two players.
constexpr int32_t kTwoPlayerBox = 100;
// For one player: nearly the whole window, a little above it too.
constexpr int32_t kSideMargin = 5;
constexpr int32_t kTopMargin = 20;
constexpr const char* kProviderName = "HotKeyFaceProvider";
constexpr const char* kXboxProvider = "HotKeyFaceProviderXB";
constexpr const char* kPlayStationProvider = "HotKeyFaceProviderPS";
constexpr const char* kFocusActions[] = {"Cursor0_FocusPrevX", "Cursor0_FocusNextX", "Cursor0_FocusPrevY",
                                         "Cursor0_FocusNextY"};

bool isXboxPad(const tq::RawInputGamepad& gamepads, uint16_t device) {
    return gamepads.layoutOf(device) == tq::kLayoutXbox;
}

} // namespace

// Hands slot 0 to the lobby cursor at the spot where the slot's present pointer stands, and undoes
// what usePlayerCursors set up: mouse and gamepads count as single again and the window is
// attached with a free cursor.
void LobbyModule::useLobbyCursor() {
    gameThread_.check();
    cursorUse_ = CursorUse::Lobby;
    tq::UIManager& ui = services_.ui;
    // Read before setPointer below replaces the occupant of slot 0. An empty list or an empty slot
    // leaves the lobby cursor and the mouse where they were.
    if (const tq::UIPointer* first = ui.pointers.empty() ? nullptr : ui.pointers[0]) {
        const tq::Vector2 at = first->normalizedPosition;
        if (lobbyCursor) {
            lobbyCursor->position = first->position;
            lobbyCursor->normalizedPosition = at;
        }
        services_.mouse.setCursorNormalized(at.x, at.y);
    }
    ui.anyCursor = ui.anyFocus = ui.anyHotKey = kAllPointerBits;
    // The slot forgets what the pointer hovers: the button it left would keep its lit look.
    ui.leaveHover(lobbyCursor);
    // Detaches the pointer, binds it to slot 0 with the masks of index 0 and lets the previous
    // occupant go; slot 1 is emptied.
    ui.setPointer(lobbyCursor, 0, true);
    ui.setPointer(nullptr, 1, false);
    if (lobbyCursor) {
        lobbyCursor->visible = true;
        lobbyCursor->hardware = true;
    }
    // Clearing visible also matters to usePlayerCursors: it skips a pointer that is enabled and
    // visible, so a hidden one is placed and set up afresh next time.
    for (tq::UISoftPointer* player : playerCursors) {
        if (player)
            player->visible = false;
    }
    tq::RawInputMouseFeed& mouse = services_.mouse;
    mouse.singleMouse = true;
    mouse.attachWindow(mouse.window, tq::CursorClip::ToClient, tq::CursorTrap::Free);
    mouse.hideCursor = true;
    services_.gamepads.singleGamepad = true;
    showGamepadFaces(lobbyCursor, services_.gamepads, kGamepad0);
}

// Gives slots 0 and 1 to the players' pointers. Two local players turn off the single-mouse and
// single-gamepad modes; any other combination, even no local player, takes the one-player
// settings.
void LobbyModule::usePlayerCursors(LocalPlayer side1, LocalPlayer side2) {
    gameThread_.check();
    tq::UIManager& ui = services_.ui;
    const bool two = side1 == LocalPlayer::Yes && side2 == LocalPlayer::Yes;
    const LocalPlayer local[2] = {side1, side2};
    for (int slot = 0; slot < 2; ++slot)
        ui.setPointer(playerCursors[slot], slot, false);
    ui.anyCursor = ui.anyFocus = ui.anyHotKey = two ? kOwnPointerBits : kAllPointerBits;
    for (int slot = 0; slot < 2; ++slot) {
        tq::UISoftPointer* pointer = playerCursors[slot];
        // A pointer already in use keeps its place, so a repeated call does not make it jump back
        // to the lobby cursor.
        if (!pointer || local[slot] == LocalPlayer::No || (pointer->enabled && pointer->visible))
            continue;
        if (lobbyCursor) {
            pointer->position = lobbyCursor->position;
            pointer->normalizedPosition = lobbyCursor->normalizedPosition;
        }
        pointer->hardware = !two;
        pointer->enabled = true;
        pointer->visible = true;
        // Slot 0 goes with device 33, slot 1 with device 34.
        showGamepadFaces(pointer, services_.gamepads, static_cast<uint16_t>(kGamepad0 + slot));
    }
    // Set before trapPlayerCursors, which picks its box by it.
    cursorUse_ = two ? CursorUse::TwoPlayers : CursorUse::OnePlayer;
    const tq::Vector2 size = services_.renderSize ? services_.renderSize() : tq::Vector2{0, 0};
    trapPlayerCursors(static_cast<int32_t>(size.x), static_cast<int32_t>(size.y));
    tq::RawInputMouseFeed& mouse = services_.mouse;
    mouse.hideCursor = true;
    mouse.singleMouse = !two;
    services_.gamepads.singleGamepad = !two;
    for (int slot = 0; slot < 2; ++slot) {
        tq::UISoftPointer* pointer = playerCursors[slot];
        // Masks a pointer already has are kept; one with all three at zero gets them from its slot
        // number.
        if (pointer && pointer->cursorMask == 0 && pointer->hotKeyMask == 0 && pointer->focusMask == 0) {
            const auto index = static_cast<uint32_t>(slot);
            pointer->setMasks(index, index, index);
        }
    }
}

// Replaces the mouse's clip box and turns the trap on. In a window of 1280 by 720, two players get
// the box from (590, 310) to (690, 410), one player the box from (5, -20) to (1275, 720). Callers
// make sure that cursorUse_ is not Lobby.
void LobbyModule::trapPlayerCursors(int32_t width, int32_t height) {
    tq::RawInputMouseFeed& mouse = services_.mouse;
    if (cursorUse_ == CursorUse::TwoPlayers) {
        const int32_t left = width / 2 - kTwoPlayerBox / 2, top = height / 2 - kTwoPlayerBox / 2;
        mouse.setClipRect({left, top, left + kTwoPlayerBox, top + kTwoPlayerBox});
    } else {
        mouse.setClipRect({kSideMargin, -kTopMargin, width - kSideMargin, height});
    }
    mouse.trapCursor = true;
}

// A box of the last size would hold the cursor outside a window grown smaller.
void LobbyModule::onWindowResize(const tq::Message& message) {
    if (cursorUse_ == CursorUse::Lobby || message.size < 2 * sizeof(int32_t))
        return;
    if (services_.match && services_.match->running)
        return;
    int32_t size[2] = {};
    std::memcpy(size, message.payload, sizeof size);
    // A width or height of zero or less gives no usable box, so the last one stays.
    if (size[0] > 0 && size[1] > 0)
        trapPlayerCursors(size[0], size[1]);
}

void LobbyModule::subscribeInputActions() {
    tq::InputActionDispatcher& actions = services_.actions;
    inputSubscriptions.subscribe(actions, "Cursor0_Move", [this](const tq::InputEvent&) {
        onPointerMoved();
        return true;
    });
    for (const char* focus : kFocusActions) {
        inputSubscriptions.subscribe(actions, focus, [this](const tq::InputEvent&) {
            onFocusAction();
            return true;
        });
    }
}

// A focus action puts the gamepad's glyphs on the hot-key faces.
void LobbyModule::onFocusAction() {
    // The flag lets the first focus action after a pointer movement do the work; the following
    // ones return at once.
    if (gamepadFaces)
        return;
    const char* name = isXboxPad(services_.gamepads, kGamepad0) ? kXboxProvider : kPlayStationProvider;
    activeFaceProvider = externalLayer ? externalLayer->findByName<tq::UIComponent>(name) : nullptr;
    if (activeFaceProvider) {
        // The chosen provider takes the common name, so a search by its own name no longer finds
        // it; onPointerMoved relies on that to tell which name to restore.
        activeFaceProvider->nameId = tq::hashString(kProviderName);
        refreshHotKeyFaces();
    }
    // Set even when no provider was found, so the search is not repeated until the pointer moves.
    gamepadFaces = true;
}

// A pointer movement gives the provider in use its own name back.
void LobbyModule::onPointerMoved() {
    if (!gamepadFaces)
        return;
    const auto find = [this](const char* name) {
        return externalLayer ? externalLayer->findByName<tq::UIComponent>(name) : nullptr;
    };
    // With both providers in the layer, the one whose own name is missing is the one renamed.
    // After Xbox faces the first search fails and that name goes back; after PlayStation faces it
    // succeeds and the second search decides.
    if (!find(kXboxProvider) && activeFaceProvider)
        activeFaceProvider->nameId = tq::hashString(kXboxProvider);
    else if (!find(kPlayStationProvider) && activeFaceProvider)
        activeFaceProvider->nameId = tq::hashString(kPlayStationProvider);
    refreshHotKeyFaces();
    activeFaceProvider = nullptr;
    gamepadFaces = false;
}

// Walks the whole interface tree, so both callers return early unless the kind of faces is to
// change.
void LobbyModule::refreshHotKeyFaces() {
    std::vector<tq::UIHotKeyFace*> faces;
    services_.ui.root.collectByType(faces);
    for (tq::UIHotKeyFace* face : faces)
        face->rebuildGlyph();
}
