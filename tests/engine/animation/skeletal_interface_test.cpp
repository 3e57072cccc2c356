/*
 * Checks how parts hang from each other's joints and how animation and placement then run through
 * them. Attaching links both sides, the child in the parent's list and the parent and joint name
 * in the child, and these links must stay in step through moves, refusals and destruction. In a
 * frame, animate fills the local transforms from the state machine; updatePose then builds the
 * matrices for one part, while updateHierarchy also goes down to the children. Listeners that
 * write into one shared list make the order of these passes visible.
 */
#include "engine/animation/skeletal_interface.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/animation/skeleton.h"

#include "tests/engine/animation/blend_fixtures.h"
#include "tests/engine/animation/skeletal_parts.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tq {
namespace {

using test::Part;
using test::RecordingListener;

NameId id(const char* name) { return hashString(name); }

// Joints "root" (at the origin) and "hand" (two units up), the skeleton of every parent here.
Skeleton makeArm() {
    Matrix4x4 up;
    // Row 3 holds the translation, so this lifts the joint by 2 along y.
    up.setRow(3, {0, 2, 0, 1});
    Skeleton skeleton;
    skeleton.addJoints({SkeletonJoint("root", "", kIdentity4x4, kIdentity4x4), SkeletonJoint("hand", "root", kIdentity4x4, up)});
    return skeleton;
}

TEST(SkeletalInterfaceTest, Defaults) {
    Part part;
    EXPECT_EQ(part.parent, nullptr);
    // Zero stands for no joint, the value detaching puts back.
    EXPECT_EQ(part.parentJoint, 0u);
    EXPECT_TRUE(part.children.empty());
    EXPECT_EQ(part.frameStamp, 0u);
    EXPECT_EQ(part.skeleton(), nullptr);
    EXPECT_EQ(part.attachFrame.matrix, kIdentity4x4);
    // The qualified call bypasses any override in Part and asks the base class itself.
    EXPECT_EQ(part.SkeletalInterface::worldMatrix(), kIdentity4x4);
}

TEST(SkeletalInterfaceTest, SetSkeletonBindsThePose) {
    Skeleton skeleton = makeArm();
    Part part;
    part.setSkeleton(&skeleton);
    EXPECT_EQ(part.skeleton(), &skeleton);
    EXPECT_EQ(part.pose()->skeleton(), &skeleton);
    // Binding sizes the pose to the skeleton, one transform for each of its two joints.
    EXPECT_EQ(part.pose()->transforms.size(), 2u);
    part.setSkeleton(nullptr);
    EXPECT_EQ(part.skeleton(), nullptr);
}

TEST(SkeletalInterfaceTest, AttachingMovesTheChild) {
    Skeleton skeleton = makeArm();
    Part first, second, child;
    first.setSkeleton(&skeleton);
    second.setSkeleton(&skeleton);
    ASSERT_TRUE(first.attachToJoint(&child, id("hand")));
    EXPECT_EQ(child.parent, &first);
    EXPECT_EQ(child.parentJoint, id("hand"));
    // The child's transform hangs from its own attach frame, not from the parent's transform. The
    // frame carries the joint's placement, so the child's own offset stays separate from it.
    EXPECT_EQ(child.transform.parent(), &child.attachFrame);
    // Attaching without a detach first moves the child: it leaves the first parent's list, so it
    // never stands in two. The child needs no skeleton of its own; the joint is looked up in the
    // parent's.
    ASSERT_TRUE(second.attachToJoint(&child, id("root")));
    EXPECT_TRUE(first.children.empty());
    EXPECT_EQ(second.children, std::vector<SkeletalInterface*>{&child});
    EXPECT_EQ(child.parent, &second);
    EXPECT_EQ(child.parentJoint, id("root"));
    ASSERT_TRUE(second.detach(&child));
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.parentJoint, 0u);
    EXPECT_EQ(child.transform.parent(), nullptr);
}

TEST(SkeletalInterfaceTest, RefusalsChangeNothing) {
    Skeleton skeleton = makeArm();
    Part top, middle, bottom, bare, stranger;
    for (Part* part : {&top, &middle, &bottom})
        part->setSkeleton(&skeleton);
    ASSERT_TRUE(top.attachToJoint(&middle, id("hand")));
    ASSERT_TRUE(middle.attachToJoint(&bottom, id("hand")));
    // Run after each group of refusals, so a call that returns false but has already changed a
    // link is caught.
    auto unchanged = [&] {
        EXPECT_EQ(top.parent, nullptr);
        EXPECT_EQ(middle.parent, &top);
        EXPECT_EQ(bottom.parent, &middle);
        EXPECT_EQ(top.children, std::vector<SkeletalInterface*>{&middle});
        EXPECT_EQ(middle.children, std::vector<SkeletalInterface*>{&bottom});
        EXPECT_TRUE(bottom.children.empty());
        EXPECT_EQ(stranger.parent, nullptr);
    };
    {
        // A null child.
        EXPECT_FALSE(top.attachToJoint(nullptr, id("hand")));
        unchanged();
    }
    {
        // A joint the skeleton lacks, and a part without a skeleton.
        EXPECT_FALSE(top.attachToJoint(&stranger, id("foot")));
        EXPECT_FALSE(bare.attachToJoint(&stranger, id("hand")));
        unchanged();
    }
    {
        // Loops: a part on itself, a part on one hanging below it.
        EXPECT_FALSE(top.attachToJoint(&top, id("hand")));
        // The top part is two levels above the bottom one, so refusing this loop takes a walk up
        // all ancestors and not just a look at the direct parent. An accepted loop would make the
        // recursion over children endless.
        EXPECT_FALSE(bottom.attachToJoint(&top, id("hand")));
        EXPECT_FALSE(bottom.attachToJoint(&middle, id("hand")));
        unchanged();
    }
    {
        // Detaching a part from one that is not its parent, or null.
        EXPECT_FALSE(top.detach(&bottom));
        EXPECT_FALSE(top.detach(&stranger));
        EXPECT_FALSE(top.detach(nullptr));
        unchanged();
    }
}

TEST(SkeletalInterfaceTest, DestroyingEitherSideUnlinks) {
    Skeleton skeleton = makeArm();
    Part parent, kept;
    parent.setSkeleton(&skeleton);
    kept.setSkeleton(&skeleton);
    // Held by pointer so that it can be destroyed in mid-test while the parts linked to it live
    // on.
    auto leaving = std::make_unique<Part>();
    ASSERT_TRUE(parent.attachToJoint(&kept, id("hand")));
    ASSERT_TRUE(parent.attachToJoint(leaving.get(), id("root")));
    auto grandparent = std::make_unique<Part>();
    grandparent->setSkeleton(&skeleton);
    ASSERT_TRUE(grandparent->attachToJoint(&parent, id("hand")));
    leaving.reset();
    EXPECT_EQ(parent.children, std::vector<SkeletalInterface*>{&kept});
    // Destroying a parent clears all three links in its child; otherwise the child would keep
    // pointers to a dead part.
    grandparent.reset();
    EXPECT_EQ(parent.parent, nullptr);
    EXPECT_EQ(parent.parentJoint, 0u);
    EXPECT_EQ(parent.transform.parent(), nullptr);
    {
        Part shortLived;
        ASSERT_TRUE(kept.attachToJoint(&shortLived, id("root")));
        Part other;
        ASSERT_TRUE(kept.attachToJoint(&other, id("hand")));
    }
    // Locals die in reverse order, so the later child left the list first and the earlier one
    // after it. Both removed themselves without a detach.
    EXPECT_TRUE(kept.children.empty());
}

// animate updates and evaluates only with an active state, and tells its listeners either way.
TEST(SkeletalInterfaceTest, AnimateTellsTheAnimationListeners) {
    Skeleton skeleton = test::makeSkeleton({"a"});
    std::vector<std::string> heard;
    RecordingListener listener("animated", heard);
    RecordingListener posed("posed", heard);
    Part part;
    part.setSkeleton(&skeleton);
    part.animationListeners.push_back(&listener);
    part.poseListeners.push_back(&posed);
    part.animate(1, 1, 0.1f);
    EXPECT_TRUE(heard.empty());  // no machine

    AnimationStateMachine empty;
    part.setStateMachine(&empty);
    // A marker value: with no active state nothing is evaluated, so the 7 is still there
    // afterwards even though the listener was told.
    part.pose()->transforms[0].position.x = 7;
    part.animate(1, 1, 0.1f);
    EXPECT_EQ(heard, std::vector<std::string>{"animated"});
    EXPECT_EQ(part.pose()->transforms[0].position.x, 7);

    tinyxml2::XMLDocument document;
    document.Parse(R"(<asmp rid="ASMP"><state name="s"><blender type="fixed" x="3"/></state></asmp>)");
    AnimationStateMachine machine;
    ASSERT_EQ(machine.loadFromXml(document.RootElement(), nullptr), ResourceState::Loaded);
    part.setStateMachine(&machine);
    part.animate(1, 1, 0.1f);
    EXPECT_EQ(part.pose()->transforms[0].position.x, 3);
    // Until this call the pose listener has heard nothing, since animate changes local transforms
    // only. Here the world matrices are built, and the x of 3 turns up in their translation row.
    part.updatePose();
    EXPECT_EQ(heard, (std::vector<std::string>{"animated", "animated", "posed"}));
    EXPECT_EQ(part.pose()->worldMatrices()[0](3, 0), 3);
}

TEST(SkeletalInterfaceTest, HierarchyFollowsTheParentsJoint) {
    Skeleton skeleton = makeArm();
    std::vector<std::string> heard;
    RecordingListener parentHeard("parent", heard), firstHeard("first", heard), secondHeard("second", heard);
    Part parent, first, second;
    parent.setSkeleton(&skeleton);
    first.setSkeleton(&skeleton);
    second.setSkeleton(&skeleton);
    parent.poseListeners.push_back(&parentHeard);
    first.poseListeners.push_back(&firstHeard);
    second.poseListeners.push_back(&secondHeard);
    parent.transform.position = {5, 0, 0};
    // The position is written directly, so the version is raised by hand to mark the change.
    ++parent.transform.version;
    ASSERT_TRUE(parent.attachToJoint(&first, id("hand")));
    ASSERT_TRUE(parent.attachToJoint(&second, id("root")));

    parent.updateHierarchy(0, 1, 0);
    // A parent comes before its children because their attach frames are taken from its finished
    // joints; the children follow in the order they were attached.
    EXPECT_EQ(heard, (std::vector<std::string>{"parent", "first", "second"}));
    // The parent's 5 along x plus the hand's 2 along y.
    EXPECT_TRUE(test::isNear(first.transform.world().position, Vector3{5, 2, 0}));
    EXPECT_TRUE(test::isNear(second.transform.world().position, Vector3{5, 0, 0}));
    // The child's own joints are placed in its pose from its skeleton's rest.
    EXPECT_TRUE(test::isNear(first.pose()->worldMatrices()[1].row(3), Vector4{0, 2, 0, 1}));

    // A parent skeleton without the joint keeps the last attach frame.
    Skeleton other = test::makeSkeleton({"root"});
    // The attachments survive the change of skeleton and are looked up by name again. This one has
    // a root but no hand, so the second child follows the parent to 9 at the new root's rest
    // height, while the first stays at {5, 2, 0}: its frame holds a world placement and does not
    // move with the parent.
    parent.setSkeleton(&other);
    parent.transform.position = {9, 0, 0};
    ++parent.transform.version;
    parent.updateHierarchy(0, 1, 0);
    EXPECT_TRUE(test::isNear(first.transform.world().position, Vector3{5, 2, 0}));
    EXPECT_TRUE(test::isNear(second.transform.world().position, Vector3{9, test::kRestY, 0}));
}

} // namespace
} // namespace tq
