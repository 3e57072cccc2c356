/*
 * Draws single board pieces, without a match, so that probes can check how each one looks. A
 * scene's setUp makes the tween manager, finds the shared transform state, aims the camera and
 * then calls the scene's own show, which loads pieces from the game's files and sets the look to
 * be pictured. After that, frame steps the tweens, and draw fills the ground and animates and
 * draws what was added to the shared ShownVisuals. The function at the end registers each scene
 * with its moment and probes, which are measured with the same framing constant as the scene's
 * camera.
 */
#include "tools/lookbook/board_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/render/transform_state.h"
#include "engine/scene/entity.h"
#include "game/presentation/look_parts.h"
#include "game/presentation/neutral_looks_body.h"
#include "game/presentation/shown_visuals.h"
#include "game/presentation/tower_display_body.h"
#include "game/rules/neutral_object.h"
#include "game/rules/tower.h"
#include "tools/lookbook/board_framing.h"
#include "tools/lookbook/scene.h"

#include <memory>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr const char* kTowerPath = "data/gfx/tower/towerp1.xml";
constexpr const char* kNightMarkerPath = "data/gfx/stonemarker/stonemarkerNight.xml";
constexpr const char* kFlagPath = "data/gfx/neutrals/captureobj/captureobj.xml";
constexpr const char* kGoalPath = "data/gfx/neutrals/captureobj/goal.xml";
// Board pieces read from the game's files and drawn over a plain ground, in the order shown, with
// the stage's camera; their tweens step with the stage's clock.
class BoardPieceScene : public Scene {
public:
    // Order matters: resources_ is set first, so the destructor clears the resources even after a
    // failed set-up, and tweens_ exists before show, because the pieces made there are given it
    // through services().
    bool setUp(Stage& stage, std::string& why) override {
        resources_ = &stage.resources;
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        transforms_ = resourceCast<TransformState>(stage.resources.get(kTransformStatePath));
        if (!transforms_) {
            why = std::string("no transform state in ") + kTransformStatePath;
            return false;
        }
        const Framing framing = frameAt();
        stage.lookAt(framing.x, framing.y, framing.high);
        return show(stage, why);
    }

    // Only the tweens step here; the looks' own animation time is applied in draw.
    void frame(Stage&) override { tweens_->update(); }

    void draw(Stage& stage) override {
        // The fill ends at y = 0, the line the pieces stand on, so whatever rises above it is seen
        // against the bare background.
        stage.fillWorldRect(-1000, -1000, 1000, 0, kBoardGround);
        // The transform state from the game's file is a separate object from the stage's, so the
        // stage's camera is copied into it and uploaded before each drawing; without this the
        // pieces would not follow lookAt.
        transforms_->block() = stage.transforms.block();
        transforms_->upload();
        shown_.animate(lookTime(services()));
        shown_.draw();
    }

    // The pieces go while the resources they use are there.
    ~BoardPieceScene() override {
        // The bodies were built on references to the objects and to shown_, so they go before the
        // objects, while shown_, a member, outlives this whole body. The resources are cleared
        // last, and not at all if setUp did not run.
        displays_.clear();
        neutrals_.clear();
        objects_.clear();
        markers_.clear();
        if (resources_)
            resources_->clear();
    }

protected:
    // Asked once, before show, so it must not depend on pieces that show adds.
    virtual Framing frameAt() const = 0;
    // Adds the scene's pieces and puts them in the state to be pictured. On false, why holds the
    // reason; pieces already added stay until the scene is destroyed.
    virtual bool show(Stage& stage, std::string& why) = 0;

    // The pointer is null until setUp has made tweens_, so pieces are to be added from show, not
    // from a constructor.
    LookServices services() const { return {.tweens = tweens_.get()}; }

    // A board object of the file standing at x, `scale` times its size, with its look's body;
    // null with the reason.
    template <class Object, class Body>
    Body* addPiece(Stage& stage, const char* path, float x, float scale, std::string& why) {
        // Each call makes an instance of its own, owned here, so the same file can stand in a
        // scene several times with a different place, scale and damage.
        std::unique_ptr<Object> object(resourceCast<Object>(stage.resources.createInstance(path, false, ResourceOwnership::Caller)));
        if (!object) {
            why = std::string("nothing of its kind in ") + path;
            return nullptr;
        }
        object->transform().moveTo({x, 0, 0});
        object->transform().scale = {scale, scale, scale};
        // The body keeps to this object's address, which stays the same when the unique_ptr moves
        // into objects_ below. On the early return the body, declared later, is destroyed before
        // its object.
        auto body = std::make_unique<Body>(*object, services(), shown_);
        if (!body->look()) {
            why = std::string("no look in ") + path;
            return nullptr;
        }
        Body* kept = body.get();
        objects_.push_back(std::move(object));
        // The overload of keep for the body's type picks the list; a new kind of body needs its
        // own overload and list, cleared in the destructor before objects_.
        keep(std::move(body));
        return kept;
    }
    TowerDisplayBody* addTower(Stage& stage, float x, float scale, std::string& why) {
        return addPiece<Tower, TowerDisplayBody>(stage, kTowerPath, x, scale, why);
    }

    // An entity of the file standing at x; null with the reason.
    Entity* addEntity(Stage& stage, const char* path, float x, std::string& why) {
        auto entity = std::make_unique<Entity>();
        if (entity->loadFromFile(path, &stage.resources) != ResourceState::Loaded) {
            why = std::string("no entity in ") + path;
            return nullptr;
        }
        entity->transform().position.x = x;
        // The position was written directly into the transform, so its version is raised by hand
        // to mark the change.
        ++entity->transform().version;
        shown_.add(*entity);
        markers_.push_back(std::move(entity));
        return markers_.back().get();
    }

private:
    void keep(std::unique_ptr<TowerDisplayBody> display) { displays_.push_back(std::move(display)); }
    void keep(std::unique_ptr<NeutralLooksBody> neutral) { neutrals_.push_back(std::move(neutral)); }

    ResourceManager* resources_ = nullptr;
    std::unique_ptr<TweenManager> tweens_;
    // Belongs to the resource manager, so it must not be used after the resources are cleared.
    TransformState* transforms_ = nullptr;
    ShownVisuals shown_;
    std::vector<std::unique_ptr<Entity>> objects_;
    std::vector<std::unique_ptr<TowerDisplayBody>> displays_;
    std::vector<std::unique_ptr<NeutralLooksBody>> neutrals_;
    std::vector<std::unique_ptr<Entity>> markers_;
};

constexpr int kDamageLevels = 11;
constexpr float kDamageSpacing = 1.5f;
constexpr float kDamageScale = 0.55f;
constexpr Framing kDamageFraming{.x = 0, .y = 1.6f, .high = 9.5f};

// Centres the row on x = 0: level 0 stands at (0 - 5) × 1.5 = -7.5, level 5 at 0 and level 10 at
// 7.5. The framing is 9.5 × 16 / 9, about 16.9 units wide, so it reaches about 8.4 either way;
// more levels or wider spacing need a higher framing.
float damageX(int level) { return (static_cast<float>(level) - (kDamageLevels - 1) / 2.0f) * kDamageSpacing; }

// Side 1's tower at each damage level, 0 to 10 from the left.
class TowerDamage : public BoardPieceScene {
    Framing frameAt() const override { return kDamageFraming; }
    bool show(Stage& stage, std::string& why) override {
        for (int level = 0; level < kDamageLevels; ++level) {
            TowerDisplayBody* tower = addTower(stage, damageX(level), kDamageScale, why);
            if (!tower)
                return false;
            tower->showDamage(static_cast<float>(level), static_cast<float>(level));
        }
        return true;
    }
};

constexpr Framing kLightsFraming{.x = 0, .y = 2.4f, .high = 6};
constexpr float kLightsX = 2;

// Two towers, the left with its window lit, the right with its door lit, as at the middle of
// their flashes.
class TowerLights : public BoardPieceScene {
    Framing frameAt() const override { return kLightsFraming; }
    bool show(Stage& stage, std::string& why) override {
        TowerDisplayBody* window = addTower(stage, -kLightsX, 1, why);
        // The second tower is tried only if the first was made, so one test of door covers both
        // and why keeps the first reason.
        TowerDisplayBody* door = window ? addTower(stage, kLightsX, 1, why) : nullptr;
        if (!door)
            return false;
        // The fade is set directly to 1 instead of playing a flash, so the light is already full
        // at the scene's early moment.
        setLookProperty(*window->look(), hashString("lightTopFade"), 1);
        setLookProperty(*door->look(), hashString("lightBtmFade"), 1);
        return true;
    }
};

constexpr int kNightPictures = 6;
constexpr float kMarkerSpacing = 1.1f;
constexpr Framing kMarkerFraming{.x = 0, .y = 0.9f, .high = 4.2f};

// Centred like the towers: with six pictures the middle falls between two markers, so picture 0
// stands at -2.75 and picture 5 at 2.75.
float markerX(int picture) { return (static_cast<float>(picture) - (kNightPictures - 1) / 2.0f) * kMarkerSpacing; }

// The six stone markers of a match at night, pictures 0 to 5 from the left.
class NightMarkers : public BoardPieceScene {
    Framing frameAt() const override { return kMarkerFraming; }
    bool show(Stage& stage, std::string& why) override {
        for (int picture = 0; picture < kNightPictures; ++picture) {
            Entity* marker = addEntity(stage, kNightMarkerPath, markerX(picture), why);
            if (!marker)
                return false;
            // All six markers come from one file; this property alone tells them apart.
            setLookProperty(*marker, hashString("texSelector"), static_cast<float>(picture));
        }
        return true;
    }
};

constexpr Framing kFlagFraming{.x = 0, .y = 1, .high = 3};

// The capture mode's flag a second after it appeared, ready to be taken.
class CaptureFlagScene : public BoardPieceScene {
    Framing frameAt() const override { return kFlagFraming; }
    bool show(Stage& stage, std::string& why) override {
        NeutralLooksBody* flag = addPiece<CaptureModeFlag, NeutralLooksBody>(stage, kFlagPath, 0, 1, why);
        if (flag)
            flag->enterState("enterstage");
        // A null flag has already filled why, so the result can be returned as it is.
        return flag != nullptr;
    }
};

constexpr Framing kGoalFraming{.x = 0, .y = 2.4f, .high = 6};
constexpr float kGoalX = 4;

// The capture mode's goals where the two towers stand (the towers left out).
class CaptureGoals : public BoardPieceScene {
    Framing frameAt() const override { return kGoalFraming; }
    bool show(Stage& stage, std::string& why) override {
        for (const float x : {-kGoalX, kGoalX}) {
            NeutralLooksBody* goal = addPiece<CaptureModeGoal, NeutralLooksBody>(stage, kGoalPath, x, 1, why);
            if (!goal)
                return false;
            // The state starts here and plays on through the frames before the picture; 70 frames
            // at 60 a second are the "second and a sixth" of the scene's moment.
            goal->enterState("enterstage");
        }
        return true;
    }
};

} // namespace

void addBoardScenes(SceneRegistry& registry) {
    std::vector<Probe> damage;
    // Only the two outermost towers are probed. For level 0 the region spans x from -8 to -7 and y
    // from 0.3 to 2.3, which is about 0.03 to 0.09 of the picture's width and 0.43 to 0.64 of its
    // height from the top. It stays above y = 0, since lower down it would take in the ground's
    // own fill.
    for (const int level : {0, kDamageLevels - 1})
        damage.push_back(litPixels("tower " + std::to_string(level) + " stands", around(damageX(level), 1.3f, 0.5f, 1, kDamageFraming), 0.6f, 1));
    registry.add(sceneEntry<TowerDamage>(
        "tower/damage",
        "Side 1's tower at damage levels 0 to 10 from the left: darker and more cracked at every level.",
        {"at once", 2}, std::move(damage)));
    registry.add(sceneEntry<TowerLights>(
        "tower/lights", "Two towers: the left with its window lit amber, the right with its door lit.",
        {"at once", 2},
        {litPixels("the left tower stands", around(-kLightsX, 2.4f, 0.8f, 1.5f, kLightsFraming), 0.6f, 1),
         litPixels("the right tower stands", around(kLightsX, 2.4f, 0.8f, 1.5f, kLightsFraming), 0.6f, 1)}));
    registry.add(sceneEntry<NightMarkers>(
        "board/night-markers", "The six stone markers of a night match, pictures 0 to 5: dark stones with glowing runes.",
        {"at once", 2},
        {litPixels("the first marker stands", around(markerX(0), 0.45f, 0.15f, 0.3f, kMarkerFraming), 0.6f, 1),
         litPixels("the last marker stands", around(markerX(kNightPictures - 1), 0.45f, 0.15f, 0.3f, kMarkerFraming), 0.6f, 1)}));
    registry.add(sceneEntry<CaptureFlagScene>(
        "capture/flag", "The capture mode's flag a second after it appeared, whole and ready to be taken.",
        {"a second and a sixth in", 70}, {litPixels("the pennant shows", around(0.05f, 0.75f, 0.15f, 0.08f, kFlagFraming), 0.6f, 1)}));
    registry.add(sceneEntry<CaptureGoals>(
        "capture/goal", "The capture mode's two goals, a gold ring where each tower stands.",
        {"a second and a sixth in", 70},
        {litPixels("the left goal shows", around(-kGoalX, 1, 0.6f, 0.6f, kGoalFraming), 0.3f, 1),
         litPixels("the right goal shows", around(kGoalX, 1, 0.6f, 0.6f, kGoalFraming), 0.3f, 1)}));
}

} // namespace tq::lookbook
