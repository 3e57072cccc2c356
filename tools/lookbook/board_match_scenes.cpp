#include "tools/lookbook/board_match_scenes.h"

#include "engine/render/transform_state.h"
#include "engine/scene/scene_view_manager.h"
#include "game/presentation/lane_looks_body.h"
#include "game/presentation/match_view.h"
#include "game/presentation/match_view_window.h"
#include "game/presentation/scenery_seed.h"
#include "game/presentation/stone_path.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "tests/support/looks_harness.h"
#include "tests/support/temp_dir.h"
#include "tools/lookbook/board_framing.h"
#include "tools/lookbook/scene.h"

#include <epoxy/gl.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kDuelPath = "data/bralls/test/duel.xml";
constexpr const char* kDuelBoard = "data/boards/b3.xml";
constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr uint32_t kMatchSeed = 17;
constexpr uint32_t kScenerySeed = 11;
// Frames played before a scene acts: the countdown's first second, the home lanes' stones turned.
constexpr int kSettleFrames = 60;
// The boards span [-9, 9] to [-10.5, 10.5]: the camera shows the widest whole, the towers at its
// ends and room above them.
constexpr Framing kWhole{.x = 0, .y = 4, .high = 13};

// The picture's region around a point of the whole board.
Region onBoard(float x, float y, float halfX, float halfY) { return around(x, y, halfX, halfY, kWhole); }

// The test duel (two players, towers of 5, the tier-1 elementals) on one of the game's boards,
// begun in the tests' match harness in looks mode and played frame by frame to the scene's moment:
// the board's pass (paths, banners, markers, towers, the effects' rows and ground), the units and
// the visuals drawn over a plain ground. The match, the looks and the stones draw from fixed seeds,
// so the picture repeats.
class BoardMatchScene : public Scene {
public:
    explicit BoardMatchScene(std::string board) : board_(std::move(board)) {}

    bool setUp(Stage& stage, std::string& why) override {
        fixScenerySeed(kScenerySeed);
        looks_ = std::make_unique<test::LooksHarness>(ParticleGpu::Skip);
        const std::string profile = writeProfile();
        if (profile.empty() || !harness().load(profile, kMatchSeed) || !harness().begin()) {
            why = "the duel did not begin on " + board_;
            return false;
        }
        stage.lookAt(kWhole.x, kWhole.y, kWhole.high);
        for (int f = 0; f < kSettleFrames; ++f)
            frame(stage);
        return show(why);
    }

    void frame(Stage&) override {
        harness().cast(script_);
        harness().frame();
    }

    void draw(Stage& stage) override {
        stage.fillWorldRect(-1000, -1000, 1000, 0, kBoardGround);
        auto* transforms = resourceCast<TransformState>(harness().resources.get(kTransformStatePath));
        if (!transforms)
            return;
        looks_->lookAt(kWhole.x, kWhole.y, kWhole.high, stage.width, stage.height);
        transforms->bindAt(0);
        looks_->drawBoard();
        looks_->drawUnits();
        looks_->drawVisuals();
        stage.transforms.bindAt(0);
    }

    // The match goes with the GL context current, and the stones' seed back to the device.
    ~BoardMatchScene() override {
        looks_.reset();
        fixScenerySeed(std::nullopt);
    }

protected:
    // What the scene does to the begun match; false with the reason when it cannot.
    virtual bool show(std::string&) { return true; }

    test::MatchHarness& harness() { return looks_->harness; }
    MatchContext& match() { return harness().context(); }
    BoardLane& lane(size_t index) { return match().board.lanes.at(index); }

    // The key's effect cast by the side's player on the lane (and unit); null with the reason.
    Effect* castOn(SkillKey key, int side, BoardLane* onLane, Elemental* unit, std::string& why) {
        Effect* effect = harness().match().world().spawnEffect(key, Variant::Basic);
        if (!effect) {
            why = "no effect of key " + std::to_string(key);
            return nullptr;
        }
        effect->cast(match().player(side), nullptr, onLane, unit);
        return effect;
    }
    // A unit of the key made for the side at its home end, then set down at x.
    Elemental* unitAt(int key, int side, float x) {
        Elemental* unit =
            harness().match().world().createElemental(key / 100, key % 100, false, 0, match().player(side), false);
        if (unit) {
            unit->moveTo({x, unit->transform.position.y, unit->transform.position.z});
            harness().match().board.rezoneElementals();
        }
        return unit;
    }

    std::vector<test::ScriptedCast> script_;

private:
    // The duel's profile with the scene's board, in a folder of the scene's own.
    std::string writeProfile() {
        std::ifstream duel(kDuelPath);
        std::stringstream text;
        text << duel.rdbuf();
        std::string profile = text.str();
        const size_t at = profile.find(kDuelBoard);
        if (at == std::string::npos)
            return {};
        profile.replace(at, std::string(kDuelBoard).size(), board_);
        const std::string path = (folder_.path() / "duel.xml").string();
        std::ofstream(path) << profile;
        return path;
    }

    std::string board_;
    test::TempDir folder_;
    std::unique_ptr<test::LooksHarness> looks_;
};

// Both sides send a unit of each of their two kinds, one after the other: by the moment they
// walk their home lanes and the first have reached the middle.
class WholeBoardScene : public BoardMatchScene {
public:
    explicit WholeBoardScene(std::string board) : BoardMatchScene(std::move(board)) {
        for (const int frame : {0, 45, 90}) {
            script_.push_back({.frame = frame, .side = 1, .key = 103});
            script_.push_back({.frame = frame + 20, .side = 2, .key = 104});
        }
    }
};

class BoardB3 : public WholeBoardScene {
public:
    BoardB3() : WholeBoardScene("data/boards/b3.xml") {}
};
class BoardB5 : public WholeBoardScene {
public:
    BoardB5() : WholeBoardScene("data/boards/b5.xml") {}
};
class BoardB7 : public WholeBoardScene {
public:
    BoardB7() : WholeBoardScene("data/boards/b7.xml") {}
};

// Board b5's three middle lanes (three stones each) taken in steps: all by side 1, a third by
// side 1, two thirds by side 2 from its end; the home lanes' stones lie under the towers.
constexpr std::array<float, 3> kCaptureSteps{-1.0f, -0.34f, 0.67f};

class CaptureSteps : public BoardMatchScene {
public:
    CaptureSteps() : BoardMatchScene("data/boards/b5.xml") {}

private:
    bool show(std::string& why) override {
        for (size_t i = 0; i < kCaptureSteps.size(); ++i) {
            auto* looks = dynamic_cast<LaneLooksBody*>(&lane(i + 1).looks());
            StonePath* path = looks ? looks->path() : nullptr;
            if (!path) {
                why = "lane " + std::to_string(i + 1) + " has no path";
                return false;
            }
            path->setCapture(kCaptureSteps[i], false);
        }
        return true;
    }
};

// Board b3's lanes each under side 1's lane buff of another element: air, water, fire (a row is
// as long as a lane of b3, so that they lie apart).
constexpr std::array<SkillKey, 3> kBuffs{410, 306, 210};

class BuffRows : public BoardMatchScene {
public:
    BuffRows() : BoardMatchScene("data/boards/b3.xml") {}

private:
    bool show(std::string& why) override {
        for (size_t i = 0; i < kBuffs.size(); ++i)
            if (!castOn(kBuffs[i], 1, &lane(i), nullptr, why))
                return false;
        return true;
    }
};

// Gust, a lane enchant of air, cast by a side on the middle lane of board b3, two of the side's
// units walking in it: its ground reaches from the lane's middle towards the enemy.
constexpr SkillKey kGust = 709;

class GroundScene : public BoardMatchScene {
public:
    explicit GroundScene(int side) : BoardMatchScene("data/boards/b3.xml"), side_(side) {}

private:
    bool show(std::string& why) override {
        const float toward = side_ == 1 ? 1.0f : -1.0f;
        for (const float x : {-1.5f, 0.5f})
            if (!unitAt(side_ == 1 ? 103 : 104, side_, x * toward)) {
                why = "no unit";
                return false;
            }
        return castOn(kGust, side_, &lane(1), nullptr, why) != nullptr;
    }

    int side_;
};

class GroundSide1 : public GroundScene {
public:
    GroundSide1() : GroundScene(1) {}
};
class GroundSide2 : public GroundScene {
public:
    GroundSide2() : GroundScene(2) {}
};

// Lightning cast by side 1 on a unit of side 2 in the middle of board b3, as it strikes.
// A duel on b3 paused with the middle lane's change-of-hands pennant up, then begun again from
// the pause panel: the new match keeps nothing of it, and the first lane's pennant, of the new
// match, shows.
// The gold flag of a pennant stands a little right of its lane's middle, above the towers.
constexpr float kPennantY = 6.9f;
constexpr float kFlagRight = 0.1f;

class RestartScene : public BoardMatchScene {
public:
    RestartScene() : BoardMatchScene("data/boards/b3.xml") {}

private:
    bool show(std::string& why) override {
        for (size_t i : {0, 1})
            lane(i).loadLooks();
        lane(1).setOwner(match().player(1), OwnerReset::Keep);
        harness().match().setPaused(true);
        if (!harness().begin()) {
            why = "the duel did not begin again";
            return false;
        }
        lane(0).setOwner(match().player(2), OwnerReset::Keep);
        return true;
    }
};

constexpr SkillKey kLightning = 303;
constexpr float kStruckX = 0;

class SpellScene : public BoardMatchScene {
public:
    SpellScene() : BoardMatchScene("data/boards/b3.xml") {}

private:
    bool show(std::string& why) override {
        Elemental* unit = unitAt(104, 2, kStruckX);
        if (!unit) {
            why = "no unit";
            return false;
        }
        return castOn(kLightning, 1, nullptr, unit, why) != nullptr;
    }
};

// The towers stand just past the board's ends (b3 and b5 end at 9, b7 at 10.5), their walls
// about two units high.
constexpr float kTowerX = 9;
constexpr float kWideTowerX = 10.5f;
// The stones lie on the ground line, their middles this high.
constexpr float kStoneY = 0.06f;
constexpr Colour kBlueStone{42, 95, 216, 255};
constexpr Colour kRedStone{216, 50, 42, 255};
constexpr Colour kNeutralStone{140, 140, 132, 255};

std::vector<Probe> towersStand(float x = kTowerX, std::vector<Probe> more = {}) {
    more.push_back(litPixels("side 1's tower stands", onBoard(-x, 2.2f, 0.6f, 1), 0.9f, 1));
    more.push_back(litPixels("side 2's tower stands", onBoard(x, 2.2f, 0.6f, 1), 0.9f, 1));
    return more;
}
Probe stone(std::string name, float x, Colour colour) {
    return regionColour(std::move(name), onBoard(x, kStoneY, 0.06f, 0.04f), colour, 30);
}
// An enchant's ground, seen over the background just above the ground line on one side of the
// middle lane's middle.
Probe ground(std::string name, float x, float minShare, float maxShare) {
    return litPixels(std::move(name), onBoard(x, 0.32f, 0.3f, 0.06f), minShare, maxShare);
}
// A thin band along the row's bright middle: a wider one takes in the row's fading lower edge,
// more of it the larger the picture.
Probe row(std::string name, float x, float y, Colour colour) {
    return regionColour(std::move(name), onBoard(x, y, 0.1f, 0.012f), colour, 45);
}

// A test match as the game draws it: through the match's own window, its view and its scene of
// the map's zone (the day's scenery, the sun's post-effect), the camera where the board puts it
// once the opening move has ended, both sides' units walking out. The match and the scenery draw
// from fixed seeds, so the picture repeats.
class DrawnMatchScene : public Scene {
public:
    explicit DrawnMatchScene(const char* profile) : profile_(profile) {}

    bool setUp(Stage& stage, std::string& why) override {
        fixScenerySeed(kScenerySeed);
        width_ = stage.width;
        height_ = stage.height;
        looks_ = std::make_unique<test::LooksHarness>(ParticleGpu::Skip, [this] { return viewDefinition(); }, &sceneViews_);
        sceneViews_.setWorldManager(&looks_->harness.world);
        if (!looks_->harness.load(profile_, kMatchSeed) || !looks_->harness.begin() || !looks_->presentation.matchWindow()) {
            why = std::string("the match did not begin in its window: ") + profile_;
            return false;
        }
        for (int f = 0; f < kOpeningFrames; ++f)
            frame(stage);
        return true;
    }

    void frame(Stage&) override {
        looks_->harness.cast(kWalkOut);
        looks_->harness.frame();
    }

    void draw(Stage& stage) override {
        GLint picture = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &picture);
        MatchView& view = looks_->presentation.matchWindow()->view();
        view.windowFramebuffer = static_cast<uint32_t>(picture);
        sceneViews_.update();
        view.render(sceneViews_.views());
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(picture));
        stage.transforms.bindAt(0);
    }

    // The match goes with the GL context current, its views before it.
    ~DrawnMatchScene() override {
        sceneViews_.clearViews();
        looks_.reset();
        fixScenerySeed(std::nullopt);
    }

private:
    // Frames until the opening camera move has ended.
    static constexpr int kOpeningFrames = static_cast<int>(MatchViewWindow::kOpeningSeconds * 60) + 10;
    inline static const std::vector<test::ScriptedCast> kWalkOut{
        {.frame = 0, .side = 1, .key = 103}, {.frame = 40, .side = 2, .key = 104}, {.frame = 80, .side = 1, .key = 103}};

    MatchViewDef viewDefinition() {
        return {.resources = &looks_->harness.resources,
                .transformState = resourceCast<TransformState>(looks_->harness.resources.get(kTransformStatePath)),
                .world = &looks_->harness.world,
                .windowWidth = width_,
                .windowHeight = height_};
    }

    const char* profile_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    SceneViewManager sceneViews_;
    std::unique_ptr<test::LooksHarness> looks_;
};

class DrawnDuel : public DrawnMatchScene {
public:
    DrawnDuel() : DrawnMatchScene(kDuelPath) {}
};
class DrawnCapture : public DrawnMatchScene {
public:
    DrawnCapture() : DrawnMatchScene("data/bralls/test/capture.xml") {}
};

// The match's camera on board b3 shows x from -9.6 to 9.6 and y from -2.9 to 7.9.
constexpr Framing kGameCamera{.x = 0, .y = 2.5f, .high = 10.8f};

// A banner high on a tower and a goal's ring low in front of it, through the match's camera:
// their mean colour.
Probe banner(std::string name, float x, Colour colour) {
    return regionColour(std::move(name), around(x, 3.15f, 0.38f, 0.43f, kGameCamera), colour, 35);
}
Probe goalRing(std::string name, float x) {
    return regionColour(std::move(name), around(x, 1.78f, 0.23f, 0.12f, kGameCamera), {212, 173, 40, 255}, 35);
}

} // namespace

void addBoardMatchScenes(SceneRegistry& registry) {
    const Moment kWalking{"seven seconds in", 360};
    const Moment kSettled{"three seconds in", 120};
    registry.add(sceneEntry<BoardB3>("board/b3",
                                     "Board b3 seven seconds into a duel: three lanes of stones, banners, markers, both "
                                     "towers, units walking out from each home lane.",
                                     kWalking, towersStand()));
    registry.add(sceneEntry<BoardB5>("board/b5", "The same duel on board b5: five shorter lanes.", kWalking,
                                     towersStand()));
    registry.add(sceneEntry<BoardB7>("board/b7", "The same duel on board b7: seven lanes, the shortest.", kWalking,
                                     towersStand(kWideTowerX)));
    registry.add(sceneEntry<CaptureSteps>(
        "board/capture-steps",
        "Board b5's middle lanes taken in steps: all three stones blue, one blue, two red from the right.",
        kSettled,
        towersStand(kTowerX, {stone("lane 2's last stone blue", -2.78f, kBlueStone),
                              stone("lane 3's first stone blue", -1.34f, kBlueStone),
                              stone("lane 3's middle stone neutral", -0.25f, kNeutralStone),
                              stone("lane 4's first stone neutral", 2.27f, kNeutralStone),
                              stone("lane 4's middle stone red", 3.36f, kRedStone)})));
    registry.add(sceneEntry<BuffRows>(
        "board/buff-rows", "Side 1's lane buffs on board b3's lanes: air, water and fire rows.", kSettled,
        towersStand(kTowerX, {row("a pale air row over the first lane", -4.33f, 0.57f, {211, 225, 240, 255}),
                              row("a blue water row over the middle lane", 0.36f, 0.7f, {83, 149, 209, 255}),
                              row("an orange fire row over the last lane", 5.78f, 0.75f, {239, 120, 61, 255})})));
    registry.add(sceneEntry<GroundSide1>(
        "board/ground-side1", "Side 1's Gust on b3's middle lane: its ground reaching right, towards side 2.",
        kSettled,
        towersStand(kTowerX, {ground("the ground right of the middle", 2.17f, 0.6f, 1),
                              ground("nothing left of the middle", -2.17f, 0, 0.1f)})));
    registry.add(sceneEntry<GroundSide2>(
        "board/ground-side2", "Side 2's Gust on b3's middle lane: its ground turned to reach left, towards side 1.",
        kSettled,
        towersStand(kTowerX, {ground("the ground left of the middle", -2.17f, 0.6f, 1),
                              ground("nothing right of the middle", 2.17f, 0, 0.1f)})));
    registry.add(sceneEntry<DrawnDuel>(
        "board/drawn-duel",
        "The duel on b3 as the game draws it, through the match's view after the opening move: both towers at the "
        "board's ends over the day's scenery, units walking out.",
        {"the first frame", 1},
        {banner("side 1's tower shows its blue banner", -9.02f, {102, 115, 229, 255}),
         banner("side 2's tower shows its red banner, tinted", 8.93f, {220, 134, 101, 255})}));
    registry.add(sceneEntry<DrawnCapture>(
        "board/drawn-capture",
        "A capture match drawn the same way: the flag over the middle lane, a gold goal in front of each tower.",
        {"the first frame", 1},
        {goalRing("side 1's goal shows its gold ring", -9.06f),
         goalRing("side 2's goal shows its gold ring, in front of its tower", 9.06f)}));
    registry.add(sceneEntry<RestartScene>(
        "board/restart",
        "The duel on b3 begun again from the pause panel while the middle lane's gold pennant was up: the new match "
        "shows none over the middle lane, only its own over the first lane, which side 2 has just taken.",
        {"half a second after the restart", 30},
        towersStand(kTowerX, {litPixels("the new match's pennant over the first lane",
                                        onBoard(-6 + kFlagRight, kPennantY, 0.4f, 0.2f), 0.3f, 1),
                              litPixels("no pennant left over the middle lane", onBoard(kFlagRight, kPennantY, 1.5f, 0.5f), 0, 0)})));
    registry.add(sceneEntry<SpellScene>("board/spell",
                                        "Side 1's Lightning striking a unit of side 2 in the middle of board b3.",
                                        {"a second and a sixth in", 10},
                                        towersStand(kTowerX, {litPixels("the bolt falls over the unit",
                                                                        onBoard(0, 2.5f, 0.1f, 0.4f), 0.3f, 1)})));
}

} // namespace tq::lookbook
