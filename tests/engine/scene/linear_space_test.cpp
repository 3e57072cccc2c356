/*
 * Checks a space that keeps its items in a plain list: adding stores the entity, rebuilding leaves
 * the list alone, and the render flags come from the XML group element.
 */
#include "engine/scene/linear_space.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

using tq::EntityInterface;
using tq::LinearSpace;

TEST(LinearSpaceTest, IsAlwaysSmallAndHasNothingToBuild) {
    LinearSpace<EntityInterface*> space;
    EXPECT_EQ(space.kind(), tq::PartitionKind::Linear);
    EXPECT_EQ(static_cast<uint32_t>(space.kind()), 0x53503030u);
    // With a threshold of 0 a single item is already over the limit, yet isSmall() must still
    // hold, so the answer does not depend on the threshold.
    space.threshold = 0;
    tq::test::PlacedEntity entity(tq::test::makeSphere({0, 0, 0}, 1));
    space.add(&entity);
    EXPECT_TRUE(space.isSmall());
    space.rebuild();
    EXPECT_EQ(space.items.size(), 1u);
}

TEST(LinearSpaceTest, ReadsItsRenderFlagsFromTheGroup) {
    struct Case {
        const char* xml;
        uint32_t flags;
    };
    // visible="false" clears 0x1 and static="true" sets 0x8, turning 0xC7 into 0xCE.
    const Case cases[] = {
        {R"(<group type="linear"/>)", 0xC7},
        {R"(<group type="linear" visible="false" static="true"/>)", 0xCE},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        LinearSpace<EntityInterface*> space;
        EXPECT_TRUE(space.readXml(document.RootElement())) << c.xml;
        EXPECT_EQ(space.renderFlags, c.flags) << c.xml;
    }
    LinearSpace<EntityInterface*> space;
    // A null element is refused, and the flags keep every bit set, as in a space that was never
    // read.
    EXPECT_FALSE(space.readXml(nullptr));
    EXPECT_EQ(space.renderFlags, 0xFFFFFFFFu);
}

} // namespace
