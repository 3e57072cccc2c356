#include "engine/ui/ui_container.h"

#include "engine/ui/ui_frame.h"
#include "tests/engine/ui/ui_draw_gl_test.h"

#include <gtest/gtest.h>

namespace {

using tq::UIComponent;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kCyan = 0xFF00FFFF;

using UIContainerGlTest = tq::test::UIDrawGlTest;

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
