#include "engine/ui/ui_frame.h"

#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/ui/ui_states.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tq::GLMaterial;
using tq::UIComponent;
using tq::UIFrame;
using tq::Vector2;
using tq::Vector3;

constexpr float kTolerance = 1e-4f;

Vector2 uvScaleOf(const GLMaterial& m) {
    tq::PropertyBase* p = m.findProperty(tq::ui_state::kUvScale);
    const auto* typed = p ? p->as<Vector2>() : nullptr;
    return typed ? typed->value() : Vector2{-1, -1};
}

// A material without a shader holding the "uvScale" the layout sets.
std::unique_ptr<GLMaterial> scaleHolder() {
    auto m = std::make_unique<GLMaterial>();
    m->setProperty("uvScale", Vector2{0, 0});
    return m;
}

UIComponent* content(UIComponent* parent, float w, float h, float x = 0, float y = 0) {
    auto* c = new UIComponent;
    c->localTransform.position = {x, y, 0};
    ++c->localTransform.version;
    c->setSize(w, h);
    parent->addChild(c);
    return c;
}

void expectAt(const tq::Transform& t, float x, float y, const char* what) {
    EXPECT_NEAR(t.position.x, x, kTolerance) << what;
    EXPECT_NEAR(t.position.y, y, kTolerance) << what;
}

void expectScale(const tq::Transform& t, float x, float y, const char* what) {
    EXPECT_NEAR(t.scale.x, x, kTolerance) << what;
    EXPECT_NEAR(t.scale.y, y, kTolerance) << what;
}

// A frame built in code: four corners without extent, sides with chunks of 1 and thickness 2.
class UIFrameLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        for (UIComponent*& corner : frame.corners) {
            corner = new UIComponent;
            corner->setSize(0, 0);
            frame.addChild(corner);
        }
        for (UIFrame::Side& side : frame.sides)
            side.thickness = 2;
    }
    // The inner box (left, bottom, right, top) the corners and sides were put around.
    void expectBox(float l, float b, float r, float t, const char* what) {
        expectAt(frame.corners[UIFrame::kBottomLeft]->localTransform, l, b, what);
        expectAt(frame.corners[UIFrame::kBottomRight]->localTransform, r, b, what);
        expectAt(frame.corners[UIFrame::kTopRight]->localTransform, r, t, what);
        expectAt(frame.corners[UIFrame::kTopLeft]->localTransform, l, t, what);
        expectAt(frame.sides[UIFrame::kLeft].transform, l, (b + t) / 2, what);
        expectAt(frame.sides[UIFrame::kRight].transform, r, (b + t) / 2, what);
        expectAt(frame.sides[UIFrame::kBottom].transform, (l + r) / 2, b, what);
        expectAt(frame.sides[UIFrame::kTop].transform, (l + r) / 2, t, what);
        expectScale(frame.sides[UIFrame::kLeft].transform, 2, t - b, what);
        expectScale(frame.sides[UIFrame::kBottom].transform, r - l, 2, what);
    }

    UIFrame frame;
};

TEST_F(UIFrameLayoutTest, OnlyCornersKeepTheirPlaces) {
    frame.corners[0]->localTransform.position = {5, 5, 0};
    frame.corners[1]->setInteraction(tq::ui_interaction::kPointer, false);
    frame.refresh();
    frame.layout();
    EXPECT_EQ(frame.corners[0]->localTransform.position, (Vector3{5, 5, 0}));
    EXPECT_EQ(frame.sides[0].transform.scale, (Vector3{1, 1, 1}));
}

TEST_F(UIFrameLayoutTest, InnerBoxFollowsContentMinimumAndMargins) {
    struct Case {
        const char* what;
        float w, h, x, y;
        bool active;
        float minW, minH;
        float margins[4]; // left, bottom, right, top
        float l, b, r, t;
    };
    const Case cases[] = {
        {"empty content: the minimum box", 10, 4, 7, 3, false, 30, 20, {}, -15, -10, 15, 10},
        {"narrow content centred and widened", 10, 4, 7, 3, true, 30, 20, {}, -15, -10, 15, 10},
        {"content beyond the minimum", 40, 24, -3, 1, true, 30, 20, {}, -20, -12, 20, 12},
        {"margins", 10, 4, 0, 0, true, 0, 0, {1, 2, 3, 0}, -6, -4, 8, 2},
    };
    for (const Case& k : cases) {
        UIFrameLayoutTest::SetUp();
        frame.minimumWidth = k.minW;
        frame.minimumHeight = k.minH;
        for (size_t i = 0; i < 4; ++i)
            frame.sides[i].margin = k.margins[i];
        UIComponent* c = content(&frame, k.w, k.h, k.x, k.y);
        c->setActive(k.active);
        expectBox(k.l, k.b, k.r, k.t, k.what);
        if (k.active)
            expectAt(c->localTransform, 0, 0, k.what);
        // The corners are shown again after the layout.
        EXPECT_TRUE(frame.corners[0]->active) << k.what;
        for (UIComponent* child : UIComponent::List(frame.children)) {
            frame.removeChild(child);
            delete child;
        }
    }
}

// Chunks of 1: a span within 0.001 chunks of a whole number is that number; otherwise the side
// grows to the next whole chunk and the frame by half the growth at either end.
TEST_F(UIFrameLayoutTest, SidesAreWholeChunks) {
    struct Case {
        float height, length, halfHeight;
    };
    for (const Case& k : {Case{12.0004f, 12, 6}, Case{12.5f, 13, 6.5f}}) {
        UIFrameLayoutTest::SetUp();
        content(&frame, 4, k.height);
        const std::string what = "height " + std::to_string(k.height);
        EXPECT_NEAR(frame.sides[UIFrame::kLeft].transform.scale.y, k.length, kTolerance) << what;
        EXPECT_NEAR(frame.sides[UIFrame::kRight].transform.scale.y, k.length, kTolerance) << what;
        expectAt(frame.corners[UIFrame::kBottomLeft]->localTransform, -2, -k.halfHeight, what.c_str());
        expectAt(frame.corners[UIFrame::kTopRight]->localTransform, 2, k.halfHeight, what.c_str());
        for (UIComponent* child : UIComponent::List(frame.children)) {
            frame.removeChild(child);
            delete child;
        }
    }
}

TEST_F(UIFrameLayoutTest, TextureRepeatsFollowTheSpans) {
    auto left = scaleHolder(), bottom = scaleHolder(), right = scaleHolder(), top = scaleHolder();
    auto topMask = scaleHolder(), background = scaleHolder();
    GLMaterial* materials[4] = {left.get(), bottom.get(), right.get(), top.get()};
    for (size_t i = 0; i < 4; ++i)
        frame.sides[i].material = frame.sides[i].mask = materials[i];
    frame.sides[UIFrame::kTop].mask = topMask.get();
    frame.sides[UIFrame::kBottom].repeatTexture = false;
    frame.sides[UIFrame::kRight].chunkSize = 0.5f;
    frame.backgroundMaterial = background.get();
    frame.patternX = 4;
    frame.backgroundInsets = {1, 0.5f, 1, 0.5f};
    content(&frame, 10, 12.5f);
    // The spans, not the whole-chunk lengths; none for a side that does not repeat.
    EXPECT_EQ(uvScaleOf(*left), (Vector2{1, 12.5f}));
    EXPECT_EQ(uvScaleOf(*bottom), (Vector2{1, 1}));
    EXPECT_EQ(uvScaleOf(*right), (Vector2{1, 25}));
    EXPECT_EQ(uvScaleOf(*top), (Vector2{10, 1}));
    EXPECT_EQ(uvScaleOf(*topMask), (Vector2{10, 1}));
    // Balanced: the right side of half chunks came out as long as the left one.
    EXPECT_NEAR(frame.sides[UIFrame::kRight].transform.scale.y, 13, kTolerance);
    // The background reaches beyond the inner box; its pattern repeats across only.
    expectAt(frame.backgroundTransform, 0, 0, "background");
    expectScale(frame.backgroundTransform, 12, 13.5f, "background");
    EXPECT_EQ(uvScaleOf(*background), (Vector2{3, 1}));
    expectScale(frame.backgroundMaskTransform, 10, 12.5f, "background mask");
}

// Chunks too small to change the other side's total in float: the balancing gives up after its
// bound, keeps the lengths it reached and says so once.
TEST_F(UIFrameLayoutTest, SidesThatNeverBalanceStop) {
    tq::test::LogCapture log;
    frame.sides[UIFrame::kLeft].chunkSize = 0.001f;
    frame.sides[UIFrame::kRight].chunkSize = 100000;
    UIComponent* c = content(&frame, 1, 1);
    EXPECT_NEAR(frame.sides[UIFrame::kRight].transform.scale.y, 100000, kTolerance);
    EXPECT_NEAR(frame.sides[UIFrame::kLeft].transform.scale.y, 2, 0.01f);
    c->setActive(false);
    const std::string text = log.text();
    EXPECT_NE(text.find("whole chunks"), std::string::npos) << text;
    EXPECT_EQ(text.find("whole chunks"), text.rfind("whole chunks")) << text;
}

// A corner deleted by game code leaves the frame: the next layout neither places it nor lays out
// with three corners.
TEST_F(UIFrameLayoutTest, DeletedCornerIsForgotten) {
    UIComponent* c = content(&frame, 4, 2);
    delete frame.corners[UIFrame::kTopLeft];
    EXPECT_EQ(frame.corners[UIFrame::kTopLeft], nullptr);
    EXPECT_FALSE(frame.hasAllCorners());
    c->localTransform.position = {3, 3, 0};
    ++c->localTransform.version;
    content(&frame, 1, 1);
    EXPECT_EQ(c->localTransform.position, (Vector3{3, 3, 0}));
    frame.refresh();
}

class UIFrameXmlTest : public testing::Test {
protected:
    // A frame read from a layout file of the element text, kept by the manager.
    UIFrame* read(const std::string& body) {
        auto* frame = tq::resourceCast<UIFrame>(
            manager.get(dir.write("frame.xml", "<component rid=\"UIFrame\">" + body + "</component>")));
        EXPECT_NE(frame, nullptr);
        return frame;
    }
    static std::string material(const char* element, const std::string& attributes = {}) {
        return std::string("<") + element + " rid=\"GLMaterial\" " + attributes +
               "><uniforms>vec2 uvScale = 0, 0; float transparency = 0; vec3 HueSatLight = 0, 0, 0</uniforms></" +
               element + ">";
    }
    static std::string corners(bool withTopLeft = true) {
        std::string text = "<corners>";
        for (const char* name : {"bottomleft", "bottomright", "topright", "topleft"})
            if (withTopLeft || std::string(name) != "topleft")
                text += std::string("<") + name + " rid=\"UIComponent\"><mask width=\"0\" height=\"0\"/></" + name + ">";
        return text + "</corners>";
    }
    // A content child 10 by 4 at (7, 3), from a layout file of its own.
    std::string child() {
        dir.write("content.xml", R"(<component rid="UIComponent"><name>Content</name><mask width="10" height="4"/>
                                    </component>)");
        return R"(<child rid="file://content.xml"><transform type="euler">7 3 0</transform></child>)";
    }

    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(UIFrameXmlTest, ReadsSidesCornersAndBackground) {
    tq::test::LogCapture log;
    UIFrame* frame = read("<borders>" + material("left", R"(repeatTex="true" thickness="3" chunkSize="0")") +
                      material("right", R"(chunkSize="-2" margin="1" offset="0.25")") +
                      material("leftmask") + "</borders>" + corners() + material("background", R"(patternx="4")") +
                      R"(<mask width="30" height="20"/>)" + child());
    const UIFrame::Side& left = frame->sides[UIFrame::kLeft];
    const UIFrame::Side& right = frame->sides[UIFrame::kRight];
    EXPECT_TRUE(left.repeatTexture);
    EXPECT_FALSE(right.repeatTexture);
    EXPECT_EQ(left.thickness, 3.0f);
    EXPECT_EQ(right.margin, 1.0f);
    EXPECT_EQ(right.offset, 0.25f);
    // Chunks that are not positive are refused and said to be.
    EXPECT_EQ(left.chunkSize, 1.0f);
    EXPECT_EQ(right.chunkSize, 1.0f);
    EXPECT_NE(log.text().find("chunkSize 0 of the left side refused"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("chunkSize -2 of the right side refused"), std::string::npos);
    EXPECT_NE(left.mask, left.material);
    EXPECT_EQ(right.mask, right.material);
    EXPECT_EQ(frame->backgroundMask, frame->backgroundMaterial);
    EXPECT_EQ(frame->patternX, 4.0f);
    EXPECT_EQ(frame->minimumWidth, 30.0f);
    // The corners come first among the children, then the content, laid out in the 30 by 20 box.
    ASSERT_EQ(frame->children.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(frame->corners[i], frame->children[i]);
    expectAt(frame->corners[UIFrame::kTopRight]->localTransform, 16, 10, "top right");
    expectAt(frame->children[4]->localTransform, 0, 0, "content");
}

TEST_F(UIFrameXmlTest, FrameWithoutAllCornersNeitherLaysOutNorFails) {
    tq::test::LogCapture log;
    UIFrame* frame = read(corners(false) + child());
    EXPECT_NE(log.text().find("not all four corners"), std::string::npos) << log.text();
    ASSERT_EQ(frame->children.size(), 4u);
    frame->refresh();
    content(frame, 1, 1);
    expectAt(frame->children[3]->localTransform, 7, 3, "content");
}

TEST_F(UIFrameXmlTest, CopyHasOneSetOfCornersOfItsOwn) {
    UIFrame* source = read(corners() + R"(<mask width="30" height="20"/>)" + child());
    std::unique_ptr<UIFrame> copy(static_cast<UIFrame*>(source->clone()));
    ASSERT_EQ(copy->children.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->corners[i], copy->children[i]);
        EXPECT_NE(copy->corners[i], source->corners[i]);
    }
    EXPECT_EQ(copy->minimumWidth, 30.0f);
    // The copy's layout moves its own corners only.
    content(copy.get(), 40, 1);
    expectAt(copy->corners[UIFrame::kTopRight]->localTransform, 20, 10, "copy");
    expectAt(source->corners[UIFrame::kTopRight]->localTransform, 15, 10, "source");
}

} // namespace
