#pragma once

#include "game/rules/lane_looks.h"

#include <cstdint>
#include <memory>
#include <vector>

class Board;
class Effect;
class Elemental;
class GamePlayer;

// Whether an ownership change sets the capture value to the new owner's full value (or 0).
enum class OwnerReset : bool { Keep, Reset };

// One lane of the board: its x range, its owner and signed capture progress (side 1 negative,
// side 2 positive), its units in arrival order, its buff and enchant, and its looks (which the
// presentation gives every lane the board builds). Lanes live in the board's reserved array and
// never move while they exist. Game thread only.
class BoardLane {
public:
    BoardLane(uint64_t index, float xStart, float xEnd, float captureMax, bool capturable, Board* board);

    // Moves the capture value toward the player's side by the amount (0 asks whether the side can
    // take the lane at all): false on a lane that cannot be captured or that the player already
    // holds in full. A lane lost passes through neutral; an overshoot carries over. An owned lane
    // of infinite captureMax keeps its owner and value.
    bool addCapture(GamePlayer* player, float amount);
    // Hands the lane to the player (null: nobody), telling the buff and the enchant; with Reset the
    // capture value becomes the new owner's full value (0 for nobody), and no message shows.
    void setOwner(GamePlayer* player, OwnerReset reset);
    // captureValue / captureMax; for a lane that cannot be taken (captureMax +infinity or 0) -1 or
    // 1 by its owner, 0 when neutral.
    float captureFraction() const;

    // Appends the unit; on an owned lane the buff, then the enchant, hear it enter.
    void addElemental(Elemental* unit);
    // Takes every occurrence out; the enchant alone then hears it removed and leave.
    bool removeElemental(Elemental* unit);
    // Moves the units outside the x range to the list, both in order; on an owned lane the buff,
    // then the enchant, hear each leave.
    void releaseStrays(std::vector<Elemental*>& list);
    void setMarkerIndex(uint32_t index);
    // The marker and the capture message, for the match's day or night; when the match area's
    // properties are applied.
    void loadLooks();

    bool holds(const Elemental* unit) const;
    bool contains(float x) const { return xStart <= x && x <= xEnd; }
    // -1 for side 1, 1 for side 2.
    static float sign(const GamePlayer& player);

    uint64_t index;
    std::vector<Elemental*> units;
    float xStart;
    float xEnd;
    GamePlayer* owner = nullptr;
    Board* board;
    float captureMax;
    float captureValue = 0;
    bool capturable;
    Effect* laneBuff = nullptr;
    Effect* laneEnchant = nullptr;
    uint32_t markerIndex = 0;

    LaneLooks& looks() const { return *looks_; }

private:
    friend class Board;

    void showCapture();

    std::unique_ptr<LaneLooks> looks_ = std::make_unique<NullLaneLooks>();
};
