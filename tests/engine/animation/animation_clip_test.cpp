/*
 * Checks how a clip of joint transforms is sampled into a pose, by time or by single frame, and
 * how it is read and written. One fixture builds a small skeleton, a clip and a pose whose
 * starting value is neither a key nor a rest position, so an untouched joint can be told from a
 * written one. The sampling tests bend a public field of the clip and look at the pose; the
 * reading tests build bytes by hand and load them, cut or overstated where a refusal is wanted. A
 * last test samples one clip from several threads.
 */
#include "engine/animation/animation_clip.h"

#include "engine/core/binary_stream.h"
#include "engine/core/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <thread>

namespace tq {
namespace {

// The rotation, scale and version keep the defaults of a fresh Transform, so a test sees only the
// position move.
Transform at(const Vector3& position) {
    Transform t;
    t.position = position;
    return t;
}

// Joints "a", "b", "c", each a root resting at (0, 0, 10 + index); a clip of 4 frames at 8 frames
// a second whose two tracks move "b" to (k, 0, 0) and "c" to (0, k, 0) in frame k.
class AnimationClipTest : public testing::Test {
protected:
    // Joint order decides the pose index: "a" is 0, "b" 1 and "c" 2. The clip's fields are filled
    // directly, so those that depend on each other (ids on names, frame times and duration on the
    // rate) have to be kept in step here by hand.
    AnimationClipTest() {
        std::vector<SkeletonJoint> joints;
        for (int i = 0; i < 3; ++i) {
            Matrix4x4 rest;
            // Row 3 holds the translation, so joint "b" rests at (0, 0, 11) and "c" at (0, 0, 12).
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
        // A clip that does not loop lasts one interval per frame, 4 / 8 = 0.5 s; the stretch after
        // frame 3 blends back to frame 0.
        clip.duration = 4.0f / 8;
        pose = std::vector<Transform>(3, at({7, 7, 7}));
    }

    Skeleton skeleton;
    AnimationClip clip;
    // One transform per joint, in the skeleton's order; sampling writes into it and leaves its
    // size alone.
    std::vector<Transform> pose;
};

TEST_F(AnimationClipTest, SampleBlendsTheFramesAroundTheTimeAndWraps) {
    // The position in frames is x = time * 8, taken modulo the 4 frames. The pose is not reset
    // between cases, so joint "a" must come through all of them unwritten.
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
    // At 0.0625 s x is 0.5, halfway from no turn to 90 degrees about Y, so "b" must stand at 45
    // degrees.
    const float quarter = std::numbers::pi_v<float> / 2;
    clip.frames[0].transforms[0].rotation = {};
    clip.frames[1].transforms[0].rotation = test::turn(quarter, {0, 1, 0});
    clip.sample(0.0625f, skeleton, pose);
    EXPECT_TRUE(test::isSameRotation(pose[1].rotation, test::turn(quarter / 2, {0, 1, 0})));
}

TEST_F(AnimationClipTest, IndexedTracksWriteTheirJointIndicesAndIgnoreNames) {
    clip.indexed = true;
    // Track 0 goes to joint 0; track 1 asks for joint 7, past the pose of three, and is dropped.
    // The ids still name "c" and "b", so if names were used pose[2] and pose[1] would move.
    clip.jointIndices = {0, 7};
    clip.trackIds = {hashString("c"), hashString("b")};
    clip.sample(0.125f, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[0].position, Vector3{1, 0, 0}));
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{7, 7, 7}));
    EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
}

TEST_F(AnimationClipTest, TracksWithoutAJointInThePoseAreSkipped) {
    // Two ways to miss: track 0 has an id the skeleton lacks, and track 1 finds "c" at index 2,
    // which a pose of two joints does not hold.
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

    // Frame 4 is one past the last. Unlike a time, a frame number does not wrap: the pose keeps
    // frame 3, and the unchanged version shows that the joint was not written again.
    const uint64_t version = pose[1].version;
    clip.sampleFrame(4, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{3, 0, 0}));
    EXPECT_EQ(pose[1].version, version);
}

// Where the clip cannot say where its joints are, they rest; untracked joints keep their value.
TEST_F(AnimationClipTest, UndefinedSamplesGiveTheRestPose) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The rest heights are 10 plus the joint index. Joint "a" has no track, so it does not go to
    // its own rest at height 10.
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
        // A looping clip lasts one interval less than it has frames, (1 - 1) / 8 = 0 here, which
        // leaves nothing to wrap the time by. Working on a copy keeps the fixture's clip whole for
        // the blocks below.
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
        // Assigning the rate does not recompute the length, so the value that 4 frames / 0 gives
        // is set by hand.
        stopped.duration = std::numeric_limits<float>::infinity();
        stopped.sample(0.25f, skeleton, pose);
        expectRest("frame rate 0");
    }
    // A clip without frames.
    {
        // The duration stays 0.5, so the time itself is valid and the missing frames alone call
        // for the rest pose. Asking for frame 0 must leave the joints at rest too.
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
        // x = 0.5 blends frames 0 and 1. Track 1 has a key in frame 0 but none in frame 1, so it
        // is left out altogether instead of taking the one key it has.
        clip.frames[1].transforms.resize(1);
        clip.sample(0.0625f, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{0.5f, 0, 0}));
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
        clip.sampleFrame(1, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{1, 0, 0}));
    }
    // Fewer track ids or joint indices than transforms.
    {
        // Frame 3 still holds two transforms, but the second no longer has an id to find its joint
        // by.
        clip.trackIds.resize(1);
        clip.sampleFrame(3, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{7, 7, 7}));
        // The call above moved "b", so the pose is put back before joint indices are tried. Then
        // 0.375 * 8 = 3 takes frame 3 alone, and index 2 sends track 0 to the joint of "c"; track
        // 1 has no index and does not fall back on its name.
        pose.assign(3, at({7, 7, 7}));
        clip.indexed = true;
        clip.jointIndices = {2};
        clip.sample(0.375f, skeleton, pose);
        EXPECT_TRUE(test::isNear(pose[2].position, Vector3{3, 0, 0}));
        EXPECT_TRUE(test::isNear(pose[1].position, Vector3{7, 7, 7}));
    }
}

// Frames of random transforms for the clip's tracks, the frame count kept.
void randomiseKeys(AnimationClip& clip, std::mt19937& random) {
    // The ranges keep every key usable: the scales stay between 0.5 and 1.5, clear of zero, and
    // the axis has a fixed z of 1, so it cannot have zero length. Angles run to 3 radians either
    // way.
    std::uniform_real_distribution<float> unit(-1, 1);
    for (AnimationFrame& frame : clip.frames)
        for (Transform& key : frame.transforms) {
            key.position = {unit(random), unit(random), unit(random)};
            key.scale = {1 + unit(random) / 2, 1, 1 + unit(random) / 2};
            key.rotation = test::turn(unit(random) * 3, {unit(random), unit(random), 1});
        }
}

// Sampling through a binding writes what sampling by the skeleton writes, bit for bit, for every
// way a track can fail to reach the pose.
TEST_F(AnimationClipTest, BoundSamplingWritesWhatSamplingWrites) {
    const struct {
        // Printed with a failure to tell which shape broke.
        const char* what;
        // Alters the clip, the pose or both before the binding is made; the lambdas capture
        // nothing, so they convert to plain function pointers.
        void (*shape)(AnimationClip&, std::vector<Transform>&);
    } cases[] = {
        {"tracks by name", [](AnimationClip&, std::vector<Transform>&) {}},
        {"a name the skeleton lacks", [](AnimationClip& c, std::vector<Transform>&) { c.trackIds[0] = hashString("x"); }},
        {"a pose smaller than the skeleton", [](AnimationClip&, std::vector<Transform>& p) { p.resize(2); }},
        {"a short frame", [](AnimationClip& c, std::vector<Transform>&) { c.frames[2].transforms.resize(1); }},
        {"joint indices, one past the pose",
         [](AnimationClip& c, std::vector<Transform>&) {
             c.indexed = true;
             c.jointIndices = {2, 5};
         }},
        {"fewer joint indices than keys",
         [](AnimationClip& c, std::vector<Transform>&) {
             c.indexed = true;
             c.jointIndices = {0};
         }},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In frames, at 8 a second and wrapped by 4: 0, 0.24, 1, 1.6, 3.5, 3.92, 3.76 and 2.4, then
    // two times that give the rest pose. 0.2 and 3.3 fall next to frame 2, the one shortened in a
    // case above; 0.4375, 0.49 and 0.97 blend across the wrap.
    const float times[] = {0, 0.03f, 0.125f, 0.2f, 0.4375f, 0.49f, 0.97f, 3.3f, -0.1f, nan};
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const auto& c : cases) {
        AnimationClip shaped = clip;
        std::vector<Transform> byName = pose;
        // Randomising comes before shaping, so that a shortened frame stays short, and binding
        // comes after both, since it has to match the clip as it will be sampled.
        randomiseKeys(shaped, random);
        c.shape(shaped, byName);
        // Both poses start as equal copies, versions included; otherwise the exact comparison of
        // versions below would mean nothing.
        std::vector<Transform> bound = byName;
        // The binding is made from the skeleton without the pose, so a pose smaller than the
        // skeleton has to be dealt with at each sample.
        const ClipBinding binding = shaped.bind(skeleton);
        for (const float time : times) {
            shaped.sample(time, skeleton, byName);
            shaped.sample(time, binding, bound);
            // Compared exactly, not nearly. The version must agree as well as the values, which
            // tells a joint left alone from one written again with the same value.
            for (size_t j = 0; j < byName.size(); ++j) {
                EXPECT_EQ(bound[j].position, byName[j].position) << c.what << ", time " << time << ", joint " << j;
                EXPECT_EQ(bound[j].rotation, byName[j].rotation) << c.what << ", time " << time << ", joint " << j;
                EXPECT_EQ(bound[j].scale, byName[j].scale) << c.what << ", time " << time << ", joint " << j;
                EXPECT_EQ(bound[j].version, byName[j].version) << c.what << ", time " << time << ", joint " << j;
            }
        }
    }
}

TEST_F(AnimationClipTest, ClearEmptiesTheClip) {
    // These fields are moved off the fixture's values first, so that their reset can be seen.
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

// The length of 5 is needed: the tag includes its zero byte, and a string built from the bare
// literal would stop before it.
std::string headed(const std::string& body) { return std::string("ANIM\0", 5) + body; }

// A body of frameCount frames at 30 a second with the given flags and tracks ("b" index 1 and
// "c" index 2 when bit 2 is set); track ids written as zero. Frame k moves every track to (k, 0, 0).
std::string clipBody(uint32_t flags, uint32_t frameCount) {
    // The order is the format: rate, flags, track count; per track a sized name, an 8-byte id and,
    // with bit 2, a 4-byte joint index; then the frame count and, per frame, a transform count and
    // that many matrices.
    std::ostringstream out;
    writeValue(out, 30.0f);
    writeValue(out, flags);
    writeValue(out, uint32_t{2});
    for (const char* name : {"b", "c"}) {
        writeSizedString(out, name);
        writeValue(out, uint64_t{0});
        if (flags & 4)
            writeValue(out, uint32_t(name[0] - 'a'));
    }
    writeValue(out, frameCount);
    for (uint32_t k = 0; k < frameCount; ++k) {
        writeValue(out, uint32_t{2});
        for (int track = 0; track < 2; ++track)
            writeValue(out, at({static_cast<float>(k), 0, 0}).currentMatrix());
    }
    return out.str();
}

// Loads from memory; the bytes must begin with a tag, which headed() puts before a body.
ResourceState load(AnimationClip& clip, const std::string& bytes) {
    std::istringstream in(bytes);
    return clip.loadFromStream(in, nullptr);
}

// Saving to a stream gives the body without the tag that a saved file has, so the rate comes first
// and the flags right after it.
uint32_t writtenFlags(AnimationClip& clip) {
    std::ostringstream out;
    EXPECT_EQ(clip.saveToStream(out, false, nullptr), 1);
    std::istringstream in(out.str());
    float rate = 0;
    uint32_t flags = 0;
    EXPECT_TRUE(readValue(in, rate) && readValue(in, flags));
    return flags;
}

TEST_F(AnimationClipTest, ReadsTheBinaryBody) {
    const struct {
        uint32_t flags;
        int32_t loop;
        // Needs bits 1 and 2 together; bit 2 alone stores indices without using them.
        bool indexed;
        size_t jointIndices;
        // What saving the loaded clip gives back: bits that had no effect on loading are gone.
        uint32_t flagsWritten;
        // Ten frames at 30 a second last 10 / 30 s, or 9 / 30 s when bit 0 makes the clip loop.
        float duration;
    } cases[] = {
        {0, 0, false, 0, 0, 10.0f / 30},
        {1, 1, false, 0, 1, 9.0f / 30},
        {2, 0, false, 0, 0, 10.0f / 30},  // bit 1 alone is not kept
        {4, 0, false, 2, 4, 10.0f / 30},  // indices kept, tracks still go by name
        {6, 0, true, 2, 6, 10.0f / 30},
        {0xfffffff9, 1, false, 0, 1, 9.0f / 30},  // unknown bits ignored
    };
    for (const auto& c : cases) {
        AnimationClip read;
        ASSERT_EQ(load(read, headed(clipBody(c.flags, 10))), ResourceState::Loaded) << c.flags;
        EXPECT_EQ(read.loop, c.loop) << c.flags;
        EXPECT_EQ(read.indexed, c.indexed) << c.flags;
        EXPECT_EQ(read.jointIndices.size(), c.jointIndices) << c.flags;
        EXPECT_FLOAT_EQ(read.duration, c.duration) << c.flags;
        EXPECT_EQ(writtenFlags(read), c.flagsWritten) << c.flags;
    }
    AnimationClip read;
    ASSERT_EQ(load(read, headed(clipBody(4, 10))), ResourceState::Loaded);
    EXPECT_EQ(read.frameRate, 30);
    EXPECT_EQ(read.trackNames, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(read.trackIds, (std::vector<NameId>{hashString("b"), hashString("c")}));  // not the stored zeros
    EXPECT_EQ(read.jointIndices, (std::vector<uint64_t>{1, 2}));
    ASSERT_EQ(read.frames.size(), 10u);
    EXPECT_FLOAT_EQ(read.frames[3].time, 0.1f);
    EXPECT_TRUE(test::isNear(read.frames[3].transforms[1].position, Vector3{3, 0, 0}));
    // 0.1 s is x = 3 at 30 frames a second, so "c", found by its name at pose index 2, takes frame
    // 3.
    read.sample(0.1f, skeleton, pose);
    EXPECT_TRUE(test::isNear(pose[2].position, Vector3{3, 0, 0}));
}

TEST_F(AnimationClipTest, RoundTripsThroughAFile) {
    const test::TempDir dir;
    const std::string path = dir.file("walk.anim");
    clip.loop = 1;
    clip.indexed = true;
    clip.jointIndices = {1, 2};
    clip.frames[2].transforms[1].rotation = test::turn(1, {0, 0, 1});
    clip.frames[2].transforms[1].scale = {2, 2, 2};
    // The rotation and scale were assigned directly, so the version is raised by hand to mark the
    // change before the matrix is taken for saving.
    ++clip.frames[2].transforms[1].version;
    ASSERT_EQ(clip.saveToFile(path, false, nullptr), 1);
    EXPECT_EQ(dir.read("walk.anim").substr(0, 5), std::string("ANIM\0", 5));

    AnimationClip copy;
    ASSERT_EQ(copy.loadFromFile(path, nullptr), ResourceState::Loaded);
    EXPECT_EQ(copy.frameRate, 8);
    EXPECT_EQ(copy.loop, 1);
    EXPECT_TRUE(copy.indexed);
    // Loading works the length out from the frames and the loop flag: 3 / 8, not the 4 / 8 still
    // standing in the original clip, whose duration was set before it was made to loop.
    EXPECT_FLOAT_EQ(copy.duration, 3.0f / 8);
    EXPECT_EQ(copy.trackNames, clip.trackNames);
    EXPECT_EQ(copy.jointIndices, clip.jointIndices);
    ASSERT_EQ(copy.frames.size(), clip.frames.size());
    // The file holds matrices, so matrices are compared, not the rotation and scale taken out of
    // them.
    for (size_t k = 0; k < copy.frames.size(); ++k)
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(test::isNear(copy.frames[k].transforms[i].currentMatrix(),
                                     clip.frames[k].transforms[i].currentMatrix()))
                << "frame " << k << " track " << i;

    // The manager is given nothing but the path and must come up with a resource of the clip's
    // type.
    ResourceManager manager;
    EXPECT_NE(resourceCast<AnimationClip>(manager.get(path)), nullptr);
}

TEST_F(AnimationClipTest, RefusesBrokenBodies) {
    // Set up before the first load, so that the messages of all the refusals below end up in it.
    tq::test::LogCapture capture;
    // Cut anywhere inside: refused, keeping what was read.
    {
        const std::string body = clipBody(4, 3);
        // The cut stops one byte short of the whole body, so each of these loads lacks something;
        // a cut of 0 leaves the tag alone.
        for (size_t cut = 0; cut < body.size(); ++cut) {
            AnimationClip read;
            EXPECT_EQ(load(read, headed(body.substr(0, cut))), ResourceState::Refused) << "cut at " << cut;
            EXPECT_LE(read.trackNames.size(), 2u);
            // NaN is allowed because no frames at a rate of 0 is 0 / 0; otherwise the length
            // cannot exceed that of all three frames.
            EXPECT_TRUE(std::isnan(read.duration) || read.duration <= 3.0f / 30) << "cut at " << cut;
            // The result is not checked: a clip left half read must still be able to be sampled
            // without reading past its arrays.
            read.sample(0.05f, skeleton, pose);
        }
    }
    // Counts of tracks, frames and transforms far beyond the bytes.
    const auto bodyWith = [](uint32_t tracks, uint32_t frames, uint32_t transforms) {
        // Whatever the counts claim, the bytes hold one track and one matrix.
        std::ostringstream out;
        writeValue(out, 30.0f);
        writeValue(out, uint32_t{0});
        writeValue(out, tracks);
        writeSizedString(out, "b");
        writeValue(out, uint64_t{0});
        writeValue(out, frames);
        writeValue(out, transforms);
        writeValue(out, kIdentity4x4);
        return out.str();
    };
    {
        AnimationClip read;
        // The track count is refused before a single name is read, though one is there.
        EXPECT_EQ(load(read, headed(bodyWith(0xffffffff, 1, 1))), ResourceState::Refused);
        EXPECT_TRUE(read.trackNames.empty());
    }
    {
        AnimationClip read;
        EXPECT_EQ(load(read, headed(bodyWith(1, 0xffffffff, 1))), ResourceState::Refused);
        EXPECT_EQ(read.trackNames.size(), 1u);
        EXPECT_TRUE(read.frames.empty());
    }
    {
        AnimationClip read;
        // The frame is added before its transform count is checked, so it remains, empty.
        EXPECT_EQ(load(read, headed(bodyWith(1, 1, 0xffffffff))), ResourceState::Refused);
        ASSERT_EQ(read.frames.size(), 1u);
        EXPECT_TRUE(read.frames[0].transforms.empty());
    }
    // Another resource's tag.
    {
        AnimationClip read;
        // The body is valid by itself, so the tag is the only ground for refusal.
        EXPECT_EQ(load(read, std::string("SKEL\0", 5) + clipBody(0, 1)), ResourceState::Refused);
    }
    const std::string log = capture.take();
    // 4294967295 is the 0xffffffff frames claimed above; the newline in front requires the message
    // to start its line.
    EXPECT_NE(log.find("\nAnimationClip: 4294967295 frames cannot fit in the"), std::string::npos) << log;
}

TEST_F(AnimationClipTest, ReadingAgainReplacesTheClip) {
    AnimationClip read;
    // Flags 5 set looping and joint indices, and flags 0 set neither, so anything left from the
    // first load would show as extra tracks or frames, indices or a loop.
    ASSERT_EQ(load(read, headed(clipBody(5, 4))), ResourceState::Loaded);
    ASSERT_EQ(load(read, headed(clipBody(0, 2))), ResourceState::Loaded);
    EXPECT_EQ(read.trackNames.size(), 2u);
    EXPECT_EQ(read.frames.size(), 2u);
    EXPECT_TRUE(read.jointIndices.empty());
    EXPECT_EQ(read.loop, 0);
}

// One clip and one skeleton shared by four threads, each sampling its own poses.
class AnimationClipThreadsTest : public AnimationClipTest {};

TEST_F(AnimationClipThreadsTest, ThreadsShareAClipAndASkeleton) {
    constexpr int kThreads = 4;
    // All the poses exist before a thread starts, and each thread writes only its own; the clip
    // and the skeleton are shared without a lock, so sampling must not change them.
    std::vector<std::vector<Transform>> poses(kThreads, pose);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The steps mix wrapping times, frame 4 past the end and the rest pose. The last call,
            // at x = 3.5, writes both tracks anew, so each thread must end with "b" at 1.5
            // whatever came before.
            for (int step = 0; step < 200; ++step) {
                clip.sample(0.01f * static_cast<float>(step), skeleton, poses[i]);
                clip.sampleFrame(static_cast<uint64_t>(step % 5), skeleton, poses[i]);
                clip.sample(-1, skeleton, poses[i]);
                clip.sample(0.4375f, skeleton, poses[i]);
            }
        });
    // Joined before the poses are read, as reading them while a thread still writes would be a
    // data race.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<Transform>& result : poses)
        EXPECT_TRUE(test::isNear(result[1].position, Vector3{1.5f, 0, 0}));
}

} // namespace
} // namespace tq
