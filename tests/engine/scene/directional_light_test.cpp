/*
 * Reads sun lights from XML and checks the orthographic shadow cascades they fit to a viewer's
 * camera. The shadows element sets how many cascades there are, how the view's depth is split and
 * how far their depth range is widened; updateShadowCameras then places one camera per depth
 * slice, looking along the light. The expected ranges are worked out by hand or by a split
 * function of the test's own, and the fit is tested by asking whether a cascade's box holds the
 * corners of its slice.
 */
#include "engine/scene/directional_light.h"

#include "engine/scene/camera.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using tq::Camera;
using tq::DirectionalLight;
using tq::OrthoCamera;
using tq::Vector3;
using tq::Vector4;
using tq::test::loadXml;

// A sun shining along the direction with the given shadows element.
void readSun(DirectionalLight& light, const std::string& direction, const std::string& shadows) {
    // Direction and shadows are pasted in as text, so a test can pass malformed values or an empty
    // shadows string to leave the element out.
    const std::string xml =
        R"(<l rid="DirectionalLight" sun="true"><direction>)" + direction + "</direction>" + shadows + "</l>";
    loadXml(light, xml.c_str());
}

// Whether the point lies in the cascade's view box, within a relative tolerance.
bool holds(OrthoCamera& cascade, const Vector3& point) {
    Vector4 p{point.x, point.y, point.z, 1};
    // The point goes from world space into the cascade's view space, where the camera looks down
    // the negative z axis; its depth is therefore -z, compared with near and far below.
    cascade.inverseMatrix().transformInPlace(p);
    // The slack grows with the box's width and far distance: a cascade 200 wide with far 100
    // allows 0.001 * 300 = 0.3.
    const float slack = 1e-3f * (std::fabs(cascade.right() - cascade.left()) + std::fabs(cascade.farDistance()));
    return p.x >= cascade.left() - slack && p.x <= cascade.right() + slack && p.y >= cascade.bottom() - slack &&
           p.y <= cascade.top() + slack && -p.z >= cascade.nearDistance() - slack &&
           -p.z <= cascade.farDistance() + slack;
}

bool isFinite(OrthoCamera& cascade) {
    for (const float v : cascade.projectionMatrix().m)
        if (!std::isfinite(v))
            return false;
    // The call is made for its effect, not its return value: it brings the matrix up to date
    // before the loop reads the field directly.
    cascade.currentMatrix();
    for (const float v : cascade.matrix.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

TEST(DirectionalLightTest, WithoutShadowsThereAreNoCascades) {
    DirectionalLight light;
    loadXml(light, R"(<l rid="DirectionalLight" sun="true"/>)");
    EXPECT_TRUE(light.sun);
    EXPECT_EQ(light.cascadeCount(), 0u);
    EXPECT_EQ(light.shadowCameraCount(), 0u);
    EXPECT_EQ(light.shadowShape(0), nullptr);
    EXPECT_EQ(light.orthoCamera(0), nullptr);
    EXPECT_EQ(light.perspectiveCameraCount(), 0u);
    EXPECT_EQ(light.volumeCollider().kind(), tq::kInfiniteKind);
    Camera viewer;
    // Having no cascades is not a failure, but a missing viewer is, even when there is nothing to
    // place.
    EXPECT_TRUE(light.updateShadowCameras(&viewer));
    EXPECT_FALSE(light.updateShadowCameras(nullptr));
}

TEST(DirectionalLightTest, CascadeCountFromShadows) {
    struct Case {
        const char* shadows;
        size_t cascades;
    };
    // An absent or unreadable count gives one cascade, a negative one gives none, and a huge one
    // is held at the maximum.
    const Case cases[] = {
        {"<shadows/>", 1},
        {R"(<shadows cascades="3"/>)", 3},
        {R"(<shadows cascades="-2"/>)", 0},
        {R"(<shadows cascades="many"/>)", 1},
        // A count no view could use is cut rather than allocated.
        {R"(<shadows cascades="2000000000"/>)", DirectionalLight::kMaxCascades},
    };
    for (const Case& c : cases) {
        DirectionalLight light;
        readSun(light, "0 0 -1", c.shadows);
        EXPECT_EQ(light.cascadeCount(), c.cascades) << c.shadows;
        EXPECT_EQ(light.shadowCameraCount(), c.cascades);
        EXPECT_EQ(light.orthoCameraCount(), c.cascades);
        // An index equal to the count is the first one out of range, and both lookups answer it
        // with null.
        EXPECT_EQ(light.orthoCamera(c.cascades), nullptr);
        EXPECT_EQ(light.shadowShape(c.cascades), nullptr);
    }
    DirectionalLight light;
    readSun(light, "0 0 -1", R"(<shadows cascades="2" csmbias="0.5" zexpand="20"/>)");
    EXPECT_EQ(light.cascadeLambda, 0.5f);
    EXPECT_EQ(light.depthExpand, 20.0f);
    EXPECT_EQ(light.shadowShape(1), &light.cascades[1].cullingBox());
    // Reading the same light again without a shadows element drops the two cascades it had.
    readSun(light, "0 0 -1", "");
    EXPECT_EQ(light.cascadeCount(), 0u);
}

TEST(DirectionalLightTest, SingleCascadeSpansTheWholeView) {
    DirectionalLight light;
    readSun(light, "0 0 -1", "<shadows/>");
    // The viewer looks the same way as the light, so the cascade's axes match the view's. At 90
    // degrees the half width equals the depth, 100 * tan(45) = 100 at the far plane, which gives
    // the box from -100 to 100.
    Camera viewer(90, 1, 1, 100, {0, 0, 0}, {0, 0, -1});
    ASSERT_TRUE(light.updateShadowCameras(&viewer));
    OrthoCamera& cascade = light.cascades[0];
    EXPECT_NEAR(cascade.nearDistance(), 1.0f, 1e-4f);
    EXPECT_NEAR(cascade.farDistance(), 100.0f, 1e-3f);
    EXPECT_NEAR(cascade.left(), -100.0f, 1e-3f);
    EXPECT_NEAR(cascade.right(), 100.0f, 1e-3f);
    EXPECT_NEAR(cascade.bottom(), -100.0f, 1e-3f);
    EXPECT_NEAR(cascade.top(), 100.0f, 1e-3f);
}

TEST(DirectionalLightTest, CascadesSplitTheViewByLambda) {
    struct Case {
        const char* lambda;
        float split;
    };
    // Near 1, far 100 in two slices: logarithmic 10, uniform 50.5, and their blend.
    const Case cases[] = {{"1", 10.0f}, {"0", 50.5f}, {"0.985", 0.985f * 10 + 0.015f * 50.5f}};
    for (const Case& c : cases) {
        DirectionalLight light;
        readSun(light, "0 0 -1", std::string(R"(<shadows cascades="2" csmbias=")") + c.lambda + R"("/>)");
        Camera viewer(90, 1, 1, 100, {0, 0, 0}, {0, 0, -1});
        ASSERT_TRUE(light.updateShadowCameras(&viewer));
        EXPECT_NEAR(light.cascades[0].nearDistance(), 1.0f, 1e-4f) << c.lambda;
        EXPECT_NEAR(light.cascades[0].farDistance(), c.split, 1e-3f) << c.lambda;
        // The second cascade starts where the first one ends, so no depth of the view is left
        // without a shadow.
        EXPECT_NEAR(light.cascades[1].nearDistance(), c.split, 1e-3f) << c.lambda;
        EXPECT_NEAR(light.cascades[1].farDistance(), 100.0f, 1e-3f) << c.lambda;
    }
}

// The practical split of the view's depth, computed apart from the light.
float split(size_t i, size_t count, float near, float far, float lambda) {
    // Index 0 gives near and index count gives far, whatever lambda is. For one of three slices
    // between 0.5 and 80 at lambda 0.7, the logarithmic part is 0.35 * 160^(1/3) = 1.9 and the
    // uniform part 0.3 * 27 = 8.1, together about 10.
    const double t = static_cast<double>(i) / count;
    return static_cast<float>(lambda * near * std::pow(far / near, t) + (1 - lambda) * (near + (far - near) * t));
}

TEST(DirectionalLightTest, EachCascadeHoldsItsSlice) {
    struct Case {
        const char* direction;
        Vector3 shines;
        Vector3 viewerAt;
        Vector3 viewerLooksAt;
    };
    // The directions are not of unit length and may be written with commas or spaces, so the
    // expected vector is normalized before it is compared.
    const Case cases[] = {
        {"0.3, -1, 0.2", {0.3f, -1, 0.2f}, {10, 5, -3}, {40, 0, -50}},
        {"-1 -0.5 0", {-1, -0.5f, 0}, {0, 2, 0}, {0, 0, 30}},
        // Straight down and straight up: the light-space frame takes another up vector.
        {"0 -1 0", {0, -1, 0}, {0, 10, 0}, {20, 0, -20}},
        {"0 1 0", {0, 1, 0}, {0, 10, 0}, {-20, 0, 20}},
    };
    for (const Case& c : cases) {
        DirectionalLight light;
        readSun(light, c.direction, R"(<shadows cascades="3" csmbias="0.7"/>)");
        Camera viewer(60, 1.5f, 0.5f, 80, c.viewerAt, c.viewerLooksAt);
        ASSERT_TRUE(light.updateShadowCameras(&viewer));
        const Vector3 shines = tq::normalize(c.shines);
        for (size_t i = 0; i < 3; ++i) {
            OrthoCamera& cascade = light.cascades[i];
            ASSERT_TRUE(isFinite(cascade)) << c.direction << " cascade " << i;
            EXPECT_TRUE(tq::test::isNear(tq::test::lookDirection(cascade), shines, 1e-5f)) << c.direction;
            // The copy keeps the viewer's place and orientation, and only its near and far planes
            // move to the slice's bounds. The cascade's box is convex, so holding the slice's
            // corners means holding the whole slice.
            Camera slice(viewer);
            slice.setPerspective(60, 1.5f, split(i, 3, 0.5f, 80, 0.7f), split(i + 1, 3, 0.5f, 80, 0.7f));
            for (const Vector3& corner : slice.frustum().worldCorners)
                EXPECT_TRUE(holds(cascade, corner)) << c.direction << " cascade " << i;
        }
    }
}

TEST(DirectionalLightTest, DepthExpandWidensBothEnds) {
    DirectionalLight tight;
    DirectionalLight widened;
    readSun(tight, "0.3 -1 0.2", "<shadows/>");
    readSun(widened, "0.3 -1 0.2", R"(<shadows zexpand="5"/>)");
    Camera viewer(60, 1.5f, 0.5f, 80, {1, 2, 3}, {40, 0, -50});
    tight.updateShadowCameras(&viewer);
    widened.updateShadowCameras(&viewer);
    // Expansion by 5 takes 5 from near and adds 5 to far. The sides stay exactly equal, as only
    // the depth range is widened.
    EXPECT_NEAR(widened.cascades[0].nearDistance(), tight.cascades[0].nearDistance() - 5, 1e-3f);
    EXPECT_NEAR(widened.cascades[0].farDistance(), tight.cascades[0].farDistance() + 5, 1e-3f);
    EXPECT_EQ(widened.cascades[0].left(), tight.cascades[0].left());
}

} // namespace
