#include "engine/ui/ui_manager.h"

#include "engine/core/resource_manager.h"
#include "engine/ui/ui_pointer.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::UIComponent;
using tq::UIManager;
using tq::UIPointer;
namespace flags = tq::ui_interaction;

constexpr tq::UIInteractionFlags kFocusable = flags::kMovement | flags::kPointer | flags::kFocus;

// Counts the focus presses it is given.
class Pressable : public UIComponent {
public:
    int presses = 0;
    bool onFocusPress(UIPointer* p, int key) override {
        ++presses;
        return UIComponent::onFocusPress(p, key);
    }
};

class UIFocusGridTest : public testing::Test {
protected:
    void SetUp() override {
        UIManager::global = &ui;
        ui.setPointer(&pointer, 0, true);
    }
    void TearDown() override { UIManager::global = nullptr; }

    // A focusable square at (x, y), in the cell its position gives, or in the given cell.
    UIComponent* item(float x, float y, int cellX = -1000, int cellY = -1000, UIComponent* c = new UIComponent) {
        c->localTransform.moveTo({x, y, 0});
        c->setSize(0.02f, 0.02f);
        c->interaction = kFocusable | flags::kAutoFocusCell;
        if (cellX != -1000) {
            c->interaction = kFocusable;
            c->focusGridX = cellX;
            c->focusGridY = cellY;
        }
        ui.root.addChild(c);
        return c;
    }
    UIComponent* loadMenu() {
        auto* menu = tq::resourceCast<UIComponent>(manager.get(tq::test::sourceDir() + "/data/ui/Samples/FocusMenu.xml"));
        EXPECT_NE(menu, nullptr);
        menu->release();
        ui.root.addChild(menu);
        return menu;
    }
    UIComponent* named(const char* name) { return ui.root.findById(tq::hashString(name)); }

    tq::ResourceManager manager;
    UIManager ui;
    UIPointer pointer;
};

TEST_F(UIFocusGridTest, AutomaticCellsTruncateSinglePrecision) {
    struct Case {
        float x, y;
        int cellX, cellY;
    };
    const Case cases[] = {{0.25f, 0.75f, 12, 25}, {0.5f, 0.5f, 25, 50}, {0.3f, 0.8f, 15, 19}, {0.31f, 0.8f, 15, 19}};
    for (const Case& c : cases) {
        UIComponent* component = item(c.x, c.y);
        ui.rebuildFocusGrid();
        EXPECT_EQ(component->focusGridX, c.cellX) << c.x << ", " << c.y;
        EXPECT_EQ(component->focusGridY, c.cellY) << c.x << ", " << c.y;
        delete component;
    }
}

TEST_F(UIFocusGridTest, SampleMenuLeavesTheCoveredEntryOut) {
    loadMenu();
    ui.rebuildFocusGrid();
    struct Case {
        const char* name;
        int x, y;
    };
    for (const Case& c : {Case{"ItemA", 12, 25}, Case{"ItemB", 25, 25}, Case{"ItemC", 37, 25}, Case{"ItemD", 12, 50},
                          Case{"ItemE", 30, 50}}) {
        const UIComponent::List* cell = ui.cell(c.x, c.y);
        ASSERT_NE(cell, nullptr) << c.name;
        EXPECT_EQ(*cell, (UIComponent::List{named(c.name)})) << c.name;
    }
    UIComponent* covered = named("ItemF");
    ASSERT_NE(covered, nullptr);
    EXPECT_EQ(ui.cell(covered->focusGridX, covered->focusGridY), nullptr);
    EXPECT_EQ(ui.gridMinX, 12);
    EXPECT_EQ(ui.gridMaxX, 37);
    EXPECT_EQ(ui.gridMinY, 25);
    EXPECT_EQ(ui.gridMaxY, 50);
    // Along the top row, past its end back to its start, then down the first column.
    EXPECT_TRUE(ui.moveFocusTo(&pointer, named("ItemA")));
    pointer.focusCellIndex = 0;
    for (const char* next : {"ItemB", "ItemC", "ItemA"}) {
        ui.navigateFocus(0, 1);
        EXPECT_EQ(pointer.focusTarget, named(next)) << next;
    }
    ui.navigateFocus(0, 3);
    EXPECT_EQ(pointer.focusTarget, named("ItemD"));
    EXPECT_TRUE(pointer.focusMode);
}

TEST_F(UIFocusGridTest, OneCellSteppedBothWays) {
    UIComponent* first = item(0.2f, 0.5f, 5, 5);
    UIComponent* second = item(0.4f, 0.5f, 5, 5);
    UIComponent* other = item(0.6f, 0.5f, 6, 5);
    ASSERT_TRUE(ui.moveFocusTo(&pointer, first));
    pointer.focusCellIndex = 0;
    ui.navigateFocus(0, 1);
    EXPECT_EQ(pointer.focusTarget, second);
    EXPECT_EQ(pointer.focusCellIndex, 1);
    ui.navigateFocus(0, 1);
    EXPECT_EQ(pointer.focusTarget, other);
    ui.navigateFocus(0, 0);
    EXPECT_EQ(pointer.focusTarget, first);
    ASSERT_EQ(pointer.focusCellX, 5);
    pointer.focusCellIndex = 1;
    pointer.focusTarget = second;
    ui.navigateFocus(0, 0);
    EXPECT_EQ(pointer.focusTarget, first);
    EXPECT_EQ(pointer.focusCellIndex, 0);
}

// The pointer at (1, 1), right-most in its row: rows 0 and 2 are searched (0 first) from its
// column rightward, then its row wraps from the left.
TEST_F(UIFocusGridTest, NextXSearchesNearestRowsThenWraps) {
    UIComponent* start = item(0.5f, 0.5f, 1, 1);
    UIComponent* above = item(0.7f, 0.7f, 2, 0);
    UIComponent* below = item(0.7f, 0.3f, 2, 2);
    UIComponent* left = item(0.3f, 0.5f, 0, 1);
    item(0.1f, 0.9f, 0, 0);
    struct Case {
        const char* name;
        std::vector<UIComponent*> inactive;
        UIComponent* expected;
    };
    const Case cases[] = {
        {"the row above first", {}, above},
        {"then the row below", {above}, below},
        {"then the own row from the left", {above, below}, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (UIComponent* x : {above, below, left})
            x->setActive(true);
        for (UIComponent* x : c.inactive)
            x->setActive(false);
        ASSERT_TRUE(ui.moveFocusTo(&pointer, start));
        pointer.focusCellIndex = 0;
        ui.navigateFocus(0, 1);
        EXPECT_EQ(pointer.focusTarget, c.expected);
    }
}

// Seating fails and leaves the pointer in cell (0, 0), beyond the bounds a walk moves toward:
// every walk still ends.
TEST_F(UIFocusGridTest, WalksOutsideTheBoundsEnd) {
    // Every cell negative, so that the seating scan reaches none.
    {
        UIComponent* a = item(0.2f, 0.2f, -3, -2);
        UIComponent* b = item(0.4f, 0.2f, -1, -4);
        pointer.position = {0.9f, 0.9f, 0};
        for (int direction = 0; direction < 4; ++direction) {
            pointer.focusTarget = nullptr;
            pointer.focusCellIndex = -1;
            ui.navigateFocus(0, direction);
            EXPECT_TRUE(pointer.focusTarget == nullptr || pointer.focusTarget == a || pointer.focusTarget == b);
        }
        delete a;
        delete b;
    }
    // Every entry refuses the pointer's cursor (but not cursor 0, by which the grid is built).
    {
        UIPointer second;
        ui.setPointer(&second, 1, true);
        for (const float x : {0.3f, 0.6f}) {
            UIComponent* c = item(x, 0.5f);
            c->interaction |= flags::kPointerEmulationFocus;
            c->cursorMask = 0b01;
        }
        for (int direction = 0; direction < 4; ++direction) {
            ui.navigateFocus(1, direction);
            EXPECT_EQ(second.focusTarget, nullptr) << direction;
            EXPECT_EQ(second.focusCellX, 0);
        }
        EXPECT_EQ(ui.gridMinX, 15);
    }
}

TEST_F(UIFocusGridTest, FocusKeysAndDirectFocus) {
    auto* pressable = new Pressable;
    item(0.5f, 0.5f, -1000, -1000, pressable);
    UIComponent* inactive = item(0.2f, 0.2f);
    inactive->setActive(false);
    // moveFocusTo on an inactive component changes nothing.
    {
        pointer.focusCellX = 7;
        EXPECT_FALSE(ui.moveFocusTo(&pointer, inactive));
        EXPECT_FALSE(ui.moveFocusTo(&pointer, nullptr));
        EXPECT_EQ(pointer.focusTarget, nullptr);
        EXPECT_EQ(pointer.focusCellX, 7);
        EXPECT_FALSE(pointer.focusMode);
    }
    // The focused component takes the key; the pointer sits on its hotspot.
    {
        ASSERT_TRUE(ui.moveFocusTo(&pointer, pressable));
        EXPECT_NEAR(pointer.position.x, 0.5f, 1e-6f);
        EXPECT_EQ(pointer.hoverTarget, pressable);
        EXPECT_FALSE(ui.onFocusKey(0, 0));
        EXPECT_EQ(pressable->presses, 1);
        // Another cursor's key does not reach this pointer.
        ui.onFocusKey(1, 0);
        EXPECT_EQ(pressable->presses, 1);
    }
    // A target that left the tree is forgotten, and its key goes nowhere.
    {
        pressable->detach();
        EXPECT_EQ(pointer.focusTarget, nullptr);
        ui.onFocusKey(0, 0);
        EXPECT_EQ(pressable->presses, 1);
        delete pressable;
    }
    // pickAt gives the focus to what lies under a point.
    {
        inactive->setActive(true);
        EXPECT_EQ(ui.pickAt(&pointer, 0.2f, 0.2f), inactive);
        EXPECT_EQ(pointer.focusTarget, inactive);
        EXPECT_EQ(ui.pickAt(&pointer, 0.9f, 0.9f), nullptr);
    }
}

} // namespace
