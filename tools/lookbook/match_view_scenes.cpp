/*
 * Draws a match's boards and surroundings with the game's own MatchBoards and MatchView, without a
 * running match. The scenes prepare everything in setUp, step nothing in frame, and draw into
 * whichever framebuffer is bound when draw begins, so that binding is read from GL rather than
 * remembered from setup. The day, low quality and night scenes share one base that differs only by
 * area path and texture preference. That base changes two settings outside itself, the scenery
 * seed and the texture preference, and gives them back in its destructor, so two such scenes must
 * not overlap in lifetime.
 */
#include "tools/lookbook/match_view_scenes.h"

#include "engine/core/gl_context_pool.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_texture.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/transform_state.h"
#include "engine/scene/ortho_camera.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_zone.h"
#include "game/presentation/match_boards.h"
#include "game/presentation/match_view.h"
#include "game/presentation/scenery_seed.h"
#include "game/rules/game_area.h"
#include "tools/lookbook/scene.h"

#include <epoxy/gl.h>

namespace tq::lookbook {
namespace {

constexpr const char* kStringsPath = "data/strings/pc_en.xml";
// A fixed value is what matters for repeatable strips; another number would lay them out
// differently and change the surroundings' pictures.
constexpr uint32_t kScenerySeed = 5;
constexpr const char* kTransformsPath = "data/shaderstates/transforms.txstate";

// The boards of a match two minutes in, side 1 at 3 and side 2 at 5, a streak of 7, each copied
// into a cell of the picture: the scores on top, the time and the streak in the middle, the kill
// counter's title below.
class MatchBoardsScene : public Scene {
public:
    bool setUp(Stage& stage, std::string& why) override {
        GLint picture = 0;
        GLint viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &picture);
        // Both the binding and the viewport are read before the boards load, since drawing the
        // boards changes GL state that the stage still relies on after setUp.
        glGetIntegerv(GL_VIEWPORT, viewport);
        boards_.load(stage.resources, stage.transforms, resourceCast<StringTable>(stage.resources.get(kStringsPath)));
        // 125.7 s is 2 x 60 + 5.7, which the clock shows as 02:05. The streak of 7 lies above its
        // threshold of 3. The boards are updated once here and stay as they are, because frame
        // steps nothing.
        boards_.update({.blueScore = 3, .redScore = 5, .streak = 7, .streakThreshold = 3, .matchTime = 125.7});
        // The boards leave their own framebuffer bound: the picture's comes back.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(picture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        title_.attach(resourceCast<GLTexture>(stage.resources.get(MatchBoards::kKillsTexture)), -1);
        // Only the font and the time board decide whether setup fails. A different board without a
        // texture is skipped by copy and leaves its cell at the background colour.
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
        // GL counts y from the bottom, while the probes' regions count from the top. In a 1280 by
        // 720 picture this cell is x 64 to 576 and y 480 to 684, so 36 to 240 pixels from the top,
        // or 0.05 to 0.33 of the height, as the first probe expects. Move a cell and its probe
        // together.
        copy(boards_.blueBoard(), {w / 20, h * 2 / 3, w * 9 / 20, h * 19 / 20});
        copy(boards_.redBoard(), {w * 11 / 20, h * 2 / 3, w * 19 / 20, h * 19 / 20});
        copy(boards_.timeBoard(), {w / 20, h / 3 + h / 40, w * 9 / 20, h * 2 / 3 - h / 40});
        copy(boards_.killsNumberBoard(), {w * 11 / 20, h / 3 + h / 40, w * 19 / 20, h * 2 / 3 - h / 40});
        copy(title_, {w / 20, h / 20, w * 19 / 20, h / 3 - h / 40});
        // copy leaves the last board bound for reading; binding GL_FRAMEBUFFER sets both the read
        // and the draw side back to the picture.
        glBindFramebuffer(GL_FRAMEBUFFER, picture_);
    }

private:
    struct Cell {
        GLint x0, y0, x1, y1;
    };

    // Stretches a whole board into its cell with linear filtering, so the board's own proportions
    // are not kept. It relies on picture_ having been set by the current draw.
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

// A match's surroundings as the match view shows them at the opening move's end: the area loaded
// as the match's zone, the camera where board b5 puts it, the scene through the area's sun.
class MatchSceneryScene : public Scene {
public:
    // The strips' layouts repeat from picture to picture. The low texture quality builds the
    // strips with a quarter of their tiles.
    explicit MatchSceneryScene(const char* areaPath, bool lowQuality = false)
        : areaPath_(areaPath), lowQuality_(lowQuality), qualityBefore_(GLTexture2D::prefersDdsTwins()) {
        // The seed is fixed in the constructor, so it already holds when setUp loads the area and
        // its strips are laid out.
        fixScenerySeed(kScenerySeed);
    }

    bool setUp(Stage& stage, std::string& why) override {
        // Set even when lowQuality_ is false, so a preference left on elsewhere cannot change the
        // normal pictures. It comes before the area loads because the strips are built according
        // to it.
        GLTexture2D::setPreferDdsTwins(lowQuality_);
        // The entities draw through the shared transform block, where the view sets its camera:
        // the area's items find it among the entries they import, as a map's area does.
        auto* transforms = resourceCast<TransformState>(stage.resources.get(kTransformsPath));
        area_ = resourceCast<GameArea>(stage.resources.get(areaPath_, "", true));
        if (!transforms || !area_) {
            why = std::string("no transform block or area: ") + areaPath_;
            return false;
        }
        area_->sharedManager = &stage.resources;
        // The area is loaded here directly, not by the world's streaming, which is why the zone's
        // state is set to Loaded by hand further down.
        if (area_->reload(ResourceState::LoadRequested, &stage.resources) != ResourceState::Loaded) {
            why = std::string("the area did not load: ") + areaPath_;
            return false;
        }
        WorldZoneDesc zone;
        zone.name = "MainArea";
        zone.content = area_;
        // A square of 200 by 200 units around the origin, far larger than the 19.2 units the
        // camera spans, so the view stays well inside the one zone.
        zone.polygon = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
        world_.addZones({zone});
        world_.currentZone = world_.zonesByName.at("MainArea");
        world_.currentZone->state = ZoneState::Loaded;
        // The left and right edges are fixed 19.2 units apart and the picture's aspect ratio
        // stands in for a height, so the visible width does not depend on the picture's shape.
        camera_.setOrthoByAspect(-9.6f, 9.6f, static_cast<float>(stage.width) / static_cast<float>(stage.height), -1000,
                                 1000);
        camera_.moveTo({0, 2.5f, 10});
        sceneViews_.setWorldManager(&world_);
        sceneViews_.addView(&camera_);
        view_.load({.resources = &stage.resources,
                    .transformState = transforms,
                    .world = &world_,
                    .windowWidth = stage.width,
                    .windowHeight = stage.height});
        return true;
    }

    void frame(Stage&) override {}

    void draw(Stage&) override {
        GLint picture = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &picture);
        // The view is told its target at each draw, as the picture's framebuffer is known for sure
        // only then. The views are updated next, before render reads them.
        view_.windowFramebuffer = static_cast<uint32_t>(picture);
        sceneViews_.update();
        view_.render(sceneViews_.views());
    }

    // Runs before the members are destroyed: the views let go of the camera and the world drops
    // its zone while both still exist. The seed and the texture preference then return to what
    // other scenes expect.
    ~MatchSceneryScene() override {
        sceneViews_.clearViews();
        world_.currentZone = nullptr;
        fixScenerySeed(std::nullopt);
        GLTexture2D::setPreferDdsTwins(qualityBefore_);
    }

private:
    const char* areaPath_;
    bool lowQuality_;
    bool qualityBefore_;
    GameArea* area_ = nullptr;
    GLContextPool contexts_;
    // contexts_ must stay declared above world_, which is built from it and so has to be destroyed
    // first. Likewise sceneViews_ comes after the world and the camera it points to.
    WorldManager world_{contexts_};
    OrthoCamera camera_;
    SceneViewManager sceneViews_;
    MatchView view_;
};

class MatchDayScene : public MatchSceneryScene {
public:
    MatchDayScene() : MatchSceneryScene("data/world/main.area") {}
};

class MatchDayLowScene : public MatchSceneryScene {
public:
    MatchDayLowScene() : MatchSceneryScene("data/world/main.area", true) {}
};

class MatchNightScene : public MatchSceneryScene {
public:
    MatchNightScene() : MatchSceneryScene("data/world/night.area") {}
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
    registry.add(sceneEntry<MatchDayScene>(
        "match-day", "The board's surroundings by day through the sun: sky, sun, hills, pines, props, grass, ground.",
        {"the first frame", 1},
        {regionColour("blue sky at the top", {0.3f, 0, 0.5f, 0.08f}, {70, 135, 210, 255}, 60),
         litPixels("the sky reaches the top corner", {0.9f, 0, 1, 0.1f}, 0.9f, 1),
         regionColour("earth at the bottom", {0, 0.9f, 1, 1}, {115, 80, 48, 255}, 50)}));
    // Two narrow probes at the far left and right look for grass at the same height, so a strip
    // that stops short of either edge shows up as a wrong colour.
    registry.add(sceneEntry<MatchDayLowScene>(
        "match-day-low", "The same by day at the low texture quality: the grass strips still run the board's width.",
        {"the first frame", 1},
        {regionColour("blue sky at the top", {0.3f, 0, 0.5f, 0.08f}, {70, 135, 210, 255}, 60),
         regionColour("grass at the board's left edge", {0, 0.69f, 0.05f, 0.74f}, {78, 116, 46, 255}, 25),
         regionColour("grass at the board's right edge", {0.95f, 0.69f, 1, 0.74f}, {78, 116, 46, 255}, 25)}));
    // The sky region is the same as by day, but the expected colours lie 123 apart in green and
    // 180 in blue, well beyond the tolerances of 60 and 25, so a day sky cannot pass for night.
    registry.add(sceneEntry<MatchNightScene>(
        "match-night", "The same by night: a dark sky, the moon in the sun's place, props among lanterns, cold dark grass.",
        {"the first frame", 1},
        {regionColour("dark sky at the top", {0.3f, 0, 0.5f, 0.08f}, {10, 12, 30, 255}, 25),
         regionColour("dark earth at the bottom", {0, 0.9f, 1, 1}, {20, 16, 12, 255}, 25)}));
}

} // namespace tq::lookbook
