#pragma once

#include "engine/core/transform.h"
#include "engine/core/vector.h"
#include "game/presentation/board_sound.h"
#include "game/rules/board_fx.h"

#include <vector>

namespace tq {
class Entity;
class WorldArea;
} // namespace tq

class BoardLane;
class GamePresentation;
class MatchContext;
class ShownVisuals;
class StonePath;

// The board looks of effects, read from the files their definitions list under "boardFX":
//   <boardfx rid="GenericBuffFX">                         (or GenericGroundFX, GenericSpellFX)
//     <entity rid="Entity">...</entity>                   (any number, in order)
//     <soundsource rid="SoundSource">...</soundsource>
//     <soundtable rid="file://...">                        ("Entry", "Exit"; ground: "Action")
//     <hsl minh="-0.1" maxh="0.1" mins="0" maxs="0.2" minl="0" maxl="0"/>   (buff, ground)
//     <flags movestones="true"/>                           (ground)
//   </boardfx>
// Entering shows the entities in the world's "Effects" group ("enterstage") with the "Entry"
// sound; exiting takes their path "to_exitstage" (and sounds "Exit", but for a spell); once those
// paths are over the entities leave the world, and the look is finished when its sound is silent
// too. The tint ("HueSatLight" of every entity's material) is drawn once, as the file is read.
//
// Only a look bound to the presentation before reading (the match's looks) makes entities and
// sounds; read without, it keeps its settings alone (and plays its life without showing).
// Game thread only.
class GenericBoardFX : public BoardFX {
public:
    GenericBoardFX() = default;
    // Out of the world; the sound stops.
    ~GenericBoardFX() override;

    // The presentation whose looks, generator and passes the look uses; before reading.
    void bind(GamePresentation& presentation) { presentation_ = &presentation; }
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    void update() override;
    void exit() override;
    void cancel() override { exit(); }
    bool isFinished() const override { return finished; }
    void setMuted(bool muted) override;

    // Owned as the look's dependents, in file order.
    std::vector<tq::Entity*> entities;
    BoardSound sound;
    // 0 until the exit; then the match time at which the exit paths end.
    double exitTime = 0;
    bool finished = true;
    Effect* effect = nullptr;
    // The tint drawn as the file was read.
    tq::Vector3 tint{0, 0, 0};

protected:
    // Starts a showing: the effect kept, nothing finished; false (nothing to show) without a match
    // or, where the look needs one, a lane.
    bool begin(Effect& shown, bool needsLane);
    // Shows the entity: "enterstage" from now, in "Effects" and in the pass.
    void showEntity(tq::Entity& entity);
    // The entity's transform as its file placed it.
    tq::Transform& placed(size_t i) { return placements_[i]; }
    double now() const;
    MatchContext* match() const;
    BoardLane* lane() const { return lane_; }
    GamePresentation* presentation() const { return presentation_; }
    // The pass the entities draw in: the board's, or the visuals' for a spell.
    virtual ShownVisuals& pass();
    // Whether the file's "hsl" tints the entities.
    virtual bool tinted() const { return true; }
    virtual bool soundsExit() const { return true; }
    virtual void readFlags(const tinyxml2::XMLElement& /*element*/) {}
    // Before the exit paths, and once the entities left the world.
    virtual void beforeExitPaths() {}
    virtual void afterRemoval() {}
    // The stone path of the lane the effect sits on, or null.
    StonePath* lanePath() const;
    bool exitPathsOver() const;
    // The sound source's x as the file placed it.
    float soundX_ = 0;

private:
    void readTint(const tinyxml2::XMLElement* hsl);
    void leaveWorld();

    GamePresentation* presentation_ = nullptr;
    std::vector<tq::Transform> placements_;
    BoardLane* lane_ = nullptr;
    tq::WorldArea* area_ = nullptr;
    bool inWorld_ = false;
    bool exiting_ = false;
};

// A glowing row along the lane a buff sits on ("GenericBuffFX"): each entity placed by the world's
// "BuffRowProxy" at the lane's middle, a hair deeper or shallower than any other row, waving with
// the "HorizonGrass" strip ("amplitude", "freq", "phase" of its material).
class GenericBuffFX : public GenericBoardFX {
    TQ_RESOURCE_CLASS(GenericBuffFX)

    void enter(Effect& effect) override;

protected:
    void afterRemoval() override { entities.clear(); }
};

// A patch of ground under a lane enchant ("GenericGroundFX"), on the lane's stone path from the
// lane's middle towards the enemy (turned half round for side 2), which lights up while it acts
// ("to_active", "to_inactive") and sounds "Action" when it pushes. With "movestones" (the default)
// the lane's stones rise onto the "StonepathGrass" strip while it lives.
class GenericGroundFX : public GenericBoardFX {
    TQ_RESOURCE_CLASS(GenericGroundFX)

    void enter(Effect& effect) override;
    void update() override;
    void activate(Elemental& unit) override;
    // To "to_inactive" when fewer than two units remain in the lane.
    void deactivate(Elemental& unit) override;
    void action() override;

    bool moveStones = true;
    float raisedHeight = 0;
    StonePath* loweredPath = nullptr;

protected:
    void readFlags(const tinyxml2::XMLElement& element) override;
    void beforeExitPaths() override;
    void afterRemoval() override;

private:
    void followPaths(tq::NameId path);
    // The raised path at its height, from the entry until the exit paths are over.
    void keepStonesRaised();

    // The path raised while the look lives.
    StonePath* raisedPath_ = nullptr;
};

// A spell's one-off visual ("GenericSpellFX"): the entities where the file puts them, turned half
// round for side 2; no exit sound.
class GenericSpellFX : public GenericBoardFX {
    TQ_RESOURCE_CLASS(GenericSpellFX)

    void enter(Effect& effect) override;

protected:
    ShownVisuals& pass() override;
    bool tinted() const override { return false; }
    bool soundsExit() const override { return false; }
};
