/*
 * Checks how a UI component fills itself from an XML layout: interaction masks, name, states,
 * fading, transform, hit mask, children and animation scripts. The tests take two routes. Text
 * parsed in memory goes straight into a component on the stack, while layouts that refer to other
 * files are written to a temporary folder and fetched through a resource manager, which resolves
 * their rids. The last test loads a sample screen from the source tree and follows the values that
 * were read through to bounds, states and hit tests.
 */
#include "engine/ui/ui_component.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_mask.h"
#include "tests/engine/render/test_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

using tq::UIComponent;
using tq::Vector3;
namespace flags = tq::ui_interaction;

// GoogleTest builds a new fixture for each test, so files and loaded resources do not carry over
// from one test to the next. Components declared in a test body are destroyed before the fixture's
// manager.
class UIComponentXmlTest : public testing::Test {
protected:
    // A component read from the element text (its rid is added), through the manager.
    void read(UIComponent& c, const std::string& body) {
        // The document lives only as long as this call, so the tests look at what was copied into
        // the component, not at the XML.
        tinyxml2::XMLDocument doc;
        const std::string xml = "<component rid=\"UIComponent\">" + body + "</component>";
        // A fatal assertion in a helper leaves just the helper. After a parse error the calling
        // test goes on with an unread component, so its later failures follow from this one; the
        // XML is printed to show which text was bad.
        ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        EXPECT_EQ(c.loadFromXml(doc.RootElement(), &manager), tq::ResourceState::Loaded);
    }
    // A layout file in the temporary folder.
    std::string layout(const std::string& name, const std::string& body) {
        return dir.write(name, "<component rid=\"UIComponent\">" + body + "</component>");
    }
    // Gives null when the load or the cast yields no component, so callers assert on the pointer
    // before they use it. The manager keeps the loaded object; a test must not delete it.
    UIComponent* get(const std::string& path) { return tq::resourceCast<UIComponent>(manager.get(path)); }

    // Declared before the manager and therefore destroyed after it, so the folder outlives the
    // resources loaded from it.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(UIComponentXmlTest, InteractionAttributes) {
    struct Case {
        const char* attributes;
        tq::UIInteractionFlags interaction;
        uint32_t keyMask;
        uint32_t cursorMask;
        uint32_t hotKeyMask;
        int32_t gridX, gridY;
    };
    // Lists of numbers become bit masks: keys "0, 2" gives 1 + 4 = 5 and hotkeys "4" gives 16. Bit
    // numbers wrap at 32, so cursors "1 34" sets bits 1 and 2, which is 0b110. The 0x1000 in most
    // rows is the pointer swap default, which "false" clears and an unreadable word such as
    // "maybe" leaves set.
    const Case cases[] = {
        {R"(pointer="true")", 0x1004, ~0u, ~0u, 0, 0, 0},
        {R"(focus="true" focusgrid="2,3")", 0x1008, ~0u, ~0u, 0, 2, 3},
        {R"(focus="1")", 0x40001008, ~0u, ~0u, 0, 0, 0},
        {R"(keys="0, 2" cursors="1 34" hotkeys="4")", 0x1000, 5, 0b110, 16, 0, 0},
        // A list without a number keeps the mask; reading stops at the first item that is not one.
        {R"(keys="x" cursors="3, y, 5")", 0x1000, ~0u, 8, 0, 0, 0},
        {R"(pointerswap="false" movementIndirect="true" pointerEmulationHotKey="true")", 0x8080, ~0u, ~0u, 0, 0, 0},
        {R"(pointerswap="maybe" hoover="true" scroll="true")", 0x1030, ~0u, ~0u, 0, 0, 0},
        {R"(focusgrid="7")", 0x1000, ~0u, ~0u, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A new component for each row, because attributes that are absent leave fields as they
        // were and would let values from the previous row show through.
        UIComponent component;
        read(component, std::string("<interaction ") + c.attributes + "/>");
        EXPECT_EQ(component.interaction, c.interaction);
        EXPECT_EQ(component.keyMask, c.keyMask);
        EXPECT_EQ(component.cursorMask, c.cursorMask);
        EXPECT_EQ(component.hotKeyMask, c.hotKeyMask);
        EXPECT_EQ(component.focusGridX, c.gridX);
        EXPECT_EQ(component.focusGridY, c.gridY);
    }
    // Without the element the defaults stay.
    UIComponent plain;
    read(plain, "");
    EXPECT_EQ(plain.interaction, flags::kDefault);
    // Flags set directly, the hotspot component by component, context help with its record.
    UIComponent other;
    // Nonzero start values reveal which parts get written: two numbers replace x and y, and z
    // keeps its 9.
    other.hotspot = {9, 9, 9};
    read(other, R"(<interaction active="false" visible="0" hotspot="1, 2" contexthelp="true"/>)");
    EXPECT_FALSE(other.active);
    EXPECT_FALSE(other.visible);
    EXPECT_EQ(other.hotspot, (Vector3{1, 2, 9}));
    EXPECT_EQ(other.interaction, flags::kPointerSwap | flags::kContextHelp);
    // The attribute sets the flag and also creates the record, whereas the contexthelp element in
    // the next test creates the record without the flag.
    EXPECT_TRUE(other.contextHelp);
}

TEST_F(UIComponentXmlTest, NameWorkAreaStatesAndHelp) {
    UIComponent c;
    read(c, R"(<name>Panel</name><workarea right="1920" top="1080"/><parentstates>open,busy idle</parentstates>
               <contexthelp token="Tip" text="Press" component="Tooltip" delay="0.25" offsetx="3" reposition="false"/>)");
    EXPECT_EQ(c.nameId, tq::hashString("Panel"));
    // Left and bottom are missing from the element and stay 0, so giving right and top alone
    // describes an area that starts at the origin.
    EXPECT_EQ(c.workArea.left, 0.0f);
    EXPECT_EQ(c.workArea.bottom, 0.0f);
    EXPECT_EQ(c.workArea.right, 1920.0f);
    EXPECT_EQ(c.workArea.top, 1080.0f);
    // Commas and spaces both separate states, and the order of the text is kept.
    EXPECT_EQ(c.parentStates, (std::vector<tq::NameId>{tq::hashString("open"), tq::hashString("busy"),
                                                       tq::hashString("idle")}));
    ASSERT_TRUE(c.contextHelp);
    EXPECT_EQ(c.contextHelp->token, "Tip");
    EXPECT_EQ(c.contextHelp->text, "Press");
    EXPECT_EQ(c.contextHelp->helpComponent, tq::hashString("Tooltip"));
    EXPECT_EQ(c.contextHelp->delay, 0.25);
    EXPECT_EQ(c.contextHelp->offsetX, 3.0f);
    EXPECT_FALSE(c.contextHelp->reposition);
    // The element does not set the bit.
    EXPECT_FALSE(c.interaction & flags::kContextHelp);
    // An empty name leaves the id.
    UIComponent unnamed;
    read(unnamed, "<name/>");
    EXPECT_EQ(unnamed.nameId, 0u);
    // Without a delay the help shows at once.
    UIComponent quick;
    read(quick, "<contexthelp/>");
    EXPECT_EQ(quick.contextHelp->delay, 0.0);
    EXPECT_TRUE(quick.contextHelp->reposition);
}

TEST_F(UIComponentXmlTest, FadingSettings) {
    UIComponent c;
    read(c, R"(<fading><hsl max="1, 2, 3" min="4" time="0.5" value="7, 8"/>
               <alpha max="0.9" min="0.1" time="2" value="0.5" children="true"/></fading>)");
    // One vector: max writes three numbers, min its first, value its first two.
    EXPECT_EQ(c.hslOff, (Vector3{4, 2, 3}));
    // The hsl max never arrives here, unlike the alpha max, which lands in alphaOn. Both hsl
    // limits go to hslOff, where min overwrites the x of 1 with 4 and leaves 2 and 3 from max.
    EXPECT_EQ(c.hslOn, (Vector3{0, 0, 0}));
    EXPECT_EQ(c.hsl, (Vector3{7, 8, 3}));
    EXPECT_FALSE(c.hslToChildren);
    EXPECT_EQ(c.hslFadeTime, 0.5f);
    EXPECT_EQ(c.alphaOn, 0.9f);
    EXPECT_EQ(c.alphaOff, 0.1f);
    EXPECT_EQ(c.alphaFadeTime, 2.0f);
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_TRUE(c.alphaToChildren);
    // Max only.
    UIComponent grey;
    read(grey, R"(<fading><hsl max="0, -1, 0"/></fading>)");
    EXPECT_EQ(grey.hslOff, (Vector3{0, -1, 0}));
    // Without a value attribute the current colour shift is not touched, although the vector
    // already holds the numbers from max.
    EXPECT_EQ(grey.hsl, (Vector3{0, 0, 0}));
}

TEST_F(UIComponentXmlTest, TransformsMultiplyButChildOverridesReplace) {
    UIComponent c;
    // A placement set before reading shows the order of the product: scaling the 1 by 2 and then
    // adding 2 gives 4, while the other order would give 1 + 2 = 3.
    c.localTransform.moveTo({1, 0, 0});
    read(c, R"(<transform type="euler">2 3 0 0 0 0 2 2 2</transform>)");
    // Its own placement first, then the layout's: (1 * 2 + 2, 3).
    EXPECT_EQ(c.localTransform.position, (Vector3{4, 3, 0}));
    EXPECT_EQ(c.localTransform.scale, (Vector3{2, 2, 2}));

    layout("knob.xml", R"(<transform type="euler">5 0 0</transform>)");
    const std::string outer = layout("outer.xml", R"(<child rid="file://knob.xml"/>
        <child rid="file://knob.xml"><transform type="euler">1 0 0</transform></child>)");
    UIComponent* holder = get(outer);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->children.size(), 2u);
    EXPECT_EQ(holder->children[0]->localTransform.position.x, 5.0f);
    // The transform inside the child element takes the place of the 5 from the knob's own file;
    // multiplying the two would give 6.
    EXPECT_EQ(holder->children[1]->localTransform.position.x, 1.0f);
    // Two elements of one file: two components of their own, owned by the tree.
    EXPECT_NE(holder->children[0], holder->children[1]);
    for (UIComponent* child : holder->children) {
        // The manager does not own these components although it resolved their file, so their
        // lifetime follows the holder's.
        EXPECT_FALSE(child->isManaged());
        EXPECT_EQ(child->parent, holder);
    }
}

TEST_F(UIComponentXmlTest, MaskGivesHitMaskAndSize) {
    // The picture is 8 by 4, hence 32 pixels. Those dimensions are the size expected below
    // wherever the mask element gives none.
    dir.write("dot.dds", tq::test::bgraDds(8, 4, tq::test::bgraPixels(0xFF000000, 32)));
    dir.write("dot.xml", R"(<mask rid="UIMask" image="dot.dds" channel="3"/>)");
    struct Case {
        const char* mask;
        bool hasMask;
        float width, height;
        float originX;
    };
    // Width and height each override the picture separately: width 20 on the 8 by 4 mask gives 20
    // by 4. A mask that cannot be loaded still lets the explicit height of 6 through, with the
    // width at 0.
    const Case cases[] = {
        {R"(<mask rid="file://dot.xml"/>)", true, 8, 4, 0.5f},
        {R"(<mask rid="file://dot.xml" width="20" originx="0"/>)", true, 20, 4, 0},
        {R"(<mask width="3" height="2"/>)", false, 3, 2, 0.5f},
        // Nothing at all: a component no test can hit.
        {R"(<mask/>)", false, 0, 0, 0.5f},
        {R"(<mask rid="file://missing.xml" height="6"/>)", false, 0, 6, 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        const std::string path = layout("masked.xml", k.mask);
        UIComponent* c = get(path);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->hitMask != nullptr, k.hasMask);
        EXPECT_EQ(c->hitBox.localTransform().scale, (Vector3{k.width, k.height, 1}));
        EXPECT_EQ(c->origin.x, k.originX);
        // Each row rewrites masked.xml under the same path, so the manager is emptied to have the
        // next row read the new text. The pointer c is not used past this point.
        manager.clear();
    }
}

TEST_F(UIComponentXmlTest, UnresolvableChildIsReportedAndTheRestRead) {
    // Has to exist before the layouts are loaded, since the messages are written during the load.
    tq::test::LogCapture log;
    layout("knob.xml", "<name>Knob</name>");
    const std::string path = layout("holder.xml", R"(<child rid="file://nowhere.xml"/><child/>
        <child rid="file://knob.xml"/><fading><alpha min="0.3"/></fading>)");
    UIComponent* c = get(path);
    ASSERT_NE(c, nullptr);
    // Failed children are left out, not stored as null, so code that walks the list meets just the
    // knob.
    ASSERT_EQ(c->children.size(), 1u);
    EXPECT_EQ(c->children[0]->nameId, tq::hashString("Knob"));
    // The fading element comes after the broken children, which shows that reading goes on past
    // them.
    EXPECT_EQ(c->alphaOff, 0.3f);
    EXPECT_NE(log.text().find("\nUIComponent: Loading children -> file://nowhere.xml from -> " + path + "\n\tFailure!\n"),
              std::string::npos)
        << log.text();
    // A child element without a rid is reported with an empty path, which explains the two spaces
    // before "from".
    EXPECT_NE(log.text().find("\nUIComponent: Loading children ->  from -> " + path + "\n\tFailure!\n"),
              std::string::npos);
}

TEST_F(UIComponentXmlTest, LayoutThatContainsItselfIsCutShort) {
    tq::test::LogCapture log;
    // Directly, and through another file.
    const std::string self = layout("self.xml", R"(<name>Self</name><child rid="file://self.xml"/>)");
    layout("a.xml", R"(<name>A</name><child rid="file://b.xml"/>)");
    layout("b.xml", R"(<name>B</name><child rid="file://a.xml"/><child rid="file://leaf.xml"/>)");
    layout("leaf.xml", "<name>Leaf</name>");

    UIComponent* c = get(self);
    ASSERT_NE(c, nullptr);
    // The component itself still loads; just the child that would close the circle is dropped.
    EXPECT_TRUE(c->children.empty());
    EXPECT_NE(log.text().find("would contain itself through child file://self.xml"), std::string::npos) << log.text();

    UIComponent* a = get(dir.file("a.xml"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->children.size(), 1u);
    const UIComponent* b = a->children[0];
    EXPECT_EQ(b->nameId, tq::hashString("B"));
    // Loading a brings in b, whose child a is already being loaded further up and is cut, while
    // its sibling leaf is kept. The check thus covers the whole chain of files, not just the
    // direct parent.
    ASSERT_EQ(b->children.size(), 1u);
    EXPECT_EQ(b->children[0]->nameId, tq::hashString("Leaf"));
}

TEST_F(UIComponentXmlTest, ReadingNeedsAResourceManager) {
    tinyxml2::XMLDocument doc;
    doc.Parse(R"(<component rid="UIComponent"><name>X</name></component>)");
    UIComponent c;
    EXPECT_EQ(c.loadFromXml(doc.RootElement(), nullptr), tq::ResourceState::Refused);
    // The refusal comes before anything is read: the name in the document has not reached the
    // component.
    EXPECT_EQ(c.nameId, 0u);
}

TEST_F(UIComponentXmlTest, AnimationScriptsReachTheAnimator) {
    UIComponent c;
    read(c, R"(<animation><script name="Pop"><waypoint time="0.2"/></script></animation>)");
    ASSERT_TRUE(c.tweenAnimator);
    ASSERT_EQ(c.tweenAnimator->scripts.size(), 1u);
    EXPECT_EQ(c.tweenAnimator->scripts[0].id, tq::hashString("Pop"));
}

// The sample screen of data/ui/Samples: rectangles in its parent's space, 0..1 across.
TEST_F(UIComponentXmlTest, SampleTreeLoads) {
    UIComponent* tree = get(tq::test::sourceDir() + "/data/ui/Samples/SampleTree.xml");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nameId, tq::hashString("SampleTree"));
    EXPECT_EQ(tree->interaction, 0x1405u);
    EXPECT_EQ(tree->alphaOff, 0.2f);
    EXPECT_EQ(tree->hslOff, (Vector3{0, -1, 0}));
    ASSERT_EQ(tree->children.size(), 3u);
    UIComponent* left = tree->children[0];
    UIComponent* right = tree->children[1];
    UIComponent* button = tree->children[2];
    EXPECT_EQ(left->nameId, tq::hashString("LeftPanel"));
    EXPECT_EQ(right->nameId, tq::hashString("RightPanel"));
    EXPECT_EQ(button->nameId, tq::hashString("RoundButton"));

    // Panels: their own work area, 40 by 80 of its 100 units.
    tq::UIRect r = left->getOwnBounds();
    // 80 of 100 units is a height of 0.8, so a top edge at 0.9 puts the bottom at 0.1, centred on
    // the screen. Bounds are results of float arithmetic and are compared with a tolerance.
    EXPECT_NEAR(r.minX, 0.05f, 1e-5f);
    EXPECT_NEAR(r.maxY, 0.9f, 1e-5f);
    EXPECT_EQ(right->interaction, 0x8u);
    EXPECT_EQ(right->focusGridX, 2);
    EXPECT_EQ(right->focusGridY, 3);
    // The knob 30 units above its panel's centre, in the panel's units.
    ASSERT_EQ(right->children.size(), 1u);
    UIComponent* knob = right->children[0];
    EXPECT_EQ(knob->nameId, tq::hashString("PanelKnob"));
    EXPECT_EQ(knob->workArea.right, 100.0f);
    // 30 of 100 units above the middle is 0.5 + 0.3 = 0.8. The miss at 0.7 lies 10 units below the
    // knob's centre.
    EXPECT_EQ(knob->hitTest({0.75f, 0.8f, 0}, flags::kPointer, -1, -1), knob);
    EXPECT_EQ(knob->hitTest({0.75f, 0.7f, 0}, flags::kPointer, -1, -1), nullptr);

    // The panels follow the screen's state.
    tree->setStateByName("closed");
    EXPECT_FALSE(left->active);
    tree->setStateByName("open");
    EXPECT_TRUE(left->active);

    // The button: 64 units of the screen, moved to its bottom edge, hit only on its disc.
    EXPECT_EQ(button->keyMask, 5u);
    EXPECT_EQ(button->cursorMask, 1u);
    ASSERT_NE(button->hitMask, nullptr);
    EXPECT_EQ(button->hitMask->width, 64u);
    r = button->getOwnBounds();
    EXPECT_NEAR(r.minY, 0.0f, 1e-5f);
    EXPECT_NEAR(r.maxY, 64.0f / 1080, 1e-5f);
    // 64 units centred on a width of 1920 start at 960 - 32 = 928.
    EXPECT_NEAR(r.minX, 928.0f / 1920, 1e-5f);
    const float middleY = 32.0f / 1080;
    // The last two arguments are cursor and key. Cursor 0 with key 2 passes both masks, and the
    // point is the centre of the disc, half of 64 units above the bottom edge.
    EXPECT_EQ(button->hitTest({0.5f, middleY, 0}, flags::kPointer, 0, 2), button);
    // About 2 units in from the left and 1 up from the bottom: inside the rectangle, so it is the
    // hit mask that turns the point down.
    EXPECT_EQ(button->hitTest({r.minX + 0.001f, r.minY + 0.001f, 0}, flags::kPointer, 0, 0), nullptr);
    // The same point as the successful hit, but cursor 1 is not in the cursor mask.
    EXPECT_EQ(button->hitTest({0.5f, middleY, 0}, flags::kPointer, 1, 0), nullptr);
}

} // namespace
