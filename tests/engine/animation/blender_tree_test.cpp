/*
 * Checks how blend trees come from XML and what they evaluate to. The registry turns type names
 * into nodes, the loader builds the tree from them, clips are resolved by name hash or through a
 * resource manager, and evaluation then prepares the nodes for the skeleton and copies the root's
 * pose out. The fixtures make results readable: a "fixed" node shows its x on every joint, a time
 * clip shows its own clip time in x, and y = 5 marks a joint at rest. The registry is shared by
 * the whole process, so a test that replaces a name has to put it back.
 */
#include "engine/animation/blender_tree.h"

#include "engine/animation/additive_mixer.h"
#include "engine/animation/bilinear_mixer.h"
#include "engine/animation/blender_node_registry.h"
#include "engine/animation/clip_sampler.h"
#include "engine/animation/frame_sampler.h"
#include "engine/animation/linear_mixer.h"
#include "engine/animation/mapped_linear_mixer.h"
#include "engine/animation/masked_linear_mixer.h"
#include "engine/animation/multi_clip_sampler.h"
#include "engine/animation/pose_sampler.h"
#include "engine/animation/triangular_mixer.h"
#include "engine/core/resource_manager.h"

#include "tests/engine/animation/blend_fixtures.h"
#include "tests/support/allocations.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace tq {
namespace {

using test::FixedPose;
using test::loadTree;
using test::xs;

TEST(BlenderNodeRegistryTest, EveryClassUnderEachOfItsNames) {
    const struct {
        std::type_index type;
        std::vector<const char*> names;
    } classes[] = {
        {typeid(AdditiveMixer), {"AdditiveMixer", "additive", "add", "addmix"}},
        {typeid(BilinearMixer), {"BilinearMixer", "bilerp", "bilinear", "bimix"}},
        {typeid(LinearMixer), {"LinearMixer", "linear", "linearmix", "lerp", "mix"}},
        {typeid(MappedLinearMixer), {"MappedLinearMixer", "maplerp", "mlerp", "mmix", "ramp"}},
        {typeid(MaskedLinearMixer), {"MaskedLinearMixer", "WeightedMix", "wlerp", "wmix", "weighted"}},
        {typeid(TriangularMixer), {"TriangularMixer", "triangle", "triangular", "trimix"}},
        {typeid(ClipSampler), {"ClipSampler", "clip", "clipsampler"}},
        {typeid(FrameSampler), {"FrameSampler", "frame", "framesampler"}},
        {typeid(MultiClipSampler), {"MultiClipSampler", "multiclip", "multiclipsampler"}},
        {typeid(PoseSampler), {"PoseSampler", "pose", "posesampler"}},
    };
    // Each alias is created anew and its dynamic type compared, so an alias registered for the
    // wrong class fails here even though a node comes back.
    for (const auto& entry : classes)
        for (const char* name : entry.names) {
            const auto node = BlenderNodeRegistry::instance().create(name);
            ASSERT_NE(node, nullptr) << name;
            // Through a reference to a polymorphic base typeid gives the type of the created
            // object, not the base class.
            const AnimationBlenderNode& made = *node;
            EXPECT_EQ(std::type_index(typeid(made)), entry.type) << name;
        }
    // Names match by exact case: "lerp" is registered and "Lerp" is not. An unknown name yields
    // null, not an exception or a default node.
    EXPECT_EQ(BlenderNodeRegistry::instance().create("Lerp"), nullptr);
    EXPECT_EQ(BlenderNodeRegistry::instance().create(""), nullptr);
}

TEST(BlenderNodeRegistryTest, ALaterRegistrationReplaces) {
    BlenderNodeRegistry::registerClass<FixedPose>({"lerp"});
    EXPECT_NE(dynamic_cast<FixedPose*>(BlenderNodeRegistry::instance().create("lerp").get()), nullptr);
    // Puts the linear mixer back under "lerp". Without this, later tests in the same process that
    // load a "lerp" tree would get a FixedPose.
    BlenderNodeRegistry::registerClass<LinearMixer>({"lerp"});
    EXPECT_NE(dynamic_cast<LinearMixer*>(BlenderNodeRegistry::instance().create("lerp").get()), nullptr);
}

TEST(ReadXmlValueTest, AttributeThenChildText) {
    tinyxml2::XMLDocument document;
    document.Parse(R"(<n weight="1"><weight>2</weight><rate>3</rate><rate>4</rate><loops><a/></loops><x/></n>)");
    const tinyxml2::XMLElement* n = document.RootElement();
    // Both an attribute and a child named "weight" exist, and the attribute wins. For "rate",
    // which has two children, the first one counts.
    EXPECT_STREQ(readXmlValue(n, "weight"), "1");
    EXPECT_STREQ(readXmlValue(n, "rate"), "3");
    EXPECT_EQ(readXmlValue(n, "loops"), nullptr);  // its first node is no text
    EXPECT_EQ(readXmlValue(n, "x"), nullptr);
    EXPECT_EQ(readXmlValue(n, "missing"), nullptr);
}

TEST(BlenderTreeTest, ReadingSkipsNodesWithoutAKnownType) {
    {
        // An unregistered root type leaves no root; the tree then yields the rest pose.
        BlenderTree tree = loadTree(R"(<blender type="nothing"><input type="fixed" name="a"/></blender>)");
        EXPECT_EQ(tree.root(), nullptr);
        const Skeleton skeleton = test::makeSkeleton({"a", "b"});
        Pose out;
        tree.evaluate(0, 1, 1, out, &skeleton);
        // The pose started empty, so the missing root still has to size it to the skeleton's two
        // joints before the rest transforms show up.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].position.y, test::kRestY);
    }
    {
        // A root without a type attribute, or with an empty one.
        EXPECT_EQ(loadTree(R"(<blender/>)").root(), nullptr);
        EXPECT_EQ(loadTree(R"(<blender type=""/>)").root(), nullptr);
    }
    {
        // An unknown input between two good ones: the third element's node moves up.
        BlenderTree tree = loadTree(R"(<blender type="mix">
            <input type="fixed" x="1"/><input type="unknown" x="2"/><input x="3"/><input type="fixed" x="4"/>
        </blender>)");
        // Of the four elements the one with an unknown type and the one without a type are
        // dropped, which leaves x = 1 at index 0 and x = 4 at index 1. Positions in the XML and in
        // the inputs can therefore differ.
        ASSERT_EQ(tree.root()->inputs.size(), 2u);
        const Skeleton skeleton = test::makeSkeleton({"a"});
        const BlendContext context = test::contextAt(skeleton, 0);
        // The input is evaluated directly and not through the tree's evaluate, so the skeleton has
        // to be handed to the nodes first.
        tree.root()->setSkeleton(&skeleton);
        EXPECT_EQ(xs(*tree.root()->inputs[1]->evaluateOwn(context)), std::vector<float>{4});
    }
}

TEST(BlenderTreeTest, FindNodeGivesTheNodeReadLast) {
    BlenderTree tree = loadTree(R"(<blender type="mix" name="top">
        <input type="fixed" name="twin" x="1"/><input type="mix" name="twin"><input type="fixed"/></input>
    </blender>)");
    EXPECT_EQ(tree.findNode(hashString("top")), tree.root());
    // Two nodes share the name "twin" and the lookup goes by hash, so one of them has to win. It
    // is the second input, which comes later in the text.
    EXPECT_EQ(tree.findNode(hashString("twin")), tree.root()->inputs[1].get());
    EXPECT_EQ(tree.findNode(hashString("missing")), nullptr);
    EXPECT_EQ(tree.findNode(hashString("")), nullptr);
}

TEST(BlenderTreeTest, PreparesNodesOncePerSkeleton) {
    BlenderTree tree = loadTree(R"(<blender type="mix"><input type="fixed"/><input type="fixed"/></blender>)");
    // The cast to a reference throws if the input is of another class, so the counter below cannot
    // be read from a wrong object.
    auto& counted = dynamic_cast<FixedPose&>(*tree.root()->inputs[1]);
    const Skeleton first = test::makeSkeleton({"a", "b"});
    const Skeleton second = test::makeSkeleton({"a", "b", "c"});
    Pose out;
    tree.evaluate(0, 0.0f, 1, out, &first);
    // A second evaluation on the same skeleton must not prepare the nodes again, so the counter
    // stays at 1.
    tree.evaluate(0, 0.1f, 1, out, &first);
    EXPECT_EQ(counted.preparations, 1);
    EXPECT_EQ(counted.pose.size(), 2u);
    // Another skeleton prepares the nodes anew and resizes their poses from two joints to three.
    // The tree's context then holds the skeleton and clock time of this latest call.
    tree.evaluate(0, 0.2f, 1, out, &second);
    EXPECT_EQ(counted.preparations, 2);
    EXPECT_EQ(counted.pose.size(), 3u);
    EXPECT_EQ(tree.context().skeleton, &second);
    EXPECT_FLOAT_EQ(tree.context().now, 0.2f);
}

TEST(BlenderTreeTest, DurationIsTheLongestInput) {
    AnimationClip shorter = test::makeTimeClip({"a"}, 1.5f);
    AnimationClip longer = test::makeTimeClip({"a"}, 2.0f);
    ClipTable clips{{hashString("short"), &shorter}, {hashString("long"), &longer}};
    BlenderTree tree = loadTree(R"(<blender type="mix">
        <input type="clip" source="short"/><input type="mix"><input type="clip" source="long"/></input>
    </blender>)");
    // The samplers know their clips by source name until this call looks them up in the table, so
    // it has to come before the duration is asked for.
    tree.root()->resolveClips(clips);
    // The 2 second clip sits one mixer deeper than the 1.5 second one, so the result shows that
    // the maximum is taken through nested mixers. A mixer without inputs lasts 0 seconds.
    EXPECT_FLOAT_EQ(tree.root()->duration(), 2.0f);
    EXPECT_FLOAT_EQ(loadTree(R"(<blender type="mix"/>)").root()->duration(), 0.0f);
}

TEST(BlenderTreeTest, OutIsAnExactCopyOfTheRootsPose) {
    const Skeleton skeleton = test::makeSkeleton({"a", "b"});
    {
        // Without a skeleton nothing is written.
        BlenderTree tree = loadTree(R"(<blender type="fixed" x="3"/>)");
        // Five transforms at x = 0 must survive as they are; a pose that was cleared, resized or
        // filled with x = 3 would fail the comparison.
        Pose out(5);
        tree.evaluate(0, 0, 1, out, nullptr);
        EXPECT_EQ(xs(out), std::vector<float>(5, 0.0f));
    }
    {
        // The root yields a pose of another length: out takes its length.
        BlenderTree tree = loadTree(R"(<blender type="fixed" x="3" joints="4"/>)");
        // The root produces four joints while the skeleton has two and the pose starts with two,
        // so the length must follow the root and not the skeleton.
        Pose out(2);
        tree.evaluate(0, 0, 1, out, &skeleton);
        EXPECT_EQ(xs(out), std::vector<float>(4, 3.0f));
    }
    {
        // The root returns an input's pose, which out copies.
        BlenderTree tree = loadTree(R"(<blender type="mix" weight="1"><input type="fixed"/><input type="fixed" x="7"/></blender>)");
        // At weight 1 the mixer hands back its second input's pose instead of writing its own, so
        // copying the mixer's own pose would miss the 7.
        Pose out;
        tree.evaluate(0, 0, 1, out, &skeleton);
        EXPECT_EQ(xs(out), std::vector<float>(2, 7.0f));
    }
    {
        // A root sampler writes only its tracked joint: the other shows the rest pose, whatever
        // out held before.
        AnimationClip clip = test::makeTimeClip({"a"});
        ClipTable clips{{hashString("walk"), &clip}};
        BlenderTree tree = loadTree(R"(<blender type="clip" source="walk" rate="1"/>)");
        tree.root()->resolveClips(clips);
        Pose out(2);
        // Leaves a stale position on the untracked joint. After evaluation it must read (0, 5, 0),
        // while the tracked one shows the clip time 0.5.
        out[1].position = {9, 9, 9};
        tree.evaluate(0, 0.5f, 1, out, &skeleton);
        EXPECT_FLOAT_EQ(out[0].position.x, 0.5f);
        EXPECT_EQ(out[1].position, (Vector3{0, test::kRestY, 0}));
    }
}

// Every node class in one tree, its parameters bound, as a frame loop evaluates it.
TEST(BlenderTreeTest, SteadyEvaluationsAllocateNothing) {
    const Skeleton skeleton = test::makeSkeleton({"a", "b", "c"});
    AnimationClip clip = test::makeTimeClip({"a", "b"});
    ClipTable clips{{hashString("walk"), &clip}};
    BlenderTree tree = loadTree(R"(<blender type="add">
        <input type="bilerp" min="0 0" max="1 1" weight="0.3 0.6">
            <input type="clip" source="walk" rate="1"/><input type="frame" source="walk" frame="4"/>
            <input type="pose"/><input type="multiclip"><input type="clip" source="walk" rate="2"/><input type="pose"/></input>
        </input>
        <input type="trimix" weight="0.2 0.2">
            <input type="ramp" table="0 1" weight="0.5" position="0 0"><input type="pose"/><input type="clip" source="walk" rate="1"/></input>
            <input type="wmix" weight="0.1 0.9" position="1 0"><input type="pose"/><input type="frame" source="walk" frame="2"/></input>
            <input type="lerp" weight="0.4" position="0 1"><input type="pose"/><input type="clip" source="walk" rate="-1"/></input>
        </input>
    </blender>)");
    tree.root()->resolveClips(clips);
    Pose out;
    // The first evaluation may allocate, since nodes are prepared and poses get their size here.
    // It therefore runs before the allocation count is taken.
    tree.evaluate(0, 0.0f, 1, out, &skeleton);
    const long before = test::allocations();
    // The 49 steps reach 49 * 0.05 = 2.45 seconds, beyond the 2 second clip, so the count also
    // covers playback past the end of the loop.
    for (int frame = 1; frame < 50; ++frame)
        tree.evaluate(0, 0.05f * static_cast<float>(frame), 1, out, &skeleton);
    EXPECT_EQ(test::allocations() - before, 0);
    EXPECT_TRUE(test::allFinite(out));
}

// The registry is read and written from several threads at once, and trees on several threads
// take the same clips from one manager, each loading them on first use.
TEST(BlenderTreeThreadsTest, RegistryAndSharedClipsAcrossThreads) {
    test::TempDir folder;
    const Skeleton skeleton = test::makeSkeleton({"a", "b"});
    for (const char* name : {"walk.anim", "run.anim"}) {
        AnimationClip clip = test::makeTimeClip({"a"});
        // The clips go to disk first because the threads load them by path; saving reports success
        // with 1.
        ASSERT_EQ(clip.saveToFile(folder.file(name), false, nullptr), 1);
    }
    ResourceManager manager;
    const std::string xml = "<blender type=\"lerp\"><input type=\"clip\" rate=\"1\" source=\"" + folder.file("walk.anim") +
                            "\"/><input type=\"clip\" rate=\"1\" source=\"" + folder.file("run.anim") + "\"/></blender>";
    constexpr int kThreads = 4;
    // Both result lists have their full size before a thread starts. Thread t writes entries 2t
    // and 2t + 1 and its own pose, so no two threads touch the same element and no lock is needed.
    std::vector<const AnimationClip*> seen(kThreads * 2);
    std::vector<Pose> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread registers a name of its own while the others register and create nodes,
            // so writes and reads of the registry overlap.
            BlenderNodeRegistry::registerClass<FixedPose>({"fixed-" + std::to_string(t)});
            BlenderTree tree = loadTree(xml);
            tree.root()->resolveResources(manager);
            seen[2 * t] = tree.root()->inputs[0]->asClipSampler()->clip();
            seen[2 * t + 1] = tree.root()->inputs[1]->asClipSampler()->clip();
            tree.evaluate(0, 0.5f, 1, results[t], &skeleton);
        });
    // Joining makes all writes of the threads visible here, so the checks below can read the lists
    // without further synchronisation.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(seen[2 * t], nullptr);
        // Comparing pointers, not contents, shows that one path leads to one shared clip object
        // even when several threads ask for it at the same time.
        EXPECT_EQ(seen[2 * t], seen[0]);
        EXPECT_EQ(seen[2 * t + 1], seen[1]);
        // Both files hold the same time clip, so at 0.5 seconds each input shows x = 0.5 and any
        // blend weight gives 0.5.
        EXPECT_FLOAT_EQ(results[t][0].position.x, 0.5f);
        EXPECT_NE(BlenderNodeRegistry::instance().create("fixed-" + std::to_string(t)), nullptr);
    }
    EXPECT_NE(seen[0], seen[1]);
}

} // namespace
} // namespace tq
