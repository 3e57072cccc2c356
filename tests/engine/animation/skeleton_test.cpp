/*
 * Checks how a skeleton orders its joints, finds them by name, hands out its rest pose and passes
 * through its binary, file and XML forms. Small builders turn name pairs into skeletons or bytes,
 * and two helpers flatten a skeleton into names and parent indices for comparison. A plain model
 * of the ordering walk is the reference for random hierarchies, while fixed cases cover the cycles
 * and long chains on which the model gives up. The binary tests share one three-joint body, which
 * they put behind a tag and then read, write back or cut short. The expected order puts a parent
 * ahead of its children, with -1 as the parent index of a root.
 */
#include "engine/animation/skeleton.h"

#include "engine/core/binary_stream.h"
#include "engine/core/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tq {
namespace {

// A joint by its name and its parent's name (empty for a root).
struct NamePair {
    std::string name;
    std::string parent;
};

// Hands over the pairs in one call and in the order given, so sorting and parent matching are left
// to addJoints. The matrices stay at their default because the ordering tests compare names and
// parent indices alone.
Skeleton skeletonOf(const std::vector<NamePair>& pairs) {
    std::vector<SkeletonJoint> joints;
    for (const NamePair& pair : pairs)
        joints.emplace_back(pair.name, pair.parent, Matrix4x4{}, Matrix4x4{});
    Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

// Names in the skeleton's own order, which need not be the order of adding: a chain given as c, b,
// a with root a reads back as a, b, c.
std::vector<std::string> namesOf(const Skeleton& skeleton) {
    std::vector<std::string> names;
    for (const SkeletonJoint& joint : skeleton.joints())
        names.push_back(joint.name);
    return names;
}

// Parent indices refer to positions in the list namesOf returns, so the two are checked together;
// a wrong link can hide behind a right order of names.
std::vector<int64_t> parentsOf(const Skeleton& skeleton) {
    std::vector<int64_t> parents;
    for (const SkeletonJoint& joint : skeleton.joints())
        parents.push_back(joint.parentIndex);
    return parents;
}

// The ordering walk step by step as first described: sort, then move every joint whose parent
// lies ahead of it to the end. Empty when it runs away (a cycle) or links a joint to itself.
std::optional<std::vector<NamePair>> walkOrder(std::vector<NamePair> joints, std::vector<int64_t>& parents) {
    // The sort must be stable: joints may share a name, and equal names have to keep the order
    // they were given in for the expected parents to be definite.
    std::stable_sort(joints.begin(), joints.end(), [](const NamePair& a, const NamePair& b) { return a.name < b.name; });
    parents.clear();
    size_t moves = 0;
    for (size_t i = 0; i < joints.size();) {
        int64_t f = -1;
        // Takes the first joint that bears the parent's name, so among repeated names the one
        // lying earliest at this moment wins. A name that matches nothing leaves f at -1, the same
        // as an empty parent.
        for (size_t k = 0; k < joints.size() && f < 0; ++k)
            if (!joints[i].parent.empty() && joints[k].name == joints[i].parent)
                f = static_cast<int64_t>(k);
        if (f > static_cast<int64_t>(i)) {
            // In a cycle the joints keep sending each other to the end and i never advances, so a
            // cap on moves is what ends the loop. At most 8 joints come in from the random test,
            // and an acyclic set of that size needs far fewer.
            if (++moves > 10000)
                return std::nullopt;
            // Rotating by one puts joint i last and shifts the later ones down, so the same i now
            // holds a new joint. Positions before i are untouched, which keeps the parent indices
            // already recorded valid.
            std::rotate(joints.begin() + static_cast<int64_t>(i), joints.begin() + static_cast<int64_t>(i) + 1, joints.end());
            continue;
        }
        if (f == static_cast<int64_t>(i))
            return std::nullopt;
        // Here f is -1 or below i, so the parent is already in its final place and its index can
        // be stored.
        parents.push_back(f);
        ++i;
    }
    return joints;
}

TEST(SkeletonTest, OrdersJointsByNameWithParentsFirst) {
    struct Case {
        const char* what;
        std::vector<NamePair> joints;
        std::vector<std::string> names;
        std::vector<int64_t> parents;
    };
    // The last case traced: sorted, the list is a b c d e. a waits for d and b for a, giving c d e
    // a b; c and d are placed, then e waits for a, giving c d a b e. The parents are then none, c
    // at 0, d at 1, and a at 2 for both b and e.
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
    // A fixed seed gives the same hierarchies on every run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(7);
    const std::string names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        // One to eight joints drawn from eight names, so repeated names, self links and cycles
        // turn up often.
        std::vector<NamePair> joints(1 + random() % 8);
        for (NamePair& joint : joints) {
            joint.name = names[random() % 8];
            // Values 8 and 9 stand for no parent, which makes about one joint in five a root by
            // choice. Others become roots because the name drawn is not in the list.
            const uint32_t parent = random() % 10;
            joint.parent = parent < 8 ? names[parent] : "";
        }
        std::vector<int64_t> expectedParents;
        const std::optional<std::vector<NamePair>> expected = walkOrder(joints, expectedParents);
        // The walk has no answer for cycles and self links; ParentCyclesBecomeRoots covers those
        // instead.
        if (!expected)
            continue;
        const Skeleton skeleton = skeletonOf(joints);
        std::vector<std::string> expectedNames;
        for (const NamePair& joint : *expected)
            expectedNames.push_back(joint.name);
        ASSERT_EQ(namesOf(skeleton), expectedNames) << "round " << round;
        ASSERT_EQ(parentsOf(skeleton), expectedParents) << "round " << round;
        ++compared;
    }
    // Guards against a test that passes by skipping: if nearly every round ended without a
    // reference order, the comparisons above would prove little.
    EXPECT_GT(compared, 500);
}

TEST(SkeletonTest, ParentCyclesBecomeRoots) {
    tq::test::LogCapture capture;
    // a and b name each other, so both lose their parent and fall back to name order. c is not
    // part of the cycle and keeps its link to a, at index 0.
    const Skeleton twoCycle = skeletonOf({{"b", "a"}, {"a", "b"}, {"c", "a"}});
    EXPECT_EQ(namesOf(twoCycle), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parentsOf(twoCycle), (std::vector<int64_t>{-1, -1, 0}));

    // A joint that names itself is a cycle of one: it becomes a root and can still have children.
    const Skeleton self = skeletonOf({{"a", "a"}, {"b", "a"}});
    EXPECT_EQ(parentsOf(self), (std::vector<int64_t>{-1, 0}));

    // Two cycles, one hanging below a root, with a long chain below one of them.
    std::vector<NamePair> pairs = {{"r", ""}, {"x", "y"}, {"y", "x"}, {"p", "q"}, {"q", "p"}, {"k", "r"}};
    // Builds n1000 below q, n999 below n1000 and so on down to n801. From n999 on, each child
    // sorts before its parent, so the chain has to be reordered as well as hung below a broken
    // cycle.
    for (int i = 0; i < 200; ++i)
        pairs.push_back({"n" + std::to_string(1000 - i), i == 0 ? "q" : "n" + std::to_string(1001 - i)});
    const Skeleton tangled = skeletonOf(pairs);
    ASSERT_EQ(tangled.jointCount(), pairs.size());
    // A parent index below the joint's own lets one forward pass compute world matrices. Checking
    // it for each joint also rules out any cycle that is left.
    for (size_t i = 0; i < tangled.jointCount(); ++i)
        EXPECT_LT(tangled.joints()[i].parentIndex, static_cast<int64_t>(i)) << tangled.joints()[i].name;
    for (const char* name : {"x", "y", "p", "q"})
        EXPECT_EQ(tangled.joints()[tangled.findJoint(hashString(name))].parentIndex, -1) << name;
    const std::string log = capture.take();
    EXPECT_NE(log.find("\nSkeleton: joint q is in a parent cycle"), std::string::npos) << log;
}

// A chain named so that every child sorts before its parent: each pass places one joint.
TEST(SkeletonTest, OrdersLongReversedChains) {
    std::vector<NamePair> pairs;
    const int count = 20000;
    // The six-digit numbers keep text order equal to number order. j100000 hangs from j100001 and
    // so on up to the root j119999, so the sorted list is exactly the reverse of the order needed.
    // Moving joints one at a time would take 20000 * 19999 / 2, about 200 million moves.
    for (int i = 0; i < count; ++i)
        pairs.push_back({"j" + std::to_string(100000 + i), i + 1 < count ? "j" + std::to_string(100001 + i) : ""});
    const Skeleton skeleton = skeletonOf(pairs);
    ASSERT_EQ(skeleton.jointCount(), static_cast<size_t>(count));
    EXPECT_EQ(skeleton.joints().front().name, pairs.back().name);
    EXPECT_EQ(skeleton.joints().back().name, pairs.front().name);
}

// The result is an index into the ordered joints: ankle sorts first by name but is found at 2,
// behind hip and knee.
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
    // Starts with more entries than joints and a used entry at index 1, to show that the list
    // shrinks to 2 and that old values are overwritten.
    std::vector<Transform> pose(5);
    pose[1].position = {9, 9, 9};
    const uint64_t version = pose[1].version;
    skeleton.restPose(pose);
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_TRUE(test::isNear(pose[0].position, Vector3{0, 0, 0}));
    EXPECT_TRUE(test::isNear(pose[1].position, Vector3{0, 2, 0}));
    // The version has to change along with the values, or a reader that compares versions would
    // take the old transform for the current one.
    EXPECT_NE(pose[1].version, version);
}

// One joint record of a binary body.
void writeJointRecord(std::ostream& out, std::string_view name, std::string_view parent, const Matrix4x4& invBindPose,
                      const Matrix4x4& pose) {
    // Field order matters, as nothing in a record labels its parts: name, parent name, inverse
    // bind pose, then rest pose. Swapping the matrices would still read without an error.
    writeSizedString(out, name);
    writeSizedString(out, parent);
    writeValue(out, invBindPose);
    writeValue(out, pose);
}

Matrix4x4 translation(const Vector3& t) {
    Matrix4x4 m;
    m.setRow(3, {t.x, t.y, t.z, 1});
    return m;
}

// The length 5 is needed to keep the zero byte; built from the literal alone, the string would end
// after the four letters.
std::string headed(const std::string& body) { return std::string("SKEL\0", 5) + body; }

// "knee" (parent "hip", turned and scaled), "hip" (a root), "toe" (parent "foot", which is
// missing), as a body in that order.
std::string threeJointBody() {
    std::ostringstream out;
    writeValue(out, uint32_t{3});
    // A turn together with an uneven scale makes the rest matrix a real test of splitting it back
    // into position, rotation and scale.
    Transform knee;
    knee.position = {0, -4, 0};
    knee.rotation = test::turn(0.5f, {1, 0, 0});
    knee.scale = {1, 2, 1};
    writeJointRecord(out, "knee", "hip", translation({0, 4, 0}), knee.currentMatrix());
    writeJointRecord(out, "hip", "", kIdentity4x4, translation({0, 8, 0}));
    writeJointRecord(out, "toe", "foot", kIdentity4x4, kIdentity4x4);
    return out.str();
}

TEST(SkeletonTest, ReadsTheBinaryBody) {
    // The trailing text stands for data that follows a skeleton in the same stream. Reading must
    // stop right after the third record, which the getline at the end confirms.
    std::istringstream in(headed(threeJointBody()) + "rest of a mesh");
    Skeleton skeleton;
    EXPECT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Loaded);
    EXPECT_EQ(namesOf(skeleton), (std::vector<std::string>{"hip", "knee", "toe"}));
    EXPECT_EQ(parentsOf(skeleton), (std::vector<int64_t>{-1, 0, -1}));
    const SkeletonJoint& knee = skeleton.joints()[1];
    EXPECT_TRUE(test::isNear(knee.invBindPose, translation({0, 4, 0})));
    EXPECT_TRUE(test::isNear(knee.pose.position, Vector3{0, -4, 0}));
    EXPECT_TRUE(test::isNear(knee.pose.scale, Vector3{1, 2, 1}));
    EXPECT_TRUE(test::isSameRotation(knee.pose.rotation, test::turn(0.5f, {1, 0, 0})));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "rest of a mesh");
}

TEST(SkeletonTest, WritesTheBodyBackWithUnmatchedParentsAsRoots) {
    std::istringstream in(headed(threeJointBody()));
    Skeleton skeleton;
    ASSERT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Loaded);
    std::ostringstream out;
    // The stream gets the body without the tag, so the count is the first thing read back below;
    // saveToFile is the one that puts the tag in front.
    EXPECT_EQ(skeleton.saveToStream(out, false, nullptr), 1);
    std::istringstream written(out.str());
    uint32_t count = 0;
    ASSERT_TRUE(readValue(written, count));
    EXPECT_EQ(count, 3u);
    // toe named the parent foot when it was read, but no such joint exists, so its parent is
    // written as an empty name and the link is not kept.
    const char* expected[][2] = {{"hip", ""}, {"knee", "hip"}, {"toe", ""}};
    for (const auto& [name, parent] : expected) {
        std::string readName, readParent;
        // The two matrices lie back to back in a record, so one read of the array takes both and
        // leaves the stream at the next name.
        Matrix4x4 matrices[2];
        ASSERT_TRUE(readSizedString(written, readName) && readSizedString(written, readParent) &&
                    readValue(written, matrices));
        EXPECT_EQ(readName, name);
        EXPECT_EQ(readParent, parent);
    }
    EXPECT_EQ(bytesLeft(written), 0u);
}

TEST(SkeletonTest, RoundTripsThroughAFile) {
    const test::TempDir dir;
    const std::string path = dir.file("leg.skel");
    std::istringstream in(headed(threeJointBody()));
    Skeleton original;
    ASSERT_EQ(original.loadFromStream(in, nullptr), ResourceState::Loaded);
    ASSERT_EQ(original.saveToFile(path, false, nullptr), 1);
    EXPECT_EQ(dir.read("leg.skel").substr(0, 5), std::string("SKEL\0", 5));

    Skeleton copy;
    ASSERT_EQ(copy.loadFromFile(path, nullptr), ResourceState::Loaded);
    EXPECT_EQ(namesOf(copy), namesOf(original));
    EXPECT_EQ(parentsOf(copy), parentsOf(original));
    for (size_t i = 0; i < copy.jointCount(); ++i) {
        EXPECT_TRUE(test::isNear(copy.joints()[i].invBindPose, original.joints()[i].invBindPose));
        // Comparing matrices and not the parts lets a rotation pass whichever sign its quaternion
        // has, since q and -q turn alike.
        Transform a = copy.joints()[i].pose, b = original.joints()[i].pose;
        EXPECT_TRUE(test::isNear(a.currentMatrix(), b.currentMatrix()));
    }

    // Found through the manager by the file's tag.
    ResourceManager manager;
    EXPECT_NE(resourceCast<Skeleton>(manager.get(path)), nullptr);
}

TEST(SkeletonTest, ReadingAgainReplacesTheJoints) {
    Skeleton skeleton;
    for (int i = 0; i < 2; ++i) {
        std::istringstream in(headed(threeJointBody()));
        ASSERT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Loaded);
    }
    EXPECT_EQ(skeleton.jointCount(), 3u);
}

TEST(SkeletonTest, RefusesBrokenBodies) {
    tq::test::LogCapture capture;
    // Cut anywhere inside: refused, keeping the whole joints before the cut.
    {
        const std::string body = threeJointBody();
        // Each cut loses at least the last byte of the third record, so at most two whole joints
        // can remain, however late the cut falls.
        for (size_t cut = 0; cut < body.size(); ++cut) {
            std::istringstream in(headed(body.substr(0, cut)));
            Skeleton skeleton;
            EXPECT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Refused) << "cut at " << cut;
            EXPECT_LE(skeleton.jointCount(), 2u);
        }
    }
    // A joint count far beyond the bytes.
    {
        std::ostringstream out;
        // The count promises 4294967295 joints but one record follows. The reader has to stop at
        // the end of the bytes and keep that one joint.
        writeValue(out, uint32_t{0xffffffff});
        writeJointRecord(out, "a", "", {}, {});
        std::istringstream in(headed(out.str()));
        Skeleton skeleton;
        EXPECT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Refused);
        EXPECT_EQ(skeleton.jointCount(), 1u);
    }
    // A name length far beyond the bytes.
    {
        std::ostringstream out;
        writeValue(out, uint32_t{1});
        writeValue(out, uint32_t{0xfffffff0});
        out << "abc";
        std::istringstream in(headed(out.str()));
        Skeleton skeleton;
        EXPECT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Refused);
        EXPECT_EQ(skeleton.jointCount(), 0u);
    }
    // Another resource's tag, or no zero byte after the tag.
    {
        std::istringstream anim(std::string("ANIM\0", 5) + threeJointBody());
        // With the zero left out, the first byte of the joint count lies where the zero belongs.
        std::istringstream noZero("SKEL" + threeJointBody());
        Skeleton skeleton;
        EXPECT_EQ(skeleton.loadFromStream(anim, nullptr), ResourceState::Refused);
        EXPECT_EQ(skeleton.loadFromStream(noZero, nullptr), ResourceState::Refused);
    }
    const std::string log = capture.take();
    EXPECT_NE(log.find("\nSkeleton: the body ends after 1 of its 4294967295 joints"), std::string::npos) << log;
}

TEST(SkeletonTest, NamesEndAtTheirFirstZeroByte) {
    std::ostringstream out;
    writeValue(out, uint32_t{2});
    // The stored length is 8 and takes in the bytes after the zero, so the reader must consume all
    // 8 to find the next field, yet keep only arm. The parent of hand is cut the same way, or it
    // would not match.
    writeJointRecord(out, std::string("arm\0junk", 8), "", {}, {});
    writeJointRecord(out, "hand", std::string("arm\0more", 8), {}, {});
    std::istringstream in(headed(out.str()));
    Skeleton skeleton;
    ASSERT_EQ(skeleton.loadFromStream(in, nullptr), ResourceState::Loaded);
    EXPECT_EQ(namesOf(skeleton), (std::vector<std::string>{"arm", "hand"}));
    EXPECT_EQ(parentsOf(skeleton), (std::vector<int64_t>{-1, 0}));
}

// The document is gone once this returns, so the callers' checks also show that the skeleton keeps
// its own copy of the names.
ResourceState loadXml(Skeleton& skeleton, const char* text) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    return skeleton.loadFromXml(document.RootElement(), nullptr);
}

TEST(SkeletonTest, ReadsTheXmlFormWithTransposedMatrices) {
    Skeleton skeleton;
    ASSERT_EQ(loadXml(skeleton, R"(<skeleton rid="Skeleton">
          <joint name="root">
            <pose>1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1</pose>
            <invBindPose>1 0 0 -5  0 1 0 -6  0 0 1 -7  0 0 0 1</invBindPose>
            <joint name="child">
              <pose>1 0 0 0  0 1 0 0  0 0 1 0  5 6 7 1</pose>
              <joint><pose>2 0 0 x 0 1</pose></joint>
            </joint>
          </joint>
          <joint name="other"/>
        </skeleton>)"),
              ResourceState::Loaded);
    EXPECT_EQ(namesOf(skeleton), (std::vector<std::string>{"other", "root", "child", "____NoName____"}));
    EXPECT_EQ(parentsOf(skeleton), (std::vector<int64_t>{-1, -1, 1, 2}));
    const std::vector<SkeletonJoint>& joints = skeleton.joints();
    EXPECT_TRUE(test::isNear(joints[1].pose.position, Vector3{5, 6, 7}));
    EXPECT_TRUE(test::isSameRotation(joints[1].pose.rotation, {}));
    EXPECT_TRUE(test::isNear(joints[1].pose.scale, Vector3{1, 1, 1}));
    EXPECT_TRUE(test::isNear(joints[1].invBindPose, translation({-5, -6, -7})));
    // The translation written where row vectors keep it is read transposed: no translation.
    EXPECT_TRUE(test::isNear(joints[2].pose.position, Vector3{0, 0, 0}));
    // Reading stops at the first number that does not read; the rest stays identity.
    EXPECT_TRUE(test::isNear(joints[3].pose.scale, Vector3{2, 1, 1}));
    // Missing matrices are identity.
    EXPECT_TRUE(test::isNear(joints[0].invBindPose, kIdentity4x4));

    // Another rid is refused; a second read replaces the joints.
    EXPECT_EQ(loadXml(skeleton, R"(<skeleton rid="AnimationClip"/>)"), ResourceState::Refused);
    // Both spellings of the rid, Skeleton and SKEL, are accepted.
    EXPECT_EQ(loadXml(skeleton, R"(<skeleton rid="SKEL"><joint name="only"/></skeleton>)"), ResourceState::Loaded);
    EXPECT_EQ(namesOf(skeleton), (std::vector<std::string>{"only"}));
}

TEST(SkeletonTest, HasNoXmlWriter) {
    Skeleton skeleton;
    std::ostringstream out;
    EXPECT_EQ(skeleton.saveToStream(out, true, nullptr), 0);
    // A new stream has precision 6, so 20 shows that the call sets the precision even though it
    // returns 0 and writes no text.
    EXPECT_EQ(out.precision(), 20);
    EXPECT_TRUE(out.str().empty());
}

} // namespace
} // namespace tq
