#pragma once

#include <cstdint>

class Elemental;

// Where a dropped flag goes: handed on (out of play until the next unit takes it) or onto the board.
enum class FlagLanding : bool { Handed, OnGround };

// What the carrier's effect asks of the capture mode's flag it carries; the capture mode's flag
// implements it. Game thread only.
class CarriedFlag {
public:
    virtual ~CarriedFlag() = default;

    // The flag's x follows its carrier's (its transform's change counter advanced).
    virtual void followCarrier(float x) = 0;
    // The flag leaves its carrier (nothing when carrierId is given and is not the carrier): at the
    // carrier's x, or that of the unit of the id; carrier 0, out of play unless on the ground.
    virtual void drop(uint64_t carrierId, Elemental* unit, FlagLanding landing) = 0;
    // The flag handed on by its carrier's effect (to the killer, to the clone): the unit takes it
    // when it may (its carrier's effect cast on it). The drop just before restarted the flag's
    // appearing, which a hand-over does not wait for.
    virtual void handTo(Elemental& unit) = 0;

    // The running id of the unit carrying the flag; 0 while it lies on the board.
    uint64_t carrier = 0;
    // Out of play: delivered, or between a drop that hands it on and the taking.
    bool dead = false;
};
