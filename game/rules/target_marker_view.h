#pragma once

#include "engine/core/vector.h"

// The marker on the board showing where a side's selected skill lands: over its target unit or
// lane. The HUD draws it (HUDTarget); the side places, sizes and draws it every frame the match
// view draws. Game thread only.
class TargetMarkerView {
public:
    virtual ~TargetMarkerView() = default;

    virtual void setSize(float width, float height) = 0;
    // Whether the skill can be cast now, and the side (1 or 2).
    virtual void setState(bool enabled, int player) = 0;
    // The side's player selects with a pad.
    virtual void setGamepad(bool usesGamepad) = 0;
    virtual void placeAt(const tq::Vector3& position) = 0;
    virtual void draw() = 0;
};

// A marker that shows nothing (headless matches).
class NullTargetMarker : public TargetMarkerView {
public:
    void setSize(float, float) override {}
    void setState(bool, int) override {}
    void setGamepad(bool) override {}
    void placeAt(const tq::Vector3&) override {}
    void draw() override {}
};
