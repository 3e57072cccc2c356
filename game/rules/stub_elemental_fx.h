#pragma once

#include "game/rules/elemental_fx.h"

#include <array>
#include <cstdint>

class MatchContext;

// The look of a unit in a headless match: no entities, no sound, no particles, only the timing a
// real look gives the unit. Each state holds for a time from a small table ("hold" elements of its
// XML: "state" and "seconds"), so units wait through spawns, fights and deaths as they do in a
// windowed match; the look is finished once the hold of a final state (attacking a tower, dead)
// has passed. It keeps what it was last told, for tests to read.
class StubElementalFX : public ElementalFX {
    TQ_RESOURCE_CLASS(StubElementalFX)

    // States run from 1 (created) to 12 (dead).
    static constexpr int32_t kStateCount = 13;

    StubElementalFX();

    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    void attachToTransform(tq::HierarchyTransform* parent) override { this->parent = parent; }
    void spawn(Elemental& unit) override;
    double setState(int32_t state) override;
    void update() override;
    bool isFinished() const override { return finished; }
    tq::EntityInterface* mainEntity() override { return nullptr; }
    void setMoveSpeed(float ratio) override { moveSpeed = ratio; }
    void setCaptureSpeed(float ratio) override { captureSpeed = ratio; }
    void setGhost(bool value) override { ghost = value; }
    void setHighlight(bool value) override { highlighted = value; }
    void setGiant(bool value) override { giant = giant || value; }
    void setFade(bool value) override { faded = value; }
    void setSoundOn(bool on) override { soundOn = on; }
    void setSkin(int32_t value) override { skin = value; }
    void burst() override { ++bursts; }
    void setNukeReady(bool value) override { nukeReady = value; }

    // Seconds each state holds; 0 is untimed.
    std::array<double, kStateCount> holds{};
    tq::HierarchyTransform* parent = nullptr;
    Elemental* unit = nullptr;
    int32_t state = 0;
    // In a final state, which ends at exitTime (match time).
    bool exiting = false;
    double exitTime = 0;
    bool finished = false;
    int spawns = 0;
    int bursts = 0;
    float moveSpeed = 1;
    float captureSpeed = 1;
    bool ghost = false;
    bool highlighted = false;
    bool giant = false;
    bool faded = false;
    bool soundOn = true;
    bool nukeReady = false;
    int32_t skin = 0;

private:
    double now() const;
    void setDefaultHolds();
};
