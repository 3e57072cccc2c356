/*
 * Checks the flat layer list a UI manager builds from its component tree, and the pointers that
 * act on it. Picking goes through that list front to back, so its order, its inactive tail and the
 * conditions for rebuilding it decide what a pointer can hit. Child events mark which derived data
 * is stale. Pointers sit in numbered slots; moving one picks what lies under it and sends out and
 * in events, and a change in the tree makes the manager drop targets that have left. The tests
 * build small trees of squares and read the results straight from public fields.
 */
#include "engine/ui/ui_manager.h"

#include "engine/ui/ui_pointer.h"
#include "tests/engine/ui/ui_test_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::UIComponent;
using tq::UIManager;
using tq::UIPointer;
using tq::Vector3;
namespace flags = tq::ui_interaction;

// A component that writes its hover events into a shared log.
class Logged : public UIComponent {
public:
    Logged(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    bool onPointerIn(UIPointer* p) override {
        // Logged before the base class runs, so entries stand in the order in which the events
        // arrive.
        log_.push_back("in " + name_);
        return UIComponent::onPointerIn(p);
    }
    bool onPointerOut(UIPointer* p) override {
        log_.push_back("out " + name_);
        return UIComponent::onPointerOut(p);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// A square of the given side at (x, y, depth) in the root's space, taking the given input.
UIComponent* place(UIComponent* parent, float x, float y, float side, float depth = 0,
                   tq::UIInteractionFlags interaction = flags::kDefault, UIComponent* c = new UIComponent) {
    // The default argument is evaluated anew at each call that omits it, so such calls never share
    // a component.
    c->localTransform.moveTo({x, y, depth});
    c->setSize(side, side);
    c->interaction = interaction;
    parent->addChild(c);
    return c;
}

class UIManagerTest : public testing::Test {
protected:
    UIManager ui;
};

TEST_F(UIManagerTest, EmptyRootPicksNothing) {
    ui.refreshLayers();
    EXPECT_EQ(ui.lastActiveLayer, 0);
    EXPECT_EQ(ui.layers, (UIComponent::List{&ui.root}));
    // Even a root that takes pointer keys is never picked.
    ui.root.interaction = flags::kPointer;
    EXPECT_EQ(ui.pick({0, 0, 0}, flags::kPointer, -1, -1), nullptr);
}

TEST_F(UIManagerTest, LayersOrderActiveDeepFirstWithTheRootLastActive) {
    UIComponent* back = place(&ui.root, 0.5f, 0.5f, 0.4f, 0);
    UIComponent* front = place(&ui.root, 0.5f, 0.5f, 0.2f, 2);
    UIComponent* middle = place(&ui.root, 0.5f, 0.5f, 0.3f, 1);
    UIComponent* off = place(&ui.root, 0.5f, 0.5f, 0.5f, 5);
    // Its own flag is left on and its depth of 9 is the greatest here, yet it must sort behind the
    // root because its parent is off.
    UIComponent* offChild = place(off, 0, 0, 1, 9);
    off->setActive(false);
    ui.refreshLayers();
    ASSERT_EQ(ui.layers.size(), 6u);
    // This is the index of the root: three active components stand before it and the inactive ones
    // after it.
    EXPECT_EQ(ui.lastActiveLayer, 3);
    EXPECT_EQ(ui.layers[0], front);
    EXPECT_EQ(ui.layers[1], middle);
    // The root ties with the back entry at depth 0, and still comes after it.
    EXPECT_EQ(ui.layers[2], back);
    EXPECT_EQ(ui.layers[3], &ui.root);
    const UIComponent::List inactive{ui.layers[4], ui.layers[5]};
    // The order among inactive entries is left open, so both are accepted.
    EXPECT_TRUE((inactive == UIComponent::List{off, offChild}) || (inactive == UIComponent::List{offChild, off}));
    // Front to back; the inactive subtree never.
    EXPECT_EQ(ui.pick({0.5f, 0.5f, 0}, flags::kPointer, -1, -1), front);
    // Each square reaches half its side from 0.5: front to 0.6, middle to 0.65, back to 0.7. So
    // 0.62 falls past front onto middle, and 0.68 onto back. At 0.73 just the inactive square,
    // which reaches 0.75, is left, and nothing is picked.
    EXPECT_EQ(ui.pick({0.62f, 0.5f, 0}, flags::kPointer, -1, -1), middle);
    EXPECT_EQ(ui.pick({0.68f, 0.5f, 0}, flags::kPointer, -1, -1), back);
    EXPECT_EQ(ui.pick({0.73f, 0.5f, 0}, flags::kPointer, -1, -1), nullptr);
    EXPECT_EQ(ui.pick({0.5f, 0.5f, 0}, flags::kScroll, 3, 1), front);
    // The squares have kDefault, which answers to scrolls but not to kHoover, so the point that
    // gave front now gives nothing.
    EXPECT_EQ(ui.pick({0.5f, 0.5f, 0}, flags::kHoover, -1, -1), nullptr);
}

TEST_F(UIManagerTest, ListIsRebuiltOnlyAfterAResetOrARootMove) {
    UIComponent* a = place(&ui.root, 0.2f, 0.2f, 0.1f);
    ui.refreshLayers();
    // Later counts are compared with this one, since the first refresh has already built the list.
    const uint64_t builds = ui.layerBuilds;
    ui.refreshLayers();
    ui.pick({0, 0, 0}, flags::kPointer, -1, -1);
    EXPECT_EQ(ui.layerBuilds, builds);
    // A component moved by itself keeps the list.
    a->localTransform.moveTo({a->localTransform.position.x, a->localTransform.position.y, 3});
    ui.refreshLayers();
    // The depth went from 0 to 3 and still no rebuild followed, so a new depth alone does not sort
    // the list again.
    EXPECT_EQ(ui.layerBuilds, builds);
    // The root moved.
    ui.root.localTransform.moveTo({0.01f, ui.root.localTransform.position.y, ui.root.localTransform.position.z});
    ui.refreshLayers();
    // A change of x on the root is enough; its y and z were passed back unchanged.
    EXPECT_EQ(ui.layerBuilds, builds + 1);
    // A child event that resets the cache.
    a->setActive(false);
    ui.refreshLayers();
    EXPECT_EQ(ui.layerBuilds, builds + 2);
    // With its one child off, the root is the sole active entry again.
    EXPECT_EQ(ui.lastActiveLayer, 0);
}

TEST_F(UIManagerTest, ChildEventsMarkWhatMustBeRebuilt) {
    struct Case {
        int code;
        bool targetBits;
        bool reset;
        bool all;
    };
    // After the code come: whether the target has bits that matter, whether the hit cache is
    // reset, and whether grid and hot keys are marked. Code 1 marks them only with the bits; code
    // 7 resets either way but marks only with the bits; code 42 does neither.
    const Case cases[] = {
        {1, true, false, true},  {1, false, false, false}, {2, false, true, true},  {3, false, true, true},
        {4, false, true, false}, {5, true, false, false},  {6, false, false, true}, {7, true, true, true},
        {7, false, true, false}, {8, false, true, true},   {9, true, false, true},  {9, false, false, false},
        {42, true, false, false},
    };
    auto* holder = new UIComponent;
    ui.root.addChild(holder);
    auto* below = new UIComponent;
    holder->addChild(below);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.targetBits ? " with" : " without") << " bits");
        holder->interaction = 0;
        // The event names holder, whose own bits are 0, so the outcome depends on what is found
        // below it. kFocus serves as a bit that does not count.
        below->interaction = c.targetBits ? flags::kPointerIndirect : flags::kFocus;
        // The refresh gives the root a non-zero cache version and the flags are then cleared by
        // hand, so what the checks find comes from this one event.
        ui.refreshLayers();
        ui.gridDirty = ui.focusDirty = ui.hotKeysDirty = false;
        ui.root.onChildEvent(c.code, holder);
        EXPECT_EQ(ui.root.hitCacheVersion == 0, c.reset);
        EXPECT_EQ(ui.gridDirty, c.all);
        EXPECT_EQ(ui.hotKeysDirty, c.all);
        // Focus is marked in each case, even by codes that leave the rest alone.
        EXPECT_TRUE(ui.focusDirty);
    }
}

TEST_F(UIManagerTest, SetAspect) {
    struct Case {
        float view;
        Vector3 scale;
        Vector3 position;
        float right, top;
    };
    // At a view of 2 the layout is 16/9 = 1.778 wide, and the 0.222 left over is halved into an
    // offset of 0.111. At 4:3 the view is 1 wide and 0.75 high, the layout takes 9/16 = 0.5625 of
    // that height, and half of the remaining 0.1875 is the offset 0.09375.
    const Case cases[] = {
        {2.0f, {1.7777778f, 1, 1}, {0.1111111f, 0, 0}, 2, 1},
        {4.0f / 3, {1, 0.5625f, 1}, {0, 0.09375f, 0}, 1, 0.75f},
        {16.0f / 9, {1.7777778f, 1, 1}, {0, 0, 0}, 1.7777778f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ui.root.setAspect(16.0f / 9, c.view);
        const tq::Transform& t = ui.root.localTransform;
        EXPECT_NEAR(t.scale.x, c.scale.x, 1e-6f);
        EXPECT_NEAR(t.scale.y, c.scale.y, 1e-6f);
        EXPECT_NEAR(t.position.x, c.position.x, 1e-6f);
        EXPECT_NEAR(t.position.y, c.position.y, 1e-6f);
        // Orthographic from 0: 2 / right and 2 / top on the diagonal.
        EXPECT_NEAR(ui.root.projection(0, 0), 2 / c.right, 1e-6f);
        EXPECT_NEAR(ui.root.projection(1, 1), 2 / c.top, 1e-6f);
        // Zero means the cache is reset, so the next refresh builds the layer list again.
        EXPECT_EQ(ui.root.hitCacheVersion, 0u);
    }
}

TEST_F(UIManagerTest, PointerPositionFollowsTheAspectRule) {
    UIPointer p;
    ui.setPointer(&p, 0, true);
    ui.designAspect = 16.0f / 9;
    ui.viewAspect = 16.0f / 9;
    // Takes fractions of the view and yields root units: at 16:9 x becomes 0.5 * 16/9 = 0.889.
    ui.setPointerPosition(&p, 0.5f, 0.5f);
    EXPECT_NEAR(p.position.x, 0.8888889f, 1e-6f);
    EXPECT_NEAR(p.position.y, 0.5f, 1e-6f);
    ui.viewAspect = 4.0f / 3;
    ui.setPointerPosition(&p, 0.5f, 0.5f);
    EXPECT_NEAR(p.position.x, 0.5f, 1e-6f);
    // At 4:3 the view is 0.75 high, so y is 0.5 * 0.75.
    EXPECT_NEAR(p.position.y, 0.375f, 1e-6f);
    // Deltas keep the pointer within the view.
    ui.movePointerBy(&p, 1000 * 0.001f, -1000 * 0.001f);
    // From 0.5 the deltas 1 and -1 would give 1.5 and -0.5, which are held to 1 and 0. Unlike the
    // device deltas given to onPointerMove, y is not turned over here.
    EXPECT_EQ(p.normalizedPosition.x, 1.0f);
    EXPECT_EQ(p.normalizedPosition.y, 0.0f);
}

TEST_F(UIManagerTest, HoverMovesOutThenIn) {
    std::vector<std::string> log;
    auto* panelA = new Logged(log, "panel A");
    panelA->interaction = flags::kMovementIndirect;
    ui.root.addChild(panelA);
    auto* panelB = new Logged(log, "panel B");
    // Without the indirect bit this panel hears nothing of its child's hover, so "in panel B" must
    // not appear in the log.
    panelB->interaction = 0;
    ui.root.addChild(panelB);
    place(panelA, 0.25f, 0.5f, 0.2f, 1, flags::kMovement, new Logged(log, "A"));
    place(panelB, 0.75f, 0.5f, 0.2f, 1, flags::kMovement, new Logged(log, "B"));
    UIPointer p;
    ui.setPointer(&p, 0, true);
    ui.setPointerPosition(&p, 0.25f, 0.5f);
    ui.setPointerPosition(&p, 0.26f, 0.5f);
    ui.setPointerPosition(&p, 0.75f, 0.5f);
    // The step from 0.25 to 0.26 stays on A and logs nothing. Both outs, component before panel,
    // come before the in for B.
    EXPECT_EQ(log, (std::vector<std::string>{"in A", "in panel A", "out A", "out panel A", "in B"}));
    EXPECT_EQ(p.hoverTarget->parent, panelB);
}

// Leaving the hover tells the hovered component and its indirect ancestors, as a move off it
// would; a pointer out of its slot whose hover target has since been deleted forgets it and
// shows its default face.
TEST_F(UIManagerTest, LeavingTheHoverSendsOut) {
    std::vector<std::string> log;
    auto* panel = new Logged(log, "panel");
    panel->interaction = flags::kMovementIndirect;
    ui.root.addChild(panel);
    place(panel, 0.25f, 0.5f, 0.2f, 1, flags::kMovement, new Logged(log, "A"));
    UIComponent* gone = place(&ui.root, 0.75f, 0.5f, 0.2f, 1, flags::kMovement, new Logged(log, "gone"));
    UIPointer p;
    ui.setPointer(&p, 0, true);
    ui.setPointerPosition(&p, 0.25f, 0.5f);
    ui.leaveHover(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"in A", "in panel", "out A", "out panel"}));
    EXPECT_EQ(p.hoverTarget, nullptr);
    ui.setPointerPosition(&p, 0.75f, 0.5f);
    // Once out of its slot the pointer is no longer looked after by the manager when gone is
    // deleted, so leaveHover must find out by itself that the target no longer exists and send it
    // nothing.
    ui.setPointer(nullptr, 0, false);
    delete gone;
    log.clear();
    // Set to another face so that the return to the default can be seen.
    p.cursorId = tq::ui_cursor::kPointer;
    ui.leaveHover(&p);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(p.hoverTarget, nullptr);
    EXPECT_EQ(p.cursorId, tq::ui_cursor::kDefault);
    // Null is accepted; the call has only to return.
    ui.leaveHover(nullptr);
}

TEST_F(UIManagerTest, SetPointerFillsSlots) {
    UIPointer first, second;
    // Index -1 does nothing.
    ui.setPointer(&first, -1, true);
    EXPECT_TRUE(ui.pointers.empty());
    EXPECT_EQ(first.manager, nullptr);
    ui.setPointer(&first, 1, true);
    // Slot 1 needs two entries, so slot 0 comes in as null.
    ASSERT_EQ(ui.pointers.size(), 2u);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.manager, &ui);
    // Taking slot 1 with true sets bit 1 in the masks, 1 << 1 = 2; the false passed for second
    // leaves its cursor mask at 0.
    EXPECT_EQ(first.cursorMask, 2u);
    EXPECT_EQ(first.focusMask, 2u);
    // Slots 2 to 4 come in empty.
    ui.setPointer(&second, 5, false);
    EXPECT_EQ(ui.pointers, (std::vector<UIPointer*>{nullptr, &first, nullptr, nullptr, nullptr, &second}));
    EXPECT_EQ(second.cursorMask, 0u);
    // Moving a pointer leaves its old slot; the slot's previous pointer is let go.
    ui.setPointer(&second, 1, false);
    // The old slot is emptied but not removed, so the list keeps its length and the other indices
    // hold.
    EXPECT_EQ(ui.pointers[5], nullptr);
    EXPECT_EQ(ui.pointers[1], &second);
    EXPECT_EQ(first.manager, nullptr);
    EXPECT_EQ(first.index, -1);
    ui.setPointer(nullptr, 1, false);
    EXPECT_EQ(ui.pointers[1], nullptr);
}

TEST_F(UIManagerTest, ValidationForgetsTargetsThatLeftTheTree) {
    UIComponent* stays = place(&ui.root, 0.5f, 0.5f, 0.2f);
    UIComponent* leaves = place(&ui.root, 0.2f, 0.2f, 0.1f);
    UIPointer p;
    ui.setPointer(&p, 0, true);
    // A face other than the default, so that falling back to it shows.
    p.cursorId = 99;
    p.hoverTarget = leaves;
    p.pressTarget = stays;
    p.focusTarget = leaves;
    p.focusCellIndex = 2;
    // Detaching alone sets off the check: no refresh or update runs before the targets are read.
    leaves->detach();
    EXPECT_EQ(p.hoverTarget, nullptr);
    EXPECT_EQ(p.focusTarget, nullptr);
    EXPECT_EQ(p.pressTarget, stays);
    // The cell index is forgotten together with the focus target.
    EXPECT_EQ(p.focusCellIndex, -1);
    EXPECT_EQ(p.cursorId, tq::hashString("default"));
    // A hover target without "pointer" also shows the default face.
    p.cursorId = 99;
    p.hoverTarget = stays;
    stays->setInteraction(flags::kPointer, false);
    // Still in the tree, so it stays the hover target; just the cursor face changes.
    EXPECT_EQ(p.hoverTarget, stays);
    EXPECT_EQ(p.cursorId, tq::hashString("default"));
    // It left the tree above, so the test deletes it itself.
    delete leaves;
}

TEST_F(UIManagerTest, ReachableIsWhatThePointerKeysPick) {
    // isReachable goes through this global; once it is null the answer is false, as the last check
    // shows.
    UIManager::global = &ui;
    UIComponent* under = place(&ui.root, 0.5f, 0.5f, 0.3f, 0);
    UIComponent* over = place(&ui.root, 0.5f, 0.5f, 0.1f, 1);
    EXPECT_TRUE(over->isReachable(0));
    // Under spans 0.35 to 0.65 and over just 0.45 to 0.55, so under still shows around the edge,
    // yet it counts as unreachable with its centre covered.
    EXPECT_FALSE(under->isReachable(0));
    // Now over refuses cursor 0 and takes cursor 1, so cursor 0 falls through to under at the same
    // spot.
    over->cursorMask = 0b10;
    EXPECT_TRUE(under->isReachable(0));
    EXPECT_TRUE(over->isReachable(1));
    over->setActive(false);
    EXPECT_FALSE(over->isReachable(1));
    UIManager::global = nullptr;
    EXPECT_FALSE(under->isReachable(0));
}

} // namespace
