/*
 * Parses short inline descriptions of skeletons and animation clips and checks the objects or
 * error messages that come back. The good skeleton is also run through SkeletonPose, so its parent
 * links, rest transforms and bind matrices are tested together rather than field by field. The
 * good clip is checked frame by frame for what a key changes and what carries over. Tables of
 * faulty texts then pin the wording of each error.
 */
#include "tests/support/log_capture.h"
#include "tools/anim_text.h"

#include "engine/animation/skeleton_pose.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

namespace tq {
namespace {

bool readSkeleton(const std::string& text, Skeleton& skeleton, std::string& error) {
    std::istringstream in(text);
    return readSkeletonText(in, skeleton, error);
}

bool readClip(const std::string& text, AnimationClip& clip, std::string& error) {
    std::istringstream in(text);
    return readClipText(in, clip, error);
}

TEST(AnimTextTest, SkeletonJointsRestWhereGivenAndBindAtRest) {
    const std::string text = "# an arm\n"
                             "joint shoulder -  position 1 0 0  rotation 0 0 90\n"
                             "\n"
                             "joint elbow shoulder position 0 2 0 scale 2 2 2   # bent later\n"
                             "joint wrist elbow position 0 1 0\n";
    Skeleton skeleton;
    std::string error;
    ASSERT_TRUE(readSkeleton(text, skeleton, error)) << error;
    ASSERT_EQ(skeleton.jointCount(), 3u);
    // findJoint's result indexes joints() directly, and the same index picks the joint's world
    // matrix further down.
    const SkeletonJoint& elbow = skeleton.joints()[skeleton.findJoint(hashString("elbow"))];
    EXPECT_EQ(skeleton.joints()[static_cast<size_t>(elbow.parentIndex)].name, "shoulder");
    EXPECT_TRUE(test::isNear(elbow.pose.position, Vector3{0, 2, 0}));
    EXPECT_TRUE(test::isNear(elbow.pose.scale, Vector3{2, 2, 2}));
    const SkeletonJoint& shoulder = skeleton.joints()[skeleton.findJoint(hashString("shoulder"))];
    EXPECT_TRUE(test::isSameRotation(shoulder.pose.rotation, test::turn(std::numbers::pi_v<float> / 2, {0, 0, 1})));

    SkeletonPose pose;
    pose.setSkeleton(&skeleton);
    pose.updateWorldMatrices();
    pose.updateSkinningMatrices();
    // A skinning matrix combines the inverse bind matrix with the current world matrix, so a
    // skeleton left at rest must give the identity for each joint.
    for (const Matrix4x4& m : pose.skinningMatrices())
        EXPECT_TRUE(test::isNear(m, kIdentity4x4, 1e-5f));
    // The wrist: 1 up in a doubled elbow, 2 up from the shoulder, all turned a quarter about z.
    const Matrix4x4& wrist = pose.worldMatrices()[skeleton.findJoint(hashString("wrist"))];
    // Row 3 holds the translation. The wrist's (0,1,0) doubles to (0,2,0) in the elbow, the
    // elbow's own offset makes it (0,4,0), the shoulder's quarter turn gives (-4,0,0), and its
    // position (1,0,0) brings it to (-3,0,0).
    EXPECT_TRUE(test::isNear(Vector3{wrist(3, 0), wrist(3, 1), wrist(3, 2)}, Vector3{-3, 0, 0}, 1e-5f));
}

TEST(AnimTextTest, ClipFramesCarryTracksOverAndChangeWhereKeyed) {
    const std::string text = "rate 10\n"
                             "loop\n"
                             "track hip 0\n"
                             "track knee 1\n"
                             "indexed\n"
                             "frame\n"
                             "key hip position 0 1 0\n"
                             "frame\n"
                             "key knee rotation 90 0 0 scale 1 2 1\n"
                             "frame\n"
                             "key hip position 0 3 0\n";
    AnimationClip clip;
    std::string error;
    ASSERT_TRUE(readClip(text, clip, error)) << error;
    EXPECT_EQ(clip.frameRate, 10);
    EXPECT_EQ(clip.loop, 1);
    EXPECT_TRUE(clip.indexed);
    EXPECT_EQ(clip.trackNames, (std::vector<std::string>{"hip", "knee"}));
    EXPECT_EQ(clip.trackIds, (std::vector<NameId>{hashString("hip"), hashString("knee")}));
    EXPECT_EQ(clip.jointIndices, (std::vector<uint64_t>{0, 1}));
    // Stops the test here on a wrong count, since the checks below index frames up to 2.
    ASSERT_EQ(clip.frames.size(), 3u);
    // At rate 10 the three frames lie at 0, 0.1 and 0.2 s; the duration is the last frame's time,
    // not 3 / 10.
    EXPECT_FLOAT_EQ(clip.duration, 0.2f);
    EXPECT_FLOAT_EQ(clip.frames[2].time, 0.2f);
    // The second frame has no hip key, so it repeats height 1 from the first; the third is keyed
    // to 3.
    const float hipHeights[] = {1, 1, 3};
    for (size_t k = 0; k < 3; ++k)
        EXPECT_TRUE(test::isNear(clip.frames[k].transforms[0].position, Vector3{0, hipHeights[k], 0})) << k;
    // The knee has no key in the first frame and starts unrotated; its key in the second frame
    // must still hold in the third, which keys the hip alone.
    EXPECT_TRUE(test::isSameRotation(clip.frames[0].transforms[1].rotation, {}));
    EXPECT_TRUE(test::isSameRotation(clip.frames[2].transforms[1].rotation,
                                     test::turn(std::numbers::pi_v<float> / 2, {1, 0, 0})));
    EXPECT_TRUE(test::isNear(clip.frames[2].transforms[1].scale, Vector3{1, 2, 1}));
}

// A faulty description and a piece of the error it must produce; message is searched for as a
// substring, so it may be just the telling part.
struct Mistake {
    const char* text;
    const char* message;
};

TEST(AnimTextTest, MistakesAreReportedWithTheirLine) {
    // Faults tied to one line expect its number. Those that show only once all joints are known,
    // such as an absent parent, a cycle or a zero scale that leaves no inverse, expect the joint's
    // name or the cycle instead.
    const Mistake skeletons[] = {
        {"joint a -\nbone b a\n", "line 2: expected joint"},
        {"joint a\n", "line 1: expected joint"},
        {"joint a -\njoint a -\n", "line 2: joint a is given twice"},
        {"joint a - position 1 2\n", "line 1: position needs three numbers"},
        {"joint a - position 1 2 x\n", "line 1: position needs three numbers"},
        {"joint a - position 1 2 nan\n", "line 1: position needs three numbers"},
        {"joint a - turn 1 2 3\n", "line 1: expected position, rotation or scale, not turn"},
        {"joint a b\n", "joint a: its parent b is not a joint"},
        {"joint a b\njoint b a\n", "or the parents form a cycle"},
        {"joint a - scale 0 1 1\n", "joint a: its rest matrix cannot be inverted"},
    };
    for (const auto& c : skeletons) {
        Skeleton skeleton;
        std::string error;
        tq::test::LogCapture capture;
        EXPECT_FALSE(readSkeleton(c.text, skeleton, error)) << c.text;
        // The captured log is dropped; the verdict rests on the returned error alone.
        capture.take();
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
    // The last two texts have no single bad line: whether indices are complete depends on all the
    // tracks together, so their messages carry no line number here.
    const Mistake clips[] = {
        {"rate 0\n", "line 1: the rate is a number of frames per second above 0"},
        {"rate fast\n", "line 1: the rate"},
        {"loop 2\n", "line 1: expected rate"},
        {"track a\nframe\ntrack b\n", "line 3: tracks come before the first frame"},
        {"track a\ntrack a\n", "line 2: track a is given twice"},
        {"track a -1\n", "line 1: a joint index is a whole number"},
        {"track a\nkey a position 1 1 1\n", "line 2: a key needs a frame first"},
        {"track a\nframe\nkey b\n", "line 3: no track b"},
        {"track a\nframe\nkey a scale 1\n", "line 3: scale needs three numbers"},
        {"track a 0\ntrack b\n", "give a joint index to every track or to none"},
        {"track a\nindexed\n", "indexed tracks need joint indices"},
    };
    for (const auto& c : clips) {
        AnimationClip clip;
        // A fresh string for each case, so that a message left by the case before cannot satisfy
        // the search.
        std::string error;
        EXPECT_FALSE(readClip(c.text, clip, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

} // namespace
} // namespace tq
