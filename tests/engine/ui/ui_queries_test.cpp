/*
 * Checks the searches over a component tree by id, name and type, and the cast that goes with
 * them. The fixture builds a small tree in which names repeat at different depths and one node has
 * its own class, so both the visiting order and the type filter show in the results. Searches
 * include the component they start from and visit a parent before its children. The last test
 * repeats the lookups on a tree loaded from a sample file.
 */
#include "engine/ui/ui_component.h"

#include "engine/core/resource_manager.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tq::NameId;
using tq::UIComponent;

// A component class of the tests' own: only the exact class passes its class test.
class Special : public UIComponent {
    TQ_RESOURCE_CLASS(Special)
};

// The default argument is evaluated on each call, so every call without a third argument makes a
// new component. A null name gives id 0, which the searches treat as an id like any other.
UIComponent* named(UIComponent* parent, const char* name, UIComponent* c = new UIComponent) {
    c->nameId = name ? tq::hashString(name) : 0;
    if (parent)
        parent->addChild(c);
    return c;
}

// root
//   a "Item"
//     a1 (unnamed)
//     a2 "Leaf"
//   b "Leaf" (Special)
//     b1 "Item"
class UIQueriesTest : public testing::Test {
protected:
    UIQueriesTest() {
        root.nameId = tq::hashString("Root");
        a = named(&root, "Item");
        a1 = named(a, nullptr);
        a2 = named(a, "Leaf");
        b = named(&root, "Leaf", new Special);
        b1 = named(b, "Item");
    }

    UIComponent root;
    UIComponent *a, *a1, *a2, *b, *b1;
};

TEST_F(UIQueriesTest, FindByIdSearchesDepthFirst) {
    EXPECT_EQ(root.findById(tq::hashString("Root")), &root);
    EXPECT_EQ(root.findById(0), a1);
    // a2 is found before b although b is nearer the root, because the whole branch under a is
    // searched first.
    EXPECT_EQ(root.findById(tq::hashString("Leaf")), a2);
    EXPECT_EQ(root.findById(tq::hashString("Item")), a);
    EXPECT_EQ(b->findById(tq::hashString("Item")), b1);
    EXPECT_EQ(root.findById(tq::hashString("Nothing")), nullptr);
    // An unnamed start finds itself.
    EXPECT_EQ(a1->findById(0), a1);
}

TEST_F(UIQueriesTest, FindAllByIdAppendsInSearchOrder) {
    UIComponent other;
    std::vector<UIComponent*> found{&other};
    // Matches are added behind what the vector already holds, so &other stays in front.
    root.findAllById(tq::hashString("Item"), found);
    EXPECT_EQ(found, (std::vector<UIComponent*>{&other, a, b1}));
    std::vector<Special*> special;
    // The vector's element type filters the matches: a2 is also called "Leaf" but is skipped as no
    // Special, and the search goes on to b.
    root.findAllById(tq::hashString("Leaf"), special);
    EXPECT_EQ(special, (std::vector<Special*>{static_cast<Special*>(b)}));
    std::vector<Special*> all;
    root.collectByType(all);
    EXPECT_EQ(all.size(), 1u);
    std::vector<UIComponent*> components;
    root.collectByType(components);
    EXPECT_EQ(components, (std::vector<UIComponent*>{&root, a, a1, a2, b, b1}));
}

TEST_F(UIQueriesTest, FindByNameLetsTheFirstMatchDecide) {
    EXPECT_EQ(root.findByName<UIComponent>("Leaf"), a2);
    // The first "Leaf" is a plain component: no Special, though one comes later.
    EXPECT_EQ(root.findByName<Special>("Leaf"), nullptr);
    EXPECT_EQ(b->findByName<Special>("Leaf"), b);
    EXPECT_EQ(root.findByName<UIComponent>("Nothing"), nullptr);
}

TEST_F(UIQueriesTest, ComponentCastTakesComponentsAndResources) {
    EXPECT_EQ(tq::componentCast<UIComponent>(b), b);
    EXPECT_EQ(tq::componentCast<Special>(b), b);
    EXPECT_EQ(tq::componentCast<Special>(a), nullptr);
    EXPECT_EQ(tq::componentCast<UIComponent>(static_cast<tq::Resource*>(nullptr)), nullptr);
    tq::UISoftPointer pointer;
    // A soft pointer is a Resource but no component, so the cast gives null instead of a wrongly
    // typed pointer.
    EXPECT_EQ(tq::componentCast<UIComponent>(static_cast<tq::Resource*>(&pointer)), nullptr);
}

TEST_F(UIQueriesTest, CloneIsFoundAfterItsSource) {
    auto* copy = static_cast<UIComponent*>(a->clone());
    // The copy keeps its source's name and is added after b, so the matches are a, b1 and then the
    // copy.
    root.addChild(copy);
    EXPECT_EQ(root.findById(tq::hashString("Item")), a);
    std::vector<UIComponent*> items;
    root.findAllById(tq::hashString("Item"), items);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.back(), copy);
}

TEST(UIQueriesSampleTest, SampleNameInTwoBranches) {
    tq::ResourceManager manager;
    auto* tree =
        tq::resourceCast<UIComponent>(manager.get(tq::test::sourceDir() + "/data/ui/Samples/SampleTree.xml"));
    ASSERT_NE(tree, nullptr);
    std::vector<UIComponent*> knobs;
    tree->findAllById(tq::hashString("PanelKnob"), knobs);
    ASSERT_EQ(knobs.size(), 2u);
    EXPECT_EQ(knobs[0]->parent->nameId, tq::hashString("LeftPanel"));
    EXPECT_EQ(knobs[1]->parent->nameId, tq::hashString("RightPanel"));
    EXPECT_EQ(tree->findByName<UIComponent>("PanelKnob"), knobs[0]);
}

} // namespace
