#include "tools/anim_tool.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/skeleton.h"
#include "engine/animation/skeleton_pose.h"
#include "engine/core/resource_manager.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq {
namespace {

int run(const std::vector<std::string>& words, std::string& errors) {
    return test::runTool(runAnimTool, "tq-animtool", words, errors);
}

// An arm authored as text, converted, then loaded and played by the engine.
TEST(AnimToolTest, WritesFilesTheEngineLoadsAndPlays) {
    const test::TempDir dir;
    const std::string skeletonText = dir.write("arm.txt",
                                               "joint shoulder -\n"
                                               "joint elbow shoulder position 0 2 0\n"
                                               "joint hand elbow position 0 1 0\n");
    const std::string clipText = dir.write("wave.txt",
                                           "rate 4\n"
                                           "loop\n"
                                           "track elbow\n"
                                           "frame\n"
                                           "key elbow position 0 2 0\n"
                                           "frame\n"
                                           "key elbow position 0 2 0 rotation 0 0 90\n"
                                           "frame\n"
                                           "key elbow rotation 0 0 0\n");
    std::string errors;
    ASSERT_EQ(run({"skeleton", skeletonText, dir.file("arm.skel")}, errors), 0) << errors;
    ASSERT_EQ(run({"clip", clipText, dir.file("wave.anim")}, errors), 0) << errors;

    ResourceManager manager;
    Skeleton* skeleton = resourceCast<Skeleton>(manager.get(dir.file("arm.skel")));
    AnimationClip* clip = resourceCast<AnimationClip>(manager.get(dir.file("wave.anim")));
    ASSERT_TRUE(skeleton && clip);
    EXPECT_EQ(skeleton->jointCount(), 3u);
    EXPECT_FLOAT_EQ(clip->duration, 0.5f);

    // A quarter of a second in, the elbow has turned a quarter about z: the hand points along -x.
    SkeletonPose pose;
    pose.setSkeleton(skeleton);
    clip->sample(0.25f, *skeleton, pose.transforms);
    pose.updateWorldMatrices();
    pose.updateSkinningMatrices();
    const Matrix4x4& hand = pose.worldMatrices()[skeleton->findJoint(hashString("hand"))];
    EXPECT_TRUE(test::isNear(Vector3{hand(3, 0), hand(3, 1), hand(3, 2)}, Vector3{-1, 2, 0}));
    // The shoulder keeps its bind pose.
    EXPECT_TRUE(test::isNear(pose.skinningMatrices()[skeleton->findJoint(hashString("shoulder"))], kIdentity4x4));
}

TEST(AnimToolTest, ReportsWrongUseAndFailures) {
    const test::TempDir dir;
    std::string errors;
    // Too few words, or an unknown kind: usage.
    {
        EXPECT_EQ(run({"skeleton", "in.txt"}, errors), 2);
        EXPECT_NE(errors.find("usage: tq-animtool skeleton|clip"), std::string::npos) << errors;
        EXPECT_EQ(run({"mesh", "in.txt", "out"}, errors), 2);
    }
    // A description that cannot be read.
    {
        EXPECT_EQ(run({"clip", dir.file("missing.txt"), dir.file("out.anim")}, errors), 1);
        EXPECT_NE(errors.find("cannot read"), std::string::npos) << errors;
    }
    // A mistake in the description: named with its file and line, nothing written.
    {
        const std::string text = dir.write("bad.txt", "rate 10\nkey hip\n");
        EXPECT_EQ(run({"clip", text, dir.file("bad.anim")}, errors), 1);
        EXPECT_NE(errors.find("bad.txt: line 2: a key needs a frame first"), std::string::npos) << errors;
        EXPECT_FALSE(dir.exists("bad.anim"));
    }
    // An output that cannot be written.
    {
        const std::string text = dir.write("ok.txt", "joint a -\n");
        EXPECT_EQ(run({"skeleton", text, dir.file("no/such/folder/a.skel")}, errors), 1);
        EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    }
}

} // namespace
} // namespace tq
