/*
 * Checks which moment of a clip the clip, frame and multi-clip samplers show, by reading joint
 * positions after an evaluation. The fixture clips store their own time as x and put y at 0, while
 * the rest pose stands at kRestY, so x tells the time shown and y tells whether a clip wrote the
 * joint. Clips reach a node through a table keyed by hashed source name, resolved before
 * evaluation; the last test then lets a resource manager replace them.
 */
#include "engine/animation/clip_sampler.h"
#include "engine/animation/frame_sampler.h"
#include "engine/core/resource_manager.h"

#include "tests/engine/animation/blend_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tq {
namespace {

using test::kRestY;
using test::loadTree;

// A sampler read from XML on the skeleton {a, b}, its "walk" source resolved from a table.
struct SamplerRun {
    // Binds skeleton and clip once, so that repeated calls to at share one node and its play
    // state. The table dies with the constructor, so nothing later may depend on it; a null clip
    // leaves it empty.
    SamplerRun(const std::string& xml, AnimationClip* clip) : tree(loadTree(xml)) {
        node().setSkeleton(&skeleton);
        ClipTable clips;
        if (clip)
            clips[hashString("walk")] = clip;
        node().resolveClips(clips);
    }
    AnimationBlenderNode& node() { return *tree.root(); }
    // Joint a after evaluating at the clock time in a state entered at `entered`.
    const Transform& at(float now, float entered) {
        return node().evaluateOwn(test::contextAt(skeleton, now, entered))->at(0);
    }

    // Declared before tree, so it is destroyed after the node that was given its address.
    Skeleton skeleton = test::makeSkeleton({"a", "b"});
    BlenderTree tree;
};

// The clip time shown (x of joint a) at each step, in order; a step may first set the rate.
TEST(ClipSamplerTest, ClipTimeOverTheClock) {
    struct Step {
        std::optional<float> rate;
        float now;
        float entered;
        float clipTime;
    };
    // The clip lasts 2 seconds. Entered at 10 and read at 13.5, rate 1 gives 3.5, which wraps to
    // 1.5. Two finished loops rest at 0, one finished loop at 2. Backwards, 0.5 elapsed gives
    // -0.5, which wraps to 1.5. A rate of 2 set after the reading at 11 gives 1 + 0.25 * 2 = 1.5,
    // because time already played keeps its old rate.
    const struct {
        const char* name;
        // A start marked with x, or a negative one, is a fraction of the length: x0.25 and -0.25
        // both give 0.25 * 2 = 0.5 seconds. For the state entered at 0, 0.5x gives 1 + 0.5 = 1.5;
        // the later entry at 5 begins from 0, so 5.25 shows 0.25.
        const char* xml;
        std::vector<Step> steps;
    } cases[] = {
        {"endless", R"(<n type="clip" source="walk" rate="1"/>)", {{{}, 13.5f, 10, 1.5f}}},
        {"two loops", R"(<n type="clip" source="walk" rate="1" loops="2"/>)",
         {{{}, 13.5f, 10, 1.5f}, {{}, 14, 10, 0}, {{}, 17, 10, 0}}},
        {"one loop holds the end", R"(<n type="clip" source="walk" rate="1" loops="1"/>)",
         {{{}, 12.5f, 10, 2}, {{}, 30, 10, 2}}},
        {"rate changed at 11", R"(<n type="clip" source="walk" rate="1"/>)", {{{}, 11, 10, 1}, {2, 11.25f, 10, 1.5f}}},
        {"start 0.5x, initial state then entered again", R"(<n type="clip" source="walk" rate="1" start="0.5x"/>)",
         {{{}, 0.5f, 0, 1.5f}, {{}, 5.25f, 5, 0.25f}}},
        {"start x0.25", R"(<n type="clip" source="walk" rate="1" start="x0.25"/>)", {{{}, 0, 0, 0.5f}}},
        {"a plain negative start is a fraction", R"(<n type="clip" source="walk" rate="1" start="-0.25"/>)", {{{}, 0, 0, 0.5f}}},
        {"start in seconds", R"(<n type="clip" source="walk" rate="1" start="0.75"/>)", {{{}, 0.5f, 0, 1.25f}}},
        {"no rate holds the start", R"(<n type="clip" source="walk" start="0.5"/>)",
         {{{}, 0, 0, 0.5f}, {{}, 1.3f, 0, 0.5f}, {{}, 9, 0, 0.5f}}},
        // Wrapped into the clip, never handed a negative time.
        {"backwards play loops", R"(<n type="clip" source="walk" rate="-1"/>)",
         {{{}, 10.5f, 10, 1.5f}, {{}, 11.5f, 10, 0.5f}, {{}, 12.25f, 10, 1.75f}}},
        {"a clock before the entry", R"(<n type="clip" source="walk" rate="1"/>)", {{{}, 9.5f, 10, 1.5f}}},
    };
    AnimationClip clip = test::makeTimeClip({"a"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One run serves all steps of a case, since a rate change continues from the time the step
        // before it reached.
        SamplerRun run(c.xml, &clip);
        for (const Step& step : c.steps) {
            if (step.rate)
                run.node().setParameter(0, *step.rate);
            const Transform& a = run.at(step.now, step.entered);
            EXPECT_NEAR(a.position.x, step.clipTime, 1e-4f) << "at " << step.now;
            EXPECT_EQ(a.position.y, 0);
        }
    }
}

// A clip that does not loop has nothing after its last frame: a play that ends holds that frame
// and never blends toward the first.
TEST(ClipSamplerTest, AClipThatDoesNotLoopEndsOnItsLastFrame) {
    AnimationClip clip = test::makeTimeClip({"a"});
    clip.loop = 0;
    // Gives the last frame a span of its own: 21 frames at 10 per second make 2.1 seconds, though
    // the last frame is stamped 2.0.
    clip.duration = static_cast<float>(clip.frames.size()) / clip.frameRate;
    const float last = clip.frames.back().time;
    const struct {
        const char* name;
        const char* xml;
        float now;
        float clipTime;
    } cases[] = {
        {"once, inside the last frame", R"(<n type="clip" source="walk" rate="1" loops="1"/>)", 12.05f, last},
        {"once, at the end", R"(<n type="clip" source="walk" rate="1" loops="1"/>)", 12.1f, last},
        {"once, long after", R"(<n type="clip" source="walk" rate="1" loops="1"/>)", 30, last},
        {"twice, at the end", R"(<n type="clip" source="walk" rate="1" loops="2"/>)", 14.2f, last},
        {"twice, the second time round", R"(<n type="clip" source="walk" rate="1" loops="2"/>)", 12.6f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerRun run(c.xml, &clip);
        // Entered at 10, so 12.05 falls between the last frame and the end and holds 2.0. At 14.2
        // both plays of 2.1 are over, and at 12.6 the second play is 2.6 - 2.1 = 0.5 in.
        EXPECT_NEAR(run.at(c.now, 10).position.x, c.clipTime, 1e-4f);
    }
}

TEST(ClipSamplerTest, RestartPlaysFromTheStart) {
    AnimationClip clip = test::makeTimeClip({"a"});
    SamplerRun run(R"(<n type="clip" source="walk" rate="1"/>)", &clip);
    EXPECT_NEAR(run.at(15, 10).position.x, 1, 1e-4f);
    run.node().restart(20);
    EXPECT_NEAR(run.at(20.5f, 10).position.x, 0.5f, 1e-4f);
    ClipSampler& sampler = *run.node().asClipSampler();
    EXPECT_FLOAT_EQ(sampler.duration(), 2);
    const float rate = 0.5f;
    // Parameter 0 is the rate, the same slot setParameter writes above; the bound value shows in
    // currentRate without an evaluation in between.
    sampler.bindParameter(0, &rate);
    EXPECT_FLOAT_EQ(sampler.currentRate(), 0.5f);
}

// Without a clip the sampler writes nothing and its pose keeps the rest pose; a clip of no length
// shows the rest pose without dividing by its length.
TEST(ClipSamplerTest, NoClipOrAnEmptyClipShowsTheRestPose) {
    AnimationClip empty = test::makeTimeClip({"a"}, 0);
    // The cast gives both entries one type, without which the list's element type could not be
    // deduced.
    for (AnimationClip* clip : {static_cast<AnimationClip*>(nullptr), &empty}) {
        SamplerRun run(R"(<n type="clip" source="walk" rate="1" start="0.5x"/>)", clip);
        const Transform& a = run.at(3.7f, 1);
        EXPECT_EQ(a.position.y, kRestY);
        // Dividing by a zero length would leave NaN or infinity somewhere in the pose, which the
        // height of one joint could miss.
        EXPECT_TRUE(test::allFinite(run.node().pose));
        EXPECT_EQ(run.node().duration(), 0);
    }
    // A table without the source gains an empty entry for it; the frame sampler only looks.
    ClipTable clips;
    loadTree(R"(<n type="clip" source="walk"/>)").root()->resolveClips(clips);
    EXPECT_EQ(clips.count(hashString("walk")), 1u);
    ClipTable untouched;
    loadTree(R"(<n type="frame" source="walk"/>)").root()->resolveClips(untouched);
    EXPECT_TRUE(untouched.empty());
}

// The frame is cut toward zero, then checked against the clip's 21 frames. So 3.9 shows frame 3 at
// 0.3 seconds, and -0.5 becomes 0 and is shown, where rounding down would give -1 and the rest
// pose. Numbers out of range, such as 21, are not clamped.
TEST(FrameSamplerTest, ShowsTheTruncatedFrame) {
    AnimationClip clip = test::makeTimeClip({"a"});
    const struct {
        float frame;
        bool shown;
        float x;
    } cases[] = {{3.9f, true, 0.3f}, {0, true, 0}, {20, true, 2}, {21, false, 0}, {-1, false, 0}, {-0.5f, true, 0}};
    for (const auto& c : cases) {
        SamplerRun run(R"(<n type="frame" source="walk"/>)", &clip);
        run.node().setParameter(0, c.frame);
        const Transform& a = run.at(0, 0);
        EXPECT_EQ(a.position.y, c.shown ? 0 : kRestY) << c.frame;
        if (c.shown) {
            EXPECT_NEAR(a.position.x, c.x, 1e-5f) << c.frame;
        }
    }
    SamplerRun none(R"(<n type="frame" source="walk" frame="2"/>)", nullptr);
    EXPECT_EQ(none.at(0, 0).position.y, kRestY);
}

TEST(MultiClipSamplerTest, LayersTheJointsEachClipAnimates) {
    const Skeleton skeleton = test::makeSkeleton({"arm", "leg", "head"});
    AnimationClip legs = test::makeTimeClip({"leg"});
    AnimationClip arms = test::makeTimeClip({"arm"});
    ClipTable clips{{hashString("legs"), &legs}, {hashString("arms"), &arms}};
    BlenderTree tree = loadTree(R"(<n type="multiclip">
        <input type="clip" source="legs" rate="1"/><input type="clip" source="arms" rate="0.5"/>
    </n>)");
    tree.root()->resolveClips(clips);
    Pose out;
    tree.evaluate(0, 1, 1, out, &skeleton);
    ASSERT_EQ(out.size(), 3u);
    const uint64_t arm = skeleton.findJoint(hashString("arm"));
    const uint64_t leg = skeleton.findJoint(hashString("leg"));
    const uint64_t head = skeleton.findJoint(hashString("head"));
    // Each input plays at its own rate: after one second the leg shows 1 and the arm 0.5. No clip
    // drives the head, so it rests.
    EXPECT_NEAR(out[leg].position.x, 1, 1e-5f);
    EXPECT_NEAR(out[arm].position.x, 0.5f, 1e-5f);
    EXPECT_EQ(out[head].position.y, kRestY);

    BlenderTree empty = loadTree(R"(<n type="multiclip"/>)");
    // The pose still holds the previous result, so the arm's rest height shows that a node without
    // inputs rewrites it.
    empty.evaluate(0, 1, 1, out, &skeleton);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out[arm].position.y, kRestY);
}

// resolveResources takes the clip at the source path from the manager; a missing file or a
// resource of another class leaves the clip the sampler had.
TEST(SamplerResourcesTest, OnlyAClipReplacesTheClip) {
    test::TempDir folder;
    // Length tells the clips apart: 1.5 seconds for the saved one, 2 for kept.
    AnimationClip saved = test::makeTimeClip({"a"}, 1.5f);
    ASSERT_EQ(saved.saveToFile(folder.file("walk.anim"), false, nullptr), 1);
    Skeleton bones = test::makeSkeleton({"a"});
    // A readable file of another class, so that its type and not a failed load decides the
    // outcome.
    ASSERT_EQ(bones.saveToFile(folder.file("bones.skel"), false, nullptr), 1);
    ResourceManager manager;
    AnimationClip kept = test::makeTimeClip({"a"});
    for (const char* type : {"clip", "frame"}) {
        SCOPED_TRACE(type);
        auto sampler = [&](const std::string& source) {
            BlenderTree tree = loadTree(std::string("<n type=\"") + type + "\" source=\"" + folder.file(source) + "\"/>");
            // Keyed by the full path, as that is what the source attribute holds. Resolving from
            // the table first gives the sampler kept, the clip that must survive when the manager
            // yields none.
            ClipTable clips{{hashString(folder.file(source)), &kept}};
            tree.root()->resolveClips(clips);
            tree.root()->resolveResources(manager);
            return tree.root()->duration();
        };
        EXPECT_FLOAT_EQ(sampler("walk.anim"), 1.5f);
        EXPECT_FLOAT_EQ(sampler("missing.anim"), 2.0f);
        EXPECT_FLOAT_EQ(sampler("bones.skel"), 2.0f);
    }
}

} // namespace
} // namespace tq
