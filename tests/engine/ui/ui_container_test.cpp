#include "engine/ui/ui_container.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "tests/engine/ui/ui_test_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tq::UIComponent;
using tq::UIContainer;
using tq::Vector3;
namespace flags = tq::ui_interaction;

// A child bar of the given size at (x, y) of the container's content.
UIComponent* entry(UIComponent* parent, float x, float y, float w = 0.4f, float h = 0.08f, float z = 0) {
    auto* c = new UIComponent;
    c->localTransform.position = {x, y, z};
    ++c->localTransform.version;
    c->setSize(w, h);
    parent->addChild(c);
    return c;
}

// A container half the unit square across, centred on its parent's origin, and a tween manager
// on a driven channel 5.
class UIContainerTest : public testing::Test {
protected:
    void SetUp() override {
        tq::TweenManager::global = &tweens;
        setTime(0.0);
        tweens.update();
        list.setSize(0.5f, 0.5f);
    }
    void TearDown() override { tq::TweenManager::global = nullptr; }

    void setTime(double seconds) {
        now = seconds;
        tq::ClockChannel& channel = tq::GameClock::instance().channels[5];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    void runFor(double seconds) {
        const double end = now + seconds;
        while (now < end - 1e-9) {
            setTime(now + 0.05);
            tweens.update();
        }
    }
    const Vector3& offset() const { return list.scrollTransform.position; }

    tq::TweenManager tweens;
    UIContainer list;
    double now = 0.0;
};

TEST_F(UIContainerTest, ContainerInteractionAndBounds) {
    EXPECT_FALSE(list.interaction & flags::kPointerSwap);
    EXPECT_EQ(list.interaction & flags::kContainerBits, flags::kContainerBits);
    entry(&list, 0, 2, 0.4f, 0.4f);
    tq::UIRect r;
    list.getBounds(r);
    EXPECT_FLOAT_EQ(r.maxY, 0.25f);
    // Its draw list holds the subtree, itself in the parent's only.
    UIComponent::List collected;
    list.collectAll(collected);
    EXPECT_EQ(collected, (UIComponent::List{&list}));
}

TEST_F(UIContainerTest, WithoutAScrollStepNothingScrolls) {
    entry(&list, 0, -2);
    list.scrollTransform.position = {0.3f, 0.3f, 0};
    list.relayout();
    EXPECT_EQ(offset(), (Vector3{0, 0, 0}));
    list.onScroll(nullptr, 1);
    runFor(0.5);
    EXPECT_EQ(offset(), (Vector3{0, 0, 0}));
}

// One bar 0.08 high at y 0: the limits come from it alone, whatever the viewport, plus margins.
TEST_F(UIContainerTest, LimitsAreTheContentRectanglePlusMargins) {
    list.stepY = 0.1f;
    list.topMargin = 0.05f;
    list.bottomMargin = 0.02f;
    entry(&list, 0, 0);
    EXPECT_NEAR(list.upperY, 0.04f, 1e-6f);
    EXPECT_NEAR(list.lowerY, -0.04f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        list.onScroll(nullptr, 1);
    runFor(1.0);
    EXPECT_NEAR(offset().y, -0.04f - 0.05f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        list.onScroll(nullptr, -1);
    runFor(1.0);
    EXPECT_NEAR(offset().y, 0.04f + 0.02f, 1e-6f);
}

TEST_F(UIContainerTest, WheelNotchesAddUp) {
    list.stepY = 10;
    list.timeY = 0.5f;
    // Content above the view: offsets from -200 up to 0.
    entry(&list, 0, 100, 1, 200);
    // Three notches before the first has ended: 30, whatever the wheel's magnitude.
    list.onScroll(nullptr, 0.25f);
    runFor(0.1);
    list.onScroll(nullptr, 120);
    list.onScroll(nullptr, 3);
    runFor(1.0);
    EXPECT_NEAR(offset().y, -30, 1e-3f);
    EXPECT_EQ(offset().x, 0.0f);
    // Inverted, the vertical wheel scrolls across and the horizontal one up and down.
    list.invert = true;
    list.stepX = 10;
    entry(&list, 100, 0, 200, 1);
    list.onScroll(nullptr, 1);
    list.onHScroll(nullptr, -1);
    runFor(1.0);
    EXPECT_NEAR(offset().x, -10, 1e-3f);
    EXPECT_NEAR(offset().y, -20, 1e-3f);
    // Scrolled at once from game code.
    list.scrollBy(-5);
    EXPECT_NEAR(offset().x, -5, 1e-3f);
}

// Pages forward stop at the far limit; pages back lead to the rest offset where the content
// started, not into the left margin, however the far limit cut the pages short.
TEST_F(UIContainerTest, PagesBackEndWhereTheContentStarted) {
    list.stepX = 10;
    list.timeX = 0.2f;
    list.leftMargin = 3;
    // Content to the right of the view: offsets from -25 to 0, then the margin up to 3.
    entry(&list, 12.5f, 0, 25, 0.1f);
    for (int i = 0; i < 4; ++i)
        list.pageBy(10);
    runFor(1.0);
    EXPECT_NEAR(offset().x, -25, 1e-3f);
    list.pageBy(-10);
    runFor(1.0);
    EXPECT_NEAR(offset().x, -15, 1e-3f);
    // Two pages back given before the first has ended stop at 0, as one more would.
    list.pageBy(-10);
    runFor(0.1);
    list.pageBy(-10);
    runFor(1.0);
    EXPECT_NEAR(offset().x, 0, 1e-3f);
    list.pageBy(-10);
    runFor(1.0);
    EXPECT_NEAR(offset().x, 0, 1e-3f);
    // The wheel still reaches the margin.
    list.onHScroll(nullptr, -1);
    runFor(1.0);
    EXPECT_NEAR(offset().x, 3, 1e-3f);
}

TEST_F(UIContainerTest, ChildrenOutOfViewTurnInvisible) {
    list.stepY = 0.5f;
    UIComponent* top = entry(&list, 0, 0.2f);
    UIComponent* far = entry(&list, 0, -1.0f);
    list.refresh();
    EXPECT_TRUE(top->visible);
    EXPECT_FALSE(far->visible);
    // The first bar alone set the limits when it came: the offset was clamped to -0.16.
    EXPECT_NEAR(offset().y, -0.16f, 1e-6f);
    // Scrolled down by 0.5, twice: the far bar comes into view, the top one leaves it.
    list.onScroll(nullptr, -1);
    list.onScroll(nullptr, -1);
    runFor(1.0);
    EXPECT_NEAR(offset().y, 0.84f, 1e-5f);
    EXPECT_FALSE(top->visible);
    EXPECT_TRUE(far->visible);
    // And back.
    list.onScroll(nullptr, 1);
    list.onScroll(nullptr, 1);
    runFor(1.0);
    EXPECT_TRUE(top->visible);
    EXPECT_FALSE(far->visible);
    list.onScroll(nullptr, -1);
    list.onScroll(nullptr, -1);
    runFor(1.0);
    // One the game hid shows again at the next update while it lies in view.
    far->setVisible(false);
    list.refresh();
    EXPECT_TRUE(far->visible);
}

TEST_F(UIContainerTest, HitTestThroughTheDrawList) {
    // With every child inactive the container is its own hit.
    UIComponent* only = entry(&list, 0, 0);
    only->setActive(false);
    EXPECT_EQ(list.hitTest({0, 0, 0}, flags::kPointer, -1, -1), &list);
    // Its one shown child, the deepest shown entry, is hit.
    only->setActive(true);
    EXPECT_EQ(list.hitTest({0, 0, 0}, flags::kPointer, -1, -1), only);
    // Front to back among several.
    UIComponent* front = entry(&list, 0, 0, 0.1f, 0.1f, 1);
    EXPECT_EQ(list.hitTest({0, 0, 0}, flags::kPointer, -1, -1), front);
    EXPECT_EQ(list.hitTest({0.15f, 0, 0}, flags::kPointer, -1, -1), only);
    // Outside its own box nothing is asked.
    EXPECT_EQ(list.hitTest({0.3f, 0, 0}, flags::kPointer, -1, -1), nullptr);
    // Its own activity only: an inactive parent does not stop it, though its children then count
    // as inactive.
    list.setParentActive(false);
    EXPECT_EQ(list.hitTest({0, 0, 0}, flags::kPointer, -1, -1), &list);
}

TEST_F(UIContainerTest, ChildEventsStopAtTheContainer) {
    tq::test::Recorder above;
    above.addChild(&list);
    above.events.clear();
    UIComponent* child = entry(&list, 0, 0);
    entry(child, 0, 0);
    child->setInteraction(flags::kPointer, false);
    EXPECT_TRUE(above.events.empty());
    // Its own visibility update tells them of the new layout.
    list.refresh();
    EXPECT_EQ(above.events, (tq::test::Recorder::Events{{6, &list}}));
    list.detach();
}

// Components deleted below a container (where events stop) are forgotten by the UI manager all
// the same: the next move, key and navigation touch nothing freed.
TEST_F(UIContainerTest, DeletedDescendantsLeaveThePointers) {
    tq::UIManager ui;
    tq::UIManager::global = &ui;
    auto* outer = new UIContainer;
    outer->setSize(1, 1);
    outer->localTransform.position = {0.5f, 0.5f, 0};
    ++outer->localTransform.version;
    ui.root.addChild(outer);
    UIComponent* panel = entry(outer, 0, 0, 0.5f, 0.5f);
    UIComponent* hovered = entry(panel, -0.1f, 0, 0.1f, 0.1f, 1);
    UIComponent* focused = entry(panel, 0.1f, 0, 0.1f, 0.1f, 1);
    auto* inner = new UIContainer;
    inner->setSize(0.2f, 0.2f);
    inner->localTransform.position = {0, -0.3f, 2};
    ++inner->localTransform.version;
    outer->addChild(inner);
    UIComponent* nested = entry(inner, 0, 0, 0.1f, 0.1f, 1);
    tq::UIPointer mouse, pad;
    ui.setPointer(&mouse, 0, true);
    ui.setPointer(&pad, 1, true);
    ui.setPointerPosition(&mouse, 0.4f, 0.5f);
    ASSERT_EQ(mouse.hoverTarget, hovered);
    ASSERT_TRUE(ui.moveFocusTo(&pad, focused));
    ui.setPointerPosition(&mouse, 0.5f, 0.2f);
    ASSERT_EQ(mouse.hoverTarget, nested);
    delete nested;
    EXPECT_EQ(mouse.hoverTarget, nullptr);
    ui.setPointerPosition(&mouse, 0.4f, 0.5f);
    delete hovered;
    delete focused;
    EXPECT_EQ(mouse.hoverTarget, nullptr);
    EXPECT_EQ(pad.focusTarget, nullptr);
    ui.onPointerKeyDown(0, 0);
    ui.onPointerKeyUp(0, 0);
    ui.setPointerPosition(&mouse, 0.5f, 0.2f);
    ui.navigateFocus(1, 1);
    ui.onFocusKey(1, 0);
    tq::UIManager::global = nullptr;
}

TEST_F(UIContainerTest, CopyKeepsSettingsAndStartsAtRest) {
    list.stepY = 0.3f;
    list.leftMargin = 0.1f;
    list.invert = true;
    entry(&list, 0, 0);
    list.scrollTransform.position = {0, 0.02f, 0};
    std::unique_ptr<UIContainer> copy(static_cast<UIContainer*>(list.clone()));
    EXPECT_EQ(copy->typeId(), UIContainer::kTypeId);
    EXPECT_EQ(copy->stepY, 0.3f);
    EXPECT_EQ(copy->leftMargin, 0.1f);
    EXPECT_TRUE(copy->invert);
    EXPECT_EQ(copy->children.size(), 1u);
    EXPECT_EQ(copy->childTransform.parent(), &copy->scrollTransform);
    EXPECT_EQ(copy->scrollTransform.parent(), &copy->localTransform);
    EXPECT_TRUE(copy->horizontalTween.finished);
    EXPECT_TRUE(copy->listDirty);
    EXPECT_TRUE(copy->drawList.empty());
}

} // namespace
