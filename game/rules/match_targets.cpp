// The match world's target picking: the side's cursor on the board, the units under it that a
// skill may take, and the lanes a skill may target.
#include "game/rules/match_world.h"

#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_pointer.h"
#include "game/rules/board.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <algorithm>

// The match camera looks along -z with +y up; its extents, scaled by its zoom, span the view.
tq::Vector2 MatchWorld::cursorPoint(int side) const {
    const GamePlayer* caster = context_.player(side);
    if (!caster || !caster->pointer)
        return {0, 0};
    const tq::OrthoCamera& camera = context_.camera;
    const tq::Vector2 at = caster->pointer->normalizedPosition;
    const float zoom = camera.zoom();
    return {camera.position.x + zoom * (camera.left() + at.x * (camera.right() - camera.left())),
            camera.position.y + zoom * (camera.bottom() + at.y * (camera.top() - camera.bottom()))};
}

namespace {

bool underCursor(Elemental& unit, tq::Vector2 point) {
    const auto* box = dynamic_cast<const tq::AlignedBox*>(unit.cullingBounds());
    if (!box)
        return false;
    const tq::Vector3 low = box->minimum();
    const tq::Vector3 high = box->maximum();
    return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y;
}

float squaredDistance(const Elemental& unit, tq::Vector2 point) {
    const float dx = unit.transform.position.x - point.x;
    const float dy = unit.transform.position.y - point.y;
    return dx * dx + dy * dy;
}

} // namespace

// The order is that of one step per lane kind (the caster's lanes, the neutral ones, the other
// side's), each appending its units in side and list order and sorting the whole by distance:
// the same as one pass that tags each unit with its step and one stable sort by distance, then
// step. The box test comes first, so only the few units under the cursor look for their lane.
void MatchWorld::collectTargets(GamePlayer& caster, const TargetFilter& filter, std::vector<Elemental*>& out) {
    const tq::Vector2 point = cursorPoint(static_cast<int>(caster.side));
    const bool ownOnly = filter.unitsFriendly && !filter.unitsEnemy;
    const bool enemyOnly = filter.unitsEnemy && !filter.unitsFriendly;
    targetScratch_.clear();
    for (int side = 1; side <= 2; ++side) {
        const bool own = side == caster.side;
        if ((ownOnly && !own) || (enemyOnly && own))
            continue;
        for (const std::unique_ptr<Elemental>& unit : context_.player(side)->units()) {
            if (!underCursor(*unit, point))
                continue;
            const int step = targetStep(*unit, caster, filter.lanes);
            if (step >= 0)
                targetScratch_.emplace_back(step, unit.get());
        }
    }
    std::stable_sort(targetScratch_.begin(), targetScratch_.end(), [point](const auto& a, const auto& b) {
        const float da = squaredDistance(*a.second, point);
        const float db = squaredDistance(*b.second, point);
        return da < db || (da == db && a.first < b.first);
    });
    for (const auto& [step, unit] : targetScratch_) {
        if (!unit->skillinmune || unit->owner == &caster)
            out.push_back(unit);
    }
}

// 0 for every unit when every lane is allowed; else 0 in the caster's lanes, 1 in neutral ones, 2
// in the other side's, each as the filter allows (the end lanes left out by the no-base flags);
// -1 when not taken.
int MatchWorld::targetStep(const Elemental& unit, const GamePlayer& caster, const LaneFilter& filter) const {
    if (filter.lanesFriendly && filter.lanesNeutral && filter.lanesEnemy && filter.middle && !filter.noFriendlyBase &&
        !filter.noEnemyBase)
        return 0;
    const BoardLane* lane = context_.board.laneOf(unit);
    if (!lane)
        return -1;
    const bool end = lane->index == 0 || lane->index + 1 == context_.board.lanes.size();
    if (lane->owner == &caster)
        return filter.lanesFriendly && !(filter.noFriendlyBase && end) ? 0 : -1;
    if (!lane->owner)
        return filter.lanesNeutral ? 1 : -1;
    return filter.lanesEnemy && !(filter.noEnemyBase && end) ? 2 : -1;
}

BoardLane* MatchWorld::laneUnderCursor(int side) const {
    const float x = cursorPoint(side).x;
    if (context_.board.lanes.empty() || x < context_.board.lanes.front().xStart || x > context_.board.lanes.back().xEnd)
        return nullptr;
    for (BoardLane& lane : context_.board.lanes) {
        if (lane.contains(x))
            return &lane;
    }
    return nullptr;
}

BoardLane* MatchWorld::isValidLane(BoardLane* lane, const GamePlayer& caster, const LaneFilter& filter) const {
    if (!lane)
        return nullptr;
    const auto side = static_cast<int>(caster.side);
    if (filter.middle && context_.board.middleLaneKind(lane->index) == 0)
        return nullptr;
    if (filter.noFriendlyBase && context_.board.isOwnBase(lane->index, side))
        return nullptr;
    if (filter.noEnemyBase && context_.board.isEnemyBase(lane->index, side))
        return nullptr;
    if (!lane->owner)
        return filter.lanesNeutral ? lane : nullptr;
    if (lane->owner == &caster)
        return filter.lanesFriendly ? lane : nullptr;
    return filter.lanesEnemy ? lane : nullptr;
}

