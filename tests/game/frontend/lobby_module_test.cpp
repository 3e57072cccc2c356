#include "game/frontend/lobby_module.h"

#include "engine/core/resource_manager.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/platform/win32_window.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tests/engine/input/fake_raw_input.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr tq::WindowHandle kWindow = 7;

// The front end on its own UI manager and a mouse feed over a played raw-input system, drawing
// into a window whose context the test thread holds; the working folder holds the game's data
// unless a test moves it.
class LobbyModuleGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window.create(64, 48, 0), 0);
        tq::UIManager::global = &ui;
    }
    void TearDown() override {
        tq::UIManager::global = nullptr;
        ui.shutDown();
    }
    // Whether the feed hides the system cursor over the client area.
    bool hidesCursorOverClient() {
        mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Free);
        system.cursor = {10, 10};
        mouse.handleWindowMessage(tq::WindowMessage::SetCursor, kWindow, 0, input);
        return system.cursorHidden[kWindow];
    }

    tq::Win32Window window;
    tq::ResourceManager resources;
    tq::UIManager ui;
    tq::test::FakeRawInput system;
    tq::RawInputMouseFeed mouse{system};
    tq::InputManager input;
    LobbyModule lobby{{.resources = resources, .ui = ui, .mouse = mouse}};
};

TEST_F(LobbyModuleGlTest, LoadPutsTheLobbyCursorInUseAndAddsTheExternalLayer) {
    tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    // Pointers of an earlier screen in both slots.
    tq::UIPointer earlier0, earlier1;
    ui.setPointer(&earlier0, 0, true);
    ui.setPointer(&earlier1, 1, true);
    lobby.load();

    tq::UISoftPointer* cursor = lobby.lobbyCursor;
    ASSERT_NE(cursor, nullptr);
    ASSERT_GE(ui.pointers.size(), 2u);
    EXPECT_EQ(ui.pointers[0], cursor);
    EXPECT_EQ(ui.pointers[1], nullptr);
    for (const tq::UIPointer* earlier : {&earlier0, &earlier1}) {
        EXPECT_EQ(earlier->manager, nullptr);
        EXPECT_EQ(earlier->index, -1);
    }
    EXPECT_EQ(static_cast<tq::UIPointer*>(cursor)->manager, &ui);
    EXPECT_EQ(cursor->index, 0);
    EXPECT_EQ(cursor->cursorMask, 1u);
    EXPECT_EQ(cursor->focusMask, 1u);
    EXPECT_EQ(cursor->hotKeyMask, 1u);
    EXPECT_TRUE(cursor->visible);
    EXPECT_TRUE(cursor->hardware);
    EXPECT_EQ(ui.anyCursor, -1);
    EXPECT_EQ(ui.anyFocus, -1);
    EXPECT_EQ(ui.anyHotKey, -1);
    EXPECT_TRUE(hidesCursorOverClient());

    tq::UIComponent* layer = lobby.externalLayer;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parent, &ui.root);
    EXPECT_EQ(lobby.infoBlock, ui.root.findByName<tq::UIComponent>("InfoBlock"));
    ASSERT_NE(lobby.infoBlock, nullptr);
    EXPECT_TRUE(layer->isActive());
    EXPECT_EQ(layer->alpha, 0.0f);
    EXPECT_EQ(lobby.infoBlock->alpha, 0.0f);
    ASSERT_FALSE(layer->children.empty());
    for (const tq::UIComponent* child : layer->children)
        EXPECT_FALSE(child->isActive());
    // A frame of the front end draws without a fault.
    lobby.render(64, 48);
}

// Without the data the members stay null and the front end still takes every cursor's actions,
// hides the system cursor and draws.
TEST_F(LobbyModuleGlTest, MissingDataLeavesTheMembersNull) {
    tq::test::TempDir empty;
    tq::test::WorkingDirectory cwd(empty.path());
    lobby.load();
    EXPECT_EQ(lobby.lobbyCursor, nullptr);
    EXPECT_EQ(lobby.externalLayer, nullptr);
    EXPECT_EQ(lobby.infoBlock, nullptr);
    EXPECT_EQ(ui.anyCursor, -1);
    EXPECT_TRUE(hidesCursorOverClient());
    lobby.render(64, 48);
}

} // namespace
