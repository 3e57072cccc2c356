#include "game/frontend/control_selection_menu.h"

#include "engine/core/string_table.h"
#include "engine/input/input_context.h"
#include "engine/input/input_names.h"
#include "engine/platform/hidraw_input.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tests/engine/platform/fake_hidraw_calls.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/game/frontend/lobby_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Last: the X headers define None, Bool and Success.
#include "tests/engine/platform/x_input_driver.h"

#include <X11/extensions/XTest.h>

namespace {

using Side = ControlSelectionMenu::Side;
using State = LobbyState;

constexpr const char* kCoreXTestPointer = "Virtual core XTEST pointer";
constexpr const char* kPointerPaths[] = {"data/ui/cursors/LobbyCursor/LobbyCursor.xml",
                                         "data/ui/cursors/GameCursor/Player1/Cursor.xml",
                                         "data/ui/cursors/GameCursor/Player2/Cursor.xml"};
constexpr int32_t kLeftClick = 43;
constexpr int32_t kRightClick = 44;
constexpr uint16_t kGamepad0 = 33;
// Within this much of the view's height a pointer is where it was sent.
constexpr float kNear = 0.004f;
// A move of many pixels goes in steps of at most this many.
constexpr int kLongestStep = 400;

enum class Mouse { Core, Second };
enum class PadKey { West, East, Confirm, Back };

// The pads' hidraw folder, made before the front end's provider reads it.
struct HidrawFolder {
    tq::test::TempDir folder;
    tq::test::FakeHidrawCalls calls;
    tq::HidrawInput hid{calls, folder.path().string()};
};

// The popup in the front end as the game runs it, its devices played as a user would: mice
// through XTest, from the core pointer and from a second master pointer, and pads through hidraw
// nodes of a folder of the test. The test pumps the window's messages into the application and
// runs its frames; the interface's clock moves only when the test moves it.
class ControlSelectionGlTest : private HidrawFolder, public tq::test::LobbyFixture {
protected:
    ControlSelectionGlTest() : LobbyFixture({.raw = tq::RawInputSystem::native(), .hid = hid}) {}

    void SetUp() override {
        LobbyFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        driver_ = XOpenDisplay(nullptr);
        ASSERT_NE(driver_, nullptr);
        const tq::WindowHandle window = window_.windowHandle();
        ASSERT_GT(provider_.mouseFeed.enumerate(window), 0u);
        provider_.gamepadFeed.enumerate(window);
        // Without a window manager the focus stays where it is put, wherever the pointers go.
        XSetInputFocus(driver_, static_cast<Window>(window), RevertToParent, CurrentTime);
        XWarpPointer(driver_, None, static_cast<Window>(window), 0, 0, 0, 0, kWidth / 2, kHeight / 2);
        closed_ = provider_.messageBus.subscribe(ControlSelectionMenu::kClosedMessage, [this](const tq::Message& m) {
            results_.push_back(m.payload[0]);
            return true;
        });
        ASSERT_TRUE(until([] { return true; }));
    }
    void TearDown() override {
        master_.reset();
        closed_.reset();
        LobbyFixture::TearDown();
        if (driver_)
            XCloseDisplay(driver_);
    }

    tq::WindowHandle inputWindow() override { return window_.windowHandle(); }

    ControlSelectionMenu& menu() { return lobby().controlSelection; }
    tq::UIManager& ui() { return provider_.uiManager; }
    tq::UIPointer* slot(int index) {
        return index >= 0 && static_cast<size_t>(index) < ui().pointers.size() ? ui().pointers[static_cast<size_t>(index)]
                                                                              : nullptr;
    }
    tq::UIComponent* part(const char* name) { return menu().root->findByName<tq::UIComponent>(name); }

    // The window's messages go to the application, then frames run, until done; false after the
    // time-out.
    bool until(const std::function<bool()>& done) {
        XSync(driver_, False);
        return tq::test::pollUntil([&] {
            tq::WindowMsg msg;
            while (window_.peekMessage(msg))
                app_->windowProc(msg.window, msg.message, msg.wparam, msg.lparam);
            frame();
            return done();
        });
    }
    // The interface's clock moves on: fades end, and the next click is no double click.
    void settle() { advance(0.6); }

    // What the main menu's versus button does: the sides' pointers, then the popup.
    void openVersus() {
        if (!lobby().lobbyCursor) {
            tq::ResourceManager& resources = provider_.resourceManager;
            lobby().lobbyCursor = tq::resourceCast<tq::UISoftPointer>(resources.get(kPointerPaths[0]));
            for (size_t side = 0; side < 2; ++side)
                lobby().playerCursors[side] = tq::resourceCast<tq::UISoftPointer>(resources.get(kPointerPaths[side + 1]));
            lobby().useLobbyCursor();
        }
        lobby().usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
        reopen();
    }
    void reopen() {
        menu().build();
        menu().open();
        settle();
    }

    // Mice.
    void addSecondMouse() {
        const size_t mice = provider_.mouseFeed.devices.size();
        master_ = std::make_unique<tq::test::SecondMaster>(driver_, "tq control selection");
        ASSERT_TRUE(master_->made());
        ASSERT_TRUE(until([&] { return provider_.mouseFeed.devices.size() == mice + 1; }));
    }
    void use(Mouse mouse) {
        if (master_)
            master_->drive(mouse == Mouse::Second);
    }
    int xDevice(Mouse mouse) {
        return mouse == Mouse::Core ? tq::test::inputDeviceId(driver_, kCoreXTestPointer) : master_->xtestPointer();
    }
    uint16_t number(Mouse mouse) {
        return provider_.mouseFeed.devices.numberOf(static_cast<tq::RawInputHandle>(xDevice(mouse)));
    }
    // Mouse i is number i + 1; its pointer sits in slot i while the popup is open.
    tq::UIPointer* pointerOf(Mouse mouse) { return slot(number(mouse) - tq::kDeviceMouse); }
    void moveBy(Mouse mouse, int dx, int dy) {
        use(mouse);
        XTestFakeRelativeMotionEvent(driver_, dx, dy, CurrentTime);
        XSync(driver_, False);
    }
    // Moves until the device's pointer shows.
    tq::UIPointer* showPointer(Mouse mouse) {
        moveBy(mouse, 3, 0);
        EXPECT_TRUE(until([&] { return pointerOf(mouse) != nullptr; }));
        return pointerOf(mouse);
    }
    // Moves the mouse until its pointer stands at the normalised point.
    bool moveTo(Mouse mouse, tq::UIPointer* pointer, tq::Vector2 at) {
        for (int step = 0; step < 20; ++step) {
            const tq::Vector2 from = pointer->normalizedPosition;
            const float dx = at.x - from.x, dy = at.y - from.y;
            if (std::abs(dx) < kNear && std::abs(dy) < kNear)
                return true;
            const auto pixels = [](float d, float speed) {
                return std::clamp(static_cast<int>(std::lround(d / speed)), -kLongestStep, kLongestStep);
            };
            moveBy(mouse, pixels(dx, pointer->speedX), pixels(-dy, pointer->speedY));
            if (!until([&] { return pointer->normalizedPosition.x != from.x || pointer->normalizedPosition.y != from.y; }))
                return false;
        }
        return false;
    }
    bool moveOnto(Mouse mouse, tq::UIPointer* pointer, tq::UIComponent* target) {
        const tq::Vector3 at = target->localTransform.world().position;
        return moveTo(mouse, pointer, {at.x / ui().viewAspect, at.y});
    }
    // Presses and lets go of a button (1 left, 3 right) after a rest, so that it is no double click.
    void click(Mouse mouse, unsigned button = 1) {
        settle();
        pressAndRelease(mouse, button);
    }
    // Each change taken by the frames.
    void pressAndRelease(Mouse mouse, unsigned button) {
        use(mouse);
        const int32_t key = button == 1 ? kLeftClick : kRightClick;
        const uint16_t row = number(mouse);
        XTestFakeButtonEvent(driver_, button, True, CurrentTime);
        ASSERT_TRUE(until([&] { return provider_.inputManager.keyRecord(row, key)->state == tq::kStateDown; }));
        // A press that confirms renumbers the mouse: its release comes under the new number.
        XTestFakeButtonEvent(driver_, button, False, CurrentTime);
        ASSERT_TRUE(until([&] { return provider_.inputManager.keyRecord(number(mouse), key)->state == tq::kStateUp; }));
    }
    void claimWithMouse(Mouse mouse, Side side) {
        tq::UIPointer* pointer = pointerOf(mouse) ? pointerOf(mouse) : showPointer(mouse);
        ASSERT_NE(pointer, nullptr);
        ASSERT_TRUE(moveOnto(mouse, pointer, side == Side::Blue ? menu().blueTower : menu().redTower));
        click(mouse);
        ASSERT_TRUE(menu().assigned(side));
    }

    // Pads, numbered from 0 in the order they are plugged in.
    void plugPad(bool xbox) {
        const size_t pads = provider_.gamepadFeed.size();
        const std::string name = "hidraw" + std::to_string(pads);
        calls.describe(folder.file(name), xbox ? tq::test::FakeHidrawCalls::Node{tq::test::kXbox360Product, tq::test::kXbox360}
                                               : tq::test::FakeHidrawCalls::Node{tq::test::kDualShock4Product, tq::test::kDualShock4});
        padNodes_.push_back({folder.write(name, ""), xbox});
        ASSERT_TRUE(until([&] { return provider_.gamepadFeed.size() == pads + 1; }));
    }
    uint16_t padNumber(size_t pad) { return provider_.gamepadFeed.records()[pad].deviceNumber; }
    tq::UIPointer* padPointer(size_t pad) {
        return slot(ControlSelectionMenu::kPadSlots + padNumber(pad) - kGamepad0);
    }
    std::vector<uint8_t> padReport(size_t pad, PadKey key, bool down) {
        const bool xbox = padNodes_[pad].xbox;
        // The hat's west and east, and the south and east buttons of each family.
        const uint8_t hat = !down || key == PadKey::Confirm || key == PadKey::Back ? (xbox ? 0 : tq::test::kHatNull)
                            : key == PadKey::West                                 ? (xbox ? 7 : 6)
                                                                                  : (xbox ? 3 : 2);
        const uint16_t button = !down ? 0 : key == PadKey::Confirm ? (xbox ? 1 : 2) : key == PadKey::Back ? (xbox ? 2 : 4) : 0;
        if (!xbox)
            return tq::test::dualShock4Report({.hat = hat, .buttons = button});
        // A node of a pad without report ids reads no id byte; the layer puts the 0 back.
        std::vector<uint8_t> report = tq::test::xbox360Report({.buttons = button, .hat = hat});
        report.erase(report.begin());
        return report;
    }
    void press(size_t pad, PadKey key) {
        settle();
        constexpr int32_t kKeys[] = {41, 37, 16, 17};
        const int32_t id = kKeys[static_cast<int>(key)];
        const uint16_t row = padNumber(pad);
        ASSERT_TRUE(calls.send(padNodes_[pad].path, padReport(pad, key, true)));
        ASSERT_TRUE(until([&] { return provider_.inputManager.keyRecord(row, id)->state == tq::kStateDown; }));
        // A press that confirms renumbers the pad: its release comes under the new number.
        ASSERT_TRUE(calls.send(padNodes_[pad].path, padReport(pad, key, false)));
        ASSERT_TRUE(until([&] { return provider_.inputManager.keyRecord(padNumber(pad), id)->state == tq::kStateUp; }));
    }
    // The pad pushes toward the side's tower and presses its confirm button there.
    void claimWithPad(size_t pad, Side side) {
        press(pad, side == Side::Blue ? PadKey::West : PadKey::East);
        tq::UIPointer* pointer = padPointer(pad);
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->focusTarget, side == Side::Blue ? menu().blueTower : menu().redTower);
        press(pad, PadKey::Confirm);
        ASSERT_TRUE(menu().assigned(side));
    }
    // The pad presses a button of the popup with its pointer (the focus put there, not walked to).
    void pressWithPad(size_t pad, tq::UIPointer* pointer, const char* button) {
        ASSERT_TRUE(ui().moveFocusTo(pointer, part(button)));
        press(pad, PadKey::Confirm);
    }
    void confirmWithPad(size_t pad, tq::UIPointer* player) { pressWithPad(pad, player, "MainMenu_BackBtn"); }
    static bool hasFaces(tq::UIPointer* pointer, const std::string& family) {
        auto* soft = dynamic_cast<tq::UISoftPointer*>(pointer);
        return soft && soft->gridFaces.at(tq::hashString("pointer")) == soft->gridFaces.at(tq::hashString("pointer" + family));
    }
    static uint32_t masks(const tq::UIPointer* p) { return p->cursorMask << 16 | p->hotKeyMask << 8 | p->focusMask; }
    static uint32_t masks(uint32_t cursor, uint32_t key, uint32_t focus) { return cursor << 16 | key << 8 | focus; }

    // The device pointers the menu made: those in slots past the players' and not theirs.
    std::vector<std::string> devicePointerIds() {
        std::vector<std::string> ids;
        for (tq::UIPointer* p : ui().pointers) {
            std::string id;
            if (p && p != menu().bluePointer && p != menu().redPointer &&
                provider_.resourceManager.findId(dynamic_cast<tq::UISoftPointer*>(p), id))
                ids.push_back(id);
        }
        return ids;
    }

    Display* driver_ = nullptr;
    std::unique_ptr<tq::test::SecondMaster> master_;
    struct PadNode {
        std::string path;
        bool xbox;
    };
    std::vector<PadNode> padNodes_;
    tq::Subscription closed_;
    std::vector<uint8_t> results_;
};

// Each mouse that moves shows a pointer of its own; the second master's claims blue and the core
// one red; at play the second master's mouse becomes number 1 and the core one number 2, and each
// then moves only its own side's pointer.
TEST_F(ControlSelectionGlTest, TwoMiceClaimTheTowersAndBecomeTheTwoPlayers) {
    addSecondMouse();
    openVersus();
    tq::UIPointer* core = showPointer(Mouse::Core);
    tq::UIPointer* second = showPointer(Mouse::Second);
    ASSERT_NE(core, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(core, second);
    ASSERT_TRUE(moveTo(Mouse::Core, core, {0.40f, 0.55f}));
    ASSERT_TRUE(moveTo(Mouse::Second, second, {0.56f, 0.55f}));
    frame();
    const auto litAt = [&](float x, float y) {
        const int px = static_cast<int>(x * kWidth), py = static_cast<int>(y * kHeight);
        return litPixels(px, py - 8, px + 8, py + 1);
    };
    EXPECT_GT(litAt(0.40f, 0.55f), 0);
    EXPECT_GT(litAt(0.56f, 0.55f), 0);
    EXPECT_EQ(litAt(0.47f, 0.55f), 0);

    claimWithMouse(Mouse::Second, Side::Blue);
    claimWithMouse(Mouse::Core, Side::Red);
    tq::UIPointer* blue = menu().bluePointer;
    tq::UIPointer* red = menu().redPointer;
    ASSERT_TRUE(moveOnto(Mouse::Core, red, part("MainMenu_BackBtn")));
    click(Mouse::Core);
    ASSERT_EQ(results_, std::vector<uint8_t>{1});
    EXPECT_EQ(number(Mouse::Second), 1);
    EXPECT_EQ(number(Mouse::Core), 2);
    EXPECT_EQ(masks(blue), masks(1, 0, 0));
    EXPECT_EQ(masks(red), masks(2, 0, 0));
    EXPECT_EQ(slot(0), blue);
    EXPECT_EQ(slot(1), red);
    EXPECT_EQ(ui().anyCursor | ui().anyFocus | ui().anyHotKey, 0);
    EXPECT_EQ(provider_.inputManager.activeContexts().size(), 1u);

    for (const Mouse mouse : {Mouse::Second, Mouse::Core}) {
        tq::UIPointer* own = mouse == Mouse::Second ? blue : red;
        tq::UIPointer* other = mouse == Mouse::Second ? red : blue;
        const tq::Vector2 ownBefore = own->normalizedPosition, otherBefore = other->normalizedPosition;
        moveBy(mouse, mouse == Mouse::Second ? -20 : 20, 0);
        ASSERT_TRUE(until([&] { return own->normalizedPosition.x != ownBefore.x; }));
        EXPECT_EQ(other->normalizedPosition.x, otherBefore.x);
        EXPECT_EQ(other->normalizedPosition.y, otherBefore.y);
    }
}

// A device that holds a tower cannot take the other; a right click on the popup by the player
// pointer gives the tower back to the device's own pointer and disables play again.
TEST_F(ControlSelectionGlTest, AClaimStaysWithOneTowerAndARightClickGivesItBack) {
    addSecondMouse();
    openVersus();
    tq::UIPointer* device = showPointer(Mouse::Core);
    claimWithMouse(Mouse::Core, Side::Blue);
    tq::UIPointer* blue = menu().bluePointer;
    EXPECT_EQ(menu().blueDevicePointer, device);
    EXPECT_EQ(device->manager, nullptr);
    EXPECT_TRUE(part("MainMenu_ChooseControlBlueMouseSpeedBackground")->isActive());
    ASSERT_TRUE(moveOnto(Mouse::Core, blue, menu().redTower));
    click(Mouse::Core);
    EXPECT_FALSE(menu().assigned(Side::Red));

    claimWithMouse(Mouse::Second, Side::Red);
    tq::UIComponent* back = part("MainMenu_BackBtn");
    EXPECT_TRUE(back->interaction & tq::ui_interaction::kPointer);
    const uint32_t blueMasks = masks(blue);
    click(Mouse::Core, 3);
    settle();
    EXPECT_FALSE(menu().assigned(Side::Blue));
    EXPECT_EQ(slot(number(Mouse::Core) - 1), device);
    EXPECT_TRUE(device->enabled);
    EXPECT_EQ(masks(device), blueMasks);
    EXPECT_EQ(device->normalizedPosition.x, blue->normalizedPosition.x);
    EXPECT_EQ(menu().blueTower->hsl, menu().blueTower->hslOff);
    EXPECT_FALSE(menu().blueSelectedText->isActive());
    EXPECT_FALSE(part("MainMenu_ChooseControlBlueMouseSpeedBackground")->isActive());
    EXPECT_FALSE(back->interaction & tq::ui_interaction::kPointer);
    EXPECT_EQ(back->hsl, back->hslOff);
    EXPECT_TRUE(menu().assigned(Side::Red));
}

// The speed shows rounded; plus and minus step it by one (a double click counts again), minus
// stops at 1; the sensitivities follow in single precision; without its panel nothing changes.
TEST_F(ControlSelectionGlTest, MouseSpeedStepsByOneAndNeverBelowOne) {
    openVersus();
    claimWithMouse(Mouse::Core, Side::Blue);
    tq::UIPointer* blue = menu().bluePointer;
    tq::StringTable& strings = *tq::StringTable::current.load();
    EXPECT_EQ(strings.lookup("BlueMouseSpeed"), "16");
    // Once the panel has popped up to its size.
    const auto pressButton = [&](const char* name, int times) {
        settle();
        ASSERT_TRUE(moveOnto(Mouse::Core, blue, part(name)));
        settle();
        for (int i = 0; i < times; ++i)
            pressAndRelease(Mouse::Core, 1);
    };
    const auto expectSpeed = [&](float speed) {
        EXPECT_EQ(blue->speedX, speed * 0.000625f * 0.1f);
        EXPECT_EQ(blue->speedY, speed * 0.0011111111f * 0.1f);
        EXPECT_FLOAT_EQ(blue->speedX, speed / 16000.0f);
        EXPECT_FLOAT_EQ(blue->speedY, speed / 9000.0f);
        EXPECT_EQ(strings.lookup("BlueMouseSpeed"), std::to_string(static_cast<int>(std::lround(speed))));
    };
    pressButton("BlueSpeedPlus", 1);
    expectSpeed(17);
    pressButton("BlueSpeedPlus", 2);
    expectSpeed(19);
    pressButton("BlueSpeedMinus", 1);
    expectSpeed(18);
    blue->speedX = 1.5f / 16000.0f;
    pressButton("BlueSpeedMinus", 1);
    expectSpeed(1);
    pressButton("BlueSpeedMinus", 1);
    expectSpeed(1);

    // Without the panel of that name.
    part("MainMenu_ChooseControlBlueMouseSpeedBackground")->nameId = 0;
    pressButton("BlueSpeedPlus", 1);
    expectSpeed(1);
}

// Play by a pointer that is no player's does nothing; play by a player sends 1 once and ends
// detection; cancel sends 0. After a confirmation the next opening starts with both towers
// claimed, and cancelling it leaves both players' pointers active.
TEST_F(ControlSelectionGlTest, ClosingSendsItsResultOnceAndOnlyAPlayerConfirms) {
    addSecondMouse();
    openVersus();
    plugPad(false);
    claimWithMouse(Mouse::Core, Side::Blue);
    claimWithMouse(Mouse::Second, Side::Red);
    press(0, PadKey::East);
    tq::UIPointer* pad = padPointer(0);
    ASSERT_NE(pad, nullptr);
    confirmWithPad(0, pad);
    settle();
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(menu().isOpen());

    ASSERT_TRUE(moveOnto(Mouse::Second, menu().redPointer, part("MainMenu_BackBtn")));
    click(Mouse::Second);
    settle();
    EXPECT_EQ(results_, std::vector<uint8_t>{1});
    EXPECT_EQ(provider_.inputManager.activeContexts().size(), 1u);
    EXPECT_EQ(padPointer(0), nullptr);

    reopen();
    EXPECT_TRUE(menu().assigned(Side::Blue));
    EXPECT_TRUE(menu().assigned(Side::Red));
    EXPECT_TRUE(menu().blueSelectedText->isActive());
    EXPECT_TRUE(part("MainMenu_BackBtn")->interaction & tq::ui_interaction::kPointer);
    ASSERT_TRUE(moveOnto(Mouse::Core, menu().bluePointer, part("MainMenu_CancelBtn")));
    click(Mouse::Core);
    EXPECT_EQ(results_, (std::vector<uint8_t>{1, 0}));
    EXPECT_TRUE(menu().bluePointer->enabled);
    EXPECT_TRUE(menu().redPointer->enabled);
}

// Each opening binds detection from the file's template as it was read, so a mouse shows its
// pointer at every opening; the pointers of an opening are gone after the next build.
TEST_F(ControlSelectionGlTest, EveryOpeningDetectsAfreshAndLeavesNoPointerBehind) {
    openVersus();
    plugPad(false);
    for (int opening = 0; opening < 10; ++opening) {
        if (opening > 0)
            reopen();
        ASSERT_NE(showPointer(Mouse::Core), nullptr) << "opening " << opening;
        press(0, PadKey::West);
        ASSERT_NE(padPointer(0), nullptr);
        const std::vector<std::string> made = devicePointerIds();
        ASSERT_EQ(made.size(), 2u);
        ASSERT_TRUE(moveOnto(Mouse::Core, pointerOf(Mouse::Core), part("MainMenu_CancelBtn")));
        click(Mouse::Core);
        ASSERT_EQ(results_.size(), static_cast<size_t>(opening + 1));
        for (size_t i = 2; i < ui().pointers.size(); ++i)
            EXPECT_EQ(slot(static_cast<int>(i)), nullptr);
        menu().build();
        for (const std::string& id : made)
            EXPECT_FALSE(provider_.resourceManager.contains(id)) << id;
    }
    const tinyxml2::XMLDocument* cached = provider_.resourceManager.getXmlDocument(
        ControlSelectionMenu::kDetectionPath, nullptr, 0, false, false);
    const tinyxml2::XMLElement* input = cached->RootElement()->FirstChildElement("action")->FirstChildElement("input");
    EXPECT_STREQ(input->Attribute("device"), "Mouse0");
    EXPECT_STREQ(input->Attribute("key"), "Cursor");
}

// Blue by pad 0 and red by pad 1 keep their numbers; each pad's pointer wears its family's faces.
TEST_F(ControlSelectionGlTest, PadsAlreadyInPlaceKeepTheirNumbers) {
    plugPad(true);
    plugPad(false);
    openVersus();
    claimWithPad(0, Side::Blue);
    press(1, PadKey::East);
    EXPECT_TRUE(hasFaces(padPointer(1), "PS"));
    claimWithPad(1, Side::Red);
    EXPECT_TRUE(hasFaces(menu().blueDevicePointer, "XB"));
    confirmWithPad(1, menu().redPointer);
    ASSERT_EQ(results_, std::vector<uint8_t>{1});
    EXPECT_EQ(padNumber(0), 33);
    EXPECT_EQ(padNumber(1), 34);
    EXPECT_EQ(masks(menu().bluePointer), masks(0, 1, 1));
    EXPECT_EQ(masks(menu().redPointer), masks(0, 2, 2));
}

// Red by pad 0 and blue by pad 2: blue's swap moves pad 0 to 35, red's then to 34. A pad's back
// button on the popup gives its tower back first; a pad whose claim was cancelled is detected
// again at the next opening.
TEST_F(ControlSelectionGlTest, PadsAreRenumberedBlueFirst) {
    for (int pad = 0; pad < 3; ++pad)
        plugPad(false);
    openVersus();
    claimWithPad(0, Side::Red);
    pressWithPad(0, menu().redPointer, "MainMenu_CancelBtn");
    ASSERT_EQ(results_, std::vector<uint8_t>{0});
    openVersus();
    claimWithPad(0, Side::Red);
    tq::UIPointer* device = menu().redDevicePointer;
    press(0, PadKey::Back);
    settle();
    EXPECT_FALSE(menu().assigned(Side::Red));
    EXPECT_EQ(padPointer(0), device);
    EXPECT_EQ(device->focusTarget, menu().redTower);
    EXPECT_EQ(menu().redTower->hsl, menu().redTower->hslOff);
    EXPECT_FALSE(part("MainMenu_BackBtn")->interaction & tq::ui_interaction::kPointer);
    claimWithPad(0, Side::Red);
    claimWithPad(2, Side::Blue);
    confirmWithPad(2, menu().bluePointer);
    ASSERT_EQ(results_, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(padNumber(2), 33);
    EXPECT_EQ(padNumber(0), 34);
    EXPECT_EQ(padNumber(1), 35);
}

// Blue by a mouse and red by a pad: player 1 takes cursor 1, player 2 key and focus 2.
TEST_F(ControlSelectionGlTest, AMouseAndAPadClaimTheTowers) {
    plugPad(false);
    openVersus();
    claimWithMouse(Mouse::Core, Side::Blue);
    claimWithPad(0, Side::Red);
    ASSERT_TRUE(moveOnto(Mouse::Core, menu().bluePointer, part("MainMenu_BackBtn")));
    click(Mouse::Core);
    ASSERT_EQ(results_, std::vector<uint8_t>{1});
    EXPECT_EQ(masks(menu().bluePointer), masks(1, 0, 0));
    EXPECT_EQ(masks(menu().redPointer), masks(0, 2, 2));
    EXPECT_EQ(number(Mouse::Core), 1);
    EXPECT_EQ(padNumber(0), 34);
}

// From the main menu: cancelling gives the menus their one pointer and merges the devices again;
// both towers claimed and confirmed lead to the two players' draft with their two pointers.
TEST_F(ControlSelectionGlTest, TheLobbyGoesOnToTheVersusDraftOrBackToItsPointer) {
    reachIntro();
    const State shown = lobby().state;
    addSecondMouse();
    openVersus();
    ASSERT_FALSE(provider_.mouseFeed.singleMouse);
    ASSERT_TRUE(moveOnto(Mouse::Core, showPointer(Mouse::Core), part("MainMenu_CancelBtn")));
    click(Mouse::Core);
    EXPECT_EQ(slot(0), lobby().lobbyCursor);
    EXPECT_TRUE(provider_.mouseFeed.singleMouse);
    EXPECT_TRUE(provider_.gamepadFeed.singleGamepad);
    EXPECT_EQ(lobby().state, shown);

    openVersus();
    claimWithMouse(Mouse::Core, Side::Blue);
    claimWithMouse(Mouse::Second, Side::Red);
    ASSERT_TRUE(moveOnto(Mouse::Core, menu().bluePointer, part("MainMenu_BackBtn")));
    click(Mouse::Core);
    EXPECT_EQ(lobby().state, State::ToVersusDraft);
    ASSERT_TRUE(until([&] {
        advance(0.1);
        return lobby().state == State::VersusDraftShown;
    }));
    EXPECT_EQ(slot(0), lobby().playerCursors[0]);
    EXPECT_EQ(slot(1), lobby().playerCursors[1]);
    for (tq::UISoftPointer* player : lobby().playerCursors)
        EXPECT_TRUE(player->enabled && player->visible);
    EXPECT_FALSE(provider_.mouseFeed.singleMouse);
}

} // namespace
