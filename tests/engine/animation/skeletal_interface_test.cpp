#include "engine/animation/skeletal_interface.h"

#include "engine/animation/skeleton.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The least a part needs: its own transform and a state machine slot.
class Part : public tq::SkeletalInterface {
public:
    void setStateMachine(tq::AnimationStateMachine* machine) override { machine_ = machine; }
    tq::AnimationStateMachine* stateMachine() override { return machine_; }
    tq::HierarchyTransform& skeletalTransform() override { return transform_; }

private:
    tq::AnimationStateMachine* machine_ = nullptr;
    tq::HierarchyTransform transform_;
};

void hang(Part& child, Part& parent, tq::NameId joint) {
    child.parent = &parent;
    child.parentJoint = joint;
    parent.children.push_back(&child);
}

TEST(SkeletalInterfaceTest, Defaults) {
    Part part;
    EXPECT_EQ(part.parent, nullptr);
    EXPECT_EQ(part.parentJoint, 0u);
    EXPECT_TRUE(part.children.empty());
    EXPECT_EQ(part.frameStamp, 0u);
    EXPECT_EQ(part.skeleton(), nullptr);
    EXPECT_EQ(part.worldMatrix(), tq::kIdentity4x4);
}

TEST(SkeletalInterfaceTest, SetSkeletonBindsThePose) {
    tq::Skeleton skeleton;
    skeleton.addJoints({tq::SkeletonJoint("root", "", tq::kIdentity4x4, tq::kIdentity4x4),
                        tq::SkeletonJoint("arm", "root", tq::kIdentity4x4, tq::kIdentity4x4)});
    Part part;
    part.setSkeleton(&skeleton);
    EXPECT_EQ(part.skeleton(), &skeleton);
    EXPECT_EQ(part.pose()->skeleton(), &skeleton);
    EXPECT_EQ(part.pose()->transforms.size(), 2u);
    part.setSkeleton(nullptr);
    EXPECT_EQ(part.skeleton(), nullptr);
}

TEST(SkeletalInterfaceTest, DestroyingEitherSideUnlinks) {
    Part parent;
    Part kept;
    auto leaving = std::make_unique<Part>();
    hang(kept, parent, 7);
    hang(*leaving, parent, 8);
    auto grandparent = std::make_unique<Part>();
    hang(parent, *grandparent, 9);
    leaving.reset();
    ASSERT_EQ(parent.children.size(), 1u);
    EXPECT_EQ(parent.children[0], &kept);
    grandparent.reset();
    EXPECT_EQ(parent.parent, nullptr);
    EXPECT_EQ(parent.parentJoint, 0u);
    {
        Part shortLived;
        hang(shortLived, kept, 1);
        Part other;
        hang(other, kept, 2);
    }
    EXPECT_TRUE(kept.children.empty());
}

} // namespace
