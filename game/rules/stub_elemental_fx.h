#pragma once

#include "game/rules/elemental_fx.h"

#include <cstdint>

// The look of a unit in a headless match: no entities, no sound, no particles. It keeps what it
// was last told, for tests to read.
class StubElementalFX : public ElementalFX {
    TQ_RESOURCE_CLASS(StubElementalFX)

    void clear() override {}
    // Reads nothing: a stub has nothing to read.
    tq::ResourceState readXml(const tinyxml2::XMLElement* /*element*/, tq::ResourceManager* /*manager*/) override {
        return tq::ResourceState::Loaded;
    }

    void attachToTransform(tq::HierarchyTransform* parent) override { this->parent = parent; }
    void spawn(Elemental& unit) override {
        this->unit = &unit;
        ++spawns;
    }
    void setState(ElementalState value, double end) override {
        state = value;
        until = end;
    }
    void update() override { ++updates; }
    tq::EntityInterface* mainEntity() override { return nullptr; }
    void setMoveSpeed(float ratio) override { moveSpeed = ratio; }
    void setCaptureSpeed(float ratio) override { captureSpeed = ratio; }
    void setGhost(bool value) override { ghost = value; }
    void setGiant(bool value) override { giant = giant || value; }
    void setFade(bool value) override { faded = value; }
    void setSoundOn(bool on) override { soundOn = on; }
    void setSkin(int32_t value) override { skin = value; }
    void burst() override { ++bursts; }
    void setNukeReady(bool value) override { nukeReady = value; }

    tq::HierarchyTransform* parent = nullptr;
    Elemental* unit = nullptr;
    // The state last played and the match time it was to end at.
    ElementalState state = ElementalState::Created;
    double until = 0;
    int spawns = 0;
    int updates = 0;
    int bursts = 0;
    float moveSpeed = 1;
    float captureSpeed = 1;
    bool ghost = false;
    bool giant = false;
    bool faded = false;
    bool soundOn = true;
    bool nukeReady = false;
    int32_t skin = 0;
};
