/*
 * Feeds cursor moves, keys, scrolls and hot keys to a UI manager and compares the log its
 * components write. The manager's handlers are called directly, except where an action dispatcher
 * is used to check the bindings. An event has to pass the pointer's masks, then the component's
 * interaction bits and masks, and the component's answer can end its way up the tree, so the tests
 * vary these to steer it. The fixture seats one pointer in slot 0 and publishes its manager as the
 * global one for the length of a test.
 */
#include "engine/ui/ui_manager.h"

#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_pointer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::InputEvent;
using tq::UIComponent;
using tq::UIManager;
using tq::UIPointer;
namespace flags = tq::ui_interaction;

using Log = std::vector<std::string>;

// A component that logs its key and hot-key events and answers them as told.
class Logged : public UIComponent {
public:
    Logged(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Returned by the key-down and key-up handlers in place of the base class's answer; hot keys
    // and scrolls return the base's own.
    bool answer = true;

    bool onPointerDown(UIPointer* p, int key) override {
        log_.push_back("down " + name_ + " " + std::to_string(key));
        // The base handler still runs, but its result is dropped so that the test decides whether
        // the key travels on.
        UIComponent::onPointerDown(p, key);
        return answer;
    }
    bool onPointerUp(UIPointer* p, int key, bool inside) override {
        log_.push_back("up " + name_ + " " + std::to_string(key) + (inside ? " inside" : " outside"));
        UIComponent::onPointerUp(p, key, inside);
        return answer;
    }
    bool onHotKeyPress(UIPointer* p, int key, bool onTop) override {
        log_.push_back("hot " + name_ + " " + std::to_string(key) + (onTop ? " on top" : ""));
        return UIComponent::onHotKeyPress(p, key, onTop);
    }
    bool onScroll(UIPointer* p, float amount) override {
        // The cast keeps the entry short: a scroll of -3 is logged as "-3", where to_string of the
        // float would give "-3.000000".
        log_.push_back("scroll " + name_ + " " + std::to_string(static_cast<int>(amount)));
        return UIComponent::onScroll(p, amount);
    }

private:
    Log& log_;
    std::string name_;
};

// A square at (x, y) in the root's space with the given interaction.
template <class C = UIComponent, class... Args>
C* place(UIComponent* parent, float x, float y, float side, float depth, tq::UIInteractionFlags interaction,
         Args&&... args) {
    auto* c = new C(std::forward<Args>(args)...);
    c->localTransform.moveTo({x, y, depth});
    c->setSize(side, side);
    c->interaction = interaction;
    // Added last, so the component joins the tree with its place, size and interaction already
    // set.
    parent->addChild(c);
    return c;
}

// A cursor action's floats: value, delta, scale.
InputEvent cursorEvent(const std::array<float, 9>& values) { return {0, 9, values.data(), 0}; }

class UIManagerInputTest : public testing::Test {
protected:
    void SetUp() override {
        UIManager::global = &ui;
        ui.setPointer(&pointer, 0, true);
    }
    // The manager is a member of the fixture, so the global must be cleared before it is
    // destroyed.
    void TearDown() override { UIManager::global = nullptr; }

    // Declared before ui and so destroyed after it: the components placed in the tree keep a
    // reference to this log.
    Log log;
    UIManager ui;
    UIPointer pointer;
};

TEST_F(UIManagerInputTest, WhichPointersTakeAnAction) {
    struct Case {
        const char* name;
        bool enabled;
        uint32_t mask;
        int32_t override;
        int cursor;
        bool takes;
    };
    // Bit n of a mask stands for cursor n: 0b1 takes cursor 0 and refuses cursor 1, and 0x80000000
    // takes cursor 31. An override of 1 lifts the mask check, but a disabled pointer takes
    // nothing, whatever its mask and override.
    const Case cases[] = {
        {"its own cursor", true, 0b1, 0, 0, true},
        {"another cursor", true, 0b1, 0, 1, false},
        {"another cursor with the override", true, 0b1, 1, 1, true},
        {"disabled", false, 0b1, 0, 0, false},
        {"disabled with the override", false, 0b1, -1, 0, false},
        {"bit 31", true, 0x80000000u, 0, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIPointer p;
        p.enabled = c.enabled;
        p.cursorMask = p.hotKeyMask = c.mask;
        ui.anyCursor = ui.anyHotKey = c.override;
        EXPECT_EQ(ui.takesCursor(&p, c.cursor), c.takes);
        EXPECT_EQ(ui.takesHotKey(&p, c.cursor), c.takes);
        // Each kind reads its own mask and override.
        p.cursorMask = 0;
        // With its cursor mask and override both 0 the pointer takes no cursor, while hot keys,
        // whose mask and override are untouched, answer as before.
        ui.anyCursor = 0;
        EXPECT_FALSE(ui.takesCursor(&p, c.cursor));
        EXPECT_EQ(ui.takesHotKey(&p, c.cursor), c.takes);
    }
    EXPECT_FALSE(ui.takesCursor(nullptr, 0));
    EXPECT_FALSE(ui.takesHotKey(nullptr, 0));
}

TEST_F(UIManagerInputTest, KeysBubbleToAncestorsThatAskForThem) {
    struct Case {
        const char* name;
        tq::UIInteractionFlags middleBits;
        uint32_t middleCursors;
        uint32_t middleKeys;
        bool leafAnswer;
        Log expected;
    };
    // Masks are read by bit: 0b10 lacks bit 0 for cursor 0, and 0b01 lacks bit 1 for key 1. A
    // refusal skips middle and the key still reaches top, whereas a false answer from leaf stops
    // it there.
    const Case cases[] = {
        {"indirect ancestors", flags::kPointerIndirect, ~0u, ~0u, true, {"down leaf 1", "down middle 1", "down top 1"}},
        {"one without the bit is passed over", 0, ~0u, ~0u, true, {"down leaf 1", "down top 1"}},
        {"its cursor mask refuses cursor 0", flags::kPointerIndirect, 0b10, ~0u, true, {"down leaf 1", "down top 1"}},
        {"its key mask refuses key 1", flags::kPointerIndirect, ~0u, 0b01, true, {"down leaf 1", "down top 1"}},
        {"a false answer ends it", flags::kPointerIndirect, ~0u, ~0u, false, {"down leaf 1"}},
    };
    // The two ancestors have no size and stay at the origin, so leaf keeps the root's coordinates
    // and is the one under the pointer.
    auto* top = place<Logged>(&ui.root, 0, 0, 0, 0, flags::kPointerIndirect, log, "top");
    auto* middle = place<Logged>(top, 0, 0, 0, 0, 0, log, "middle");
    auto* leaf = place<Logged>(middle, 0.5f, 0.5f, 0.2f, 1, flags::kPointer, log, "leaf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        middle->interaction = c.middleBits;
        middle->cursorMask = c.middleCursors;
        middle->keyMask = c.middleKeys;
        leaf->answer = c.leafAnswer;
        log.clear();
        pointer.position = {0.5f, 0.5f, 0};
        ui.onPointerKeyDown(0, 1);
        EXPECT_EQ(log, c.expected);
    }
    // A pointer without a cursor index passes every cursor mask.
    middle->interaction = flags::kPointerIndirect;
    middle->cursorMask = 0;
    leaf->answer = true;
    log.clear();
    UIPointer unslotted;
    // An index of -1 is what exempts this pointer from the cursor masks of components; middle's
    // mask of 0 would refuse any numbered cursor.
    unslotted.index = -1;
    unslotted.position = {0.5f, 0.5f, 0};
    // Pushed in by hand, since setPointer would give it an index. Its mask 0b10 takes cursor 1,
    // which the fixture's own pointer refuses, so the key is logged once.
    ui.pointers.push_back(&unslotted);
    unslotted.cursorMask = 0b10;
    ui.onPointerKeyDown(1, 1);
    EXPECT_EQ(log, (Log{"down leaf 1", "down middle 1", "down top 1"}));
    // The pointer is local to this test and the manager is not, so it must leave the list before
    // it goes out of scope.
    ui.pointers.pop_back();
}

TEST_F(UIManagerInputTest, BindingsCoverEveryCursorAction) {
    tq::InputActionDispatcher dispatcher;
    tq::InputActionDispatcher::global = &dispatcher;
    ui.bindInputActions();
    EXPECT_EQ(ui.bindings.size(), 1296u);
    auto* target = place<Logged>(&ui.root, 0.5f, 0.5f, 0.2f, 1, flags::kPointer, log, "target");
    // Bit 4 alone, so the target takes key 4, the one in the posted actions.
    target->keyMask = 0b10000;
    pointer.position = {0.5f, 0.5f, 0};
    // Listeners after the interface's: the focus key stops before them, the key release does not.
    int later = 0;
    tq::InputSubscription afterKey = dispatcher.subscribe("Cursor0_Key4_Up", [&](const InputEvent&) {
        ++later;
        return true;
    });
    tq::InputSubscription afterFocus = dispatcher.subscribe("Cursor0_FocusKey0", [&](const InputEvent&) {
        ++later;
        return true;
    });
    for (const char* action : {"Cursor0_Key4_Down", "Cursor0_Key4_Up", "Cursor0_FocusKey0", "Cursor15_HotKey31"})
        dispatcher.post(tq::hashString(action));
    dispatcher.dispatch();
    EXPECT_EQ(log, (Log{"down target 4", "up target 4 inside"}));
    // Of the two later listeners one ran: the key release was passed on to afterKey, while the
    // interface ended the focus-key action before afterFocus.
    EXPECT_EQ(later, 1);
    // The manager outlives this local dispatcher, so its subscriptions are dropped while the
    // dispatcher still exists.
    ui.bindings.clear();
    tq::InputActionDispatcher::global = nullptr;
}

TEST_F(UIManagerInputTest, MovesFollowTheMouseOrItsDeltas) {
    pointer.hardware = true;
    ui.designAspect = 16.0f / 9;
    struct Case {
        float viewAspect;
        float x, y;
    };
    // Value times scale gives the middle of the view: 960 / 1920 and 540 / 1080 are both 0.5. At
    // 16:9 that becomes x 0.5 * 16/9 = 0.889 and y 0.5; at 4:3 x stays 0.5 and y is 0.5 * 3/4 =
    // 0.375.
    for (const Case& c : {Case{16.0f / 9, 0.8888889f, 0.5f}, Case{4.0f / 3, 0.5f, 0.375f}}) {
        ui.viewAspect = c.viewAspect;
        // Set again on each pass, so the checks show that a mouse move ends focus mode and forgets
        // the focused cell.
        pointer.focusMode = true;
        pointer.focusCellIndex = 3;
        ui.onPointerMove(0, cursorEvent({960, 540, 0, 0, 0, 0, 1.0f / 1920, 1.0f / 1080, 1}));
        EXPECT_NEAR(pointer.position.x, c.x, 1e-6f);
        EXPECT_NEAR(pointer.position.y, c.y, 1e-6f);
        EXPECT_FALSE(pointer.focusMode);
        EXPECT_EQ(pointer.focusCellIndex, -1);
    }
    // Moved by deltas, held within the view; y grows downwards on the device.
    pointer.hardware = false;
    pointer.normalizedPosition = {0.5f, 0.5f};
    // From 0.5 a delta of 1000 overshoots and x stops at 1. The device's -1000 points up, so y
    // stops at 1 as well.
    ui.onPointerMove(0, cursorEvent({0, 0, 0, 1000, -1000, 0, 1, 1, 1}));
    EXPECT_EQ(pointer.normalizedPosition.x, 1.0f);
    EXPECT_EQ(pointer.normalizedPosition.y, 1.0f);
    ui.onPointerMove(0, cursorEvent({0, 0, 0, -1000, 1000, 0, 1, 1, 1}));
    EXPECT_EQ(pointer.normalizedPosition.x, 0.0f);
    EXPECT_EQ(pointer.normalizedPosition.y, 0.0f);
    // Another cursor's move leaves it.
    ui.onPointerMove(1, cursorEvent({0, 0, 0, 1000, 0, 0, 1, 1, 1}));
    // Had cursor 1's delta been applied, x would now be 1.
    EXPECT_EQ(pointer.normalizedPosition.x, 0.0f);
}

TEST_F(UIManagerInputTest, ReleaseOverAnotherComponent) {
    place<Logged>(&ui.root, 0.25f, 0.5f, 0.2f, 1, flags::kPointer, log, "A");
    place<Logged>(&ui.root, 0.75f, 0.5f, 0.2f, 1, flags::kPointer, log, "B");
    pointer.position = {0.25f, 0.5f, 0};
    ui.onPointerKeyDown(0, 0);
    pointer.position = {0.75f, 0.5f, 0};
    ui.onPointerKeyUp(0, 0);
    // The release goes first to B, which lies under the pointer, then to A, which was pressed and
    // hears of it as outside.
    EXPECT_EQ(log, (Log{"down A 0", "up B 0 inside", "up A 0 outside"}));
    // A scroll goes to what takes scrolls under the pointer.
    log.clear();
    // C lies over the middle of B and takes scrolls but not pointer keys. The amount it gets is
    // the first delta of the event.
    place<Logged>(&ui.root, 0.75f, 0.5f, 0.1f, 2, flags::kScroll, log, "C");
    ui.onPointerScroll(0, cursorEvent({0, 0, 0, -3, 0, 0, 1, 1, 1}));
    EXPECT_EQ(log, (Log{"scroll C -3"}));
}

TEST_F(UIManagerInputTest, HotKeysReachOneComponent) {
    // Back to front: "back" lies behind "front", both on hot key 2.
    auto* back = place<Logged>(&ui.root, 0.5f, 0.5f, 0.4f, 1, flags::kPointer, log, "back");
    auto* front = place<Logged>(&ui.root, 0.5f, 0.5f, 0.2f, 2, flags::kPointer, log, "front");
    // Bit 2 stands for hot key 2. The smaller front square covers the centre of back, which keeps
    // back from being on top.
    back->hotKeyMask = front->hotKeyMask = 0b100;
    // Nobody takes cursor 3's hot keys.
    {
        ui.onHotKey(3, 2);
        EXPECT_TRUE(log.empty());
    }
    {
        ui.onHotKey(0, 2);
        // Being covered does not stop back from taking the key; it only shows in the missing "on
        // top".
        EXPECT_EQ(log, (Log{"hot back 2"}));
    }
    // Back emulates a click but is covered: the hot key goes on to the front one.
    {
        log.clear();
        back->setInteraction(flags::kPointerEmulationHotKey, true);
        ui.onHotKey(0, 2);
        EXPECT_EQ(log, (Log{"hot front 2 on top"}));
    }
    // A key no one takes.
    {
        log.clear();
        // Bit 5 is clear in both hot-key masks, so the key finds no taker.
        ui.onHotKey(0, 5);
        EXPECT_TRUE(log.empty());
    }
    // With the override, every pointer takes cursor 3's hot keys.
    {
        ui.anyHotKey = 1;
        ui.onHotKey(3, 2);
        // The block before left the log empty. Back still emulates a click and is still covered,
        // so front is reached again.
        EXPECT_EQ(log, (Log{"hot front 2 on top"}));
    }
}

TEST_F(UIManagerInputTest, DestroyedManagerLetsItsPointersGo) {
    // Declared outside the block so that it outlives the manager it is seated in.
    auto second = std::make_unique<UIPointer>();
    {
        UIManager short_lived;
        short_lived.setPointer(second.get(), 2, true);
        EXPECT_EQ(second->manager, &short_lived);
    }
    EXPECT_EQ(second->manager, nullptr);
    EXPECT_EQ(second->index, -1);
    // Destroying it later touches no manager.
    second.reset();
}

} // namespace
