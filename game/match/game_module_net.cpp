// The match's side of online play: the host's announcements, the guest's replays, the snapshot
// check and the peer's departure.
#include "game/match/game_module.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "game/match/net_snapshot.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_capture.h"
#include "game/rules/game_controller.h"
#include "game/rules/skill_bar_view.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The fields are copied as raw 32-bit words, without byte swapping, so readFields must be given
// the same count in the same order. Four fields fill 16 bytes of the payload, which has to be
// large enough.
template <size_t N>
void sendFields(tq::MessageBus& bus, const char* name, const std::array<uint32_t, N>& fields) {
    tq::Message message(name);
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    bus.send(message);
}

// The payload's first N 32-bit fields; false, with a log line, when it is shorter.
template <size_t N>
bool readFields(const tq::Message& message, const char* name, std::array<uint32_t, N>& fields) {
    // Only a short message is refused; bytes beyond the expected fields are ignored.
    if (message.size < sizeof fields) {
        tq::logLine("%s ignored: %u bytes, %zu expected", name, message.size, sizeof fields);
        return false;
    }
    std::memcpy(fields.data(), message.payload, sizeof fields);
    return true;
}

// A unit still on its way onto the board, grounded, finished or dead is not announced as striking
// a tower.
bool mayStrikeTower(const Elemental& unit) {
    return unit.hitPoints > 0 && !unit.isFinished() && unit.state != ElementalState::Spawning &&
           unit.state != ElementalState::Landing && unit.state != ElementalState::Grounded;
}

// The value cut to the lane's maximum in size, its sign kept.
float cutToLane(float value, const BoardLane& lane) {
    // With a captureMax of 10, -14 becomes -10 and 6 stays 6.
    return std::copysign(std::min(std::fabs(value), lane.captureMax), value);
}

// An enchant hides a buff when a lane has both; null means the lane has neither.
Effect* laneEffect(const BoardLane& lane) { return lane.laneEnchant ? lane.laneEnchant : lane.laneBuff; }

// Shared by both flag posts: x, y and id for a creation, carrier, 0 and id for an interaction.
constexpr size_t kFlagFields = 3;

} // namespace

// The handlers listen for names beginning with Server, while the announcements below go out under
// names beginning with Host, so a host's own posts do not reach its replays by name.
void GameModule::subscribeNetHandlers() {
    // Turns a member function into a bus handler. It captures this, so the subscriptions must not
    // outlive the module.
    const auto handler = [this](bool (GameModule::*member)(const tq::Message&)) {
        return [this, member](const tq::Message& message) { return (this->*member)(message); };
    };
    // Emptied first, so a second call replaces the subscriptions instead of adding to the list.
    netSubscriptions_.clear();
    netSubscriptions_.push_back(context.bus.subscribe("ServerCombatEvent", handler(&GameModule::onServerCombatEvent)));
    netSubscriptions_.push_back(context.bus.subscribe("ServerTowerHitEvent", handler(&GameModule::onServerTowerHitEvent)));
    netSubscriptions_.push_back(
        context.bus.subscribe("ServerCheckpointCapture", handler(&GameModule::onServerCheckpointCapture)));
    netSubscriptions_.push_back(
        context.bus.subscribe("ServerCreateElemental", handler(&GameModule::onServerCreateElemental)));
    netSubscriptions_.push_back(context.bus.subscribe("PeerDisconected", handler(&GameModule::onPeerDisconnected)));
}

// Stray strikes are kept by the unit's own id. Left behind, they would count against a later unit
// that got the same id.
void GameModule::forgetUnit(const Elemental& unit) { strayUnitStrikes.erase(unit.netId); }

// Brings the online bookkeeping back to the start of a match. Strikes left from an earlier match
// would make a first small mismatch look like a long-standing one and correct it too early.
void GameModule::resetSyncState() {
    unitStrikes.clear();
    strayUnitStrikes.clear();
    flagStrikes.clear();
    laneOwnerStrikes = {};
    laneEffectStrikes = {};
    towerStrikes = {};
    context.castsToEcho.clear();
    context.role.peerLeft = context.role.peerError = false;
    // These two let their warnings be logged once more in the new match.
    extraLanesLogged_ = false;
    peerUnitCapLogged_ = false;
    // Allows unitOfNetId its shortcut by position again, until a snapshot creates a unit under a
    // given id.
    netIdsShared_ = false;
}

// The smaller of the board's lanes and the lanes a snapshot has room for, so an index below it is
// valid in both. Lanes beyond that are left alone, with one log line per match.
size_t GameModule::syncedLanes() {
    const size_t lanes = board.lanes.size();
    if (lanes > NetSnapshot::kLanes && !extraLanesLogged_) {
        extraLanesLogged_ = true;
        tq::logLine("Online: lanes %zu to %zu of the board are not kept in step", NetSnapshot::kLanes + 1, lanes);
    }
    return std::min(lanes, NetSnapshot::kLanes);
}

// ---------------------------------------------------------------------------------------------
// The host's announcements

void GameModule::postCombatEvent(Elemental& first, Elemental& second) {
    if (!context.role.online || !Elemental::canFight(first, second))
        return;
    sendFields<4>(context.bus, "HostCombatEvent", {first.netId, first.peerNetId, second.netId, second.peerNetId});
}

void GameModule::postTowerHitEvent(Elemental& unit, Tower& tower) {
    if (!context.role.online || !mayStrikeTower(unit))
        return;
    // A tower that is not side 1's is reported as side 2's.
    const uint32_t side = player(1)->tower.get() == &tower ? 1 : 2;
    sendFields<3>(context.bus, "HostTowerHitEvent", {unit.netId, unit.peerNetId, side});
}

void GameModule::postCheckpointCapture(Elemental& unit, BoardCheckpoint& checkpoint) {
    // The capture attempt is asked last, so it is not made by this method offline or for a
    // checkpoint without a lane; a refused capture is not announced.
    if (!context.role.online || !checkpoint.lane || !unit.tryCaptureCheckpoint(&checkpoint))
        return;
    // The lane's index stands for the checkpoint; the guest uses it to look into its checkpoint
    // list.
    sendFields<3>(context.bus, "HostCheckpointCapture",
                  {unit.netId, unit.peerNetId, static_cast<uint32_t>(checkpoint.lane->index)});
}

// ---------------------------------------------------------------------------------------------
// The guest's replays

bool GameModule::onServerCombatEvent(const tq::Message& message) {
    std::array<uint32_t, 4> p{};
    if (!readFields(message, "ServerCombatEvent", p))
        return true;
    // p[0] is the sender's id for the unit, which is our peer id for it. Only when no unit is
    // paired with it is p[1], our own id, tried.
    Elemental* first = world().findElementalByNetKey(p[0], 1);
    first = first ? first : world().findElementalByNetId(p[1], 1);
    Elemental* second = world().findElementalByNetKey(p[2], 2);
    second = second ? second : world().findElementalByNetId(p[3], 2);
    // A host only reports fights between two units of opposite sides.
    if (first && second && first != second && first->owner && second->owner && first->owner != second->owner)
        resolveCombat(*first, *second, true);
    else
        tq::logLine("WARNING! Host asks for a combat that can't happen!");
    // The handlers here return true even for a message they ignore.
    return true;
}

bool GameModule::onServerTowerHitEvent(const tq::Message& message) {
    std::array<uint32_t, 3> p{};
    if (!readFields(message, "ServerTowerHitEvent", p))
        return true;
    // The side comes from the other machine and is about to pick a player, so anything but 1 or 2
    // is refused first.
    if (p[2] != 1 && p[2] != 2) {
        tq::logLine("ServerTowerHitEvent ignored: no tower side %u", p[2]);
        return true;
    }
    // The attacker belongs to the side facing the tower: a hit on tower 2 is looked up among side
    // 1's units.
    const int attackers = p[2] == 1 ? 2 : 1;
    Elemental* unit = world().findElementalByNetKey(p[0], attackers);
    unit = unit ? unit : world().findElementalByNetId(p[1], attackers);
    Tower* tower = player(static_cast<int>(p[2]))->tower.get();
    // Only a unit of the other side strikes a tower.
    if (unit && tower && unit->owner && unit->owner->side == attackers)
        unit->hitTower(*tower);
    else
        tq::logLine("WARNING! Host asks for a tower hit that can't happen!");
    return true;
}

bool GameModule::onServerCheckpointCapture(const tq::Message& message) {
    std::array<uint32_t, 3> p{};
    if (!readFields(message, "ServerCheckpointCapture", p))
        return true;
    Elemental* unit = world().findElementalByNetKey(p[0], 1);
    unit = unit ? unit : world().findElementalByNetId(p[1], 1);
    // The lane index was sent by the host and must fit both lists, since it is the checkpoint's
    // position as well. An unknown unit or index is passed over without a log line.
    if (!unit || p[2] >= board.lanes.size() || p[2] >= board.checkpoints.items.size())
        return true;
    // The item at that place need not be a board checkpoint; if it is not, no capture starts.
    if (BoardCheckpoint* checkpoint = board.checkpoints.items[p[2]]->asBoardCheckpoint())
        unit->startCapture(checkpoint);
    return true;
}

// Two fields arrive: a packed code with the unit's key, side and upgrade, and the host's id for
// the unit.
bool GameModule::onServerCreateElemental(const tq::Message& message) {
    std::array<uint32_t, 2> p{};
    if (!readFields(message, "ServerCreateElemental", p))
        return true;
    const ElementalWireCode code = decodeElementalWireCode(p[0]);
    // Asked before anything is created, because the key is the host's word and may name no unit
    // known here.
    if (!ElementalFactoryRegistry::instance().contains(code.key)) {
        tq::logLine("ServerCreateElemental ignored: no unit has key %d", code.key);
        return true;
    }
    if (!mayMakeUnitForPeer(*player(code.side)))
        return true;
    // An urgent snapshot may have brought the unit before the host's word about it: a second one
    // would carry the same peer id, and no snapshot would ever take it away as a stray.
    if (world().findElementalByNetKey(p[1], code.side))
        return true;
    // The key packs two numbers: 305 is category 3, index 5.
    Elemental* unit =
        world().createElemental(code.key / 100, code.key % 100, code.upgraded, 0, player(code.side), false);
    // Pairs the new unit with the host's, so that later announcements and snapshots find it by the
    // host's id.
    if (unit)
        unit->peerNetId = p[1];
    return true;
}

// Both ways of making a unit for the peer, the create message and the snapshot, pass through this
// limit. A side holding exactly kMaxUnitsAtPeersWord units gets no more; once it has lost one,
// there is room again.
bool GameModule::mayMakeUnitForPeer(GamePlayer& side) {
    if (side.units().size() < kMaxUnitsAtPeersWord)
        return true;
    // The exchange sets the mark and returns its former value, so the line is logged at the first
    // refusal only.
    if (!std::exchange(peerUnitCapLogged_, true))
        tq::logLine("Online: side %d holds %zu units; the host's word makes no more this match", side.side,
                    kMaxUnitsAtPeersWord);
    return false;
}

// The authoritative machine's last word on a match between equal kinds of players, sent only while
// the peer is still there. A peer whose own match has already ended drops it in applySnapshot.
void GameModule::sendEndSnapshot() {
    const bool versus = profile->players[0].ai == profile->players[1].ai;
    if (versus && profile->online && profile->authoritative && !context.role.peerLeft && !context.role.peerError &&
        netLink)
        netLink->sendSnapshot(1);
}

// ---------------------------------------------------------------------------------------------
// The peer's departure

// A link's late notice (a peer timing out after the series was left) says nothing of a match
// played at this machine alone.
bool GameModule::onPeerDisconnected(const tq::Message& message) {
    if (!running || !context.role.online)
        return true;
    // The link posts the notice with or without a reason byte; none is a plain departure.
    const uint8_t reason = message.size > 0 ? message.payload[0] : 0;
    // Reasons 1 and 2 are errors; another value counts as a plain departure.
    const bool error = reason == 1 || reason == 2;
    // The match has not begun or is already over, so there is nothing to force to an end, only a
    // notice to show.
    if (!inProgress) {
        notePeerGone(error);
        return true;
    }
    // Both marks are set before forceEnd because the end of the match reads them: they choose the
    // online result screen, hold back the end snapshot and deny the achievements.
    context.role.peerLeft = true;
    context.role.peerError = error;
    const PlayerSetup& first = profile->players[0];
    // An error is nobody's win. Otherwise the player who stayed wins: side 1 if its player is a
    // human at this machine, else side 2.
    const MatchResult winner = error                          ? MatchResult::Tie
                               : !first.ai && !first.remote ? MatchResult::Side1Won
                                                            : MatchResult::Side2Won;
    if (gameMode)
        gameMode->forceEnd(winner);
    return true;
}

// Marks and shows a departure outside a running match. The first notice wins; a later one changes
// neither the reason nor the screen.
void GameModule::notePeerGone(bool error) {
    {
        // The lock covers just the reading of the two loading marks and is released before the
        // screen is touched.
        const tq::LockGuard lock(readyLock_);
        if (!startDone_ || !areaLoaded_)
            return;
    }
    if (context.role.peerLeft)
        return;
    context.role.peerLeft = true;
    context.role.peerError = error;
    screens_->showPeerDisconnected(error);
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void GameModule::applySnapshot(const NetSnapshot& snapshot, SnapshotScope scope) {
    context.owner.claim();
    // syncTowers uses both towers without asking, so a snapshot is dropped until both exist.
    if (!inProgress || !player(1)->tower || !player(2)->tower)
        return;
    // Must come before syncUnits, which marks units with the new generation; killStrayUnits later
    // tells strays by the lack of that mark.
    indexSnapshot();
    syncUnits(snapshot, scope);
    // A partial snapshot may only pair and update units already here. Units it does not mention
    // are not strays, and towers, lanes, rates and flags stay as they are.
    if (scope == SnapshotScope::Partial)
        return;
    // The units are in step by now, so syncFlags can find a carrier that this very snapshot
    // created. The strays go after that.
    syncTowers(snapshot);
    syncLanes(snapshot);
    syncRates(snapshot);
    syncFlags(snapshot);
    killStrayUnits(snapshot);
    // The spawn channel takes over the host's time, in both its double and its float form, so the
    // two do not drift apart.
    tq::ClockChannel& spawn = context.clock.channels[MatchContext::kSpawnChannel];
    spawn.time = snapshot.time;
    spawn.timeF = static_cast<float>(snapshot.time);
    // Comes last, since records may have moved units and strays may have gone.
    board.rezoneElementals();
}

// The tables wait until a record or a unit that is not simply paired asks for them: in the steady
// state the records name the units in list order, and nothing is built.
void GameModule::indexSnapshot() {
    // Raising the number makes the marks of earlier snapshots stale at once, without a walk over
    // the units. The tables point into the previous snapshot and unit lists, so they count as
    // unbuilt.
    ++snapshotIndex_.generation;
    for (SnapshotIndex::Side& index : snapshotIndex_.sides)
        index.unitsBuilt = index.pairingBuilt = index.recordsBuilt = false;
}

// The unit of the side with the own id: the unit at the record's position when it has the id (and
// no two units may share it), else the first in list order.
Elemental* GameModule::unitOfNetId(uint32_t netId, int sideIndex, size_t position) {
    const std::vector<std::unique_ptr<Elemental>>& units = player(sideIndex + 1)->units();
    // The shortcut is closed once ids may be shared, because the unit at this position might then
    // not be the first one with the id. A position of SIZE_MAX skips it as well.
    if (!netIdsShared_ && position < units.size() && units[position]->netId == netId)
        return units[position].get();
    SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
    // Built at most once per snapshot and side; syncRecord adds units created after that.
    if (!index.unitsBuilt) {
        index.unitsBuilt = true;
        index.byNetId.reset(units.size());
        for (const std::unique_ptr<Elemental>& unit : units)
            index.byNetId.add(unit->netId, unit.get());
    }
    return index.byNetId.find(netId);
}

// Prepares the two searches of matchSnapshotUnit: by the host's id, and by type among units that
// have no peer yet.
void GameModule::indexPairing(int sideIndex) {
    SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
    if (index.pairingBuilt)
        return;
    index.pairingBuilt = true;
    const std::vector<std::unique_ptr<Elemental>>& units = player(sideIndex + 1)->units();
    index.byPeerId.reset(units.size());
    index.unpairedByKey.clear();
    for (const std::unique_ptr<Elemental>& unit : units) {
        index.byPeerId.add(unit->peerNetId, unit.get());
        // A peer id of 0 means not paired yet.
        if (unit->peerNetId == 0)
            index.unpairedByKey.emplace_back(makeSkillKey(unit->category, unit->index), unit.get());
    }
    // equal_range needs the list sorted by type key; the stable sort keeps units of one type in
    // list order, so the choice between them does not vary.
    std::ranges::stable_sort(index.unpairedByKey, {}, &std::pair<int32_t, Elemental*>::first);
}

// The tables hold the addresses of the records, so the snapshot's lists must stay unchanged while
// they are in use.
void GameModule::indexRecords(const std::vector<NetElementalState>& records, int sideIndex) {
    SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
    if (index.recordsBuilt)
        return;
    index.recordsBuilt = true;
    index.recordsById.reset(records.size());
    index.recordsByPeerId.reset(records.size());
    for (const NetElementalState& record : records) {
        index.recordsById.add(static_cast<uint32_t>(record.id), &record);
        index.recordsByPeerId.add(static_cast<uint32_t>(record.peerId), &record);
    }
}

// The record's place in the list goes along as a hint: while both machines list units alike,
// unitOfNetId finds the unit without building a table.
void GameModule::syncUnits(const NetSnapshot& snapshot, SnapshotScope scope) {
    for (size_t i = 0; i < snapshot.side1.size(); ++i)
        syncRecord({.record = snapshot.side1[i], .sideIndex = 0, .position = i}, snapshot, scope);
    for (size_t i = 0; i < snapshot.side2.size(); ++i)
        syncRecord({.record = snapshot.side2[i], .sideIndex = 1, .position = i}, snapshot, scope);
    forgetUnreportedRecords(snapshot);
}

// Strikes of records this snapshot does not hold go once the table holds more than a snapshot
// can: a host that names ever new ids does not grow it.
void GameModule::forgetUnreportedRecords(const NetSnapshot& snapshot) {
    // Twice the units of one side, as a snapshot lists two sides. Up to that size the table is
    // left alone and costs no indexing.
    if (unitStrikes.size() <= 2 * static_cast<size_t>(NetSnapshot::kMaxSideUnits))
        return;
    indexRecords(snapshot.side1, 0);
    indexRecords(snapshot.side2, 1);
    // An id reported on either side keeps its strikes, whichever side it was first seen on.
    std::erase_if(unitStrikes, [&](const auto& entry) {
        return !snapshotIndex_.sides[0].recordsById.find(entry.first) &&
               !snapshotIndex_.sides[1].recordsById.find(entry.first);
    });
}

// A unit of the record's own side that the record names is marked, so that the stray count passes
// it by.
void GameModule::syncRecord(const ListedRecord& listed, const NetSnapshot& snapshot, SnapshotScope scope) {
    const NetElementalState& record = listed.record;
    const int sideIndex = listed.sideIndex;
    // Seen from here, the record's id is the host's and its peerId is our own.
    const auto hostId = static_cast<uint32_t>(record.id);
    // An ordinary or partial snapshot only settles the pairing; only a whole one sent for a reason
    // writes the unit's full state.
    const NetElementalState::Reach reach = scope == SnapshotScope::Whole && snapshot.reason != 0
                                               ? NetElementalState::Reach::Full
                                               : NetElementalState::Reach::PeerIdOnly;
    SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
    Elemental* unit = nullptr;
    // The host already knows our id for this unit. Its own side is searched first and then the
    // other; a unit found on the other side is used but not marked.
    if (record.peerId != 0) {
        const auto ownId = static_cast<uint32_t>(record.peerId);
        unit = unitOfNetId(ownId, sideIndex, listed.position);
        if (unit)
            unit->namedInSnapshot = snapshotIndex_.generation;
        else
            unit = unitOfNetId(ownId, 1 - sideIndex, SIZE_MAX);
        // The unit is already paired with a different host id. Re-pairing would take it away from
        // that one, so the record is logged and dropped, without a strike.
        if (unit && unit->peerNetId != 0 && unit->peerNetId != hostId) {
            tq::logLine("MISSMATCHED ELEMENT: %u -> %u", hostId, unit->peerNetId);
            return;
        }
    } else if ((unit = matchSnapshotUnit(record, sideIndex))) {
        unit->namedInSnapshot = snapshotIndex_.generation;
    }
    if (unit) {
        // Asked before apply, which writes the host's id into the unit.
        const bool newPair = unit->peerNetId != hostId;
        record.apply(*unit, reach);
        // Keeps an already built table true for the records that follow in this snapshot.
        if (newPair && index.pairingBuilt)
            index.byPeerId.add(hostId, unit);
        // The unit is here, so the host id starts again without strikes.
        if (!unitStrikes.empty())
            unitStrikes.erase(hostId);
        return;
    }
    if (scope == SnapshotScope::Partial)
        return;
    // The host has a unit that is missing here. It may merely be on its way, so it must be missed
    // several times: with a strikeLimit of 3, the fourth ordinary snapshot creates it, but a
    // snapshot with a reason does so from the second strike.
    const int32_t strikes = ++unitStrikes[hostId];
    if (strikes > strikeLimit || (snapshot.reason != 0 && strikes >= 2)) {
        // When creation is refused, the strikes stay and the next whole snapshot tries again.
        if (Elemental* made = createSnapshotUnit(record, *player(sideIndex + 1))) {
            made->namedInSnapshot = snapshotIndex_.generation;
            if (index.unitsBuilt)
                index.byNetId.add(made->netId, made);
            if (index.pairingBuilt)
                index.byPeerId.add(hostId, made);
            unitStrikes.erase(hostId);
        }
    }
}

// A unit already paired with the host's id comes first; failing that, the nearest unpaired unit of
// the same type, if it is close enough.
Elemental* GameModule::matchSnapshotUnit(const NetElementalState& record, int sideIndex) {
    indexPairing(sideIndex);
    const SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
    const auto hostId = static_cast<uint32_t>(record.id);
    // The id is checked again because an earlier record may have changed the unit's pairing after
    // the table was built.
    if (Elemental* paired = index.byPeerId.find(hostId); paired && paired->peerNetId == hostId)
        return paired;
    // Compares keys only; the null pointer just completes the pair to search with.
    const auto [from, to] = std::equal_range(index.unpairedByKey.begin(), index.unpairedByKey.end(),
                                             std::pair<int32_t, Elemental*>{record.typeKey, nullptr},
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
    Elemental* nearest = nullptr;
    float best = 0;
    for (auto at = from; at != to; ++at) {
        Elemental* unit = at->second;
        // Paired by an earlier record since the list was made; taking it again would give two host
        // units one body.
        if (unit->peerNetId != 0)
            continue;
        const tq::Vector3& p = unit->transform.position;
        // The distances along x and y are added: 0.3 and 0.5 make 0.8, which still pairs, while
        // 0.7 and 0.6 make 1.3, which does not. At equal distance the earlier unit stays.
        const float distance = std::fabs(p.x - record.positionX) + std::fabs(p.y - record.positionY);
        if (!nearest || distance < best) {
            nearest = unit;
            best = distance;
        }
    }
    // Beyond 1.0 it is taken for another unit of the same type, and the record earns a strike
    // instead.
    return nearest && best <= 1.0f ? nearest : nullptr;
}

// Builds the unit off the board, gives it the host's state, and places it only then.
Elemental* GameModule::createSnapshotUnit(const NetElementalState& record, GamePlayer& side) {
    if (!mayMakeUnitForPeer(side))
        return nullptr;
    // The type key packs category and index: 412 is category 4, index 12. Placement is deferred so
    // that the unit does not enter the board with its initial state.
    Elemental* unit = world().createElemental({.category = record.typeKey / 100,
                                       .index = record.typeKey % 100,
                                       .variant = record.level > 0 ? Variant::Upgraded : Variant::Basic,
                                       .skin = 0,
                                       .player = &side,
                                       .placement = UnitPlacement::Deferred});
    if (!unit)
        return nullptr;
    record.apply(*unit, NetElementalState::Reach::Full);
    if (record.peerId != 0) {
        // The id may come from the match's own count later, or be another unit's already.
        netIdsShared_ = true;
        // The host already knows this unit under that id, so the new unit takes it over; its later
        // records will name it.
        unit->netId = static_cast<uint32_t>(record.peerId);
    }
    // After apply and the id, so the unit is placed with its final values.
    world().placeElemental(*unit, &side);
    return unit;
}

// A difference must last for strikeLimit whole snapshots in a row before it is corrected, because
// a hit may reach the two machines at different moments. A snapshot with a reason corrects at
// once.
void GameModule::syncTowers(const NetSnapshot& snapshot) {
    for (int side = 1; side <= 2; ++side) {
        Tower& tower = *player(side)->tower;
        const int32_t reported = side == 1 ? snapshot.towerHp1 : snapshot.towerHp2;
        int32_t& strikes = towerStrikes[static_cast<size_t>(side - 1)];
        if (tower.hitpoints == reported) {
            strikes = 0;
            continue;
        }
        if (++strikes >= strikeLimit || snapshot.reason != 0) {
            // Passes the signed change, not an amount of damage: 80 here and 65 reported give -15,
            // and 65 against 80 gives 15.
            tower.applyDamage(reported - tower.hitpoints, HitpointBounds::Free, HitLayer::Played);
            strikes = 0;
        }
    }
}

// The owner goes before the effect, because a new effect is cast in the name of the lane's owner.
void GameModule::syncLanes(const NetSnapshot& snapshot) {
    const size_t synced = syncedLanes();
    for (size_t i = 0; i < synced; ++i) {
        syncLaneOwner(board.lanes[i], i, snapshot);
        syncLaneEffect(board.lanes[i], i, snapshot);
    }
}

void GameModule::syncLaneOwner(BoardLane& lane, size_t i, const NetSnapshot& snapshot) {
    // The capture value alone decides whether the lane is in step; the owner is set along with it.
    if (lane.captureValue == snapshot.checkpointValue[i]) {
        laneOwnerStrikes[i] = 0;
        return;
    }
    // With a strikeLimit of 3 the first two differences are let pass and the third is corrected; a
    // snapshot with a reason does not wait.
    if (++laneOwnerStrikes[i] < strikeLimit && snapshot.reason == 0)
        return;
    lane.captureValue = cutToLane(snapshot.checkpointValue[i], lane);
    // 0 means that nobody owns the lane; another value is used as the side's number.
    const uint8_t owner = snapshot.checkpointOwner[i];
    lane.setOwner(owner == 0 ? nullptr : player(owner), OwnerReset::Keep);
    laneOwnerStrikes[i] = 0;
}

void GameModule::syncLaneEffect(BoardLane& lane, size_t i, const NetSnapshot& snapshot) {
    Effect* current = laneEffect(lane);
    const int32_t key = snapshot.checkpointEffect[i];
    // A lane without an effect counts as key 0, the same number the snapshot uses for none.
    if ((current ? current->key() : 0) == key) {
        laneEffectStrikes[i] = 0;
        return;
    }
    const int32_t strikes = ++laneEffectStrikes[i];
    // Slower than for the owner: even a snapshot with a reason needs a second strike before the
    // effect is replaced.
    if (strikes < strikeLimit && !(snapshot.reason != 0 && strikes >= 2))
        return;
    // The old effect goes before the new one is cast, so the lane does not carry both. With a
    // reported key of 0 it simply ends.
    if (current)
        current->expire();
    if (key != 0) {
        if (Effect* effect = world().spawnEffect(key, Variant::Upgraded))
            effect->cast(lane.owner, lane.owner, &lane, nullptr);
    }
    // Cleared even if the effect could not be spawned, so another attempt takes new strikes.
    laneEffectStrikes[i] = 0;
}

// Rates get no strikes: each whole snapshot overwrites them.
void GameModule::syncRates(const NetSnapshot& snapshot) {
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& each = *player(side);
        const std::array<float, 4>& rates = side == 1 ? snapshot.resources1 : snapshot.resources2;
        for (size_t i = 0; i < rates.size(); ++i) {
            StatBlock<float>& rate = each.resources[i];
            // With nothing added and a factor of 1 the host's number stands as sent; local
            // modifiers would otherwise apply on top of it.
            rate.add = 0;
            rate.mult = 1;
            rate.value = rate.max = rates[i];
        }
        each.skillBar().setResourceTexts(rates[0], rates[1], rates[2], rates[3]);
    }
}

void GameModule::syncFlags(const NetSnapshot& snapshot) {
    // Other modes have no flags, so the cast doubles as the test for the mode.
    auto* capture = dynamic_cast<GameCapture*>(gameMode.get());
    if (!capture)
        return;
    int32_t unknown = 0;
    int32_t created = 0;
    for (const NetFlagState& record : snapshot.flags) {
        // Flags are matched by the id both machines share, without the pairing that units need.
        const auto known = std::ranges::find_if(
            capture->flags, [&](const auto& flag) { return flag->id == static_cast<int32_t>(record.id); });
        if (known != capture->flags.end()) {
            syncFlag(**known, record);
        } else {
            ++unknown;
            created += strikeUnknownFlag(record, snapshot.reason) ? 1 : 0;
        }
    }
    // One line each per snapshot, however many flags it names.
    if (unknown > 0)
        tq::logLine("Unknown flag reported. Adding a strike: %d flags", unknown);
    if (created > 0)
        tq::logLine("Flag strike out. Creating flag (delayed): %d flags", created);
    forgetUnreportedFlags(snapshot);
}

// Strikes of flags this snapshot does not name go once the table holds more than a snapshot can
// name: a host that names ever new ids does not grow it.
void GameModule::forgetUnreportedFlags(const NetSnapshot& snapshot) {
    // While the table is no larger than one snapshot's worth of flags, nothing is searched.
    if (flagStrikes.size() <= static_cast<size_t>(NetSnapshot::kMaxFlags))
        return;
    std::erase_if(flagStrikes, [&](const auto& entry) {
        return std::ranges::none_of(snapshot.flags,
                                    [&](const NetFlagState& flag) { return static_cast<int32_t>(flag.id) == entry.first; });
    });
}

void GameModule::syncFlag(CaptureModeFlag& flag, const NetFlagState& record) {
    if (flag.dead)
        tq::logLine("Incorrectly dead flag found!");
    // The carrier is the host's id for the unit. If no such unit is found here, the flag keeps its
    // present carrier and is only moved.
    if (record.carrier != 0) {
        if (Elemental* unit = world().findElementalByNetKey(record.carrier, 1)) {
            // The host decided: a flag still appearing is handed over at once.
            if (flag.carrier == 0) {
                // The flag records its carrier by runningId, not by a network id, hence the
                // comparison below.
                flag.handTo(*unit);
            } else if (flag.carrier != unit->runningId) {
                // Another unit holds the flag: it must let go first, and the drop is marked as a
                // handover, not a landing on the ground.
                flag.drop(0, nullptr, FlagLanding::Handed);
                flag.handTo(*unit);
            }
        }
    } else if (flag.carrier != 0) {
        tq::logLine("Forcing flag release.");
        // The host says nobody carries the flag, so it is laid on the ground and shown without its
        // entry sound.
        flag.drop(0, nullptr, FlagLanding::OnGround);
        flag.show(CaptureModeFlag::EntrySound::Silent);
    }
    // Only x and y come from the host; the flag keeps its own height.
    tq::Vector3 at = flag.transform().position;
    at.x = record.x;
    at.y = record.y;
    flag.transform().moveTo(at);
}

// The capture mode hears the posts as if the host had sent them; the carrier is named by the
// host's id first, as in the host's own messages.
bool GameModule::strikeUnknownFlag(const NetFlagState& record, int32_t reason) {
    const auto id = static_cast<int32_t>(record.id);
    // As with units, with a strikeLimit of 3 the fourth ordinary report creates the flag; a
    // snapshot with a reason does it at the first.
    const int32_t strikes = ++flagStrikes[id];
    if (strikes <= strikeLimit && reason == 0)
        return false;
    std::array<uint32_t, kFlagFields> creation{};
    // The bits of the floats are copied, not their values converted, so the reader must copy them
    // back the same way.
    std::memcpy(&creation[0], &record.x, sizeof(float));
    std::memcpy(&creation[1], &record.y, sizeof(float));
    creation[2] = record.id;
    tq::Message create("ServerCreateFlag");
    std::memcpy(create.payload, creation.data(), sizeof creation);
    create.size = sizeof creation;
    // Queued, not sent at once, so the flag is not created while syncFlags is still going through
    // the records.
    context.bus.enqueue(create);
    // Below zero to leave the queued creation time to happen: with a strikeLimit of 3, five more
    // ordinary reports must pass before the flag is asked for again.
    flagStrikes[id] = -1;
    if (record.carrier == 0)
        return true;
    // Queued after the creation, since the flag must exist before a unit can take it.
    const std::array<uint32_t, kFlagFields> interaction{record.carrier, 0, record.id};
    tq::Message interact("ServerFlagInteract");
    std::memcpy(interact.payload, interaction.data(), sizeof interaction);
    interact.size = sizeof interaction;
    context.bus.enqueue(interact);
    return true;
}

void GameModule::killStrayUnits(const NetSnapshot& snapshot) {
    // The list is a member that is emptied and used again. Strays are gathered first and killed
    // after the walk, so the unit lists do not change under the loop.
    unitsToKill_.clear();
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
        const std::vector<NetElementalState>& records = sideIndex == 0 ? snapshot.side1 : snapshot.side2;
        const SnapshotIndex::Side& index = snapshotIndex_.sides[sideIndex];
        for (const std::unique_ptr<Elemental>& unit : player(sideIndex + 1)->units()) {
            // syncRecord has already met this unit in a record of its own side.
            if (unit->namedInSnapshot == snapshotIndex_.generation)
                continue;
            // Built only when an unmarked unit turns up, so a snapshot that names every unit costs
            // no table here.
            indexRecords(records, sideIndex);
            // Looks both ways, by our id and by the host's: a unit the snapshot does list is not a
            // stray even if no mark was set.
            if (index.recordsByPeerId.find(unit->netId) || index.recordsById.find(unit->peerNetId))
                continue;
            // A unit made here may not have reached the host yet, so a single absence does not
            // kill it; with a strikeLimit of 3 the fourth does.
            if (++strayUnitStrikes[unit->netId] > strikeLimit)
                unitsToKill_.push_back(unit.get());
        }
    }
    for (Elemental* unit : unitsToKill_) {
        // Units already dead are skipped, and the kill is credited to nobody, as no player earned
        // it.
        if (unit->hitPoints > 0)
            world().kill(*unit, {.credit = KillCredit::None});
    }
}
