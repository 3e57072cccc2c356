/*
 * Runs XML transform elements through tq::readTransform and checks position, rotation, scale and
 * the version counters of what comes back. A table covers the euler and matrix layouts, short and
 * overlong number lists, and types that are absent or unrecognised. A separate test passes no
 * element at all.
 */
#include "engine/core/read_transform.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using tq::Quaternion;
using tq::Transform;
using tq::Vector3;
using tq::test::isNear;
using tq::test::isSameRotation;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

struct ReadCase {
    const char* xml;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// A parse failure is recorded without stopping the test. The document dies on return, so the
// transform has to come back by value.
Transform readXml(const char* xml) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    return tq::readTransform(doc.RootElement());
}

TEST(ReadTransformTest, Layouts) {
    // The same quarter turn serves the euler and matrix rows. In the matrix row, 0,2,0 sends x to
    // +y and -2,0,0 sends y to -x, which is a quarter turn about z, and each row has length 2,
    // hence scale 2.
    const Quaternion quarterZ = Quaternion::fromAxisAngle(kHalfPi, {0, 0, 1}, false);
    const ReadCase cases[] = {
        {R"(<transform type="euler">1,2,3</transform>)", {1, 2, 3}, {}, {1, 1, 1}},
        {R"(<transform type="euler">1 2 3 0 0 1.5707963 2, 3, 4</transform>)", {1, 2, 3}, quarterZ, {2, 3, 4}},
        {R"(<transform type="euler">0 0 0 0.5</transform>)", {}, Quaternion::fromEuler(0.5f, 0, 0), {1, 1, 1}},
        // Reading stops at the first text that is not a number.
        {R"(<transform type="euler">1 2 x 4</transform>)", {1, 2, 0}, {}, {1, 1, 1}},
        {R"(<transform type="euler"/>)", {}, {}, {1, 1, 1}},
        {R"(<transform type="matrix">0,2,0,0, -2,0,0,0, 0,0,2,0, 5,6,7,1</transform>)", {5, 6, 7}, quarterZ, {2, 2, 2}},
        // Twelve numbers: the identity's last row, no translation.
        {R"(<transform type="matrix">3 0 0 0 0 3 0 0 0 0 3 0</transform>)", {}, {}, {3, 3, 3}},
        // Numbers beyond the sixteenth are ignored.
        {R"(<transform type="matrix">1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1 9 9</transform>)", {4, 5, 6}, {}, {1, 1, 1}},
        {R"(<transform>1 2 3</transform>)", {}, {}, {1, 1, 1}},
        {R"(<transform type="quaternion">1 2 3</transform>)", {}, {}, {1, 1, 1}},
    };
    for (const ReadCase& c : cases) {
        const Transform t = readXml(c.xml);
        EXPECT_TRUE(isNear(t.position, c.position)) << c.xml;
        EXPECT_TRUE(isSameRotation(t.rotation, c.rotation)) << c.xml;
        EXPECT_TRUE(isNear(t.scale, c.scale)) << c.xml;
        // Every result is a fresh copy: version 2, caches not current.
        EXPECT_EQ(t.version, 2u) << c.xml;
        EXPECT_EQ(t.matrixVersion, 0u) << c.xml;
    }
}

// A null element is valid input and still gives a version 2 transform.
TEST(ReadTransformTest, NoElementGivesTheIdentity) {
    Transform t = tq::readTransform(nullptr);
    EXPECT_EQ(t.version, 2u);
    EXPECT_EQ(t.currentMatrix(), tq::kIdentity4x4);
}

} // namespace
