#include "engine/ui/ui_manager.h"

#include "engine/render/gl_shader.h"
#include "engine/render/transform_state.h"
#include "tests/engine/render/draw_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::UIComponent;

constexpr uint32_t kRed = 0xFFFF0000;

// Places the quad by the transform block at binding 0 and paints it red.
const char* const kSolidShaderXml = R"(<shader rid="GLShader"><source type="vertex"><![CDATA[
#version 450 core
layout(std140, binding = 0) uniform TransformBlock {
    mat4 projection;
    mat4 view;
    mat4 model;
    mat4 projectionView;
    mat4 projectionViewModel;
};
layout(location = 0) in vec2 corner;
void main() { gl_Position = projectionViewModel * vec4(corner, 0.0, 1.0); }
]]></source><source type="fragment"><![CDATA[
#version 450 core
out vec4 fragment;
void main() { fragment = vec4(1.0, 0.0, 0.0, 1.0); }
]]></source></shader>)";

// A component that draws the root's quad over its hit box, as drawable components will.
class SolidQuad : public UIComponent {
public:
    SolidQuad(tq::GLShader& shader, tq::TransformState& state) : shader_(shader), state_(state) {}
    int draws = 0;

    void draw() override {
        ++draws;
        state_.setModel(hitBox.worldTransform().currentMatrix(), true);
        state_.bindAt(0);
        shader_.use();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

private:
    tq::GLShader& shader_;
    tq::TransformState& state_;
};

class UIManagerGlTest : public tq::test::DrawGlTest {
protected:
    void SetUp() override {
        DrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        shader = tq::test::loadFromXmlText<tq::GLShader>(kSolidShaderXml, &manager);
        ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);
        state.bindAt(0);
        ui = std::make_unique<tq::UIManager>();
        ui->root.transformState = &state;
        ui->root.initView();
        ui->designAspect = 16.0f / 9;
    }
    void TearDown() override {
        ui.reset();
        glBindVertexArray(0);
        DrawGlTest::TearDown();
    }

    // A unit square at the centre of the layout.
    SolidQuad* addSquare() {
        auto* square = new SolidQuad(*shader, state);
        square->localTransform.position = {0.5f, 0.5f, 0};
        ++square->localTransform.version;
        ui->root.addChild(square);
        return square;
    }
    void drawAt(uint32_t width, uint32_t height) {
        useTarget(width, height);
        ui->viewAspect = static_cast<float>(width) / static_cast<float>(height);
        ui->root.setAspect(ui->designAspect, ui->viewAspect);
        ui->update();
        glFinish();
    }

    std::unique_ptr<tq::GLShader> shader;
    tq::TransformState state;
    std::unique_ptr<tq::UIManager> ui;
};

TEST_F(UIManagerGlTest, QuadHoldsTheUnitSquareCorners) {
    ASSERT_EQ(ui->root.quad.bindings().size(), 1u);
    EXPECT_EQ(ui->root.quad.bindings()[0].location, 0u);
    EXPECT_EQ(ui->root.quad.bindings()[0].components, 2u);
    EXPECT_EQ(tq::UIMainContainer::sharedQuad(), &ui->root.quad);
}

// 72 x 36 is 2:1: bars of 4 pixels (1/18 of the width) left and right.
TEST_F(UIManagerGlTest, WideViewHasBarsLeftAndRight) {
    addSquare();
    drawAt(72, 36);
    for (const int y : {0, 18, 35}) {
        EXPECT_EQ(pixel(3, y), 0u) << y;
        EXPECT_EQ(pixel(4, y), kRed) << y;
        EXPECT_EQ(pixel(67, y), kRed) << y;
        EXPECT_EQ(pixel(68, y), 0u) << y;
    }
}

// 64 x 48 is 4:3: bars of 6 pixels (1/8 of the height) below and above.
TEST_F(UIManagerGlTest, NarrowViewHasBarsAboveAndBelow) {
    addSquare();
    drawAt(64, 48);
    for (const int x : {0, 32, 63}) {
        EXPECT_EQ(pixel(x, 5), 0u) << x;
        EXPECT_EQ(pixel(x, 6), kRed) << x;
        EXPECT_EQ(pixel(x, 41), kRed) << x;
        EXPECT_EQ(pixel(x, 42), 0u) << x;
    }
}

TEST_F(UIManagerGlTest, InactiveComponentsAreNotDrawn) {
    SolidQuad* square = addSquare();
    square->setActive(false);
    drawAt(72, 36);
    EXPECT_EQ(square->draws, 0);
    EXPECT_EQ(pixel(36, 18), 0u);
    EXPECT_EQ(ui->lastActiveLayer, 0);
    square->setActive(true);
    ui->update();
    glFinish();
    EXPECT_EQ(square->draws, 1);
    EXPECT_EQ(pixel(36, 18), kRed);
}

} // namespace
