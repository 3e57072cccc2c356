/*
 * Draws short texts into small off-screen textures with OpenGL. load prepares the font, materials
 * and board framebuffers and draws the fixed messages; update then compares each value with the
 * one drawn last and sends changes through redraw to renderTextToBoard. load must come first,
 * since it supplies the font and the transform state without which nothing is drawn. Drawing
 * changes the projection, view, bound framebuffer, viewport and blend function and does not put
 * them back, so the caller sets its own afterwards.
 */
#include "game/presentation/match_boards.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/render/transform_state.h"

#include <epoxy/gl.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kScoreMaterial = "data/gfx/fonts/ScoreBoards.mat";
constexpr const char* kTimeMaterial = "data/gfx/fonts/TimeBoards.mat";
constexpr const char* kKillsMaterial = "data/gfx/fonts/KillsMessage.mat";
constexpr const char* kKillsTitleToken = "HitCounterName";
// Board texts stand in front of the board's depth range; depth clamping keeps them drawn.
constexpr float kTextDepth = 10;

tq::GLTexture* textureOf(tq::ResourceManager& resources, const char* path) {
    return tq::resourceCast<tq::GLTexture>(resources.get(path));
}

// An absent token reads as an empty message, not as its own name.
std::string message(const tq::StringTable* strings, std::string_view token) {
    return strings && strings->contains(token) ? strings->lookup(token) : std::string();
}

} // namespace

void ScoreBoard::attach(const tq::RenderTarget* target, int32_t onLayer) {
    texture = target;
    layer = onLayer;
    framebuffer.attachColor(target, onLayer);
}

void MatchBoards::load(tq::ResourceManager& resources, tq::TransformState& state, const tq::StringTable* strings) {
    state_ = &state;
    font_ = tq::resourceCast<tq::Font>(resources.get(kFontFile));
    prepareTexts(resources);
    loadTextures(resources);
    drawMessages(resources, strings);
}

void MatchBoards::prepareTexts(tq::ResourceManager& resources) {
    struct Prepared {
        tq::Text& text;
        const char* material;
        const char* first;
    };
    for (const Prepared& each : {Prepared{blueText_, kScoreMaterial, ""}, Prepared{redText_, kScoreMaterial, ""},
                                 Prepared{timeText_, kTimeMaterial, "00:00"},
                                 Prepared{killsNumberText_, kKillsMaterial, " "}}) {
        each.text.font = font_;
        each.text.material = tq::resourceCast<tq::GLMaterial>(resources.get(each.material));
        if (font_)
            each.text.setText(each.first);
    }
}

// Attached once: a second load keeps what the boards show.
void MatchBoards::loadTextures(tq::ResourceManager& resources) {
    if (texturesLoaded_)
        return;
    texturesLoaded_ = true;
    blueBoard_.attach(textureOf(resources, kBlueScoreTexture), -1);
    redBoard_.attach(textureOf(resources, kRedScoreTexture), -1);
    timeBoard_.attach(textureOf(resources, kTimeTexture), -1);
    killsBoard_.attach(textureOf(resources, kKillsTexture), -1);
    killsNumberBoard_.attach(textureOf(resources, kKillsNumberTexture), -1);
}

// The kills board's title, then each layer of "message.tex" with its message, the capture's last.
void MatchBoards::drawMessages(tq::ResourceManager& resources, const tq::StringTable* strings) {
    // One framebuffer and one text serve the title and all layers, with killsBoard_ moved from
    // texture to texture. This runs at every load, so the attach also brings the board back from
    // the last layer, where the previous load left it.
    killsBoard_.attach(textureOf(resources, kKillsTexture), -1);
    killsMessageText_.font = font_;
    killsMessageText_.material = tq::resourceCast<tq::GLMaterial>(resources.get(kKillsMaterial));
    redraw(killsBoard_, killsMessageText_, message(strings, kKillsTitleToken), BoardFit::Width);
    tq::GLTexture* layers = textureOf(resources, kMessageTexture);
    std::string texts[std::size(kMessageTokens)];
    for (size_t i = 0; i < std::size(kMessageTokens); ++i)
        texts[i] = message(strings, kMessageTokens[i]);
    for (size_t i = 0; i < std::size(kMessageTokens); ++i) {
        killsBoard_.attach(layers, static_cast<int32_t>(i));
        redraw(killsBoard_, killsMessageText_, texts[i], BoardFit::Width);
    }
}

void MatchBoards::update(const BoardValues& values) {
    const int64_t streak = values.streak;
    // A streak below the threshold leaves both the board and lastStreak_ alone. With a threshold
    // of 3, a streak that shows 3, falls to 0 and climbs back to 3 is not redrawn, because the
    // texture still holds that 3.
    if (streak != lastStreak_ && streak >= values.streakThreshold) {
        lastStreak_ = streak;
        char text[32];
        // One digit gets a leading space, so 7 takes two characters just as 12 does.
        std::snprintf(text, sizeof text, streak < 10 ? " %" PRId64 : "%" PRId64, streak);
        redraw(killsNumberBoard_, killsNumberText_, text, BoardFit::Height);
    }
    if (values.blueScore != lastBlue_) {
        lastBlue_ = values.blueScore;
        redraw(blueBoard_, blueText_, std::to_string(values.blueScore), BoardFit::Height);
    }
    if (values.redScore != lastRed_) {
        lastRed_ = values.redScore;
        redraw(redBoard_, redText_, std::to_string(values.redScore), BoardFit::Height);
    }
    updateTime(values.matchTime);
}

// Redrawn when the whole second changes, so once a second.
void MatchBoards::updateTime(double time) {
    const double whole = std::floor(time);
    // lastTime_ is empty at first, and an empty optional equals no number, so the first call
    // draws.
    if (whole == lastTime_)
        return;
    lastTime_ = whole;
    // The factor is one sixtieth. A time of 125.7 gives 125 whole seconds, then 2 minutes and 5
    // seconds, shown as "02:05"; from 100 minutes on the text grows wider.
    const double minutes = std::floor(whole * 0.016666666666666666);
    const double seconds = std::floor(whole - minutes * 60);
    char text[32];
    std::snprintf(text, sizeof text, "%02.0lf:%02.0lf", minutes, seconds);
    redraw(timeBoard_, timeText_, text, BoardFit::Height);
}

void MatchBoards::redraw(ScoreBoard& board, tq::Text& text, std::string value, BoardFit fit) {
    if (!font_)
        return;
    text.setText(std::move(value));
    renderTextToBoard(board, text, fit);
}

void MatchBoards::renderTextToBoard(ScoreBoard& board, tq::Text& text, BoardFit fit) {
    const float boardWidth = static_cast<float>(board.framebuffer.viewportWidth());
    const float boardHeight = static_cast<float>(board.framebuffer.viewportHeight());
    // The size checks also keep the divisions below from a zero divisor.
    if (!board.texture || !state_ || boardWidth <= 0 || boardHeight <= 0)
        return;
    const float w = text.width;
    const float h = text.height;
    float right = 0, top = 0;
    // The projection is measured in the text's units but has the board's proportions. On a 256 by
    // 128 board, a 400 by 100 text fitted to the width gets right 400 and top 200; its upper edge
    // goes to 150, leaving 50 above and below.
    if (w >= h && fit == BoardFit::Width) {
        right = w;
        top = w * boardHeight / boardWidth;
        text.transform.moveTo({0, (h + top) / 2, kTextDepth});
    } else {
        // On the same board a 50 by 100 text gets top 100 and right 200 and starts at x 75,
        // leaving 75 on both sides. A text taller than wide comes here even when Width is asked
        // for.
        right = h * boardWidth / boardHeight;
        top = h;
        text.transform.moveTo({(right - w) / 2, h, kTextDepth});
    }
    state_->setProjection(tq::Matrix4x4::orthographic(0, right, 0, top, -1, 1), true);
    state_->setView(tq::kIdentity4x4, true);
    state_->bind();
    text.transformState = state_;
    glBindFramebuffer(GL_FRAMEBUFFER, board.framebuffer.glName());
    glViewport(0, 0, static_cast<GLsizei>(boardWidth), static_cast<GLsizei>(boardHeight));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The text stands outside the projection's depth range: without clamping it is clipped away,
    // so a board drawn before anyone else enabled clamping would stay empty.
    const bool clamped = glIsEnabled(GL_DEPTH_CLAMP);
    glEnable(GL_DEPTH_CLAMP);
    text.draw();
    // Clamping goes off only if it was off before, so a caller that has enabled it, as MatchView
    // does, keeps it.
    if (!clamped)
        glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_BLEND);
    // The smaller mip levels are derived from the base level, so without this a board seen small
    // would keep showing its previous text.
    glGenerateTextureMipmap(board.texture->glName());
}
