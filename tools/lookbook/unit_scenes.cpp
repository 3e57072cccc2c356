#include "tools/lookbook/unit_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/render/transform_state.h"
#include "engine/scene/particle_system.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/generic_attachment_fx.h"
#include "game/presentation/generic_elemental_fx.h"
#include "game/presentation/hud_target.h"
#include "game/presentation/particles_proxy.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "tools/lookbook/scene.h"

#include <array>
#include <deque>
#include <cstdio>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr Colour kGround{52, 46, 44, 255};
constexpr Colour kTowerStone{96, 100, 112, 255};
// The scenes look at x from -10 to 10 and y from -0.5 to 10.75.
constexpr float kViewX = 0;
constexpr float kViewY = 5.125f;
constexpr float kViewHigh = 11.25f;
// Where side 1's row and side 2's row stand.
constexpr float kUpperRow = 5.5f;
constexpr float kLowerRow = 0.5f;

// The picture's region round a point of the scene's world, `half` units either way.
Region around(float x, float y, float half) {
    const float wide = kViewHigh * 16 / 9;
    const float left = kViewX - wide / 2;
    const float top = kViewY + kViewHigh / 2;
    return {(x - half - left) / wide, (top - y - half) / kViewHigh, (x + half - left) / wide,
            (top - y + half) / kViewHigh};
}

// The look file a unit key names.
std::string lookPath(int key) {
    char path[64];
    std::snprintf(path, sizeof path, "data/gfx/units/%02d_%02d/look.xml", key / 100, key % 100);
    return path;
}

// A unit of the key stood at a place of the scene, for its look to show: a unit of its own,
// owned by the side's player, on a transform facing the side's way (side 2's turned round).
struct Figure {
    std::unique_ptr<HierarchyTransform> place;
    std::unique_ptr<Elemental> unit;
    std::unique_ptr<GenericElementalFX> look;
};

// Looks of units in a match of the scene's own: a match context on the stage's clock and
// resources, with a bus, tweens and the game's presentation (its generator seeded from the
// scene's), over the ground and side 1's tower drawn plainly. Each frame delivers the match's
// timers, steps its tweens and updates every look and visual.
class UnitScene : public Scene {
public:
    bool setUp(Stage& stage, std::string& why) override {
        resources_ = &stage.resources;
        bus_ = std::make_unique<MessageBus>(stage.clock);
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        presentation_ = std::make_unique<GamePresentation>(
            GamePresentationDef{.particles = particles(stage), .seed = static_cast<uint32_t>(stage.random())});
        match_ = std::make_unique<MatchContext>(MatchEnvironment{.clock = stage.clock,
                                                                 .bus = *bus_,
                                                                 .tweens = tweens_.get(),
                                                                 .resources = &stage.resources,
                                                                 .presentation = presentation_.get()});
        for (int side = 1; side <= 2; ++side)
            players_[side - 1] = std::make_unique<GamePlayer>(*match_, side);
        tower_.position = {-9, 0, 0};
        ++tower_.version;
        transforms_ = resourceCast<TransformState>(stage.resources.get(kTransformStatePath));
        if (!transforms_) {
            why = std::string("no transform state in ") + kTransformStatePath;
            return false;
        }
        stage.lookAt(kViewX, kViewY, kViewHigh);
        return show(why);
    }

    void frame(Stage&) override {
        tweens_->update();
        bus_->pump();
        for (Figure& figure : figures_)
            figure.look->update();
        for (const std::unique_ptr<GenericAttachmentFX>& visual : visuals_)
            visual->update();
    }

    void draw(Stage& stage) override {
        stage.fillWorldRect(-1000, -1000, 1000, 0, kGround);
        stage.fillWorldRect(-9.3f, 0, -8.7f, 4, kTowerStone);
        transforms_->block() = stage.transforms.block();
        transforms_->upload();
        ShownVisuals& shown = presentation_->shownUnits();
        shown.animate(match_->matchTime());
        shown.draw();
    }

    // The looks and visuals go before the presentation they show in, and what the scene's
    // resources hold while it is there.
    ~UnitScene() override {
        visuals_.clear();
        figures_.clear();
        if (resources_)
            resources_->clear();
    }

protected:
    // Shows the scene's looks; false, with the reason, when one does not read.
    virtual bool show(std::string& why) = 0;
    // The particle systems the looks emit into; none unless a scene shows particles.
    virtual ParticleSystemPair* particles(Stage&) { return nullptr; }

    // A spawned unit of the key and side at (x, y), or null with the reason.
    Figure* figure(int key, int side, float x, float y, std::string& why) {
        Figure made;
        made.place = std::make_unique<HierarchyTransform>();
        made.place->position = {x, y, 0};
        if (side == 2)
            made.place->rotation = Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, true);
        ++made.place->version;
        made.unit = std::make_unique<Elemental>(*match_, key / 100, key % 100, Variant::Basic);
        made.unit->owner = players_[side - 1].get();
        made.look = key == 501 ? std::make_unique<TempestElementalFX>() : std::make_unique<GenericElementalFX>();
        made.look->bind(*presentation_, *match_);
        const std::string path = lookPath(key);
        if (made.look->loadFromFile(path, match_->resources) != ResourceState::Loaded) {
            why = "no unit look in " + path;
            return nullptr;
        }
        made.look->attachToTransform(made.place.get());
        made.look->spawn(*made.unit);
        made.look->setState(ElementalState::Spawning, match_->matchTime());
        figures_.push_back(std::move(made));
        return &figures_.back();
    }

    // A visual of the file hung on the figure (or, without one, on the transform of side 1's
    // tower), entered; null with the reason when it does not read.
    GenericAttachmentFX* visual(const char* path, Figure* on, std::string& why) {
        auto made = std::make_unique<GenericAttachmentFX>();
        made->bind(*presentation_, *match_);
        if (made->loadFromFile(path, match_->resources) != ResourceState::Loaded) {
            why = std::string("no attachment visual in ") + path;
            return nullptr;
        }
        if (on) {
            made->attach(on->look->mainEntity());
            made->enter(on->unit.get(), on->unit->owner->side, ForceMirror::No);
        } else {
            made->attachToTransform(&tower_);
            made->enter(nullptr, 1, ForceMirror::No);
        }
        visuals_.push_back(std::move(made));
        return visuals_.back().get();
    }

    MatchContext& match() { return *match_; }

private:
    ResourceManager* resources_ = nullptr;
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<GamePresentation> presentation_;
    std::unique_ptr<MatchContext> match_;
    std::array<std::unique_ptr<GamePlayer>, 2> players_;
    TransformState* transforms_ = nullptr;
    // Side 1's tower, at the left end of the board.
    HierarchyTransform tower_{};
    // A deque: the scenes keep pointers to figures as more are added.
    std::deque<Figure> figures_;
    std::vector<std::unique_ptr<GenericAttachmentFX>> visuals_;
};

// The states a kind's row shows, left to right.
constexpr std::array kRowStates{ElementalState::Moving,         ElementalState::Capturing, ElementalState::Fighting,
                                ElementalState::AttackingTower, ElementalState::Frozen,    ElementalState::Landing,
                                ElementalState::Dead};

float column(size_t i, size_t count) { return -7.5f + 15.0f * static_cast<float>(i) / static_cast<float>(count - 1); }

// A kind in every state: side 1's row above, side 2's below, each a quarter of a second into
// its state after its spawn.
template <int kKey>
class KindRow : public UnitScene {
    bool show(std::string& why) override {
        for (int side = 1; side <= 2; ++side)
            for (size_t i = 0; i < kRowStates.size(); ++i) {
                Figure* shown =
                    figure(kKey, side, column(i, kRowStates.size()), side == 1 ? kUpperRow : kLowerRow, why);
                if (!shown)
                    return false;
                pending_.push_back({shown, kRowStates[i]});
            }
        return true;
    }
    void frame(Stage& stage) override {
        UnitScene::frame(stage);
        if (++frames_ != kSpawned)
            return;
        for (const auto& [shown, state] : pending_)
            shown->look->setState(state, match().matchTime());
    }

    static constexpr int kSpawned = 60;
    std::vector<std::pair<Figure*, ElementalState>> pending_;
    int frames_ = 0;
};

// The four elements' first units, side 1 above and side 2 below, walking.
class Elements : public UnitScene {
    bool show(std::string& why) override {
        for (int side = 1; side <= 2; ++side)
            for (int i = 0; i < 4; ++i)
                if (!figure(101 + i, side, column(static_cast<size_t>(i), 4), side == 1 ? kUpperRow : kLowerRow, why))
                    return false;
        return true;
    }
};

// A fire unit as it is, grown into a giant, a ghost, faded and in its second skin.
class Modifiers : public UnitScene {
    bool show(std::string& why) override {
        std::array<Figure*, 5> shown{};
        for (size_t i = 0; i < shown.size(); ++i)
            if (!(shown[i] = figure(103, 1, column(i, shown.size()), kLowerRow, why)))
                return false;
        shown[1]->look->setGiant(true);
        shown[2]->look->setGhost(true);
        shown[3]->look->setFade(true);
        shown[4]->look->setSkin(1);
        return true;
    }
};

// The Tempest waiting and ready to strike.
class TempestReady : public UnitScene {
    bool show(std::string& why) override {
        Figure* waiting = figure(501, 1, -3, kLowerRow, why);
        Figure* ready = figure(501, 1, 3, kLowerRow, why);
        if (!waiting || !ready)
            return false;
        ready->look->setNukeReady(true);
        return true;
    }
};

// A boon round a unit, a bane over another's head and a lane buff's ring over side 1's tower.
class Attachments : public UnitScene {
    bool show(std::string& why) override {
        Figure* blessed = figure(104, 1, -3, kLowerRow, why);
        Figure* cursed = figure(104, 2, 3, kLowerRow, why);
        return blessed && cursed && visual("data/gfx/attach/boon.xml", blessed, why) &&
               visual("data/gfx/attach/bane.xml", cursed, why) && visual("data/gfx/attach/tower.xml", nullptr, why);
    }
};

// Units of the four elements collected by a graveyard, each bursting motes of its element, over
// the particle systems drawn after the figures.
class Graveyard : public UnitScene {
public:
    ~Graveyard() override { pair_.releaseGpu(); }

    void frame(Stage& stage) override {
        UnitScene::frame(stage);
        const float dt = stage.clock.channels[kParticleChannel].deltaF;
        pair_.update(dt);
        if (++frames_ != kCollected)
            return;
        for (size_t i = 0; i < collected_.size(); ++i)
            collected_[i]->emitParticles(kFirstMote + static_cast<uint32_t>(i));
    }

    void draw(Stage& stage) override {
        UnitScene::draw(stage);
        proxy_.draw(0);
    }

private:
    // The channel the game steps its particles by.
    static constexpr uint32_t kParticleChannel = 2;
    static constexpr int kCollected = 40;
    // The air mote's picture; water, fire and earth follow.
    static constexpr uint32_t kFirstMote = 24;

    ParticleSystemPair* particles(Stage& stage) override {
        pair_.init(stage.resources, stage.pool, ParticleGpu::Create);
        if (!stage.resources.registerResource(&pair_, ParticleSystemPair::kResourceId, ResourceOwnership::Caller))
            return nullptr;
        tinyxml2::XMLDocument document;
        document.Parse(R"(<p rid="ParticlesProxy"><system num="0"/></p>)");
        proxy_.loadFromXml(document.RootElement(), &stage.resources);
        return &pair_;
    }

    bool show(std::string& why) override {
        for (int i = 0; i < 4; ++i) {
            Figure* shown = figure(101 + i, 2, column(static_cast<size_t>(i), 4), kLowerRow, why);
            GenericAttachmentFX* motes = shown ? visual("data/gfx/attach/graveyard.xml", shown, why) : nullptr;
            if (!motes)
                return false;
            collected_[static_cast<size_t>(i)] = motes;
        }
        return true;
    }

    ParticleSystemPair pair_;
    ParticlesProxy proxy_;
    std::array<GenericAttachmentFX*, 4> collected_{};
    int frames_ = 0;
};


// A side's target marker where a selected skill lands, drawn over the units as the match's
// overlay draws it: sized and placed the way the side's controls size and place it.
class MarkerScene : public UnitScene {
public:
    void draw(Stage& stage) override {
        UnitScene::draw(stage);
        marker_->draw();
    }

protected:
    // The marker of the side, or false with the reason.
    bool makeMarker(int side, std::string& why) {
        marker_.reset(resourceCast<HUDTarget>(
            match().resources->createInstance(kMarkerPath, false, ResourceOwnership::Caller)));
        if (!marker_) {
            why = std::string("no target marker in ") + kMarkerPath;
            return false;
        }
        marker_->setState(true, side);
        return true;
    }

    std::unique_ptr<HUDTarget> marker_;

private:
    static constexpr const char* kMarkerPath = "data/ui/InGame/Target/Target.xml";
};

// Where the lane scene's lane runs.
constexpr float kLaneStart = 2;
constexpr float kLaneEnd = 6;

// Side 1's marker round a unit, a tenth of a unit wider than the unit on each side.
class MarkerOnUnit : public MarkerScene {
    bool show(std::string& why) override {
        Figure* target = figure(103, 2, -3, kLowerRow, why);
        if (!target || !makeMarker(1, why))
            return false;
        marker_->placeAt(target->place->position);
        marker_->setSize(target->place->scale.x + 0.2f, target->place->scale.y + 0.2f);
        return true;
    }
};

// Side 2's marker round a lane, five units high round its middle, as a lane skill marks it.
class MarkerOnLane : public MarkerScene {
    bool show(std::string& why) override {
        if (!figure(104, 1, kLaneStart + 1, kLowerRow, why) || !makeMarker(2, why))
            return false;
        marker_->placeAt({(kLaneStart + kLaneEnd) / 2, 1.5f, 0});
        marker_->setSize(kLaneEnd - kLaneStart, 5.0f);
        return true;
    }
};

template <int kKey>
SceneEntry kindEntry() {
    char name[32];
    std::snprintf(name, sizeof name, "units/%02d-%02d", kKey / 100, kKey % 100);
    std::vector<Probe> probes;
    for (const float y : {kUpperRow, kLowerRow})
        probes.push_back(litPixels(std::string(y == kUpperRow ? "side 1's" : "side 2's") + " walker shows",
                                   around(column(0, kRowStates.size()), y + 0.5f, 0.5f), 0.05f, 1));
    return sceneEntry<KindRow<kKey>>(name, "Unit " + std::to_string(kKey) +
                                               " walking, capturing, fighting, striking, frozen, landing and dying: "
                                               "side 1 above, side 2 below.",
                                     {"a quarter of a second into the states", 75}, std::move(probes));
}

template <int... kKeys>
void addKinds(SceneRegistry& registry) {
    (registry.add(kindEntry<kKeys>()), ...);
}

} // namespace

void addUnitScenes(SceneRegistry& registry) {
    addKinds<101, 102, 103, 104, 203, 206, 207, 208, 405, 406, 412, 501, 504, 602, 603, 607, 706, 1005>(registry);
    std::vector<Probe> elements;
    for (int i = 0; i < 4; ++i)
        elements.push_back(litPixels("element " + std::to_string(i + 1) + " shows",
                                     around(column(static_cast<size_t>(i), 4), kLowerRow + 0.5f, 0.5f), 0.05f, 1));
    registry.add(sceneEntry<Elements>("units/elements",
                                      "Air, water, fire and earth units walking: side 1 above, side 2 below.",
                                      {"a second and a sixth in", 70}, std::move(elements)));
    registry.add(sceneEntry<Modifiers>(
        "units/modifiers", "A fire unit as it is, a giant, a ghost, faded and in its second skin.", {"a second and a half in", 90},
        {litPixels("the plain unit shows", around(column(0, 5), kLowerRow + 0.5f, 0.5f), 0.05f, 1),
         litPixels("the giant shows", around(column(1, 5), kLowerRow + 0.5f, 0.6f), 0.05f, 1)}));
    registry.add(sceneEntry<TempestReady>("units/tempest-ready", "The Tempest waiting (left) and ready to strike (right).",
                                          {"a second and a sixth in", 70},
                                          {litPixels("the Tempest shows", around(-3, kLowerRow + 0.5f, 0.5f), 0.05f, 1)}));
    registry.add(sceneEntry<Attachments>(
        "units/attachments",
        "A boon's gold ring round a unit, a bane's violet ring over a side-2 unit, a ring over side 1's tower.",
        {"a second and a sixth in", 70},
        {litPixels("the boon's ring shows", around(-3, kLowerRow + 0.5f, 0.6f), 0.05f, 1),
         litPixels("the side-2 unit shows", around(3, kLowerRow + 0.5f, 0.3f), 0.05f, 1),
         litPixels("the tower's ring shows", around(-9, 2.5f, 1.2f), 0.05f, 1)}));
    std::vector<Probe> motes;
    for (int i = 0; i < 4; ++i)
        motes.push_back(litPixels("element " + std::to_string(i + 1) + "'s motes rise", 
                                  around(column(static_cast<size_t>(i), 4), kLowerRow + 2.2f, 0.7f), 0.02f, 1));
    registry.add(sceneEntry<Graveyard>(
        "units/graveyard",
        "Side 2's air, water, fire and earth units collected by a graveyard: each bursts motes of its element.",
        {"half a second after the burst", 70}, std::move(motes)));
}

void addMarkerScenes(SceneRegistry& registry) {
    // The unit's frame reaches 0.6 either side of its place at (-3, 0.5); the lane's spans x 2..6
    // and y -1..4, 0.4 thick.
    registry.add(sceneEntry<MarkerOnUnit>(
        "marker-unit", "Side 1's blue target marker framing a side-2 unit a skill will land on.",
        {"a second and a sixth in", 70},
        {litPixels("the frame's left side", around(-3.54f, 0.5f, 0.03f), 0.9f, 1),
         litPixels("the frame's right side", around(-2.46f, 0.5f, 0.03f), 0.9f, 1),
         litPixels("the frame's top", around(-3, 1.04f, 0.03f), 0.9f, 1),
         litPixels("nothing beside it", around(-4.3f, 0.5f, 0.2f), 0, 0)}));
    registry.add(sceneEntry<MarkerOnLane>(
        "marker-lane", "Side 2's red target marker framing a lane a skill will land on.", {"a second and a sixth in", 70},
        {litPixels("the frame's top", around(4, 3.8f, 0.1f), 0.9f, 1),
         litPixels("the frame's left side", around(2.2f, 2.5f, 0.1f), 0.9f, 1),
         litPixels("the frame's right side", around(5.8f, 2.5f, 0.1f), 0.9f, 1),
         litPixels("inside the frame", around(4, 3, 0.3f), 0, 0),
         litPixels("nothing beyond it", around(4, 4.6f, 0.2f), 0, 0)}));
}

} // namespace tq::lookbook
