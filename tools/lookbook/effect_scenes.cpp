#include "tools/lookbook/effect_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/render/transform_state.h"
#include "game/presentation/game_presentation.h"
#include "game/rules/combat.h"
#include "game/rules/match_context.h"
#include "game/rules/visual_fx.h"
#include "tools/lookbook/scene.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr Colour kGround{52, 46, 44, 255};
constexpr Colour kTowerStone{96, 100, 112, 255};
constexpr Colour kLaneMark{70, 78, 92, 255};
constexpr Colour kFireUnit{232, 112, 40, 255};
constexpr Colour kEarthUnit{140, 100, 60, 255};
// The board as the match camera frames it: x from -10 to 10, the ground at 0.
constexpr float kBoardX = 0;
constexpr float kBoardY = 3.125f;
constexpr float kBoardHigh = 11.25f;
// Lane 0's and lane 1's middles on a board of three lanes ([-9, -3], [-3, 3], [3, 9]).
constexpr float kLane0Middle = -6;
constexpr float kLane1Middle = 0;

// How a scene frames the board: the centre and height of its camera, 16:9.
struct Framing {
    float x = kBoardX;
    float y = kBoardY;
    float high = kBoardHigh;
};

// The picture's region around a board point, `halfX` and `halfY` units either way.
Region around(float x, float y, float halfX, float halfY, Framing framing = {}) {
    const float wide = framing.high * 16 / 9;
    const float left = framing.x - wide / 2;
    const float top = framing.y + framing.high / 2;
    return {(x - halfX - left) / wide, (top - y - halfY) / framing.high, (x + halfX - left) / wide,
            (top - y + halfY) / framing.high};
}

void lookAt(Stage& stage, Framing framing) { stage.lookAt(framing.x, framing.y, framing.high); }

constexpr Framing kHealFraming{.x = -5};
constexpr Framing kMessagesFraming{.high = 12};

// Visuals of a match of the scene's own: a match context on the stage's clock and resources with
// a bus and tweens of its own and the game's presentation (its generator seeded from the scene's),
// and the board drawn plainly under them: the ground, the lane marks and the two towers. Each
// frame delivers the match's timers and steps its tweens; the visuals draw through the
// presentation's plain pass with the stage's camera.
class VisualScene : public Scene {
public:
    bool setUp(Stage& stage, std::string& why) override {
        resources_ = &stage.resources;
        bus_ = std::make_unique<MessageBus>(stage.clock);
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        presentation_ = std::make_unique<GamePresentation>(GamePresentationDef{.seed = static_cast<uint32_t>(stage.random())});
        match_ = std::make_unique<MatchContext>(MatchEnvironment{.clock = stage.clock,
                                                                 .bus = *bus_,
                                                                 .tweens = tweens_.get(),
                                                                 .resources = &stage.resources,
                                                                 .presentation = presentation_.get()});
        transforms_ = resourceCast<TransformState>(stage.resources.get(kTransformStatePath));
        if (!transforms_) {
            why = std::string("no transform state in ") + kTransformStatePath;
            return false;
        }
        lookAt(stage, {});
        return show(stage, why);
    }

    void frame(Stage&) override {
        tweens_->update();
        bus_->pump();
    }

    void draw(Stage& stage) override {
        board(stage);
        transforms_->block() = stage.transforms.block();
        transforms_->upload();
        ShownVisuals& shown = presentation_->shownVisuals();
        shown.animate(match_->matchTime());
        shown.draw();
    }

    // The visuals the scene's resources hold go while their presentation is there.
    ~VisualScene() override {
        if (resources_)
            resources_->clear();
    }

protected:
    // Shows the scene's visuals; false, with the reason, when one does not read.
    virtual bool show(Stage& stage, std::string& why) = 0;
    virtual void board(Stage& stage) {
        stage.fillWorldRect(-1000, -1000, 1000, 0, kGround);
        for (const float x : {-3.0f, 3.0f})
            stage.fillWorldRect(x - 0.04f, 0, x + 0.04f, 0.3f, kLaneMark);
        for (const float x : {-9.0f, 9.0f})
            stage.fillWorldRect(x - 0.3f, 0, x + 0.3f, 4, kTowerStone);
    }

    MatchContext& match() { return *match_; }

    // A visual of the file held by the scene, or null with the reason.
    template <class T>
    T* load(const char* path, std::string& why) {
        auto made = std::make_unique<T>();
        made->bindMatch(*match_);
        if (made->loadFromFile(path, match_->resources) != ResourceState::Loaded || made->entities.empty()) {
            why = std::string("no visual with entities in ") + path;
            return nullptr;
        }
        T* kept = made.get();
        visuals_.push_back(std::move(made));
        return kept;
    }

private:
    ResourceManager* resources_ = nullptr;
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<GamePresentation> presentation_;
    std::unique_ptr<MatchContext> match_;
    TransformState* transforms_ = nullptr;
    std::vector<std::unique_ptr<VisualFX>> visuals_;
};

// Two units meet in the middle lane: the flash pops up between them.
class CombatFlash : public VisualScene {
    bool show(Stage&, std::string&) override {
        showCombatVisual(match(), 0, 0);
        return true;
    }
    void board(Stage& stage) override {
        VisualScene::board(stage);
        stage.fillWorldRect(-0.9f, 0, -0.3f, 0.7f, kFireUnit);
        stage.fillWorldRect(0.3f, 0, 0.9f, 0.7f, kEarthUnit);
    }
};

// A unit strikes side 1's or side 2's tower with two hits left.
template <int kSide>
class TowerStrike : public VisualScene {
    bool show(Stage&, std::string&) override {
        showTowerHit(match(), {kSide == 1 ? -9.0f : 9.0f, 0, 0}, kSide, 2);
        return true;
    }
};

// The four strike pictures, 0 to 3, in a row along the board.
class StrikePictures : public VisualScene {
    bool show(Stage&, std::string&) override {
        for (uint32_t picture = 0; picture < 4; ++picture)
            showTowerHit(match(), {-6.6f + 4.0f * static_cast<float>(picture), 0, 0}, 1, picture);
        return true;
    }
};

// A forest heals side 1's tower: the glow, picture 4, at the tower.
class TowerHeal : public VisualScene {
    bool show(Stage& stage, std::string& why) override {
        VisualFX* glow = createVisualFX(match(), "data/gfx/combat/towerfix.xml");
        if (!glow) {
            why = "no tower heal visual";
            return false;
        }
        glow->x = -9;
        glow->enter(0);
        glow->setTextureIndex(4);
        lookAt(stage, kHealFraming);
        return true;
    }
};

// A streak's kill counter over lane 0, shaking as the game configuration shakes it.
class KillCounter : public VisualScene {
    bool show(Stage&, std::string& why) override {
        counter_ = load<CombatPrompt>("data/gfx/prompt/killcounter.xml", why);
        if (!counter_)
            return false;
        counter_->shaker.scaleMin = {0.1f, 0.1f, 0};
        counter_->shaker.scaleMax = {0.3f, 0.3f, 0};
        counter_->shaker.frequency = 20;
        counter_->shaker.duration = 0.5f;
        counter_->x = kLane0Middle;
        counter_->enter(-1);
        return true;
    }
    void frame(Stage& stage) override {
        VisualScene::frame(stage);
        if (++frames_ == kShakeFrame)
            counter_->restartShake();
    }

    static constexpr int kShakeFrame = 20;
    CombatPrompt* counter_ = nullptr;
    int frames_ = 0;
};

// The kill messages of the five stages of a streak, in a row.
class KillMessages : public VisualScene {
    bool show(Stage& stage, std::string& why) override {
        for (int32_t stage_ = 0; stage_ < 5; ++stage_) {
            CombatPrompt* message = load<CombatPrompt>("data/gfx/prompt/killmessage.xml", why);
            if (!message)
                return false;
            message->x = -8.4f + 4.2f * static_cast<float>(stage_);
            message->enter(-1);
            message->setTexId(stage_);
        }
        lookAt(stage, kMessagesFraming);
        return true;
    }
};

// A lane changes hands: its message at its middle.
class CaptureMessage : public VisualScene {
    bool show(Stage&, std::string& why) override {
        CombatPrompt* message = load<CombatPrompt>("data/gfx/prompt/capmessage.xml", why);
        if (!message)
            return false;
        message->x = kLane1Middle;
        message->enter(-1);
        return true;
    }
};


} // namespace

void addEffectScenes(SceneRegistry& registry) {
    registry.add(sceneEntry<CombatFlash>(
        "effects/combat", "Two units meet in the middle lane: a yellow burst pops up between them.",
        {"a fifth of a second in", 12}, {litPixels("the burst shows between the units", around(0, 0.8f, 0.3f, 0.3f), 0.6f, 1)}));
    registry.add(sceneEntry<TowerStrike<1>>(
        "effects/towerhit-side1", "A unit strikes side 1's tower, two hits left: two pips under an amber heart.",
        {"a quarter of a second in", 15},
        {litPixels("the strike shows in front of the tower", around(-8.2f, 1.5f, 0.2f, 0.2f), 0.6f, 1),
         regionColour("side 2's tower stands clear", around(9, 3, 0.15f, 0.15f), kTowerStone, 1)}));
    registry.add(sceneEntry<TowerStrike<2>>(
        "effects/towerhit-side2", "The same strike at side 2's tower, in front of it towards the middle.",
        {"a quarter of a second in", 15},
        {litPixels("the strike shows in front of the tower", around(8.2f, 1.5f, 0.2f, 0.2f), 0.6f, 1),
         regionColour("side 1's tower stands clear", around(-9, 3, 0.15f, 0.15f), kTowerStone, 1)}));
    std::vector<Probe> pictures;
    for (int picture = 0; picture < 4; ++picture)
        pictures.push_back(litPixels("picture " + std::to_string(picture) + " shows",
                                     around(-6 + 4.0f * static_cast<float>(picture), 1.5f, 0.3f, 0.3f), 0.6f, 1));
    registry.add(sceneEntry<StrikePictures>(
        "effects/towerhit-pictures",
        "The tower strike's pictures 0 to 3: a plain burst, then one, two and three pips (3: the tower falls).",
        {"a quarter of a second in", 15}, std::move(pictures)));
    registry.add(sceneEntry<TowerHeal>(
        "effects/towerfix", "A forest heals side 1's tower: a white cross in a green halo glows at it.",
        {"a quarter of a second in", 15},
        {regionColour("the cross is white", around(-9, 2, 0.08f, 0.08f, kHealFraming), {255, 255, 255, 255}, 24),
         litPixels("the halo shows round it", around(-8, 2, 0.15f, 0.15f, kHealFraming), 0.6f, 1)}));
    registry.add(sceneEntry<KillCounter>(
        "prompts/killcounter", "A streak's kill counter, crossed blades over lane 0, shaking with a kill.",
        {"a tenth of a second into the shake", 26},
        {litPixels("the counter shows over the lane", around(kLane0Middle, 5.6f, 0.3f, 0.3f), 0.6f, 1),
         regionColour("the middle lane stays clear", around(0, 5.6f, 1, 1), Stage::kBackground, 1)}));
    std::vector<Probe> messages;
    for (int stage = 0; stage < 5; ++stage)
        messages.push_back(litPixels("stage " + std::to_string(stage) + "'s message shows",
                                     around(-8.4f + 4.2f * static_cast<float>(stage), 4.3f,
                                            0.3f * static_cast<float>(stage + 1), 0.15f, kMessagesFraming),
                                     0.15f, 1));
    registry.add(sceneEntry<KillMessages>(
        "prompts/killmessage", "The kill messages of a streak's five stages: one to five stars, larger and redder.",
        {"half a second in", 30}, std::move(messages)));
    registry.add(sceneEntry<CaptureMessage>(
        "prompts/capture", "The middle lane changes hands: a gold pennant over its middle.",
        {"half a second in", 30},
        {litPixels("the pennant flies over the lane", around(kLane1Middle + 0.25f, 6.85f, 0.15f, 0.1f), 0.6f, 1)}));
}

} // namespace tq::lookbook
