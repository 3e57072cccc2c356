#include "engine/animation/animation_clip.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tq {
namespace {

Transform at(const Vector3& position) {
    Transform t;
    t.position = position;
    return t;
}

// Joints "a", "b", "c", each a root resting at (0, 0, 10 + index); a clip of 4 frames at 8 frames
// a second whose two tracks move "b" to (k, 0, 0) and "c" to (0, k, 0) in frame k.
class AnimationClipTest : public testing::Test {
protected:
    AnimationClipTest() {
        std::vector<SkeletonJoint> joints;
        for (int i = 0; i < 3; ++i) {
            Matrix4x4 rest;
            rest.setRow(3, {0, 0, 10.0f + i, 1});
            joints.emplace_back(std::string(1, static_cast<char>('a' + i)), "", Matrix4x4{}, rest);
        }
        skeleton.addJoints(std::move(joints));
        clip.frameRate = 8;
        clip.trackNames = {"b", "c"};
        clip.trackIds = {hashString("b"), hashString("c")};
        for (int k = 0; k < 4; ++k) {
            const float f = static_cast<float>(k);
            clip.frames.push_back({{at({f, 0, 0}), at({0, f, 0})}, f / 8});
        }
        clip.duration = 4.0f / 8;
        pose = std::vector<Transform>(3, at({7, 7, 7}));
    }

    Skeleton skeleton;
    AnimationClip clip;
    std::vector<Transform> pose;
};

TEST_F(AnimationClipTest, SampleBlendsTheFramesAroundTheTimeAndWraps) {
    const struct {
        float time;
        float expected;
    } cases[] = {
        {0, 0},         // the first frame
        {0.125f, 1},    // x = 1 exactly: frame 1 alone
        {0.0625f, 0.5f},
        {0.4375f, 1.5f}, // x = 3.5: frames 3 and 0 (the ceiling wraps), halfway
        {0.5f, 0},      // one length on: frame 0 again
        {1.375f, 3},    // x = 11: frame 3
    };
    for (const auto& c : cases) {
        clip.sample(c.time, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{c.expected, 0, 0})) << "time " << c.time;
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{0, c.expected, 0})) << "time " << c.time;
        EXPECT_TRUE(test::isNear(pose[0].position, Vector3{7, 7, 7})) << "untracked joint, time " << c.time;
    }
}

TEST_F(AnimationClipTest, SampleBlendsRotationsSpherically) {
    const float quarter = std::numbers::pi_v<float> / 2;
    clip.frames[0].transforms[0].rotation = {};
    clip.frames[1].transforms[0].rotation = test::turn(quarter, {0, 1, 0});
    clip.sample(0.0625f, skeleton, pose);
    EXPECT_TRUE(test::isSameRotation(pose[1].rotation, test::turn(quarter / 2, {0, 1, 0})));
}

TEST_F(AnimationClipTest, IndexedTracksWriteTheirJointIndicesAndIgnoreNames) {
    clip.indexed = true;
    clip.jointIndices = {0, 7};
    clip.trackIds = {hashString("c"), hashString("b")};
    clip.sample(0.125f, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[0].position, Vector3{1, 0, 0}));
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{7, 7, 7}));
    EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
}

TEST_F(AnimationClipTest, TracksWithoutAJointInThePoseAreSkipped) {
    clip.trackIds[0] = hashString("missing");
    pose.resize(2);
    clip.sample(0.125f, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[0].position, Vector3{7, 7, 7}));
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{7, 7, 7}));
}

TEST_F(AnimationClipTest, SampleFrameCopiesOneFrameUnblended) {
    clip.sampleFrame(3, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{3, 0, 0}));
    EXPECT_TRUE(test::isNear(pose[2].position, Vector3{0, 3, 0}));

    const uint64_t version = pose[1].version;
    clip.sampleFrame(4, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{3, 0, 0}));
    EXPECT_EQ(pose[1].version, version);
}

// Where the clip cannot say where its joints are, they rest; untracked joints keep their value.
TEST_F(AnimationClipTest, UndefinedSamplesGiveTheRestPose) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    auto expectRest = [&](const char* what) {
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{0, 0, 11})) << what;
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{0, 0, 12})) << what;
        EXPECT_TRUE(test::isNear(pose[0].position, Vector3{7, 7, 7})) << what;
    };
    // A negative time.
    {
        clip.sample(-0.25f, skeleton, pose);
        expectRest("negative time");
    }
    // A time that is not a number, or infinite.
    {
        clip.sample(nan, skeleton, pose);
        expectRest("NaN time");
        clip.sample(infinity, skeleton, pose);
        expectRest("infinite time");
    }
    // A clip of zero length (one frame, looping).
    {
        AnimationClip still = clip;
        still.frames.resize(1);
        still.loop = 1;
        still.duration = 0;
        still.sample(0.25f, skeleton, pose);
        expectRest("zero length");
    }
    // A frame rate of 0: the length is infinite.
    {
        AnimationClip stopped = clip;
        stopped.frameRate = 0;
        stopped.duration = std::numeric_limits<float>::infinity();
        stopped.sample(0.25f, skeleton, pose);
        expectRest("frame rate 0");
    }
    // A clip without frames.
    {
        AnimationClip empty = clip;
        empty.frames.clear();
        empty.sample(0.25f, skeleton, pose);
        expectRest("no frames");
        empty.sampleFrame(0, skeleton, pose);
        expectRest("no frames, one frame");
    }
}

TEST_F(AnimationClipTest, ShortFramesAreNotReadPast) {
    // A frame holding fewer transforms than there are tracks: only its tracks are written.
    {
        clip.frames[1].transforms.resize(1);
        clip.sample(0.0625f, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{0.5f, 0, 0}));
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
        clip.sampleFrame(1, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{1, 0, 0}));
    }
    // Fewer track ids or joint indices than transforms.
    {
        clip.trackIds.resize(1);
        clip.sampleFrame(3, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
        pose.assign(3, at({7, 7, 7}));
        clip.indexed = true;
        clip.jointIndices = {2};
        clip.sample(0.375f, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{3, 0, 0}));
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{7, 7, 7}));
    }
}

TEST_F(AnimationClipTest, ClearEmptiesTheClip) {
    clip.loop = 1;
    clip.indexed = true;
    clip.jointIndices = {1, 2};
    clip.clear();
    EXPECT_EQ(clip.frameRate, 0);
    EXPECT_EQ(clip.duration, 0);
    EXPECT_EQ(clip.loop, 0);
    EXPECT_FALSE(clip.indexed);
    EXPECT_TRUE(clip.frames.empty() && clip.trackIds.empty() && clip.trackNames.empty() && clip.jointIndices.empty());
}

} // namespace
} // namespace tq
