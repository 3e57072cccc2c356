/*
 * Checks the match's boards by reading their textures back from the GPU. The fixture loads the
 * boards with a small string table, each test feeds them values or inspects what loading left, and
 * the checks look at both the stored text and the pixels. Exact pictures are compared against the
 * same text drawn by the boards' own renderer into a scratch texture of equal size. Those
 * comparisons therefore prove which text is shown and how it is fitted, not that the glyphs
 * themselves are right.
 */
#include "game/presentation/match_boards.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_texture.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/sampler_settings.h"
#include "engine/render/transform_state.h"

#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

// The board's texture (or its layer) as it stands.
Pixels readBoard(const ScoreBoard& board) {
    glFinish();
    const uint32_t width = board.texture->width();
    const uint32_t height = board.texture->height();
    Pixels pixels(size_t(width) * height);
    // A negative layer means the texture is not read as an array, so its only slice, 0, is taken.
    const auto layer = static_cast<GLint>(board.layer < 0 ? 0 : board.layer);
    // The buffer size is given in bytes, four to a pixel. Red comes first in memory, so on a
    // little-endian machine alpha ends up in the top byte of each uint32_t, which the helpers
    // below rely on.
    glGetTextureSubImage(board.texture->glName(), 0, 0, 0, layer, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(pixels.size() * 4), pixels.data());
    return pixels;
}

// Counts the pixels that are more than half opaque, whatever their colour: an alpha of 128 is left
// out, 129 is counted.
size_t litPixels(const Pixels& pixels) {
    size_t lit = 0;
    for (uint32_t pixel : pixels)
        lit += (pixel >> 24) > 128;
    return lit;
}

// The columns and rows of the lit pixels' bounding box (rows counted from the bottom).
struct Box {
    // The bounds start inverted, so the first lit pixel sets all four. If nothing is lit they stay
    // that way, with left at UINT32_MAX and right at 0.
    uint32_t left = UINT32_MAX, right = 0, bottom = UINT32_MAX, top = 0;
};

Box litBox(const Pixels& pixels, uint32_t width) {
    Box box;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if ((pixels[i] >> 24) <= 128)
            continue;
        // Rows follow each other in the buffer: at a width of 256, index 600 is column 88 of row
        // 2.
        const auto x = static_cast<uint32_t>(i % width), y = static_cast<uint32_t>(i / width);
        box = {std::min(box.left, x), std::max(box.right, x), std::min(box.bottom, y), std::max(box.top, y)};
    }
    return box;
}

class MatchBoardsGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A failed assertion or a skip in the base SetUp only returns from that function, so it
        // has to be checked here before any GL call is made.
        if (HasFatalFailure() || IsSkipped())
            return;
        state_ = tq::resourceCast<tq::TransformState>(resources_.get("data/shaderstates/transforms.txstate"));
        ASSERT_NE(state_, nullptr);
        // The strings must be set before the load, because loading already draws the title and the
        // capture message.
        strings_.set("HitCounterName", "Kills");
        for (const char* token : MatchBoards::kMessageTokens)
            strings_.set(token, std::string("Message ") + token);
        // The boards clamp depth themselves and leave it as they found it.
        glDisable(GL_DEPTH_CLAMP);
        boards_.load(resources_, *state_, &strings_);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_CLAMP));
        ASSERT_NE(boards_.font(), nullptr);
    }

    // The text drawn alone, as a board of the same size shows it.
    Pixels drawnAlone(const ScoreBoard& like, const tq::Text& styled, const std::string& value, BoardFit fit) {
        tq::SamplerSettings settings;
        settings.internalFormat = GL_RGBA8;
        texture_.clear();
        texture_.create(like.texture->width(), like.texture->height(), settings);
        ScoreBoard alone;
        alone.attach(&texture_, -1);
        // Only the font and material are taken over, so the board's own text stays untouched and
        // the copy can be drawn with another value or fit.
        tq::Text text;
        text.font = styled.font;
        text.material = styled.material;
        text.setText(value);
        boards_.renderTextToBoard(alone, text, fit);
        return readBoard(alone);
    }

    // The default streak of 0 lies below the threshold of 3, so tests of the time and scores leave
    // the streak's image alone.
    BoardValues values(double time, int64_t streak = 0) {
        return {.blueScore = 0, .redScore = 0, .streak = streak, .streakThreshold = 3, .matchTime = time};
    }

    // The working directory comes first because the resource paths are relative to the source
    // tree. Members are destroyed in reverse, so the boards go before the strings and resources
    // they were loaded with.
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::ResourceManager resources_;
    tq::StringTable strings_;
    tq::TransformState* state_ = nullptr;
    MatchBoards boards_;
    tq::GLTexture2D texture_;
};

// Fractions are cut off, not rounded: 125.7 is two minutes and 5 seconds, and 59.9 stays at 00:59.
// Minutes run on past the hour, so 3600 gives 60:00. The last case goes back to a smaller time,
// which must redraw the board as well.
TEST_F(MatchBoardsGlTest, TimeBoardShowsWholeMinutesAndSeconds) {
    struct Case {
        double time;
        const char* shown;
    };
    for (const Case& c : {Case{125.7, "02:05"}, Case{59.9, "00:59"}, Case{3600, "60:00"}, Case{0.4, "00:00"}}) {
        boards_.update(values(c.time));
        EXPECT_EQ(boards_.timeText().text(), c.shown) << c.time;
        EXPECT_EQ(readBoard(boards_.timeBoard()), drawnAlone(boards_.timeBoard(), boards_.timeText(), c.shown, BoardFit::Height))
            << c.time;
    }
}

// A single digit is padded with a space, so 7 becomes " 7" while 12 fills both places.
TEST_F(MatchBoardsGlTest, StreakShowsFromItsThresholdWithTwoPlaces) {
    boards_.update(values(0, 7));
    EXPECT_EQ(boards_.killsNumberText().text(), " 7");
    const Pixels seven = readBoard(boards_.killsNumberBoard());
    EXPECT_EQ(seven, drawnAlone(boards_.killsNumberBoard(), boards_.killsNumberText(), " 7", BoardFit::Height));
    // Below the threshold the image stays.
    boards_.update(values(0, 2));
    EXPECT_EQ(boards_.killsNumberText().text(), " 7");
    EXPECT_EQ(readBoard(boards_.killsNumberBoard()), seven);
    boards_.update(values(0, 12));
    EXPECT_EQ(boards_.killsNumberText().text(), "12");
    EXPECT_NE(readBoard(boards_.killsNumberBoard()), seven);
}

// The boards are blank after loading, so a first score of 0 must be drawn even though it equals a
// fresh counter. Later, changing red alone must leave blue's text as it was.
TEST_F(MatchBoardsGlTest, ScoresOfNoughtAreDrawnInTheFirstFrame) {
    EXPECT_EQ(litPixels(readBoard(boards_.blueBoard())), 0u);
    boards_.update(values(0));
    EXPECT_EQ(boards_.blueText().text(), "0");
    EXPECT_GT(litPixels(readBoard(boards_.blueBoard())), 0u);
    EXPECT_GT(litPixels(readBoard(boards_.redBoard())), 0u);
    BoardValues scored = values(0);
    scored.redScore = 15;
    boards_.update(scored);
    EXPECT_EQ(boards_.redText().text(), "15");
    EXPECT_EQ(boards_.blueText().text(), "0");
}

// A wide text fitted to the width spans the board from side to side; fitted to the height it
// spans it from top to bottom, centred across.
TEST_F(MatchBoardsGlTest, FitFillsTheWidthOrTheHeight) {
    // This board only lends its size; the drawing goes to the scratch texture.
    const ScoreBoard& like = boards_.killsBoard();
    const uint32_t width = like.texture->width();
    const uint32_t height = like.texture->height();
    const Box wide = litBox(drawnAlone(like, boards_.timeText(), "00:00", BoardFit::Width), width);
    // At a width of 256 the text must begin before column 16 and end after column 240.
    EXPECT_LT(wide.left, width / 16);
    EXPECT_GT(wide.right, width - width / 16);

    const Box tall = litBox(drawnAlone(like, boards_.timeText(), "00:00", BoardFit::Height), width);
    EXPECT_LT(tall.bottom, height / 4);
    EXPECT_GT(tall.top, height / 2);
    const int left = static_cast<int>(tall.left);
    // Counts the unlit columns to the right of the text, so that it compares directly with the
    // left margin. At a width of 256 both must agree within 8 columns.
    const int right = static_cast<int>(width - 1 - tall.right);
    EXPECT_GT(left, static_cast<int>(width / 8));
    EXPECT_NEAR(left, right, static_cast<int>(width / 32));
}

// The messages share one texture, a layer for each, and the board is left pointing at layer 5.
// Layer 0 must hold a different picture, which shows that the messages did not all land in the
// same layer.
TEST_F(MatchBoardsGlTest, LoadLeavesTheCaptureMessageOnTheKillsBoard) {
    const ScoreBoard& kills = boards_.killsBoard();
    EXPECT_EQ(kills.texture, tq::resourceCast<tq::GLTexture>(resources_.get(MatchBoards::kMessageTexture)));
    EXPECT_EQ(kills.layer, 5);
    const Pixels capture = readBoard(kills);
    EXPECT_GT(litPixels(capture), 0u);
    ScoreBoard first;
    first.texture = kills.texture;
    first.layer = 0;
    EXPECT_NE(readBoard(first), capture);
    // The title went into "kills.tex".
    ScoreBoard title;
    title.texture = tq::resourceCast<tq::GLTexture>(resources_.get(MatchBoards::kKillsTexture));
    EXPECT_GT(litPixels(readBoard(title)), 0u);
}

} // namespace
