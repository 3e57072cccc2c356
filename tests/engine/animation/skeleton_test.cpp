#include "engine/animation/skeleton.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tq {
namespace {

struct JointSpec {
    std::string name;
    std::string parent;
};

Skeleton skeletonOf(const std::vector<JointSpec>& specs) {
    std::vector<SkeletonJoint> joints;
    for (const JointSpec& spec : specs)
        joints.emplace_back(spec.name, spec.parent, Matrix4x4{}, Matrix4x4{});
    Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

std::vector<std::string> namesOf(const Skeleton& skeleton) {
    std::vector<std::string> names;
    for (const SkeletonJoint& joint : skeleton.joints())
        names.push_back(joint.name);
    return names;
}

std::vector<int64_t> parentsOf(const Skeleton& skeleton) {
    std::vector<int64_t> parents;
    for (const SkeletonJoint& joint : skeleton.joints())
        parents.push_back(joint.parentIndex);
    return parents;
}

// The ordering walk step by step as first described: sort, then move every joint whose parent
// lies ahead of it to the end. Empty when it runs away (a cycle) or links a joint to itself.
std::optional<std::vector<JointSpec>> walkOrder(std::vector<JointSpec> joints, std::vector<int64_t>& parents) {
    std::stable_sort(joints.begin(), joints.end(), [](const JointSpec& a, const JointSpec& b) { return a.name < b.name; });
    parents.clear();
    size_t moves = 0;
    for (size_t i = 0; i < joints.size();) {
        int64_t f = -1;
        for (size_t k = 0; k < joints.size() && f < 0; ++k)
            if (!joints[i].parent.empty() && joints[k].name == joints[i].parent)
                f = static_cast<int64_t>(k);
        if (f > static_cast<int64_t>(i)) {
            if (++moves > 10000)
                return std::nullopt;
            std::rotate(joints.begin() + static_cast<int64_t>(i), joints.begin() + static_cast<int64_t>(i) + 1, joints.end());
            continue;
        }
        if (f == static_cast<int64_t>(i))
            return std::nullopt;
        parents.push_back(f);
        ++i;
    }
    return joints;
}

TEST(SkeletonTest, OrdersJointsByNameWithParentsFirst) {
    struct Case {
        const char* what;
        std::vector<JointSpec> joints;
        std::vector<std::string> names;
        std::vector<int64_t> parents;
    };
    const Case cases[] = {
        {"chain given child first", {{"b", "a"}, {"a", ""}, {"c", "b"}}, {"a", "b", "c"}, {-1, 0, 1}},
        {"chain given leaf first", {{"c", "b"}, {"b", "a"}, {"a", ""}}, {"a", "b", "c"}, {-1, 0, 1}},
        {"child sorting before its parent", {{"a", "z"}, {"z", ""}}, {"z", "a"}, {-1, 0}},
        {"unknown parent makes a root", {{"b", "nobody"}, {"a", ""}}, {"a", "b"}, {-1, -1}},
        {"a prefix sorts first", {{"ab", ""}, {"a", ""}, {"B", ""}}, {"B", "a", "ab"}, {-1, -1, -1}},
        {"bytes above 127 sort last", {{"\xc3\xa9", ""}, {"z", ""}}, {"z", "\xc3\xa9"}, {-1, -1}},
        {"children moved behind over passes",
         {{"a", "d"}, {"b", "a"}, {"c", ""}, {"d", "c"}, {"e", "a"}},
         {"c", "d", "a", "b", "e"},
         {-1, 0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        const Skeleton skeleton = skeletonOf(c.joints);
        EXPECT_EQ(namesOf(skeleton), c.names) << c.what;
        EXPECT_EQ(parentsOf(skeleton), c.parents) << c.what;
    }
}

// Random hierarchies over a few names, repeated names included, against the step-by-step walk.
TEST(SkeletonTest, OrderMatchesTheStepByStepWalk) {
    std::mt19937 random(7);
    const std::string names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<JointSpec> joints(1 + random() % 8);
        for (JointSpec& joint : joints) {
            joint.name = names[random() % 8];
            const uint32_t parent = random() % 10;
            joint.parent = parent < 8 ? names[parent] : "";
        }
        std::vector<int64_t> expectedParents;
        const std::optional<std::vector<JointSpec>> expected = walkOrder(joints, expectedParents);
        if (!expected)
            continue;
        const Skeleton skeleton = skeletonOf(joints);
        std::vector<std::string> expectedNames;
        for (const JointSpec& joint : *expected)
            expectedNames.push_back(joint.name);
        ASSERT_EQ(namesOf(skeleton), expectedNames) << "round " << round;
        ASSERT_EQ(parentsOf(skeleton), expectedParents) << "round " << round;
        ++compared;
    }
    EXPECT_GT(compared, 500);
}

TEST(SkeletonTest, ParentCyclesBecomeRoots) {
    testing::internal::CaptureStdout();
    const Skeleton twoCycle = skeletonOf({{"b", "a"}, {"a", "b"}, {"c", "a"}});
    EXPECT_EQ(namesOf(twoCycle), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parentsOf(twoCycle), (std::vector<int64_t>{-1, -1, 0}));

    const Skeleton self = skeletonOf({{"a", "a"}, {"b", "a"}});
    EXPECT_EQ(parentsOf(self), (std::vector<int64_t>{-1, 0}));

    // Two cycles, one hanging below a root, with a long chain below one of them.
    std::vector<JointSpec> specs = {{"r", ""}, {"x", "y"}, {"y", "x"}, {"p", "q"}, {"q", "p"}, {"k", "r"}};
    for (int i = 0; i < 200; ++i)
        specs.push_back({"n" + std::to_string(1000 - i), i == 0 ? "q" : "n" + std::to_string(1001 - i)});
    const Skeleton tangled = skeletonOf(specs);
    ASSERT_EQ(tangled.jointCount(), specs.size());
    for (size_t i = 0; i < tangled.jointCount(); ++i)
        EXPECT_LT(tangled.joints()[i].parentIndex, static_cast<int64_t>(i)) << tangled.joints()[i].name;
    for (const char* name : {"x", "y", "p", "q"})
        EXPECT_EQ(tangled.joints()[tangled.findJoint(hashString(name))].parentIndex, -1) << name;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("\nSkeleton: joint q is in a parent cycle"), std::string::npos) << log;
}

// A chain named so that every child sorts before its parent: each pass places one joint.
TEST(SkeletonTest, OrdersLongReversedChains) {
    std::vector<JointSpec> specs;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        specs.push_back({"j" + std::to_string(100000 + i), i + 1 < count ? "j" + std::to_string(100001 + i) : ""});
    const Skeleton skeleton = skeletonOf(specs);
    ASSERT_EQ(skeleton.jointCount(), static_cast<size_t>(count));
    EXPECT_EQ(skeleton.joints().front().name, specs.back().name);
    EXPECT_EQ(skeleton.joints().back().name, specs.front().name);
}

TEST(SkeletonTest, FindsJointsByNameId) {
    const Skeleton skeleton = skeletonOf({{"hip", ""}, {"knee", "hip"}, {"ankle", "knee"}});
    EXPECT_EQ(skeleton.findJoint(hashString("hip")), 0u);
    EXPECT_EQ(skeleton.findJoint(hashString("ankle")), 2u);
    EXPECT_EQ(skeleton.findJoint(hashString("toe")), Skeleton::kNoJoint);
    // Of two joints with one name, the later in order is found.
    EXPECT_EQ(skeletonOf({{"a", ""}, {"a", ""}}).findJoint(hashString("a")), 1u);
}

TEST(SkeletonTest, RestPoseSizesThePoseAndCopiesEachRestTransform) {
    Matrix4x4 raised;
    raised.setRow(3, {0, 2, 0, 1});
    Skeleton skeleton;
    skeleton.addJoints({SkeletonJoint("b", "a", {}, raised), SkeletonJoint("a", "", {}, {})});
    std::vector<Transform> pose(5);
    pose[1].position = {9, 9, 9};
    const uint64_t version = pose[1].version;
    skeleton.restPose(pose);
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_TRUE(test::isNear(pose[0].position, Vector3{0, 0, 0}));
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{0, 2, 0}));
    EXPECT_NE(pose[1].version, version);
}

} // namespace
} // namespace tq
