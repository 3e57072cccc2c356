#include "engine/animation/skeleton_pose.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <numbers>

namespace tq {
namespace {

Matrix4x4 placement(const Vector3& position, const Quaternion& rotation) {
    Transform t;
    t.position = position;
    t.rotation = rotation;
    return t.currentMatrix();
}

Matrix4x4 inverseOf(const Matrix4x4& m) {
    Matrix4x4 out;
    EXPECT_TRUE(m.inverse(out));
    return out;
}

Vector3 translationOf(const Matrix4x4& m) { return {m(3, 0), m(3, 1), m(3, 2)}; }

// "root" at (1, 0, 0) turned a quarter about z, "arm" 2 along the root's y axis: in the model the
// arm sits at (-1, 0, 0) and, being a child that sorts first, second in order. Inverse bind poses
// are those of this rest pose.
class SkeletonPoseTest : public testing::Test {
protected:
    SkeletonPoseTest() {
        const Matrix4x4 rootRest = placement({1, 0, 0}, test::turn(std::numbers::pi_v<float> / 2, {0, 0, 1}));
        const Matrix4x4 armRest = placement({0, 2, 0}, {});
        skeleton.addJoints({SkeletonJoint("root", "", inverseOf(rootRest), rootRest),
                            SkeletonJoint("arm", "root", inverseOf(armRest * rootRest), armRest)});
    }

    static constexpr size_t kRoot = 0;
    static constexpr size_t kArm = 1;
    Skeleton skeleton;
};

TEST_F(SkeletonPoseTest, BindingSizesTheListsAndRestsTheTransforms) {
    SkeletonPose pose;
    pose.transforms.resize(7);
    pose.setSkeleton(&skeleton);
    EXPECT_EQ(pose.skeleton(), &skeleton);
    ASSERT_EQ(pose.transforms.size(), 2u);
    EXPECT_EQ(pose.worldMatrices().size(), 2u);
    EXPECT_EQ(pose.skinningMatrices().size(), 2u);
    EXPECT_TRUE(test::isNear(pose.transforms[kRoot].position, Vector3{1, 0, 0}));
    EXPECT_TRUE(test::isNear(pose.skinningMatrices()[kArm], kIdentity4x4));
}

TEST_F(SkeletonPoseTest, WorldMatricesApplyEachLocalTransformThenItsParents) {
    SkeletonPose pose;
    pose.setSkeleton(&skeleton);
    pose.updateWorldMatrices();
    EXPECT_TRUE(test::isNear(translationOf(pose.worldMatrices()[kRoot]), Vector3{1, 0, 0}));
    EXPECT_TRUE(test::isNear(translationOf(pose.worldMatrices()[kArm]), Vector3{-1, 0, 0}));

    pose.transforms[kRoot].moveTo({0, 0, 3});
    pose.updateWorldMatrices();
    EXPECT_TRUE(test::isNear(translationOf(pose.worldMatrices()[kArm]), Vector3{-2, 0, 3}));
}

TEST_F(SkeletonPoseTest, SkinningMatricesAreIdentityAtTheBindPoseAndMoveWithTheJoints) {
    SkeletonPose pose;
    pose.setSkeleton(&skeleton);
    pose.updateWorldMatrices();
    pose.updateSkinningMatrices();
    for (const Matrix4x4& m : pose.skinningMatrices())
        EXPECT_TRUE(test::isNear(m, kIdentity4x4));

    // Lifting the root lifts every skinned vertex by the same amount.
    pose.transforms[kRoot].moveTo({1, 0, 5});
    pose.updateWorldMatrices();
    pose.updateSkinningMatrices();
    for (const Matrix4x4& m : pose.skinningMatrices())
        EXPECT_TRUE(test::isNear(translationOf(m), Vector3{0, 0, 5}));
}

TEST_F(SkeletonPoseTest, PassesStayWithinTheBoundLists) {
    // An unbound pose has nothing to update.
    {
        SkeletonPose pose;
        pose.updateWorldMatrices();
        pose.updateSkinningMatrices();
        EXPECT_TRUE(pose.worldMatrices().empty());
    }
    // A skeleton that grew after binding: the passes cover the joints the lists hold.
    {
        Skeleton growing;
        growing.addJoints({SkeletonJoint("a", "", {}, {})});
        SkeletonPose pose;
        pose.setSkeleton(&growing);
        growing.addJoints({SkeletonJoint("b", "a", {}, {}), SkeletonJoint("c", "b", {}, {})});
        pose.updateWorldMatrices();
        pose.updateSkinningMatrices();
        EXPECT_EQ(pose.worldMatrices().size(), 1u);
    }
    // Unbinding keeps the lists as they were.
    {
        SkeletonPose pose;
        pose.setSkeleton(&skeleton);
        pose.setSkeleton(nullptr);
        EXPECT_EQ(pose.transforms.size(), 2u);
        pose.updateWorldMatrices();
    }
}

} // namespace
} // namespace tq
