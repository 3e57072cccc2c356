#pragma once

#include "engine/core/resource.h"

#include <cstdint>

// A short visual on the board: a combat flash, a tower-hit flash, a kill prompt. It stands at a
// board x, counts what it shows, and has a life on the match clock from its entry to its end.
// Created as an instance (the match's transient list owns it) or held by the match (the prompts).
// Game thread only.
class VisualFX : public tq::Resource {
    TQ_RESOURCE_CLASS(VisualFX)

    void clear() override {}

    // Shows the visual until the match time given (below 0: until told otherwise).
    virtual void enter(double until);
    // Moves the end of the visual's life (below 0: none).
    virtual void setLifetime(double until);
    // The picture shown, chosen among the visual's textures.
    void setTexId(int32_t id) { texId = id; }

    float x = 0;
    uint64_t counter = 0;
    int32_t texId = 0;
    bool entered = false;
    // Match time at which the visual ends; below 0: no end set.
    double endTime = -1;
};

// A kill prompt: a visual whose shaker jitters it when it restarts.
class CombatPrompt : public VisualFX {
    TQ_RESOURCE_CLASS(CombatPrompt)

    // Starts the shaker over; a prompt without entities has nothing to shake.
    virtual void restartShake() {}
};
