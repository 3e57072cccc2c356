#include "tools/lookbook/match_view_scenes.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_texture.h"
#include "game/presentation/match_boards.h"
#include "tools/lookbook/scene.h"

#include <epoxy/gl.h>

namespace tq::lookbook {
namespace {

constexpr const char* kStringsPath = "data/strings/pc_en.xml";

// The boards of a match two minutes in, side 1 at 3 and side 2 at 5, a streak of 7, each copied
// into a cell of the picture: the scores on top, the time and the streak in the middle, the kill
// counter's title below.
class MatchBoardsScene : public Scene {
public:
    bool setUp(Stage& stage, std::string& why) override {
        GLint picture = 0;
        GLint viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &picture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        boards_.load(stage.resources, stage.transforms, resourceCast<StringTable>(stage.resources.get(kStringsPath)));
        boards_.update({.blueScore = 3, .redScore = 5, .streak = 7, .streakThreshold = 3, .matchTime = 125.7});
        // The boards leave their own framebuffer bound: the picture's comes back.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(picture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        title_.attach(resourceCast<GLTexture>(stage.resources.get(MatchBoards::kKillsTexture)), -1);
        if (!boards_.font() || !boards_.timeBoard().texture) {
            why = "the board font or textures did not load";
            return false;
        }
        return true;
    }

    void frame(Stage&) override {}

    void draw(Stage& stage) override {
        GLint picture = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &picture);
        picture_ = static_cast<GLuint>(picture);
        const auto w = static_cast<GLint>(stage.width);
        const auto h = static_cast<GLint>(stage.height);
        copy(boards_.blueBoard(), {w / 20, h * 2 / 3, w * 9 / 20, h * 19 / 20});
        copy(boards_.redBoard(), {w * 11 / 20, h * 2 / 3, w * 19 / 20, h * 19 / 20});
        copy(boards_.timeBoard(), {w / 20, h / 3 + h / 40, w * 9 / 20, h * 2 / 3 - h / 40});
        copy(boards_.killsNumberBoard(), {w * 11 / 20, h / 3 + h / 40, w * 19 / 20, h * 2 / 3 - h / 40});
        copy(title_, {w / 20, h / 20, w * 19 / 20, h / 3 - h / 40});
        glBindFramebuffer(GL_FRAMEBUFFER, picture_);
    }

private:
    struct Cell {
        GLint x0, y0, x1, y1;
    };

    void copy(const ScoreBoard& board, Cell cell) {
        if (!board.texture)
            return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, board.framebuffer.glName());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture_);
        glBlitFramebuffer(0, 0, static_cast<GLint>(board.texture->width()), static_cast<GLint>(board.texture->height()),
                          cell.x0, cell.y0, cell.x1, cell.y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }

    MatchBoards boards_;
    // The kill counter's title, drawn into "kills.tex".
    ScoreBoard title_;
    GLuint picture_ = 0;
};

} // namespace

void addMatchViewScenes(SceneRegistry& registry) {
    registry.add(sceneEntry<MatchBoardsScene>(
        "match-boards", "The scores 3 and 5, the clock at 02:05, a streak of 7 and the kill counter's title, as boards.",
        {"the first frame", 1},
        {litPixels("side 1's score", {0.05f, 0.05f, 0.45f, 0.33f}, 0.02f, 1),
         litPixels("the clock", {0.05f, 0.36f, 0.45f, 0.64f}, 0.02f, 1),
         litPixels("the kill counter's title", {0.05f, 0.7f, 0.95f, 0.95f}, 0.02f, 1),
         regionColour("the margin stays clear", {0, 0, 0.04f, 1}, Stage::kBackground, 1)}));
}

} // namespace tq::lookbook
