#include "engine/ui/ui_container.h"

#include "engine/render/transform_state.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_std_component.h"
#include "tests/engine/render/draw_test_support.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::UIComponent;

constexpr uint32_t kSide = 128;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kCyan = 0xFF00FFFF;

// A sample of data/ui/Samples on the UI manager's root, drawn by the manager into a 128 x 128
// colour target with a depth and stencil target beside it, with the front end's blending. The
// layout's unit square fills the target.
class UIContainerGlTest : public tq::test::DrawGlTest {
protected:
    void SetUp() override {
        DrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ui = std::make_unique<tq::UIManager>();
        tq::UIManager::global = ui.get();
        useTarget(kSide, kSide);
        tq::SamplerSettings settings;
        settings.minFilter = GL_NEAREST;
        settings.internalFormat = GL_DEPTH24_STENCIL8;
        ASSERT_NE(stencil.create(kSide, kSide, settings), 0u);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.attach(&stencil, GL_DEPTH_STENCIL_ATTACHMENT, -1));
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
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

    // The sample on the root, the root drawing through the sample's transform state.
    template <class T>
    T* show(const char* path) {
        auto* loaded = tq::resourceCast<T>(manager.get(tq::test::sourceDir() + path));
        if (!loaded)
            return nullptr;
        loaded->release();
        ui->root.addChild(loaded);
        ui->root.transformState = loaded->transformState;
        ui->root.initView();
        return loaded;
    }
    void drawFrame() {
        clearTarget();
        ui->update();
        glFinish();
    }
    uint32_t at(float x, float y) { return pixel(static_cast<int>(x * kSide), static_cast<int>(y * kSide)); }

    std::unique_ptr<tq::UIManager> ui;
    tq::GLTexture2D stencil;
};

// Blue bars 0.08 high, 0.1 apart downward from the middle, seen through a disc of radius 0.25
// at the middle under a yellow rim.
TEST_F(UIContainerGlTest, ListShowsOnlyInsideItsWindow) {
    auto* list = show<tq::UIContainer>("/data/ui/Samples/ScrollList.xml");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->transformState, nullptr);
    EXPECT_EQ(list->scrollTransform.position.y, 0.0f);
    drawFrame();
    EXPECT_EQ(at(0.5f, 0.5f), kBlue);
    // On the third bar, outside the disc.
    EXPECT_EQ(at(0.32f, 0.3f), 0u);
    // The rim over the third bar.
    EXPECT_EQ(at(0.5f, 0.26f), kYellow);
    // Scrolled by half a step: the middle falls between two bars.
    list->scrollTransform.position.y = 0.05f;
    ++list->scrollTransform.version;
    list->refresh();
    drawFrame();
    EXPECT_EQ(at(0.5f, 0.5f), 0u);
    EXPECT_EQ(at(0.5f, 0.45f), kBlue);
}

// A copy of the list inside the list, 0.3 to the right of its centre and in front, the outer
// list's own entries switched off: the inner list's content shows beyond the outer disc (the
// inner list cleared the stencil for its own disc) and is cut at the edge of its own disc.
TEST_F(UIContainerGlTest, InnerListClipsByItsOwnMaskOnly) {
    auto* outer = show<tq::UIContainer>("/data/ui/Samples/ScrollList.xml");
    ASSERT_NE(outer, nullptr);
    auto* inner = static_cast<tq::UIContainer*>(outer->clone());
    for (UIComponent* entry : UIComponent::List(outer->children))
        entry->setActive(false);
    inner->localTransform.position = {0.3f, 0, 1};
    ++inner->localTransform.version;
    outer->addChild(inner);
    // The entries switched off one by one scrolled the outer list down: back to the middle.
    outer->scrollTransform.position.y = 0;
    ++outer->scrollTransform.version;
    outer->refresh();
    drawFrame();
    // The inner first entry beyond the outer disc, inside its own.
    EXPECT_EQ(at(0.9f, 0.5f), kBlue);
    // Its third entry beyond both discs.
    EXPECT_EQ(at(0.98f, 0.3f), 0u);
    // The outer entries are off: inside the outer disc only the inner list shows.
    EXPECT_EQ(at(0.4f, 0.5f), 0u);
}

// A red picture 0.1 across in a frame at the middle: an inner box 0.3 by 0.2, yellow disc
// corners 0.06 across, blue sides 0.04 thick, and a cyan background that reaches 0.1 beyond the
// inner box but shows only inside the box and the silhouettes.
TEST_F(UIContainerGlTest, FrameDrawsAroundItsContent) {
    auto* frame = show<tq::UIFrame>("/data/ui/Samples/FramedPicture.xml");
    ASSERT_NE(frame, nullptr);
    frame->localTransform.position = {0.5f, 0.5f, 0};
    ++frame->localTransform.version;
    drawFrame();
    EXPECT_EQ(at(0.5f, 0.5f), kRed);
    EXPECT_EQ(at(0.6f, 0.55f), kCyan);
    EXPECT_EQ(at(0.66f, 0.6f), kYellow);
    const uint32_t side = at(0.66f, 0.5f);
    EXPECT_EQ(side & 0xFFFFFF00u, 0xFF000000u) << std::hex << side;
    EXPECT_GT(side & 0xFFu, 150u) << std::hex << side;
    // The background beyond the silhouettes is cut away.
    EXPECT_EQ(at(0.72f, 0.5f), 0u);
    EXPECT_EQ(at(0.5f, 0.67f), 0u);
}

} // namespace
