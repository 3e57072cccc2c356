/*
 * Runs a lane's tug of war over one signed number: capture pushes it toward either side, and
 * crossing zero or reaching the maximum changes the owner through setOwner. That method is where
 * the parts meet: it stores the owner, tells the lane's buff and enchant, and brings the looks up
 * to date. The unit methods keep the list of units and pass arrivals and departures on to the same
 * two effects.
 */
#include "game/rules/board_lane.h"

#include "game/rules/board.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

BoardLane::BoardLane(uint64_t index, float xStart, float xEnd, float captureMax, bool capturable, Board* board)
    : index(index), xStart(xStart), xEnd(xEnd), board(board), captureMax(captureMax), capturable(capturable) {}

float BoardLane::sign(const GamePlayer& player) { return player.side == 1 ? -1.0f : 1.0f; }

void BoardLane::showCapture() {
    looks_->setCapture(captureFraction(), owner == nullptr);
}

float BoardLane::captureFraction() const {
    // A lane of capture value 0 would divide 0 by 0: it cannot be taken, as an infinite one.
    if (captureMax == std::numeric_limits<float>::infinity() || captureMax == 0)
        return owner ? sign(*owner) : 0.0f;
    return captureValue / captureMax;
}

bool BoardLane::addCapture(GamePlayer* player, float amount) {
    if (!capturable || !player)
        return false;
    if (owner == player) {
        // The exact comparison holds because the clamp below stores captureMax itself, not a sum
        // close to it.
        if (std::fabs(captureValue) == captureMax)
            return false;
        const float s = sign(*player);
        // Times s turns the owner's direction positive for the clamp, and s again restores it:
        // side 1 at -8 of 10 plus 5 gives min(13, 10), stored as -10.
        captureValue = std::min(captureValue * s + amount, captureMax) * s;
        showCapture();
        return true;
    }
    if (owner) {
        // A lane of infinite maximum is neither taken nor lost by capture, even while its owner
        // holds it at a finite value (a maximum raised during play): its path shows it held.
        if (captureMax == std::numeric_limits<float>::infinity()) {
            showCapture();
            return true;
        }
        const float s = sign(*owner);
        const float previous = captureValue;
        // Side 1 at -3 of 10 hit by 5 ends at 2: the sign flipped, so the lane turns neutral and
        // Keep leaves those 2 as the other side's start. Landing on exactly 0 turns it neutral
        // too.
        captureValue = std::min((captureValue - s * amount) * s, captureMax) * s;
        if (captureValue * previous > 0)
            showCapture();
        else
            setOwner(nullptr, OwnerReset::Keep);
        return true;
    }
    const float s = sign(*player);
    captureValue += s * amount;
    if ((s > 0 && captureValue >= captureMax) || (s < 0 && captureValue <= -captureMax)) {
        captureValue = s * std::min(captureValue * s, captureMax);
        setOwner(player, OwnerReset::Keep);
    } else {
        showCapture();
    }
    return true;
}

void BoardLane::setOwner(GamePlayer* player, OwnerReset reset) {
    GamePlayer* previous = owner;
    // Stored before the hand-overs, so an effect that looks at the lane already finds the new
    // owner.
    owner = player;
    if (laneBuff)
        laneBuff->handOver(owner, previous);
    if (laneEnchant)
        laneEnchant->handOver(owner, previous);
    if (reset == OwnerReset::Reset) {
        captureValue = owner ? sign(*owner) * captureMax : 0.0f;
        looks_->withdrawMessage();
    }
    showCapture();
    looks_->muteFlag(!(capturable && reset == OwnerReset::Keep));
    looks_->showSide(owner ? owner->side : 0);
    if (owner && reset == OwnerReset::Keep && owner != previous && board) {
        const MatchContext& context = board->context();
        looks_->enterMessage((xStart + xEnd) / 2, context.matchTime() + context.settings.captureDuration);
    }
    if (board)
        board->countUniqueLaneBuffs();
}

bool BoardLane::holds(const Elemental* unit) const { return std::find(units.begin(), units.end(), unit) != units.end(); }

void BoardLane::addElemental(Elemental* unit) {
    units.push_back(unit);
    if (!owner)
        return;
    if (laneBuff)
        laneBuff->notifyUnitEnterLane(unit);
    if (laneEnchant)
        laneEnchant->notifyUnitEnterLane(unit);
}

bool BoardLane::removeElemental(Elemental* unit) {
    // Unlike addElemental, this does not ask for an owner: the enchant of a neutral lane hears the
    // unit go too.
    const size_t removed = std::erase(units, unit);
    if (removed > 0 && laneEnchant) {
        laneEnchant->notifyUnitRemovedFromLane(unit);
        laneEnchant->notifyUnitLeaveLane(unit);
    }
    return removed > 0;
}

void BoardLane::releaseStrays(std::vector<Elemental*>& list) {
    // The list may already hold units from elsewhere; only those from this index on came from this
    // lane and are announced below.
    const size_t firstMoved = list.size();
    size_t kept = 0;
    for (Elemental* unit : units) {
        if (contains(unit->transform.position.x))
            units[kept++] = unit;
        else
            list.push_back(unit);
    }
    units.resize(kept);
    if (!owner)
        return;
    for (size_t i = firstMoved; i < list.size(); ++i) {
        if (laneBuff)
            laneBuff->notifyUnitLeaveLane(list[i]);
        if (laneEnchant)
            laneEnchant->notifyUnitLeaveLane(list[i]);
    }
}

void BoardLane::loadLooks() { looks_->loadLooks(board && board->context().state.night); }

void BoardLane::setMarkerIndex(uint32_t index) {
    markerIndex = index;
    looks_->setMarkerPicture(index);
}
