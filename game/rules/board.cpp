/*
 * Builds the row of lanes from a layout, dresses it from the loaded world and keeps track of which
 * lane holds which unit. A layout is read first and its lanes laid out from left to right, each
 * with a checkpoint pointing at it; buildFromWorld then resets owners and hangs the looks, and
 * claimHomeLanes gives each side its end lane. During play, units are put in by position or at an
 * end, and rezoneElementals moves those that have walked on. Lanes lie in x order without gaps,
 * and the position queries rely on that.
 */
#include "game/rules/board.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/text_utils.h"
#include "engine/scene/world_manager.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using tinyxml2::XMLElement;

constexpr float kUnitDepth = 0.210001f;
constexpr uint32_t kMarkerPictures = 24;
// Pictures outside this list count as rare: 17 of the 24.
constexpr uint32_t kCommonMarkers[] = {1, 8, 11, 16, 18, 19, 23};
constexpr int kMaxRareMarkers = 2;
constexpr int kMarkerDraws = 100;

// The numbers of the element's text: true for an absent element (no numbers), false for one
// without text or without a number at its start.
bool readList(const XMLElement* board, const char* name, std::vector<float>& out) {
    const XMLElement* element = board->FirstChildElement(name);
    if (!element)
        return true;
    const char* text = element->GetText();
    if (text)
        tq::parseFloatVector(text, out);
    // Judged by what the list holds, so the caller must pass it in empty.
    return !out.empty();
}

// NaN fails the first comparison, infinity the second.
bool isPositiveFinite(float width) { return width > 0 && std::isfinite(width); }

// Null for a null area, for a name the area lacks and for an item that is not an entity.
tq::EntityInterface* proxy(const tq::WorldArea* area, const char* name) {
    return area ? dynamic_cast<tq::EntityInterface*>(area->findItem(tq::hashString(name))) : nullptr;
}

// The world's own "General" group, made when missing, emptied.
tq::WorldArea::VisibilityGroup* generalGroup(tq::WorldArea& area) {
    if (!area.findVisibilityGroup("General")) {
        std::unique_ptr<tq::WorldArea::VisibilityGroup> made = std::make_unique<tq::LinearSpace<tq::EntityInterface*>>();
        area.addVisibilityGroup("General", made);
    }
    tq::WorldArea::VisibilityGroup* general = area.findVisibilityGroup("General");
    // Emptied on each call, so looks hung for an earlier match do not pile up in a world that is
    // used again.
    if (general)
        general->clear();
    return general;
}

void moveTo(Elemental& unit, float x) {
    const tq::Vector3 at = unit.transform.position;
    unit.moveTo({x, at.y, at.z});
}

void setDepth(Elemental& unit, float z) {
    const tq::Vector3 at = unit.transform.position;
    unit.moveTo({at.x, at.y, z});
}

// A new unit entering the board at its side's end flashes that side's tower.
void flashOwnTower(const Elemental& unit) {
    if (unit.owner && unit.owner->tower)
        unit.owner->tower->flashLight(unit.air);
}

} // namespace

// The lists are checked before anything is changed, so a file refused for missing numbers leaves
// both camera and lanes alone. A camera with one to three numbers is only logged and the lanes are
// still built.
bool Board::loadLayout(const std::string& path) {
    tq::ResourceManager* manager = context_.resources;
    const std::string key = manager ? manager->xmlKey() : std::string();
    const tinyxml2::XMLDocument* doc = manager ? manager->getXmlDocument(path, key.data(), key.size(), false, false) : nullptr;
    const XMLElement* board = doc ? doc->FirstChildElement("board") : nullptr;
    if (!board) {
        tq::logLine("Board layout not read: %s", tq::escapeForLog(path).c_str());
        return false;
    }
    std::vector<float> widths, captures, camera;
    const XMLElement* cameraElement = board->FirstChildElement("camera");
    if (!readList(board, "size", widths) || !readList(board, "capture", captures) ||
        (cameraElement && !cameraElement->GetText())) {
        tq::logLine("Board layout refused, an element without numbers: %s", tq::escapeForLog(path).c_str());
        return false;
    }
    if (cameraElement) {
        tq::parseFloatVector(cameraElement->GetText(), camera);
        if (camera.size() < 4) {
            tq::logLine("Board camera kept, fewer than four numbers: %s", tq::escapeForLog(path).c_str());
        } else {
            context_.cameraSettings = {camera[0], camera[1], camera[2], camera[3]};
            context_.camera.moveTo({camera[0], camera[1], camera[2]});
            context_.camera.setZoom(camera[3]);
        }
    }
    // Several widths are one lane each. An absent "size" gives an empty list, which also goes this
    // way and is refused by buildLanes for having no pair.
    if (widths.size() != 1)
        return buildLanes(widths, captures);
    if (captures.empty()) {
        tq::logLine("Board layout refused, one width without a capture value: %s", tq::escapeForLog(path).c_str());
        return false;
    }
    // With a single width the lane count comes from the element's "size" attribute; the query
    // leaves 1 in place when the attribute is absent or not a number.
    unsigned count = 1;
    board->FirstChildElement("size")->QueryUnsignedAttribute("size", &count);
    return buildUniformLanes(count, widths.front(), captures.front());
}

bool Board::buildUniformLanes(uint32_t count, float width, float capture) {
    if (count < 1 || count > kMaxLanes || !isPositiveFinite(width)) {
        tq::logLine("Board lanes refused: %u lanes of width %g", count, static_cast<double>(width));
        return false;
    }
    return buildLanes(std::vector<float>(count, width), std::vector<float>(count, capture));
}

// The count is checked before the old lanes are cleared, the widths after. The shorter list sets
// the number of lanes, but the total takes in every width: widths 10, 10, 10 with two capture
// values give lanes from -15 to -5 and from -5 to 5.
bool Board::buildLanes(const std::vector<float>& widths, const std::vector<float>& captures) {
    const size_t n = std::min(widths.size(), captures.size());
    if (n == 0 || n > kMaxLanes) {
        tq::logLine("Board lanes refused: %zu lanes", n);
        return false;
    }
    clear();
    strays.clear();
    const float total = std::accumulate(widths.begin(), widths.end(), 0.0f);
    // The sum is tested as well, because finite widths can still add up to infinity.
    if (!std::all_of(widths.begin(), widths.end(), isPositiveFinite) || !std::isfinite(total)) {
        tq::logLine("Board lanes refused: a width that is not a positive number");
        return false;
    }
    // Checkpoints keep the address of their lane, so the vector must not reallocate while it is
    // filled. Adding lanes later without rebuilding the checkpoints would break those pointers.
    lanes.reserve(n);
    float x = -total / 2;
    for (size_t i = 0; i < n; ++i) {
        // The two end lanes are the home lanes and are not capturable, so a board of one or two
        // lanes has no capturable lane.
        const bool capturable = i != 0 && i != n - 1;
        BoardLane& lane = lanes.emplace_back(i, x, x + widths[i], captures[i], capturable, this);
        lane.looks_ = context_.presentation().makeLaneLooks(lane);
        checkpointStore_.push_back(std::make_unique<BoardCheckpoint>(&lane));
        checkpoints.add(checkpointStore_.back().get());
        x += widths[i];
    }
    return true;
}

void Board::clear() {
    lanes.clear();
    // The space holds bare pointers into the store, so it is emptied before the store frees the
    // checkpoints.
    checkpoints.clear();
    checkpointStore_.clear();
}

void Board::buildFromWorld() {
    tq::WorldManager* world = context_.worldManager;
    const tq::WorldArea* mainArea = world ? world->loadedArea("MainArea") : nullptr;
    // Fetched, and thereby emptied, even when the path proxy turns out to be missing and no looks
    // are placed.
    tq::WorldArea::VisibilityGroup* general = world ? generalGroup(world->area) : nullptr;
    // Every lane starts neutral, whatever the world holds: a restart keeps nothing of the last match.
    for (BoardLane& lane : lanes)
        lane.setOwner(nullptr, OwnerReset::Reset);
    // The path proxy is required for any looks. The banner and stone proxies are optional; without
    // one, its frame keeps the value it had.
    if (tq::EntityInterface* path = proxy(mainArea, "StonepathProxy"); path && general) {
        pathFrame = path->transform();
        if (tq::EntityInterface* banner = proxy(mainArea, "BannerProxy"))
            bannerFrame = banner->transform();
        if (tq::EntityInterface* stone = proxy(mainArea, "StoneProxy"))
            stoneFrame = stone->transform();
        placeLooks(*general);
    }
    // The match ends and frees the effects themselves.
    for (BoardLane& lane : lanes) {
        lane.laneBuff = nullptr;
        lane.laneEnchant = nullptr;
        lane.owner = nullptr;
    }
}

void Board::placeLooks(tq::WorldArea::VisibilityGroup& general) {
    std::vector<uint32_t> used;
    int rarePicks = 0;
    for (size_t i = 0; i < lanes.size(); ++i) {
        BoardLane& lane = lanes[i];
        // On a board of five lanes, lanes 1 to 3 get a flag and lanes 1 to 4 a marker.
        const LanePieces pieces{.flag = i > 0 && i + 1 < lanes.size(), .marker = i > 0};
        lane.looks_->place(pathFrame, bannerFrame, stoneFrame, general, pieces);
        if (pieces.marker)
            lane.setMarkerIndex(drawMarkerPicture(used, rarePicks));
    }
}

// A picture no other marker of the board shows, and at most two rare ones a board; after 100
// draws without one, the last number drawn, not recorded.
uint32_t Board::drawMarkerPicture(std::vector<uint32_t>& used, int& rarePicks) {
    uint32_t picture = 0;
    // The limit on draws ends the search when no picture qualifies. Seven common and two rare
    // pictures allow nine different markers, so a board of more than ten lanes is bound to repeat
    // some.
    for (int draw = 0; draw < kMarkerDraws; ++draw) {
        // A draw of 0.5 becomes 50, and 50 % 24 is picture 2.
        picture = static_cast<uint32_t>(markerDraws_.unit() * 100) % kMarkerPictures;
        if (std::find(used.begin(), used.end(), picture) != used.end())
            continue;
        const bool rare = std::find(std::begin(kCommonMarkers), std::end(kCommonMarkers), picture) == std::end(kCommonMarkers);
        if (rare && rarePicks >= kMaxRareMarkers)
            continue;
        rarePicks += rare ? 1 : 0;
        used.push_back(picture);
        return picture;
    }
    return picture;
}

BoardLane* Board::laneOf(const Elemental& unit) {
    // The lane at the unit's x is only a first guess: a unit that has moved since the last
    // rezoning is still listed in its old lane, which the loop below finds.
    if (BoardLane* atX = laneAt(unit.transform.position.x); atX && atX->holds(&unit))
        return atX;
    for (BoardLane& lane : lanes) {
        if (lane.holds(&unit))
            return &lane;
    }
    return nullptr;
}

bool Board::claimHomeLanes(GamePlayer& player) {
    if (lanes.empty())
        return false;
    // Any side other than 1 gets the last lane.
    BoardLane& home = player.side == 1 ? lanes.front() : lanes.back();
    home.looks_->mutePath(true);
    home.setOwner(&player, OwnerReset::Reset);
    if (player.tower) {
        tq::Transform& placement = player.tower->transform();
        const tq::Vector3 at = placement.position;
        // Only x changes: the tower stands on the outer edge of its home lane.
        placement.moveTo({player.side == 1 ? home.xStart : home.xEnd, at.y, at.z});
    }
    return true;
}

bool Board::placeElemental(Elemental& unit, int mode) {
    if (lanes.empty())
        return false;
    // The sign picks the end of the board. The unit's own x is overwritten, and its owner's tower
    // flashes; mode 0 does neither.
    if (mode != 0) {
        BoardLane& lane = mode < 0 ? lanes.front() : lanes.back();
        moveTo(unit, mode < 0 ? lane.xStart : lane.xEnd);
        lane.addElemental(&unit);
        setDepth(unit, kUnitDepth);
        flashOwnTower(unit);
        return true;
    }
    // Lifts a unit lying below the unit depth by that depth: z = 0 becomes 0.210001, and a unit
    // already there is left alone by later calls.
    if (unit.transform.position.z < kUnitDepth)
        setDepth(unit, unit.transform.position.z + kUnitDepth);
    const float x = unit.transform.position.x;
    for (BoardLane& lane : lanes) {
        if (lane.contains(x) && !lane.holds(&unit)) {
            lane.addElemental(&unit);
            return true;
        }
    }
    // A unit left of the first lane goes into the first, one right of the last lane into the last,
    // so walking off the board does not leave it without a lane.
    BoardLane& nearest = x < lanes.front().xStart ? lanes.front() : lanes.back();
    if (!nearest.holds(&unit))
        nearest.addElemental(&unit);
    return true;
}

bool Board::removeElemental(Elemental& unit) {
    bool held = false;
    for (BoardLane& lane : lanes)
        held = lane.removeElemental(&unit) || held;
    return held;
}

// Works in two passes: all strays are taken out of their lanes first and placed afterwards, so no
// lane's list grows while strays are still being collected. The shared scratch list is emptied at
// the start, not at the end, and holds the last strays until the next call.
void Board::rezoneElementals() {
    strays.clear();
    for (BoardLane& lane : lanes)
        lane.releaseStrays(strays);
    for (Elemental* unit : strays)
        placeElemental(*unit, 0);
}

BoardLane* Board::laneBySide(int side, size_t i) {
    if (lanes.empty())
        return nullptr;
    // An index past the end is clamped, then mirrored for side 2. With five lanes, side 2 gets
    // lane 3 for i = 1 and lane 0 for i = 9.
    const size_t m = std::min(i, lanes.size() - 1);
    return &lanes[side == 1 ? m : lanes.size() - 1 - m];
}

// With five lanes, index 2 gives 1; with four, indices 1 and 2 give 2.
int Board::middleLaneKind(size_t index) const {
    const size_t n = lanes.size();
    if (n % 2 == 1)
        return index == n / 2 ? 1 : 0;
    return index == n / 2 || index + 1 == n / 2 ? 2 : 0;
}

// On a board of one lane, that lane is the own base and the enemy base of both sides.
bool Board::isOwnBase(size_t index, int side) const {
    return !lanes.empty() && ((index == 0 && side == 1) || (index == lanes.size() - 1 && side == 2));
}

bool Board::isEnemyBase(size_t index, int side) const {
    return !lanes.empty() && ((index == 0 && side == 2) || (index == lanes.size() - 1 && side == 1));
}

void Board::expireLaneEffects(SkillKey key, const GamePlayer* player) {
    for (BoardLane& lane : lanes) {
        // A null player is turned away explicitly, as it would otherwise match the neutral lanes,
        // whose owner is null too.
        if (!player || lane.owner != player)
            continue;
        if (lane.laneBuff && lane.laneBuff->key() == key)
            lane.laneBuff->expire();
        if (lane.laneEnchant && lane.laneEnchant->key() == key)
            lane.laneEnchant->expire();
    }
}

// Counts afresh from the lanes on each call, so a side without buffs gets 0.
void Board::countUniqueLaneBuffs() {
    for (int side = 1; side <= 2; ++side) {
        std::vector<SkillKey> keys;
        for (const BoardLane& lane : lanes) {
            if (lane.owner && lane.owner->side == side && lane.laneBuff)
                keys.push_back(lane.laneBuff->key());
        }
        // Sorting brings equal keys together, which std::unique needs because it drops only
        // adjacent repeats. Three lanes with keys 305, 101 and 305 count as 2.
        std::sort(keys.begin(), keys.end());
        const auto distinct = std::unique(keys.begin(), keys.end()) - keys.begin();
        uniqueLaneBuffs[static_cast<size_t>(side - 1)] = static_cast<float>(distinct);
    }
}
