#pragma once

#include "engine/render/framebuffer.h"
#include "engine/render/text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tq {
class Font;
class GLTexture;
class ResourceManager;
class StringTable;
class TransformState;
} // namespace tq

// What the boards show, read from the match each frame.
struct BoardValues {
    int32_t blueScore = 0;
    int32_t redScore = 0;
    // Both sides' kills inside the current kill window, and the count from which it shows.
    int64_t streak = 0;
    int64_t streakThreshold = 3;
    // Seconds of the match's clock.
    double matchTime = 0;
};

// One board: a framebuffer drawing into a texture (or one layer of it); without a texture it
// draws nothing.
struct ScoreBoard {
    tq::Framebuffer framebuffer;
    const tq::RenderTarget* texture = nullptr;
    int32_t layer = -1;

    // Attaches the whole texture, or one layer of it (0 or more), or nothing.
    void attach(const tq::RenderTarget* target, int32_t onLayer);
};

// How a text fills its board: across the whole width (centred vertically) when it is wider than
// tall, else the whole height (centred horizontally).
enum class BoardFit : bool { Height, Width };

// The match's small off-screen boards: each side's score, the match time, the kill streak's
// number, and the kill and capture messages drawn once per load into the six layers of
// "data/gfx/scores/message.tex". Each board draws into a texture loaded from "data/gfx/scores/";
// textures are shared by path, so whatever else names that file (the prompts, the board
// materials) shows what is drawn here. A board redraws only when its value changes. Game thread
// only, with the GL context current; a board without texture or font is not drawn.
class MatchBoards {
public:
    static constexpr const char* kBlueScoreTexture = "data/gfx/scores/bluescore.tex";
    static constexpr const char* kRedScoreTexture = "data/gfx/scores/redscore.tex";
    static constexpr const char* kTimeTexture = "data/gfx/scores/timescore.tex";
    static constexpr const char* kKillsNumberTexture = "data/gfx/scores/killsNumber.tex";
    static constexpr const char* kKillsTexture = "data/gfx/scores/kills.tex";
    static constexpr const char* kMessageTexture = "data/gfx/scores/message.tex";
    static constexpr const char* kFontFile = "data/tqsystem/fonts/dejavu/plain100px.fnt";
    // The messages of the layers of "message.tex": five kill-streak stages, then a capture.
    static constexpr const char* kMessageTokens[] = {"HitCounterMsg0", "HitCounterMsg1", "HitCounterMsg2",
                                                     "HitCounterMsg3", "HitCounterMsg4", "CaptureMsg"};

    MatchBoards() = default;
    MatchBoards(const MatchBoards&) = delete;
    MatchBoards& operator=(const MatchBoards&) = delete;

    // Once per match load: the font, the texts' materials and first texts, the board textures
    // (attached once), and the kill and capture messages in the language of `strings` (null: empty
    // messages).
    void load(tq::ResourceManager& resources, tq::TransformState& state, const tq::StringTable* strings);
    // The kill streak's number (from the threshold on), the scores, then the time, each redrawn
    // when its shown value changes.
    void update(const BoardValues& values);
    // Draws the laid-out text into the board, fitted as asked; the board stays bound.
    void renderTextToBoard(ScoreBoard& board, tq::Text& text, BoardFit fit);

    tq::Font* font() const { return font_; }
    const tq::Text& blueText() const { return blueText_; }
    const tq::Text& redText() const { return redText_; }
    const tq::Text& timeText() const { return timeText_; }
    const tq::Text& killsNumberText() const { return killsNumberText_; }
    const ScoreBoard& blueBoard() const { return blueBoard_; }
    const ScoreBoard& redBoard() const { return redBoard_; }
    const ScoreBoard& timeBoard() const { return timeBoard_; }
    const ScoreBoard& killsNumberBoard() const { return killsNumberBoard_; }
    // After a load: the last layer of "message.tex".
    const ScoreBoard& killsBoard() const { return killsBoard_; }

private:
    void prepareTexts(tq::ResourceManager& resources);
    void loadTextures(tq::ResourceManager& resources);
    void drawMessages(tq::ResourceManager& resources, const tq::StringTable* strings);
    // Sets, lays out and draws the text into the board.
    void redraw(ScoreBoard& board, tq::Text& text, std::string value, BoardFit fit);
    void updateTime(double time);

    ScoreBoard blueBoard_;
    ScoreBoard redBoard_;
    tq::Text blueText_;
    tq::Text redText_;
    ScoreBoard timeBoard_;
    tq::Text timeText_;
    ScoreBoard killsNumberBoard_;
    ScoreBoard killsBoard_;
    tq::Text killsNumberText_;
    tq::Text killsMessageText_;
    tq::TransformState* state_ = nullptr;
    tq::Font* font_ = nullptr;
    bool texturesLoaded_ = false;
    // The values drawn last; none yet at first.
    std::optional<int64_t> lastStreak_;
    std::optional<int32_t> lastBlue_;
    std::optional<int32_t> lastRed_;
    std::optional<double> lastTime_;
};
