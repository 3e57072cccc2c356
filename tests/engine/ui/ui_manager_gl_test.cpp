#include "engine/ui/ui_manager.h"

#include "engine/ui/ui_pointer.h"

#include "engine/render/gl_shader.h"
#include "engine/render/transform_state.h"
#include "tests/engine/render/draw_test_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

#include <memory>
#include <string>
#include <vector>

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

using Log = std::vector<std::string>;

// Logs its drawing.
class LoggedComponent : public UIComponent {
public:
    LoggedComponent(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void draw() override { log_.push_back(name_); }

private:
    Log& log_;
    std::string name_;
};

class LoggedPointer : public tq::UIPointer {
public:
    LoggedPointer(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void drawPointer() override { log_.push_back(name_); }

private:
    Log& log_;
    std::string name_;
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
        square->localTransform.moveTo({0.5f, 0.5f, 0});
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
    ASSERT_FALSE(ui->root.quad.bindings().empty());
    const tq::VertexAttributeBinding& corners = ui->root.quad.bindings()[0];
    EXPECT_EQ(corners.location, 0u);
    EXPECT_EQ(corners.offset, 0u);
    // The first four vertices, in strip order, about 0.
    std::array<float, 12> read{};
    glGetNamedBufferSubData(corners.buffer, 0, sizeof read, read.data());
    EXPECT_EQ(read, (std::array<float, 12>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0}));
    EXPECT_EQ(tq::UIMainContainer::sharedQuad(), &ui->root.quad);
    EXPECT_EQ(tq::UIMainContainer::sharedGlyphs(), &ui->root.glyphs);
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

// One frame of the interface: focused pointers re-seated, components back to front, then the
// pointers that are drawn, scaled to the view.
TEST_F(UIManagerGlTest, UpdateDrawsComponentsBackToFrontThenPointers) {
    Log log;
    for (const auto& [name, depth] : {std::pair{"middle", 1.0f}, std::pair{"front", 2.0f}, std::pair{"back", 0.5f}}) {
        auto* c = new LoggedComponent(log, name);
        c->localTransform.moveTo({0.5f, 0.5f, depth});
        c->setSize(0.1f, 0.1f);
        c->interaction = tq::ui_interaction::kPointer | tq::ui_interaction::kFocus;
        ui->root.addChild(c);
    }
    LoggedPointer shown(log, "pointer 0"), disabled(log, "pointer 1"), hidden(log, "pointer 2"), focused(log, "pointer 3");
    disabled.enabled = false;
    hidden.visible = false;
    ui->setPointer(&shown, 0, true);
    ui->setPointer(&disabled, 1, true);
    ui->setPointer(&hidden, 2, true);
    ui->setPointer(&focused, 3, true);
    // A pointer in focus mode whose target left the tree is seated on what the grid offers.
    focused.focusMode = true;
    drawAt(72, 36);
    EXPECT_EQ(log, (Log{"back", "middle", "front", "pointer 0", "pointer 3"}));
    EXPECT_NEAR(shown.transform.scale.x, 2.0f, 1e-6f);
    EXPECT_NEAR(shown.transform.scale.y, 1.125f, 1e-6f);
    ASSERT_NE(focused.focusTarget, nullptr);
    // Over an empty grid a focused pointer is not drawn.
    for (UIComponent* c : UIComponent::List(ui->root.children))
        delete c;
    log.clear();
    ui->update();
    EXPECT_EQ(log, (Log{"pointer 0"}));
    EXPECT_EQ(focused.focusTarget, nullptr);
}

} // namespace
