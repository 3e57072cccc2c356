#pragma once

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_task.h"
#include "game/presentation/look_sound.h"
#include "game/presentation/particle_emission.h"
#include "game/rules/elemental_fx.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {
class Entity;
class SoundBuffer;
} // namespace tq

class GamePresentation;
class MatchContext;
class VisualEntityBody;

// A unit's look: its animated entities, which take the path of each state the unit enters
// ("to_spawn", "to_move", "to_capture", "to_fight", "to_attack", "to_frozen", "to_seedfall",
// "to_seedspawn", "to_die"), its sounds ("Spawn", "Capture" looping while it captures, "Fight"
// heard from side 1's fighter only, "Attack", "Die", "Exit", "Giant"), a particle stream behind it
// and bursts as it spawns, strikes a tower and dies. Growing into a giant, the ghost's
// see-through tween, the faded look, the skin, the side's trim and (for the Tempest) the strike's
// readiness are its entities' material properties "ghostAlpha", "fade", "skinID", "side" and
// "nukeReady".
//
//   <look rid="GenericElementalFX">                    ("TempestElementalFX" for the Tempest)
//     <entity rid="Entity">...</entity>                (any number; the first is the main one)
//     <giant scale="1.25" time="1" easing="quadraticOut"/>
//     <particles .../>                                 (see ParticleEmission; "id" is a list)
//     <soundsource rid="SoundSource">...</soundsource>
//     <soundtable rid="file://data/audio/sfx/units/fire.xml"/>
//   </look>
// Without "giant" the giant grows 1.25 times in 1 s; a "giant" without "scale" or "time" takes 0
// for it. A "particles" "system" other than 0 or 1 refuses the file (one log line).
//
// The rules time the unit's states; the look plays each and never holds the unit. After a final
// state (striking a tower, dead) it leaves the world once its stages are over (at once for a stage
// without end or without entities) and its sound is silent. Draws come from the presentation's
// generator. Game thread only.
class GenericElementalFX : public ElementalFX {
    TQ_RESOURCE_CLASS(GenericElementalFX)

    GenericElementalFX();
    // Stops the sound and takes the entities out of the world.
    ~GenericElementalFX() override;

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId || ElementalFX::isKindOf(id); }
    // Empties the entity list; the entities themselves go with the resource base.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // The presentation and match the look shows in, before it reads.
    void bind(GamePresentation& presentation, MatchContext& match);

    void attachToTransform(tq::HierarchyTransform* parent) override;
    void spawn(Elemental& unit) override;
    void setState(ElementalState state, double until) override;
    void update() override;
    tq::EntityInterface* mainEntity() override;
    void setMoveSpeed(float ratio) override;
    void setCaptureSpeed(float ratio) override;
    void setGhost(bool ghost) override;
    void setGiant(bool giant) override;
    void setFade(bool faded) override;
    void setSoundOn(bool on) override;
    void setSkin(int32_t skin) override;
    void burst() override;
    void setNukeReady(bool ready) override;

    bool isFinished() const { return finished; }

    Elemental* elemental = nullptr;
    // Owned by the resource base, in file order.
    std::vector<tq::Entity*> entities;
    LookSound sound;
    tq::SoundBuffer* pendingSound = nullptr;
    float pendingDelay = 0;
    // The match time the final state's stages end; meaningful once a final state began.
    double exitTime = 0;
    bool exitBegun = false;
    bool finished = false;
    float ghostAlpha = 0;
    tq::TweenTask<float> ghostTween;
    float giantScale = 1.25f;
    float giantTime = 1.0f;
    tq::EasingCurve giantEasing;
    tq::TweenTask<float> giantTween;
    ParticleEmitter emitter;
    ParticleEmission emission;
    float lastParticleId = 0;
    ElementalState state = ElementalState::Created;
    bool finalSoundDone = false;
    // Match time of the next bursts (below 0: none) and how many fire then.
    double burstTime = -1;
    int32_t burstRepeats = 0;

private:
    double now() const;
    float frameStep() const;
    // The state's path on every machine; the latest end of the states it led to (now without one).
    double followPaths(ElementalState next);
    void startSideActions(ElementalState next);
    void startFinalState(ElementalState next);
    void queueSound(const char* list, float delay);
    void playPending();
    void emitted(tq::Particle& particle, ParticleEmitter& from);
    void bursted(tq::Particle& particle, ParticleEmitter& from);
    // An entry of the id list drawn from the generator; with redraw, one other than the last
    // emitted while the list holds another.
    float pickId(bool redraw);
    void setProperty(tq::NameId name, float value);
    void growStep(float scale);
    void dropBodies();

    GamePresentation* presentation_ = nullptr;
    MatchContext* match_ = nullptr;
    std::vector<std::unique_ptr<VisualEntityBody>> bodies_;
    // The giant's scale at the tween's previous step.
    float grownScale_ = 1;
};

// The Tempest's look: the generic look under its own class name, which the rules tell when the
// Tempest's strike is ready ("nukeReady").
class TempestElementalFX : public GenericElementalFX {
    TQ_RESOURCE_CLASS(TempestElementalFX)
};
