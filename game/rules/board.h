#pragma once

#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/scene/linear_space.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/skill_key.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Elemental;
class GamePlayer;
class MatchContext;

// The row of lanes between the two towers, along x from side 1's tower to side 2's: the layout of
// a match, one checkpoint per lane, the units in each lane, and the lane queries of the rules.
// Part of a match's context, reused from match to match.
//
// Game thread only, except loadLayout on the match loader task before the match runs.
class Board {
public:
    // Layout files asking for more lanes are refused.
    static constexpr uint32_t kMaxLanes = 100;

    explicit Board(MatchContext& context) : context_(context) {}
    // The marker pictures' draws start from the seed rather than the generator's fixed start.
    void seedMarkers(uint32_t seed) { markerDraws_.seed(seed); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    MatchContext& context() const { return context_; }

    // Reads a board layout ("board" with "size", "capture", "camera"), sets the match camera and
    // builds the lanes. False, the lanes as they were, when the file does not read or an element
    // is there without a number; false with no lanes left when a width is not a positive number.
    bool loadLayout(const std::string& path);
    // count lanes of one width and one capture value.
    bool buildUniformLanes(uint32_t count, float width, float capture);
    // One lane per pair of width and capture value, centred on x = 0 by the sum of every listed
    // width. Nothing changes without a pair; every lane is gone when a listed width is not positive.
    bool buildLanes(const std::vector<float>& widths, const std::vector<float>& captures);
    // Destroys the lanes and their checkpoints.
    void clear();

    // At every match reset: every lane neutral, without units' effects or owner, whatever the world
    // holds; with the proxies of "MainArea" the lanes' looks hang in the world's "General" group
    // and every lane but the first draws its marker picture (from the board's own generator: what
    // a lane shows takes nothing of the rules' draws).
    void buildFromWorld();
    // The side's home lane (side 1 the first, side 2 the last) becomes its own in full; false
    // without lanes.
    bool claimHomeLanes(GamePlayer& player);

    // Puts a unit into a lane: mode below 0 at the first lane's start, above 0 at the last lane's
    // end (both at depth 0.210001), 0 into the first lane holding its x and not holding it yet.
    // False without lanes.
    bool placeElemental(Elemental& unit, int mode);
    // Takes the unit out of every lane; whether any held it.
    bool removeElemental(Elemental& unit);
    // Moves every unit that walked out of its lane into the lane that now holds it.
    void rezoneElementals();

    // Lane i counted from the side's own end; the lane nearest the other end for i past it. Null
    // without lanes.
    BoardLane* laneBySide(int side, size_t i);
    // The first lane holding x (a shared boundary belongs to the lower lane); null outside. Asked
    // for every unit every frame, so it lives here to be inlined.
    BoardLane* laneAt(float x) {
        if (lanes.empty() || !(x >= lanes.front().xStart && x <= lanes.back().xEnd))
            return nullptr;
        // Lanes lie side by side in x order, each starting where the one before ends: the first
        // lane holding x is the first whose end is not below x. Counted without branches.
        size_t below = 0;
        for (const BoardLane& lane : lanes)
            below += lane.xEnd < x ? 1 : 0;
        return &lanes[below];
    }
    const BoardLane* laneAt(float x) const { return const_cast<Board*>(this)->laneAt(x); }
    // The lane whose list holds the unit (a unit is in one lane at most); null for none. The lane
    // holding its x is asked first: units are rezoned every frame.
    BoardLane* laneOf(const Elemental& unit);
    const BoardLane* laneOf(const Elemental& unit) const { return const_cast<Board*>(this)->laneOf(unit); }
    // 1 for the middle lane of an odd count, 2 for the two middle lanes of an even count, else 0.
    int middleLaneKind(size_t index) const;
    bool isOwnBase(size_t index, int side) const;
    bool isEnemyBase(size_t index, int side) const;

    // Expires the buff, then the enchant, of that key on every lane the player owns.
    void expireLaneEffects(SkillKey key, const GamePlayer* player);
    // The number of distinct buff keys on each side's lanes.
    void countUniqueLaneBuffs();

    std::vector<BoardLane> lanes;
    // One checkpoint per lane, in lane order; owned by checkpointStore_.
    tq::LinearSpace<tq::CollisionableInterface*> checkpoints;
    // Scratch of rezoneElementals.
    std::vector<Elemental*> strays;
    // Side 1, side 2.
    std::array<float, 2> uniqueLaneBuffs{};
    // Copies of the world's "StonepathProxy", "BannerProxy" and "StoneProxy" placements.
    tq::Transform pathFrame;
    tq::Transform bannerFrame;
    tq::Transform stoneFrame;

private:
    void placeLooks(tq::WorldArea::VisibilityGroup& general);
    uint32_t drawMarkerPicture(std::vector<uint32_t>& used, int& rarePicks);

    MatchContext& context_;
    std::vector<std::unique_ptr<BoardCheckpoint>> checkpointStore_;
    tq::Random markerDraws_;
};
