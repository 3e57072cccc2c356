#include "engine/ui/ui_manager.h"

#include "engine/render/transform_state.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tests/engine/render/draw_test_support.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::UIComponent;

constexpr uint32_t kSide = 64;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kMagenta = 0xFFFF00FF;

uint8_t red(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
uint8_t green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
uint8_t blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }
uint8_t alpha(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 24); }

// The sample sheet of data/ui/Samples on the UI manager's root, drawn by the manager into a
// 64 x 64 target with the front end's blending. The layout's unit square fills the target.
class UIStdComponentGlTest : public tq::test::DrawGlTest {
protected:
    void SetUp() override {
        DrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ui = std::make_unique<tq::UIManager>();
        tq::UIManager::global = ui.get();
        sheet = load<UIComponent>("/data/ui/Samples/StdSheet.xml");
        ASSERT_NE(sheet, nullptr);
        ui->root.addChild(sheet);
        auto* picture = ui->root.findByName<tq::UIStdComponent>("Picture");
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->transformState, nullptr);
        ui->root.transformState = picture->transformState;
        ui->root.initView();
        ui->setPointer(&pointer, 0, true);
        useTarget(kSide, kSide);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override {
        glDisable(GL_BLEND);
        tq::UIManager::global = nullptr;
        ui.reset();
        glBindVertexArray(0);
        DrawGlTest::TearDown();
    }

    template <class T>
    T* load(const char* path) {
        auto* loaded = tq::resourceCast<T>(manager.get(tq::test::sourceDir() + path));
        if (loaded)
            loaded->release();
        return loaded;
    }
    // The frame as the manager draws it; the colour at a point of the layout (y up).
    void frame() {
        target.clear();
        ui->update();
        glFinish();
    }
    uint32_t at(float x, float y) { return pixel(static_cast<int>(x * side), static_cast<int>(y * side)); }

    uint32_t side = kSide;

    std::unique_ptr<tq::UIManager> ui;
    UIComponent* sheet = nullptr;
    tq::UIPointer pointer;
};

TEST_F(UIStdComponentGlTest, PointerStatesShowTheirColours) {
    frame();
    EXPECT_EQ(at(0.25f, 0.75f), kRed);
    ui->setPointerPosition(&pointer, 0.25f, 0.75f);
    frame();
    EXPECT_EQ(at(0.25f, 0.75f), kGreen);
    ui->onPointerKeyDown(0, 0);
    frame();
    EXPECT_EQ(at(0.25f, 0.75f), kBlue);
    ui->onPointerKeyUp(0, 0);
    ui->setPointerPosition(&pointer, 0.05f, 0.05f);
    frame();
    EXPECT_EQ(at(0.25f, 0.75f), kRed);
}

TEST_F(UIStdComponentGlTest, CheckboxBarAndFaintPicture) {
    frame();
    EXPECT_EQ(at(0.25f, 0.25f), kWhite);
    ui->setPointerPosition(&pointer, 0.25f, 0.25f);
    ui->onPointerKeyDown(0, 0);
    ui->onPointerKeyUp(0, 0);
    frame();
    EXPECT_EQ(at(0.25f, 0.25f), kYellow);
    // The bar is half full: its left half lit, its right half the background.
    EXPECT_EQ(at(0.7f, 0.25f), kMagenta);
    EXPECT_EQ(at(0.8f, 0.25f), 0u);
    // Alpha 0.25 over the cleared background (the target's alpha blends too: 0.25 x 0.25).
    const uint32_t faint = at(0.5f, 0.5f);
    EXPECT_NEAR(red(faint), 64, 2);
    EXPECT_NEAR(alpha(faint), 16, 2);
}

// The cursor faces are small: a larger target shows them over enough pixels. Their images are
// filtered down, so colours are compared within a margin. Their boxes keep their square pictures
// square on a 16:9 screen, so on this square target they are 0.0225 wide and 0.04 high.
TEST_F(UIStdComponentGlTest, SoftPointerDrawsOverTheComponents) {
    side = 512;
    useTarget(side, side);
    auto* cursor = load<tq::UISoftPointer>("/data/ui/cursors/LobbyCursor/LobbyCursor.xml");
    ASSERT_NE(cursor, nullptr);
    std::unique_ptr<tq::UISoftPointer> owned(cursor);
    ui->setPointer(cursor, 0, true);
    // Over the picture: the white arrow, its tip at the pointer, over the picture's green.
    ui->setPointerPosition(cursor, 0.22f, 0.78f);
    frame();
    EXPECT_EQ(cursor->currentFace->nameId, tq::hashString("LobbyCursorArrow"));
    const uint32_t arrow = at(0.2245f, 0.764f);
    EXPECT_GT(red(arrow), 200) << std::hex << arrow;
    EXPECT_GT(blue(arrow), 200) << std::hex << arrow;
    EXPECT_EQ(at(0.30f, 0.70f), kGreen);
    // Over the button, which swaps the face: the warm hand.
    ui->setPointerPosition(cursor, 0.72f, 0.78f);
    frame();
    EXPECT_EQ(cursor->currentFace->nameId, tq::hashString("LobbyCursorHand"));
    const uint32_t hand = at(0.7313f, 0.7525f);
    EXPECT_GT(red(hand), 230) << std::hex << hand;
    EXPECT_NEAR(green(hand), 224, 16) << std::hex << hand;
    EXPECT_NEAR(blue(hand), 192, 16) << std::hex << hand;
    // Leaving it brings the arrow back.
    ui->setPointerPosition(cursor, 0.5f, 0.9f);
    EXPECT_EQ(cursor->currentFace->nameId, tq::hashString("LobbyCursorArrow"));
    ui->setPointer(nullptr, 0, false);
}

} // namespace
