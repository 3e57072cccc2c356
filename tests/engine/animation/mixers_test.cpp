/*
 * Tests the mixers one at a time, on a skeleton of four joints, with inputs whose x tells which of
 * them went into the result and how much. A small runner loads the XML, prepares the root and
 * evaluates it once; tests then change or bind parameters and evaluate the same root again. The
 * checks look at the blended values and also at the identity of the returned pose, since a mixer
 * may hand back an input's pose without copying it. Bound floats and lists are read through
 * pointers, so they have to be alive at each evaluation.
 */
#include "engine/animation/bilinear_mixer.h"
#include "engine/animation/blender_node_registry.h"
#include "engine/animation/blender_tree.h"
#include "engine/animation/mapped_linear_mixer.h"
#include "engine/animation/masked_linear_mixer.h"

#include "tests/engine/animation/blend_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq {
namespace {

using test::loadTree;
using test::xs;

// The mixer of the tree's root evaluated alone on a skeleton of four joints; its inputs are
// "fixed" nodes, input k at x = k unless the XML says otherwise.
struct MixerRun {
    // The skeleton and tree are members set up before this body runs, and the nodes need the
    // skeleton before they are evaluated. The result points at a pose inside the tree, so it is
    // good for as long as this object lives.
    explicit MixerRun(const std::string& xml) : tree(loadTree(xml)) {
        root().setSkeleton(&skeleton);
        result = root().evaluateOwn(test::contextAt(skeleton, 0));
    }
    // The root is dereferenced without a check, so the XML must name a registered type.
    AnimationBlenderNode& root() { return *tree.root(); }
    // Whether the mixer handed back input k's own pose.
    bool returnedInput(size_t k) { return result == &root().inputs[k]->pose; }

    Skeleton skeleton = test::makeSkeleton({"a", "b", "c", "d"});
    BlenderTree tree;
    Pose* result = nullptr;
};

// The opening tag comes in unclosed and is closed here. With a count of 2 the inputs are x="0" and
// x="1", so a blended x reads directly as a position between input numbers.
std::string withInputs(const std::string& open, int count, const std::string& extra = "") {
    std::string xml = open;
    for (int k = 0; k < count; ++k)
        xml += "<input type=\"fixed\" x=\"" + std::to_string(k) + "\"" + extra + "/>";
    return xml + "</blender>";
}

void expectXs(const Pose& pose, const std::vector<float>& expected) {
    const std::vector<float> x = xs(pose);
    // The lengths must agree before the loop indexes both lists. A failure leaves this helper but
    // not the test that called it.
    ASSERT_EQ(x.size(), expected.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-4f) << "joint " << i;
}

TEST(MixersTest, WeightsSelectAndBlend) {
    // The bilinear rows fix the input order: 0 at (min, min), 1 at (max, min), 2 at (min, max) and
    // 3 at (max, max). Weight (1, 2) on a 2 by 2 area lies halfway along the top edge, between
    // inputs 2 and 3, hence 2.5. Weight (-1, 0.5) is clamped to the left edge, halfway between
    // inputs 0 and 2, hence 1.
    const struct {
        const char* name;
        std::string xml;
        int returnedInput;  // -1: the result is written into the mixer's own pose
        // One value for each joint, so the length is checked too: with inputs of 30 and 20 joints
        // the result has 20. In the masked row joint 0 gets 0.2 * 10 = 2, and the last weight,
        // 0.8, serves the remaining joints with 8.
        std::vector<float> x;
    } cases[] = {
        {"linear at 0", withInputs(R"(<blender type="lerp" weight="0">)", 2), 0, {0, 0, 0, 0}},
        {"linear at 1", withInputs(R"(<blender type="lerp" weight="1">)", 2), 1, {1, 1, 1, 1}},
        {"linear at NaN", withInputs(R"(<blender type="lerp" weight="nan">)", 2), 0, {0, 0, 0, 0}},
        {"linear at 0.5", R"(<blender type="lerp"><input type="fixed"/><input type="fixed" x="4"/></blender>)", -1, {2, 2, 2, 2}},
        {"linear over 30 and 20 joints",
         R"(<blender type="lerp"><input type="fixed" joints="30"/><input type="fixed" x="4" joints="20"/></blender>)", -1,
         std::vector<float>(20, 2)},
        {"additive at 0", R"(<blender type="add" weight="0"><input type="fixed" x="1"/><input type="fixed" x="2"/></blender>)", -1, {1, 1, 1, 1}},
        {"additive identity layer", R"(<blender type="add" weight="0.7"><input type="fixed" x="1"/><input type="fixed"/></blender>)", -1, {1, 1, 1, 1}},
        {"additive full", R"(<blender type="add"><input type="fixed" x="1"/><input type="fixed" x="2"/></blender>)", -1, {3, 3, 3, 3}},
        {"additive half", R"(<blender type="add" weight="0.5"><input type="fixed" x="1"/><input type="fixed" x="2"/></blender>)", -1, {2, 2, 2, 2}},
        {"bilinear (1, 2) on (0,0)-(2,2)", withInputs(R"(<blender type="bilerp" min="0 0" max="2 2" weight="1 2">)", 4), -1, {2.5, 2.5, 2.5, 2.5}},
        {"bilinear (-1, 0.5) on (0,0)-(1,1)", withInputs(R"(<blender type="bilerp" min="0 0" max="1 1" weight="-1 0.5">)", 4), -1, {1, 1, 1, 1}},
        {"bilinear corner 1", withInputs(R"(<blender type="bilerp" min="0 0" max="1 1" weight="3 -1">)", 4), 1, {1, 1, 1, 1}},
        {"bilinear without min and max", withInputs(R"(<blender type="bilerp">)", 4), 3, {3, 3, 3, 3}},
        // A zero y range with y at its minimum: 0 / 0 counts as the bottom edge.
        {"bilinear on a zero y range", withInputs(R"(<blender type="bilerp" min="0 0" max="2 0" weight="1 0">)", 4), -1, {0.5, 0.5, 0.5, 0.5}},
        {"triangle at a vertex",
         R"(<blender type="trimix" weight="1 0"><input type="fixed" position="0 0"/><input type="fixed" x="3" position="1 0"/><input type="fixed" x="6" position="0 1"/></blender>)",
         -1, {3, 3, 3, 3}},
        {"triangle at the centroid",
         R"(<blender type="trimix" weight="0.333333333 0.333333333"><input type="fixed" position="0 0"/><input type="fixed" x="3" position="1 0"/><input type="fixed" x="6" position="0 1"/></blender>)",
         -1, {3, 3, 3, 3}},
        {"triangle without positions", withInputs(R"(<blender type="trimix" weight="0.3 0.1">)", 3), -1, {2, 2, 2, 2}},
        {"mapped between keys", withInputs(R"(<blender type="ramp" table="0 1 2" weight="1.5">)", 3), -1, {1.5, 1.5, 1.5, 1.5}},
        {"mapped past the last key", withInputs(R"(<blender type="ramp" table="0 1 2" weight="5">)", 3), 2, {2, 2, 2, 2}},
        {"mapped before the first key", withInputs(R"(<blender type="ramp" table="0 1 2" weight="-1">)", 3), -1, {0, 0, 0, 0}},
        {"masked 0.2 0.8", R"(<blender type="wmix" weight="0.2 0.8"><input type="fixed"/><input type="fixed" x="10"/></blender>)", -1, {2, 8, 8, 8}},
        {"masked without weights", R"(<blender type="wmix"><input type="fixed"/><input type="fixed" x="10"/></blender>)", -1, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRun run(c.xml);
        // Comparing addresses separates a pose that was handed through from a blend that happens
        // to hold equal values. The mapped mixer shows the difference: past the last key it
        // returns the input itself, before the first key it writes its own pose.
        if (c.returnedInput >= 0)
            EXPECT_TRUE(run.returnedInput(static_cast<size_t>(c.returnedInput)));
        else
            EXPECT_EQ(run.result, &run.root().pose);
        expectXs(*run.result, c.x);
    }
}

TEST(MixersTest, MappedTableCompletion) {
    // Tables are sorted and fitted to the number of inputs. Surplus keys are cut, and a single key
    // goes on in steps of 0.5. Missing keys go in before the last one: 0 0.5 1 for five inputs
    // gains 0.75, halfway between 0.5 and 1, and then 0.625, halfway between 0.5 and 0.75.
    const struct {
        const char* table;  // null: no "table" key
        int inputs;
        std::vector<float> keys;
    } cases[] = {
        {"0,1", 3, {0, 0.5f, 1}},
        {"0.5", 3, {0.5f, 1, 1.5f}},
        {"0 0.5 1", 5, {0, 0.5f, 0.625f, 0.75f, 1}},
        {"2, 0 ,1", 3, {0, 1, 2}},
        {"0 1 2 3", 2, {0, 1}},
        {nullptr, 3, {0, 0.5f, 1}},
        {nullptr, 1, {0}},
        {"4", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table ? c.table : "(none)");
        // A null table leaves the attribute out altogether, which tests the default keys and not
        // an empty list.
        const std::string open = c.table ? std::string("<blender type=\"ramp\" table=\"") + c.table + "\">" : "<blender type=\"ramp\">";
        BlenderTree tree = loadTree(withInputs(open, c.inputs));
        const auto& mixer = dynamic_cast<MappedLinearMixer&>(*tree.root());
        ASSERT_EQ(mixer.table().size(), c.keys.size());
        for (size_t k = 0; k < c.keys.size(); ++k)
            EXPECT_FLOAT_EQ(mixer.table()[k], c.keys[k]);
    }
}

TEST(BlendNodeParametersTest, IndicesAndCountsOfEveryClass) {
    // The three counts can differ. The ramp has two parameters, its value and its table, but just
    // the value can be set or bound as a single float, so its last number is 1.
    const struct {
        const char* type;
        uint64_t parameters;
        uint64_t bindings;
        uint64_t bindable;  // indices below this bind and set
    } cases[] = {
        {"lerp", 1, 1, 1},  {"add", 1, 1, 1},      {"bilerp", 2, 2, 2}, {"trimix", 2, 2, 2}, {"ramp", 2, 2, 1},
        {"clip", 2, 3, 2},  {"frame", 1, 1, 1},    {"multiclip", 0, 0, 0}, {"pose", 0, 0, 0},
    };
    const float bound = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto node = BlenderNodeRegistry::instance().create(c.type);
        EXPECT_EQ(node->parameterCount(), c.parameters);
        EXPECT_EQ(node->bindingCount(), c.bindings);
        // Index 2 is past the parameters of every class in the table, so each of them also has to
        // refuse an index.
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(node->setParameter(i, 1), i < c.bindable) << i;
            EXPECT_EQ(node->bindParameter(i, &bound), i < c.bindable) << i;
            // Unbinding goes by the parameter count and not by the bindable one: on the ramp index
            // 1 is refused by bindParameter but accepted here, because it stands for the table.
            EXPECT_EQ(node->unbindParameter(i), i < c.parameters) << i;
        }
        EXPECT_FALSE(node->bindParameter(0, nullptr));
        EXPECT_EQ(node->setParameterArray({1}), std::string(c.type) == "ramp");
    }
    const auto masked = BlenderNodeRegistry::instance().create("wmix");
    // The masked mixer's parameters are the entries of its weight list, so the count is 0 before a
    // list is set and 2 after. The whole list forms one binding, which is why a single float
    // cannot be bound.
    EXPECT_EQ(masked->parameterCount(), 0u);
    EXPECT_TRUE(masked->setParameterArray({0.1f, 0.2f}));
    EXPECT_EQ(masked->parameterCount(), 2u);
    EXPECT_EQ(masked->bindingCount(), 1u);
    EXPECT_FALSE(masked->bindParameter(0, &bound));
    EXPECT_TRUE(masked->setParameter(1, 0.5f));
    EXPECT_FALSE(masked->setParameter(2, 0.5f));  // past the list: refused, nothing written
    EXPECT_EQ(masked->parameterCount(), 2u);
    // With the list as its one binding, the index does not matter here and even 7 is accepted.
    EXPECT_TRUE(masked->unbindParameter(7));
}

TEST(BlendNodeParametersTest, BoundParametersAreReadLive) {
    float weight = 0.25f;
    MixerRun run(R"(<blender type="lerp" weight="0.5"><input type="fixed"/><input type="fixed" x="4"/></blender>)");
    const BlendContext context = test::contextAt(run.skeleton, 0);
    ASSERT_TRUE(run.root().bindParameter(0, &weight));
    // The second input sits at x = 4, so the weight 0.25 shows as 1 and, after the variable
    // changes, 0.75 shows as 3 without another bind call.
    EXPECT_FLOAT_EQ(run.root().evaluateOwn(context)->at(0).position.x, 1);
    weight = 0.75f;
    EXPECT_FLOAT_EQ(run.root().evaluateOwn(context)->at(0).position.x, 3);
    EXPECT_TRUE(run.root().setParameter(0, 0));  // the own value: no effect while bound
    EXPECT_FLOAT_EQ(run.root().evaluateOwn(context)->at(0).position.x, 3);
    run.root().unbindParameter(0);
    // The 0 stored while bound takes effect now, and at weight 0 the mixer returns its first
    // input's pose itself.
    EXPECT_EQ(run.root().evaluateOwn(context), &run.root().inputs[0]->pose);

    // The mapped mixer reads a bound value and a bound table.
    float value = 0.5f;
    const std::vector<float> table{0, 2, 4};
    MixerRun mapped(withInputs(R"(<blender type="ramp" table="0 1 2">)", 3));
    mapped.root().bindParameter(0, &value);
    mapped.root().bindParameterArray(&table);
    // On the bound keys 0, 2, 4 the value 0.5 lies a quarter of the way from input 0 to input 1.
    // Unbinding index 1 drops just the table, so the own keys 0, 1, 2 put the same value halfway.
    EXPECT_FLOAT_EQ(mapped.root().evaluateOwn(test::contextAt(mapped.skeleton, 0))->at(0).position.x, 0.25f);
    mapped.root().unbindParameter(1);
    EXPECT_FLOAT_EQ(mapped.root().evaluateOwn(test::contextAt(mapped.skeleton, 0))->at(0).position.x, 0.5f);
}

// A bound weight list is only read: longer than the pose it keeps its tail, shorter its last
// entry serves the rest, empty it means 0.5.
TEST(MixersTest, MaskedBoundWeightsAreNeverResized) {
    MixerRun run(R"(<blender type="wmix"><input type="fixed"/><input type="fixed" x="10"/></blender>)");
    const BlendContext context = test::contextAt(run.skeleton, 0);
    const std::vector<std::vector<float>> lists{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.3f, 0.9f}, {}};
    // Each expected x is the joint's weight times 10, since the inputs sit at 0 and 10. The list
    // 0.3, 0.9 gives 3 and then 9 for the remaining joints.
    const std::vector<std::vector<float>> expected{{1, 2, 3, 4}, {3, 9, 9, 9}, {5, 5, 5, 5}};
    for (size_t k = 0; k < lists.size(); ++k) {
        // The node points at this copy, which ends with each pass. The next pass binds a new one
        // before evaluating, and after the loop the list is unbound before the mixer runs again.
        const std::vector<float> weights = lists[k];
        ASSERT_TRUE(run.root().bindParameterArray(&weights));
        SCOPED_TRACE("list " + std::to_string(k));
        expectXs(*run.root().evaluateOwn(context), expected[k]);
        EXPECT_EQ(weights, lists[k]);
    }
    // The own list pads to the joints, repeating its last weight.
    run.root().unbindParameter(0);
    run.root().setParameterArray({0.3f});
    run.root().evaluateOwn(context);
    // Evaluating has stretched the single weight to one for each of the four joints. That is what
    // lets the next line set weight 3, and joint 3 then shows 1 * 10 = 10.
    EXPECT_EQ(run.root().parameterCount(), 4u);
    EXPECT_TRUE(run.root().setParameter(3, 1));
    expectXs(*run.root().evaluateOwn(context), {3, 3, 3, 10});
}

// Mixers with fewer inputs than they read, and mapped tables that do not match their inputs,
// yield a whole, finite pose and read no list past its end.
TEST(MixersTest, MissingInputsAndMismatchedTablesDoNotFail) {
    for (const char* type : {"lerp", "add", "bilerp", "trimix", "ramp", "wmix"})
        for (int inputs = 0; inputs < 4; ++inputs) {
            SCOPED_TRACE(std::string(type) + " with " + std::to_string(inputs) + " inputs");
            MixerRun run(withInputs(std::string("<blender type=\"") + type + "\" weight=\"0.4 0.4\">", inputs));
            // The length is checked first because joint 0 is read below, also when the mixer has
            // no inputs at all.
            ASSERT_EQ(run.result->size(), 4u);
            EXPECT_TRUE(test::allFinite(*run.result));
            // Input 0 alone, or the rest pose without inputs.
            EXPECT_EQ(run.result->at(0).position.y, inputs == 0 ? test::kRestY : 0);
        }
    // The last column is an x position, except in the row with the empty table, where it is the y
    // of the rest pose. With equal keys the span between them is zero, and the result still has to
    // be finite.
    const struct {
        std::vector<float> table;
        float value;
        float x;
    } mapped[] = {
        {{0, 1, 2, 3, 4, 5}, 4, 2},  // more keys than inputs: the extra keys are not used
        {{0, 1}, 5, 1},              // fewer: the extra inputs are not used
        {{}, 1, test::kRestY},       // none: the rest pose
        {{1, 1, 1}, 1, 2},           // equal keys: the last input on the key
    };
    for (const auto& c : mapped) {
        MixerRun run(withInputs(R"(<blender type="ramp">)", 3));
        // Binding replaces the table that the mixer completed for its three inputs, so the list
        // reaches the evaluation with its own length.
        run.root().bindParameterArray(&c.table);
        run.root().setParameter(0, c.value);
        const Pose& result = *run.root().evaluateOwn(test::contextAt(run.skeleton, 0));
        EXPECT_TRUE(test::allFinite(result));
        EXPECT_FLOAT_EQ(c.table.empty() ? result[0].position.y : result[0].position.x, c.x) << c.table.size() << " keys";
    }
}

} // namespace
} // namespace tq
