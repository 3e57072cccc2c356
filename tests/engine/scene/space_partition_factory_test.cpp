/*
 * Checks how a space partition is made from a kind's name and from an XML group element. The name
 * alone picks the kind, whatever its case, and a name that matches none gives null. Reading a
 * group looks up its type the same way and then configures the new partition from the element's
 * other attributes.
 */
#include "engine/scene/space_partition_factory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

namespace {

using tq::EntityInterface;
using tq::Light;
using tq::PartitionKind;

TEST(SpacePartitionFactoryTest, NamesTheFiveKindsInAnyCase) {
    struct Case {
        const char* name;
        PartitionKind kind;
    };
    const Case cases[] = {
        {"bsp", PartitionKind::BSP},           {"BSPH", PartitionKind::BSPH},     {"bVh", PartitionKind::BVH},
        {"LINEAR", PartitionKind::Linear},     {"QuadTree", PartitionKind::Quadtree},
    };
    for (const Case& c : cases) {
        auto partition = tq::createSpacePartition<EntityInterface*>(c.name);
        ASSERT_NE(partition, nullptr) << c.name;
        EXPECT_EQ(partition->kind(), c.kind) << c.name;
        EXPECT_EQ(partition->renderFlags, 0xFFFFFFFFu) << c.name;
        EXPECT_NE(tq::createSpacePartition<Light*>(c.name), nullptr) << c.name;
    }
    // The whole name has to match: a trailing space or a longer word that starts with a kind's
    // name is refused, as is the empty name.
    for (const char* name : {"", "octree", "bsp ", "linearspace"})
        EXPECT_EQ(tq::createSpacePartition<EntityInterface*>(name), nullptr) << name;
}

TEST(SpacePartitionFactoryTest, ReadsTheKindOfTheGroupAndConfiguresIt) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<groups>
        <group type="Linear" visible="false"/>
        <group type="quadtree" visible="false"/>
        <group name="untyped"/>
        <group type="kd"/>
      </groups>)"),
              tinyxml2::XML_SUCCESS);
    // The elements belong to the document, and the steps below rely on the order of the groups:
    // Linear, quadtree, untyped, kd.
    const tinyxml2::XMLElement* group = document.RootElement()->FirstChildElement();
    auto linear = tq::readSpacePartition<EntityInterface*>(group);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->renderFlags, 0xC6u);
    // Without its "split" the quadtree keeps its defaults, and is still made.
    auto quadtree = tq::readSpacePartition<EntityInterface*>(group->NextSiblingElement());
    ASSERT_NE(quadtree, nullptr);
    EXPECT_EQ(quadtree->kind(), PartitionKind::Quadtree);
    // The same visible="false" that gave the linear group 0xC6 leaves no mark here, as the flags
    // are still all set.
    EXPECT_EQ(quadtree->renderFlags, 0xFFFFFFFFu);
    {
        // No type.
        EXPECT_EQ(tq::readSpacePartition<EntityInterface*>(group->NextSiblingElement()->NextSiblingElement()),
                  nullptr);
    }
    {
        // A type that names no kind.
        EXPECT_EQ(tq::readSpacePartition<EntityInterface*>(document.RootElement()->LastChildElement()), nullptr);
    }
    {
        // No element.
        EXPECT_EQ(tq::readSpacePartition<EntityInterface*>(nullptr), nullptr);
    }
}

} // namespace
