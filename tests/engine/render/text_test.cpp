#include "engine/render/text.h"

#include "engine/core/resource_manager.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/save_tga.h"
#include "engine/render/transform_state.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tq::Font;
using tq::Text;

constexpr int kWidth = 64, kHeight = 32;
constexpr int kPage = 16;

// A 16x16 page whose glyph A fills the texels 2..5 of its 8x8 cell and whose outline grows that
// square by one texel (in alpha); rows counted from the top.
std::vector<uint8_t> glyphPage() {
    std::vector<uint8_t> pixels(kPage * kPage * 4, 0);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            uint8_t* p = &pixels[((kPage - 1 - row) * kPage + column) * 4];
            const bool fill = row >= 2 && row <= 5 && column >= 2 && column <= 5;
            const bool edge = row >= 1 && row <= 6 && column >= 1 && column <= 6;
            p[0] = p[1] = p[2] = fill ? 255 : 0;
            p[3] = edge ? 255 : 0;
        }
    }
    return pixels;
}

class TextGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const std::vector<uint8_t> page = glyphPage();
        ASSERT_EQ(tq::saveTGA(kPage, kPage, page.data(), dir_.file("page.tga")), 1);
        dir_.write("page.tex", R"(<texture rid="GLTexture2D"><sampler><filter>nearest</filter>
            <clamp>edge edge edge</clamp></sampler><image rid="file://page.tga"/></texture>)");
        for (const char* shader : {"text", "text_border"})
            dir_.write(std::string(shader) + ".mat", "<material rid=\"GLMaterial\"><shader rid=\"file://" + tq::test::sourceDir() +
                                                         "/data/shaders/" + shader + ".shader\"/>"
                                                         "<texture rid=\"file://page.tex\" tiu=\"0\" bind=\"glyphPage\"/></material>");
        font_ = loadFont("plain.fnt", "text.mat");
        ASSERT_NE(font_, nullptr);
        ASSERT_NE(font_->material, nullptr);

        ASSERT_TRUE(target_.make(kWidth, kHeight));

        // Pixels: x right from 0 to 64, y up from -32 to 0, so the text's lines go down from the top.
        tq::Matrix4x4 projection;
        projection(0, 0) = 2.0f / kWidth;
        projection(1, 1) = 2.0f / kHeight;
        projection(3, 0) = -1.0f;
        projection(3, 1) = 1.0f;
        state_.bindAt(0);
        state_.setView(tq::Matrix4x4{}, false);
        state_.setProjection(projection, true);

        text_.font = font_;
        text_.transformState = &state_;
        text_.transform.moveTo({8, -8, 0});
    }

    void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

    Font* loadFont(const std::string& name, const std::string& material) {
        const std::string path = dir_.write(name, R"(<?xml version="1.0"?><font rid="Font">
            <common lineHeight="10" scaleW="16" scaleH="16"/><material rid="file://)" + material + R"("/>
            <chars><char id="32" xadvance="4"/>
              <char id="65" x="0" y="0" width="8" height="8" xadvance="10" chnl="15"/></chars></font>)");
        return tq::resourceCast<Font>(manager_.get(path));
    }

    // R, G, B, A of the pixel at column x and row y counted from the top.
    uint32_t pixel(int x, int y) {
        if (pixels_.empty()) {
            pixels_.resize(size_t(kWidth) * kHeight);
            glGetTextureImage(target_.texture.glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels_.size() * 4), pixels_.data());
        }
        return pixels_[size_t(kHeight - 1 - y) * kWidth + x];
    }
    void redraw() {
        pixels_.clear();
        glClear(GL_COLOR_BUFFER_BIT);
        text_.draw();
    }

    static bool inside(int x, int y, int left, int top, int size) {
        return x >= left && x < left + size && y >= top && y < top + size;
    }

    tq::test::TempDir dir_;
    tq::ResourceManager manager_;
    Font* font_ = nullptr;
    tq::test::ColourTarget target_;
    tq::TransformState state_;
    Text text_;
    std::vector<uint32_t> pixels_;
};

constexpr uint32_t kBlack = 0, kRed = 0xFF0000FF, kGreen = 0xFF00FF00;  // A, B, G, R from the low byte up

TEST_F(TextGlTest, DrawnTextLightsItsGlyphsAndNothingOutsideItsBox) {
    text_.setText("[[color=1,0,0,1]]A A");
    ASSERT_EQ(text_.passes, 1u);
    redraw();
    // The glyphs' fill squares: 4x4 pixels two in from each glyph cell at x 8 and 22 (advance
    // 10, space 4).
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool glyph = inside(x, y, 10, 10, 4) || inside(x, y, 24, 10, 4);
            EXPECT_EQ(pixel(x, y), glyph ? kRed : kBlack) << x << "," << y;
            lit += glyph;
        }
    }
    EXPECT_EQ(lit, 32);
}

TEST_F(TextGlTest, BorderFlagDrawsTheOutlineThenTheFill) {
    Font* bordered = loadFont("bordered.fnt", "text_border.mat");
    ASSERT_NE(bordered, nullptr);
    text_.font = bordered;
    text_.setText("[[border=0,1,0,1]][[color=1,0,0,1]]A");
    ASSERT_EQ(text_.passes, 2u);
    redraw();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t expected = inside(x, y, 10, 10, 4) ? kRed : inside(x, y, 9, 9, 6) ? kGreen : kBlack;
            EXPECT_EQ(pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(TextGlTest, DrawingEnablesPrimitiveRestartOnTheDrawingContext) {
    text_.setText("AA");
    // Another context that draws the text starts with restart off.
    glDisable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0);
    redraw();
    EXPECT_TRUE(glIsEnabled(GL_PRIMITIVE_RESTART));
    GLint index = 0;
    glGetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &index);
    EXPECT_EQ(static_cast<uint32_t>(index), 0xFFFFFFFFu);
    // Nothing joins the two glyphs.
    for (int x = 14; x < 20; ++x)
        EXPECT_EQ(pixel(x, 12), kBlack) << x;
}

TEST_F(TextGlTest, AnEmptyStringOrACopyDrawsNothingUntilRebuilt) {
    text_.setText("A");
    Text copy(text_);
    text_.setText("");
    redraw();
    EXPECT_EQ(pixel(11, 11), kBlack);
    copy.draw();
    pixels_.clear();
    EXPECT_EQ(pixel(11, 11), kBlack);
    copy.rebuild();
    copy.draw();
    pixels_.clear();
    EXPECT_NE(pixel(11, 11), kBlack);
}

// A text keeps its buffers from one string to the next: what is drawn is always the last string,
// whether it grew, shrank or kept its length with other glyphs.
TEST_F(TextGlTest, ANewStringDrawsItsOwnGlyphsOnly) {
    // Inside the fill square of a glyph at x 8, 18 and 22 (advance 10, space 4).
    constexpr int kColumns[] = {11, 21, 25};
    struct Case {
        const char* before;
        const char* after;
        std::array<bool, 3> lit;
    };
    for (const Case& c : {Case{"A", "A A", {true, false, true}}, Case{"A A", "A", {true, false, false}},
                          Case{"A A", "AA ", {true, true, false}}, Case{"A A", " ", {false, false, false}}}) {
        text_.setText(c.before);
        redraw();
        text_.setText(c.after);
        redraw();
        for (size_t i = 0; i < c.lit.size(); ++i)
            EXPECT_EQ(pixel(kColumns[i], 11) != kBlack, c.lit[i]) << c.before << " -> " << c.after << " at " << kColumns[i];
    }
}

// A string whose quads would not fit the 32-bit buffer sizes is refused before any buffer is
// sized for it; what was drawn before goes.
TEST_F(TextGlTest, AStringTooLongForTheBuffersDrawsNothing) {
    text_.setText("A");
    text_.setText(std::string(Text::kMaxBytes + 1, 'A'));
    EXPECT_TRUE(text_.runs.empty());
    redraw();
    EXPECT_EQ(pixel(11, 11), kBlack);
    text_.setText("A");
    redraw();
    EXPECT_NE(pixel(11, 11), kBlack);
}

} // namespace
