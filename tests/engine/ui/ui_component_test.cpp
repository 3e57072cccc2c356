/*
 * Checks how UI components behave alone and in a tree: what passes down to children, what is
 * reported up to parents, where a component lies and which points hit it. Roots mostly live on the
 * stack, while children are made with new and handed to addChild. Recorder components log the
 * messages and state changes that reach them, and the tests clear those logs after building a tree
 * so that only the step under test shows. Rectangles and hit points are given in the parent's
 * child space, where the work area spans 0 to 1.
 */
#include "engine/ui/ui_component.h"

#include "engine/animation/tween_animator.h"
#include "engine/ui/ui_mask.h"
#include "tests/engine/ui/ui_test_tree.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using tq::UIComponent;
using tq::UIRect;
using tq::Vector3;
using tq::test::Recorder;
namespace flags = tq::ui_interaction;

// The tolerance absorbs float rounding, as dividing by sizes such as 1920 is not exact in binary.
void expectRect(const UIRect& r, const UIRect& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(r.minX, expected.minX, tolerance);
    EXPECT_NEAR(r.minY, expected.minY, tolerance);
    EXPECT_NEAR(r.maxX, expected.maxX, tolerance);
    EXPECT_NEAR(r.maxY, expected.maxY, tolerance);
}

UIRect boundsOf(UIComponent& c) {
    UIRect r;
    c.getBounds(r);
    return r;
}

TEST(UIComponentTest, DefaultComponent) {
    UIComponent c;
    EXPECT_EQ(c.interaction, 0x101Du);
    EXPECT_EQ(c.cursorMask, ~0u);
    EXPECT_EQ(c.keyMask, ~0u);
    EXPECT_EQ(c.focusKeyMask, ~0u);
    EXPECT_EQ(c.hotKeyMask, 0u);
    EXPECT_TRUE(c.isShown() && c.isActive() && c.shown);
    EXPECT_EQ(c.workArea.left, 0.0f);
    EXPECT_EQ(c.workArea.right, 1.0f);
    EXPECT_EQ(c.workArea.top, 1.0f);
    EXPECT_EQ(c.origin.x, 0.5f);
    EXPECT_EQ(c.origin.y, 0.5f);
    EXPECT_EQ(c.alpha, 1.0f);
    // The state is held as a hash of its name, so it is compared with a hash and not with text.
    EXPECT_EQ(c.state, tq::hashString("idle"));
    EXPECT_EQ(c.typeId(), tq::hashTypeName("UIComponent"));
    // A unit square about the origin of its parent's space.
    expectRect(boundsOf(c), {-0.5f, -0.5f, 0.5f, 0.5f});
}

TEST(UIComponentTest, VisibilityFollowsTheAncestors) {
    UIComponent grandparent;
    auto* parent = new UIComponent;
    auto* child = new UIComponent;
    grandparent.addChild(parent);
    parent->addChild(child);

    parent->setVisible(false);
    EXPECT_FALSE(child->parentVisible);
    parent->setVisible(true);
    EXPECT_TRUE(child->parentVisible);

    // Under an invisible grandparent, showing the parent shows nothing below it.
    grandparent.setVisible(false);
    // Hiding and showing the parent makes it pass its visibility down again. What it passes has to
    // include its own parentVisible, or the child would come back while the grandparent is still
    // hidden.
    parent->setVisible(false);
    parent->setVisible(true);
    EXPECT_FALSE(parent->parentVisible);
    EXPECT_FALSE(child->parentVisible);
    grandparent.setVisible(true);
    EXPECT_TRUE(child->isShown());
}

// Setting the active flag does two things: it updates parentActive below the component, and it
// sends a message upward, recorded as 8 for off and 7 for on. An ancestor that answers false ends
// the upward message, but the descendants are updated all the same.
TEST(UIComponentTest, ActivityTellsAncestorsUntilOneDeclines) {
    Recorder top;
    auto* middle = new Recorder;
    auto* leaf = new UIComponent;
    auto* below = new UIComponent;
    top.addChild(middle);
    middle->addChild(leaf);
    leaf->addChild(below);
    // Adding children is recorded too, so the logs are emptied before the step under test.
    top.events.clear();
    middle->events.clear();

    leaf->setActive(false);
    EXPECT_FALSE(below->parentActive);
    EXPECT_EQ(middle->events, (Recorder::Events{{8, leaf}}));
    EXPECT_EQ(top.events, (Recorder::Events{{8, leaf}}));

    middle->answer = false;
    leaf->setActive(true);
    EXPECT_TRUE(below->isActive());
    EXPECT_EQ(middle->events.back(), (Recorder::Event{7, leaf}));
    // Still the single entry from the deactivation: the new message stopped at middle.
    EXPECT_EQ(top.events.size(), 1u);

    // The quiet form tells nobody.
    middle->events.clear();
    // The descendants are still told; only the message to the ancestors is left out.
    leaf->setActiveQuietly(false);
    EXPECT_TRUE(middle->events.empty());
    EXPECT_FALSE(below->parentActive);
    // No change, no message.
    leaf->setActive(false);
    EXPECT_TRUE(middle->events.empty());
}

TEST(UIComponentTest, WorkAreaPassesToChildrenUntilTheyTakeTheirOwn) {
    UIComponent parent;
    parent.setWorkArea(0, 0, 1920, 1080);
    auto* child = new UIComponent;
    parent.addChild(child);
    EXPECT_EQ(child->workArea.right, 1920.0f);
    EXPECT_EQ(child->workArea.top, 1080.0f);
    EXPECT_TRUE(child->inheritWorkArea);
    // The area transform scales by one over the width, so a position in work area units becomes a
    // fraction of the area: 960 / 1920 = 0.5.
    EXPECT_FLOAT_EQ(child->areaTransform.scale.x, 1.0f / 1920);

    parent.setWorkArea(0, 0, 800, 600);
    EXPECT_EQ(child->workArea.right, 800.0f);

    // Setting an area directly clears inheritWorkArea, and later changes on the parent then pass
    // this child by.
    child->setWorkArea(0, 0, 10, 10);
    EXPECT_FALSE(child->inheritWorkArea);
    parent.setWorkArea(0, 0, 1920, 1080);
    EXPECT_EQ(child->workArea.right, 10.0f);
}

TEST(UIComponentTest, DegenerateWorkAreaIsRefused) {
    tq::test::LogCapture log;
    UIComponent c;
    c.nameId = 0xABC;
    // A usable area comes first, so that the two refused ones, without height and then without
    // width, can be seen to leave both the area and its scale of 1 / 100 untouched.
    c.setWorkArea(0, 0, 100, 100);
    c.setWorkArea(0, 0, 5, 0);
    c.setWorkArea(3, 0, 3, 7);
    EXPECT_EQ(c.workArea.right, 100.0f);
    EXPECT_EQ(c.workArea.top, 100.0f);
    EXPECT_FLOAT_EQ(c.areaTransform.scale.x, 0.01f);
    // The log names the component by its id, 0xABC, as 16 hexadecimal digits padded with zeros.
    EXPECT_NE(log.text().find("UIComponent 0000000000000abc"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("(3, 0, 3, 7) has no width or height; refused"), std::string::npos) << log.text();
}

// Rectangles in the parent's child space, a 1920 x 1080 work area mapping to 0..1.
TEST(UIComponentTest, PlacementGivesItsRectangle) {
    // An alignment of -1 means that the test does not call the align methods, which matches the
    // value lastAlignX has until then.
    struct Case {
        const char* name;
        Vector3 position;
        float width, height;
        float originX, originY;
        int alignX, alignY;
        UIRect expected;
    };
    // The box is 192 / 1920 = 0.1 wide and 108 / 1080 = 0.1 high, and the position maps to 0.5.
    // The origin is the fraction of the box that sits on the position: 0.5 gives 0.45 to 0.55, 0
    // gives 0.5 to 0.6. Aligning overrides the position, so code 0 gives 0 to 0.1 and code 2 gives
    // 0.9 to 1.
    const Case cases[] = {
        {"centred", {960, 540, 0}, 192, 108, 0.5f, 0.5f, -1, -1, {0.45f, 0.45f, 0.55f, 0.55f}},
        {"origin at the bottom-left corner", {960, 540, 0}, 192, 108, 0, 0, -1, -1, {0.5f, 0.5f, 0.6f, 0.6f}},
        {"origin at the top-right corner", {960, 540, 0}, 192, 108, 1, 1, -1, -1, {0.4f, 0.4f, 0.5f, 0.5f}},
        {"aligned left and bottom", {960, 540, 0}, 192, 108, 0.5f, 0.5f, 0, 0, {0.0f, 0.0f, 0.1f, 0.1f}},
        {"aligned to the centre", {960, 540, 0}, 192, 108, 0.5f, 0.5f, 1, 1, {0.45f, 0.45f, 0.55f, 0.55f}},
        {"aligned right and top", {960, 540, 0}, 192, 108, 0.5f, 0.5f, 2, 2, {0.9f, 0.9f, 1.0f, 1.0f}},
        // Any other code places the component at the work area's corner.
        {"other codes", {960, 540, 0}, 192, 108, 0.5f, 0.5f, 7, 7, {-0.05f, -0.05f, 0.05f, 0.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIComponent component;
        component.setWorkArea(0, 0, 1920, 1080);
        component.localTransform.moveTo(c.position);
        component.setSize(c.width, c.height);
        component.setOrigin(c.originX, c.originY);
        // Alignment comes after the size because the result depends on it: the right-aligned box
        // starts at 1 - 0.1 = 0.9.
        if (c.alignX != -1) {
            component.alignX(c.alignX);
            component.alignY(c.alignY);
        }
        expectRect(boundsOf(component), c.expected);
        // Without children, the joined bounds and the component's own bounds are the same.
        expectRect(component.getOwnBounds(), c.expected);
        EXPECT_EQ(component.lastAlignX, c.alignX);
    }
}

TEST(UIComponentTest, BoundsJoinTheActiveChildren) {
    UIComponent parent;
    parent.setWorkArea(0, 0, 100, 100);
    parent.localTransform.moveTo({50, 50, 0});
    parent.setSize(20, 20);
    auto* right = new UIComponent;
    right->localTransform.position = {30, 0, 0};
    right->setSize(10, 10);
    auto* hidden = new UIComponent;
    hidden->localTransform.position = {-40, 0, 0};
    hidden->setSize(10, 10);
    parent.addChild(right);
    parent.addChild(hidden);
    // The hidden child would span 0.05 to 0.15 and pull the left edge out to 0.05. Being inactive,
    // it is left out, and the edge stays at 0.4.
    hidden->setActive(false);
    // The parent spans 0.4..0.6; its right child, 30 units to the right, reaches 0.85.
    expectRect(boundsOf(parent), {0.4f, 0.4f, 0.85f, 0.6f});
}

TEST(UIComponentTest, HitTestTakesTheBoxEdgesAndTheFilters) {
    // A work area of 64 units: the box spans 0.375 to 0.625 across and 0.4375 to 0.5625 up.
    UIComponent c;
    // With powers of two every edge is exact in a float: 16 / 64 = 0.25 around 0.5 gives 0.375 to
    // 0.625. Points on the edge can therefore be tested without a tolerance, and they count as
    // hits.
    c.setWorkArea(0, 0, 64, 64);
    c.localTransform.moveTo({32, 32, 0});
    c.setSize(16, 8);
    struct Case {
        const char* name;
        Vector3 point;
        uint32_t mask;
        int cursor;
        int key;
        bool hit;
    };
    const Case cases[] = {
        {"centre", {0.5f, 0.5f, 0}, flags::kPointer, -1, -1, true},
        {"left edge", {0.375f, 0.5f, 0}, flags::kPointer, -1, -1, true},
        {"top-right corner", {0.625f, 0.5625f, 0}, flags::kPointer, 0, 0, true},
        {"just outside", {0.626f, 0.5f, 0}, flags::kPointer, -1, -1, false},
        {"z is not tested", {0.5f, 0.5f, 9}, flags::kPointer, -1, -1, true},
        {"a bit it does not take", {0.5f, 0.5f, 0}, flags::kHoover, -1, -1, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.hitTest(k.point, k.mask, k.cursor, k.key) == &c, k.hit) << k.name;

    // Bit n of a mask admits cursor or key n, so 0b10 takes cursor 1 and 0b100 takes key 2. The
    // last of the three calls has the right cursor and fails on the key.
    c.cursorMask = 0b10;
    c.keyMask = 0b100;
    EXPECT_EQ(c.hitTest({0.5f, 0.5f, 0}, flags::kPointer, 0, -1), nullptr);
    EXPECT_EQ(c.hitTest({0.5f, 0.5f, 0}, flags::kPointer, 1, 2), &c);
    EXPECT_EQ(c.hitTest({0.5f, 0.5f, 0}, flags::kPointer, 1, 1), nullptr);
    c.setActive(false);
    EXPECT_EQ(c.hitTest({0.5f, 0.5f, 0}, flags::kPointer, -1, -1), nullptr);
}

TEST(UIComponentTest, HitBoxFollowsMovesOnceTheCacheIsInvalid) {
    UIComponent parent;
    auto* child = new UIComponent;
    parent.addChild(child);
    child->setSize(0.2f, 0.2f);
    // This first test also fills the child's hit cache, which the steps below then have to see
    // through.
    ASSERT_EQ(child->hitTest({0, 0, 0}, flags::kPointer, -1, -1), child);
    // A move that raises a version is seen by itself.
    parent.localTransform.moveTo({0.5f, 0, 0});
    EXPECT_EQ(child->hitTest({0.5f, 0, 0}, flags::kPointer, -1, -1), child);
    // One that does not is seen after the cache is dropped.
    child->hitBox.givenHalfLengths = {5, 5, 0.5f};
    EXPECT_EQ(child->hitTest({1.2f, 0, 0}, flags::kPointer, -1, -1), nullptr);
    // Invalidating the parent reaches the child too, whose cache version drops to 0 until the next
    // hit test rebuilds the box.
    parent.invalidateHitCache();
    EXPECT_EQ(child->hitCacheVersion, 0u);
    EXPECT_EQ(child->hitTest({1.2f, 0, 0}, flags::kPointer, -1, -1), child);
}

TEST(UIComponentTest, HitTestThroughAMask) {
    // Four by two pixels, row 0 at the bottom: only the left column and pixel (2, 1) are set.
    tq::UIMask mask;
    mask.width = 4;
    mask.height = 2;
    mask.reportedWidth = 4;
    mask.reportedHeight = 2;
    // One bit for each pixel, lowest bit first and row by row, so pixel (x, y) is bit y * 4 + x.
    // Bits 0, 4 and 6 are pixels (0, 0), (0, 1) and (2, 1).
    mask.bits = {0b0101'0001};
    UIComponent c;
    // The component spans -2 to 2 by -1 to 1, one unit for each pixel. The point (0.5, 0.5) gives
    // u = 0.625 and v = 0.75, hence column 2 and row 1. Unlike the plain box, a masked one is not
    // hit on its right and top edges.
    c.setSize(4, 2);
    c.hitMask = &mask;
    struct Case {
        Vector3 point;
        bool hit;
    };
    const Case cases[] = {
        {{-2.0f, -1.0f, 0}, true},  // u = 0, v = 0: pixel (0, 0)
        {{-0.5f, -0.5f, 0}, false}, // pixel (1, 0)
        {{0.5f, 0.5f, 0}, true},    // pixel (2, 1)
        {{-1.5f, 0.5f, 0}, true},   // pixel (0, 1)
        {{2.0f, 0.5f, 0}, false},   // u = 1: column 4 is past the mask
        {{0.5f, 1.0f, 0}, false},   // v = 1: row 2 is past the mask
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.hitTest(k.point, flags::kPointer, -1, -1) == &c, k.hit) << k.point.x << ", " << k.point.y;
}

TEST(UIComponentTest, TreeLinks) {
    Recorder parent;
    auto* child = new UIComponent;
    parent.addChild(child);
    EXPECT_EQ(parent.events, (Recorder::Events{{2, child}}));
    EXPECT_EQ(child->parent, &parent);
    EXPECT_EQ(child->areaTransform.parent(), &parent.childTransform);
    // A child listed twice leaves with both entries.
    parent.children.push_back(child);
    parent.removeChild(child);
    EXPECT_TRUE(parent.children.empty());
    EXPECT_EQ(child->parent, &parent);
    // Moving to another parent takes it out of the first.
    UIComponent other;
    // Listing the child by hand again matches the parent pointer it kept, so addChild on the other
    // component has an old parent to take it from.
    parent.children.push_back(child);
    other.addChild(child);
    EXPECT_TRUE(parent.children.empty());
    EXPECT_EQ(other.children, (UIComponent::List{child}));
    // Detaching tells the parent itself.
    Recorder holder;
    auto* leaving = new UIComponent;
    holder.addChild(leaving);
    holder.events.clear();
    leaving->detach();
    EXPECT_EQ(holder.events, (Recorder::Events{{3, leaving}}));
    EXPECT_EQ(leaving->parent, nullptr);
    // Once detached, the component is in no tree, so the test deletes it itself.
    delete leaving;
    // A deleted child leaves its parent.
    auto* doomed = new UIComponent;
    holder.addChild(doomed);
    holder.events.clear();
    delete doomed;
    EXPECT_TRUE(holder.children.empty());
    // The recorded pointer is only compared, never followed, since the component is already gone.
    EXPECT_EQ(holder.events, (Recorder::Events{{3, doomed}}));
    EXPECT_EQ(parent.findInTree(nullptr), nullptr);
    EXPECT_EQ(other.findInTree(child), child);
    EXPECT_EQ(parent.findInTree(child), nullptr);
}

TEST(UIComponentTest, StatesReachTheChildrenOldThenNew) {
    const tq::NameId idle = tq::hashString("idle");
    const tq::NameId open = tq::hashString("open");
    const tq::NameId closed = tq::hashString("closed");
    UIComponent parent;
    auto* follower = new Recorder;
    follower->addParentState(open);
    follower->addParentState(tq::hashString("busy"));
    // Adding a state a second time moves it to the end of the list and does not duplicate it, so
    // open ends up behind busy.
    follower->addParentState(open);
    auto* free = new Recorder;
    parent.addChild(follower);
    parent.addChild(free);
    EXPECT_EQ(follower->parentStates.size(), 2u);
    EXPECT_EQ(follower->parentStates.back(), open);

    parent.setState(closed);
    // A component that lists parent states is active only while the parent is in one of them; one
    // that lists none is left alone.
    EXPECT_FALSE(follower->active);
    EXPECT_TRUE(free->active);
    parent.setStateByName("open");
    EXPECT_TRUE(follower->active);
    // The second change arrives although the follower was inactive at that moment. It has to,
    // because that change is what makes it active again.
    EXPECT_EQ(follower->stateChanges, (Recorder::StateChanges{{idle, closed}, {closed, open}}));
    EXPECT_EQ(parent.state, open);
}

TEST(UIComponentTest, AlphaAndColourReachTheChildrenWhenAsked) {
    UIComponent parent;
    auto* child = new UIComponent;
    parent.addChild(child);
    parent.setAlpha(0.5f, false);
    EXPECT_EQ(child->alpha, 1.0f);
    parent.setAlpha(0.25f, true);
    parent.setHSL({0, -1, 0}, true);
    EXPECT_EQ(child->alpha, 0.25f);
    EXPECT_EQ(child->hsl.y, -1.0f);
    // Children added later take them too.
    auto* late = new UIComponent;
    parent.addChild(late);
    EXPECT_EQ(late->alpha, 0.25f);
    EXPECT_EQ(late->hsl.y, -1.0f);
}

TEST(UIComponentTest, CollectAndSubtreeFlags) {
    UIComponent root;
    root.interaction = flags::kMovement;
    auto* a = new UIComponent;
    a->interaction = 0;
    auto* b = new UIComponent;
    b->interaction = flags::kFocusIndirect;
    root.addChild(a);
    a->addChild(b);
    UIComponent::List list;
    // The children are listed whatever their own flags, even a, which has none. In these two calls
    // the flag decides only whether the root itself is listed, ahead of its children.
    root.collect(list, flags::kPointer);
    EXPECT_EQ(list, (UIComponent::List{a, b}));
    list.clear();
    root.collect(list, flags::kMovement);
    EXPECT_EQ(list, (UIComponent::List{&root, a, b}));
    EXPECT_TRUE(root.hasFlagsInSubtree(flags::kFocusIndirect));
    // The root carries this flag, yet the answer is false: the search covers what lies below the
    // component, not the component itself.
    EXPECT_FALSE(root.hasFlagsInSubtree(flags::kMovement));
    // Only direct children lose their own active flag. The grandchild keeps its flag and is
    // switched off through parentActive, so it returns with its parent.
    root.deactivateChildren();
    EXPECT_FALSE(a->active);
    EXPECT_TRUE(b->active);
    EXPECT_FALSE(b->parentActive);
}

TEST(UIComponentTest, CloneCopiesSettingsAndSubtree) {
    UIComponent source;
    source.nameId = 11;
    source.setWorkArea(0, 0, 200, 100);
    source.localTransform.moveTo({100, 50, 0});
    source.setSize(40, 20);
    source.setOrigin(0, 0);
    source.hotspot = {1, 2, 3};
    source.interaction = flags::kPointer;
    // The values set here differ from the defaults, so the checks below can tell a copied field
    // from one that starts afresh.
    source.cursorMask = 3;
    source.keyMask = 5;
    source.hotKeyMask = 7;
    source.focusKeyMask = 9;
    source.focusGridX = 4;
    source.alpha = 0.5f;
    source.alphaOn = 0.9f;
    source.hslOff = {0, -1, 0};
    source.alphaFadeTime = 2;
    source.parentStates = {tq::hashString("open")};
    source.contextHelp = std::make_unique<tq::UIContextHelp>();
    source.contextHelp->text = "help";
    source.hovered = true;
    source.lastAlignX = 1;
    // This adds the context help bit to interaction, which is why the copy is expected to have two
    // flags.
    source.setContextHelp(true);
    source.getTweenAnimator();
    auto* first = new UIComponent;
    first->nameId = 21;
    auto* second = new UIComponent;
    second->nameId = 22;
    second->addParentState(tq::hashString("open"));
    source.addChild(first);
    source.addChild(second);
    // The state changes after the children are attached, which deactivates the second one and
    // gives the copy an inactive child to reproduce.
    source.setState(tq::hashString("closed"));
    ASSERT_FALSE(second->active);

    // The clone belongs to the caller, and the unique_ptr frees it.
    std::unique_ptr<UIComponent> copy(static_cast<UIComponent*>(source.clone()));
    // Copied.
    EXPECT_EQ(copy->nameId, 11u);
    EXPECT_EQ(copy->hotspot.z, 3.0f);
    EXPECT_EQ(copy->interaction, flags::kPointer | flags::kContextHelp);
    EXPECT_EQ(copy->cursorMask, 3u);
    EXPECT_EQ(copy->keyMask, 5u);
    EXPECT_EQ(copy->alpha, 0.5f);
    EXPECT_EQ(copy->alphaOn, 0.9f);
    EXPECT_EQ(copy->hslOff.y, -1.0f);
    EXPECT_EQ(copy->alphaFadeTime, 2.0f);
    EXPECT_EQ(copy->parentStates, source.parentStates);
    EXPECT_EQ(copy->workArea.right, 200.0f);
    EXPECT_EQ(copy->origin.x, 0.0f);
    EXPECT_EQ(copy->hitBox.localTransform().scale.x, 40.0f);
    EXPECT_EQ(copy->localTransform.position.x, 100.0f);
    ASSERT_TRUE(copy->contextHelp);
    EXPECT_EQ(copy->contextHelp->text, "help");
    // The help text is duplicated, not shared, so each component can free its own.
    EXPECT_NE(copy->contextHelp.get(), source.contextHelp.get());
    EXPECT_EQ(copy->state, tq::hashString("closed"));
    EXPECT_TRUE(copy->getPath().empty());
    EXPECT_FALSE(copy->isManaged());
    // Not copied.
    EXPECT_EQ(copy->hotKeyMask, 0u);
    EXPECT_EQ(copy->focusKeyMask, ~0u);
    EXPECT_EQ(copy->focusGridX, 0);
    EXPECT_EQ(copy->lastAlignX, -1);
    EXPECT_FALSE(copy->hovered);
    EXPECT_FALSE(copy->tweenAnimator);
    EXPECT_EQ(copy->parent, nullptr);
    // The area's scale comes back only with a work area from a new parent.
    EXPECT_EQ(copy->areaTransform.scale.x, 1.0f);
    // Children in order, following the source's state.
    ASSERT_EQ(copy->children.size(), 2u);
    EXPECT_EQ(copy->children[0]->nameId, 21u);
    EXPECT_EQ(copy->children[1]->nameId, 22u);
    EXPECT_NE(copy->children[0], first);
    EXPECT_EQ(copy->children[0]->parent, copy.get());
    EXPECT_FALSE(copy->children[1]->active);
}

TEST(UIComponentTest, TweenAnimatorMovesTheComponent) {
    UIComponent c;
    tq::TweenAnimator& animator = c.getTweenAnimator();
    EXPECT_EQ(&c.getTweenAnimator(), &animator);
    // The animator points at a member of the component, so it is of use only as long as the
    // component stays in place.
    EXPECT_EQ(animator.target, &c.localTransform);
}

} // namespace
