/*
 * Keeps the score of a flag match as two goal counters: a delivery counted by one side's goal is a
 * point off the other side's starting total, and update turns those totals into scores, tower hit
 * points and the end of the match. The deciding machine runs a spawn clock that leads through
 * spawnFlag to createFlag, while bus messages can also reach createFlag and the goals. Flags in
 * play and dead flags sit in separate lists. Reading must succeed before binding, and binding
 * before start, because the later steps use the goals, the towers and the context without testing
 * them.
 */
#include "game/rules/game_capture.h"

#include "game/rules/tower_healing.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/quaternion.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/world_manager.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"
#include "game/rules/tower_healing.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

TQ_REGISTER_RESOURCE(GameCapture, "GC05");

namespace {

// How far a new flag strays in depth, and its tilt per step of a draw from 0 to 99 (degrees).
constexpr float kDepthSpread = 0.05f;
constexpr float kTiltStep = 0.1f;
constexpr size_t kFlagMessageSize = 12;
// The turns' axes are of unit length already.
constexpr bool kNormaliseAxis = false;

// Copies twelve bytes whatever size the message states, so callers must compare the size first.
// Copying also means the payload need not be aligned for 32-bit reads.
std::array<uint32_t, 3> fieldsOf(const tq::Message& message) {
    std::array<uint32_t, 3> fields{};
    std::memcpy(fields.data(), message.payload, sizeof fields);
    return fields;
}

// Keeps the bits instead of converting the number: 0x3F800000 becomes 1.0f, not 1065353216.0f. T
// must be trivially copyable and no wider than four bytes, or the copy would read past the
// argument.
template <class T>
T bitsAs(uint32_t bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The points left of a start after the goals the other side delivered, never below 0 taken.
int32_t pointsLeft(int32_t start, uint64_t goals) {
    // The count is capped at 2^40 before the signed cast, so the subtraction cannot overflow. A
    // start of 20 with 3 goals leaves 17; a start of 3 with 5 goals leaves -2, which update's end
    // test still counts as lost.
    const int64_t left = int64_t{start} - static_cast<int64_t>(std::min<uint64_t>(goals, uint64_t{1} << 40));
    return static_cast<int32_t>(std::max<int64_t>(left, INT32_MIN));
}

// Null when the file gives no T or its state is neither Loaded nor Incomplete; the rejected
// instance is then deleted by its first owner.
template <class T>
std::unique_ptr<T> instanceOf(tq::ResourceManager& manager, const std::string& path) {
    std::unique_ptr<tq::Resource> made(manager.createInstance(path, false, tq::ResourceOwnership::Caller));
    T* typed = tq::resourceCast<T>(made.get());
    const bool readable =
        typed && (typed->state() == tq::ResourceState::Loaded || typed->state() == tq::ResourceState::Incomplete);
    if (!readable)
        return nullptr;
    // Both pointers name the same object, so the first owner lets go before the typed one takes
    // over; otherwise it would be deleted twice.
    made.release();
    return std::unique_ptr<T>(typed);
}

} // namespace

// The output is written after the checks have passed, so a refused message leaves the caller's
// struct as it was. A payload longer than twelve bytes is accepted and its tail ignored.
bool decodeFlagCreation(const tq::Message& message, FlagCreation& out) {
    if (message.size < kFlagMessageSize) {
        tq::logLine("ServerCreateFlag ignored: %u bytes", message.size);
        return false;
    }
    const std::array<uint32_t, 3> fields = fieldsOf(message);
    const FlagCreation read{bitsAs<float>(fields[0]), bitsAs<float>(fields[1]), bitsAs<int32_t>(fields[2])};
    // A NaN or infinite value would otherwise go straight into the flag's position.
    if (!std::isfinite(read.x) || !std::isfinite(read.heightOffset) || read.id < 1) {
        tq::logLine("ServerCreateFlag ignored: x %g, height %g, id %d", read.x, read.heightOffset, read.id);
        return false;
    }
    out = read;
    return true;
}

// Unit ids of 0 pass, since they stand for a unit not yet known; the object id is the one field
// that can cause a refusal here.
bool decodeFlagInteraction(const tq::Message& message, FlagInteraction& out) {
    if (message.size < kFlagMessageSize) {
        tq::logLine("ServerFlagInteract ignored: %u bytes", message.size);
        return false;
    }
    const std::array<uint32_t, 3> fields = fieldsOf(message);
    const FlagInteraction read{fields[0], fields[1], bitsAs<int32_t>(fields[2])};
    if (read.objectId < 1) {
        tq::logLine("ServerFlagInteract ignored: object id %d", read.objectId);
        return false;
    }
    out = read;
    return true;
}

// The handlers capture this mode, so they are dropped before the objects they use. The goals may
// be null after a refused read, and leaveWorld does nothing for a mode that was not bound.
GameCapture::~GameCapture() {
    subscriptions.clear();
    for (const auto& flag : flags)
        leaveWorld(*flag);
    for (const auto& flag : deadFlags)
        leaveWorld(*flag);
    for (CaptureModeGoal* goal : {goal1.get(), goal2.get()}) {
        if (goal)
            leaveWorld(*goal);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

tq::ResourceState GameCapture::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    readGameplay(element->FirstChildElement("gameplay"));
    const tinyxml2::XMLElement* goal = element->FirstChildElement("goal");
    const char* text = goal ? goal->GetText() : nullptr;
    const std::string path = text ? text : "";
    if (manager) {
        // Two separate instances of one file, because each goal keeps its own side, count and id.
        // Without a manager nothing is made here, and a fresh mode is refused below.
        goal1 = makeGoal(path, *manager);
        goal2 = makeGoal(path, *manager);
    }
    if (!goal1 || !goal2) {
        tq::logLine("Game mode %s refused: \"goal\" names no CaptureModeGoal (\"%s\")", getPath().c_str(),
                    path.c_str());
        goal1.reset();
        goal2.reset();
        return tq::ResourceState::Refused;
    }
    return GameBasic::readXml(element, manager);
}

void GameCapture::readGameplay(const tinyxml2::XMLElement* gameplay) {
    if (!gameplay)
        return;
    // Writes the field only after a successful, finite parse, so defaults survive bad text. Ranges
    // are not checked: a negative number is taken as it is. XML names are case-sensitive, so
    // "groundChance" needs its capital while its neighbours are all lower case.
    auto readDouble = [gameplay](const char* name, double& out) {
        double value = 0;
        const tinyxml2::XMLElement* child = gameplay->FirstChildElement(name);
        if (child && child->QueryDoubleText(&value) == tinyxml2::XML_SUCCESS && std::isfinite(value))
            out = value;
    };
    readDouble("spawninterval", spawnInterval);
    readDouble("intervalvariation", intervalVariation);
    readDouble("groundChance", groundChance);
    float spread = 0;
    const tinyxml2::XMLElement* x = gameplay->FirstChildElement("xvariation");
    if (x && x->QueryFloatText(&spread) == tinyxml2::XML_SUCCESS && std::isfinite(spread))
        xVariation = spread;
}

std::unique_ptr<CaptureModeGoal> GameCapture::makeGoal(const std::string& path, tq::ResourceManager& manager) {
    return path.empty() ? nullptr : instanceOf<CaptureModeGoal>(manager, path);
}

bool GameCapture::bindMatch(MatchContext& context) {
    if (!GameBasic::bindMatch(context))
        return false;
    // Both goals exist by now, because readXml refuses a mode file that leaves either one null.
    for (CaptureModeGoal* goal : {goal1.get(), goal2.get()})
        goal->bindMatch(context);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Start

void GameCapture::start(const std::vector<int32_t>& globalEffects) {
    GameBasic::start(globalEffects);
    // Flags still in play are known to the world by address, so they leave it before they are
    // deleted. The dead ones already left in takeOutDeadFlags and can simply be cleared.
    for (const auto& flag : flags)
        leaveWorld(*flag);
    flags.clear();
    deadFlags.clear();
    spawnClock = 0;
    flagRefusalLogged_ = false;
    shieldTowers();
    Tower* tower1 = context_->player(1)->tower.get();
    Tower* tower2 = context_->player(2)->tower.get();
    startPoints1 = tower1->maxHitpoints;
    startPoints2 = tower2->maxHitpoints;
    // Towers begin level with the points, so without a delivery the first update finds no
    // difference to apply.
    tower1->setHitpoints(startPoints1);
    tower2->setHitpoints(startPoints2);
    placeGoal(*goal1, 1);
    placeGoal(*goal2, 2);
    context_->state.matchTime = 0;
    // A spread of 0 puts this flag at x = 0 but still uses up the normal draw, so the sequence of
    // random draws is the same as for later flags.
    if (context_->role.authoritative)
        spawnFlag(0);
    // Old subscriptions go first; a second start would otherwise handle each message twice and,
    // for example, give healing back double.
    subscriptions.clear();
    subscriptions.push_back(context_->bus.subscribe("TowerHealing", [this](const tq::Message& message) {
        onTowerHealing(message);
        return true;
    }));
    subscriptions.push_back(context_->bus.subscribe("ServerCreateFlag", [this](const tq::Message& message) {
        onServerCreateFlag(message);
        return true;
    }));
    subscriptions.push_back(context_->bus.subscribe("ServerFlagInteract", [this](const tq::Message& message) {
        onServerFlagInteract(message);
        return true;
    }));
}

void GameCapture::shieldTowers() {
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = context_->player(side);
        if (Effect* shield = context_->world.spawnEffect(skill_keys::kTowerShield, Variant::Basic))
            shield->cast(player, player, nullptr, nullptr);
    }
}

void GameCapture::placeGoal(CaptureModeGoal& goal, int side) {
    Tower& tower = *context_->player(side)->tower;
    // The cast limits the assignment to the tq::Transform part, so anything a derived transform
    // adds on the goal stays as it was.
    static_cast<tq::Transform&>(goal.transform()) = tower.transform();
    goal.side = static_cast<uint64_t>(side);
    goal.goals = 0;
    goal.show();
    context_->world.addNeutralCollider(&goal, NeutralVisibility::Hidden);
}

// ---------------------------------------------------------------------------------------------
// Flags

float GameCapture::flagHeight(uint32_t draw, double groundChance, float rail) {
    // The modulo brings any 32-bit draw into 0 to 99. With a groundChance of 0.5, a draw of 151
    // becomes 0.51 and gives the rail, while 50 becomes 0.5 and stays on the ground, as the
    // comparison is strict.
    const float chance = static_cast<float>(draw % 100) * 0.01f;
    return static_cast<double>(chance) > groundChance ? rail : 0.0f;
}

void GameCapture::spawnFlag(float spread) {
    // The order of draws is fixed: x, height, then depth, half turn and tilt inside createFlag.
    // Reordering them changes the flags a given random sequence produces.
    const float x = context_->random.gaussian() * spread;
    const float height = flagHeight(context_->random.u32(), groundChance, context_->settings.aerialRail);
    CaptureModeFlag* flag = createFlag(x, height);
    if (!flag || !context_->role.authoritative || !context_->role.online)
        return;
    // The fields go out as x, height, id, the order decodeFlagCreation reads. Depth and tilt are
    // not sent, so a receiver draws its own.
    tq::Message message("HostCreateFlag");
    std::array<uint32_t, 3> fields{};
    std::memcpy(&fields[0], &x, sizeof x);
    std::memcpy(&fields[1], &height, sizeof height);
    std::memcpy(&fields[2], &flag->id, sizeof flag->id);
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    context_->bus.send(message);
}

CaptureModeFlag* GameCapture::createFlag(float x, float heightOffset) {
    std::unique_ptr<CaptureModeFlag> made =
        context_->resources ? instanceOf<CaptureModeFlag>(*context_->resources, flagFile) : nullptr;
    if (!made) {
        if (!flagRefusalLogged_)
            tq::logLine("Capture mode: no flag read from %s; no flag is placed this match", flagFile.c_str());
        flagRefusalLogged_ = true;
        return nullptr;
    }
    CaptureModeFlag& flag = *made;
    flag.bindMatch(*context_);
    // The list takes ownership first; the reference stays valid because moving the pointer does
    // not move the flag.
    flags.push_back(std::move(made));
    context_->world.addNeutralCollider(&flag, NeutralVisibility::Hidden);
    tq::Transform& place = flag.transform();
    tq::Vector3 at = place.position;
    at.x = x;
    // Height and depth are added to the position the flag file gave, whereas x replaces it.
    at.y += heightOffset;
    at.z += context_->random.gaussian() * kDepthSpread;
    place.moveTo(at);
    // Draws of 51 to 99 turn the flag round by 180 degrees, so 49 in 100 face the other way. The
    // tilt that follows runs from 0 to 9.9 degrees.
    if (static_cast<float>(context_->random.u32() % 100) * 0.01f > 0.5f)
        place.rotation = place.rotation * tq::Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, kNormaliseAxis);
    const float tilt = static_cast<float>(context_->random.u32() % 100) * kTiltStep;
    place.rotation =
        place.rotation * tq::Quaternion::fromAxisAngle(tilt * std::numbers::pi_v<float> * (1.0f / 180.0f), {0, 0, 1}, kNormaliseAxis);
    // The rotation was assigned directly, so the transform's version is raised by hand.
    ++place.version;
    flag.show(CaptureModeFlag::EntrySound::Played);
    return &flag;
}

// ---------------------------------------------------------------------------------------------
// Update

int32_t GameCapture::points(int side) const {
    // The indices cross on purpose: goal 2 counts what side 2 delivered, and that is what side 1
    // has lost.
    return side == 1 ? pointsLeft(startPoints1, goal2->goals) : pointsLeft(startPoints2, goal1->goals);
}

void GameCapture::update() {
    MatchState& state = context_->state;
    const double delta = context_->matchChannel().delta;
    state.matchTime += delta;
    const MatchRole& role = context_->role;
    // A guest with a live peer takes its scores from the towers as they stand, so the change below
    // is 0. Once the peer has left or failed, it counts from its own goals.
    const bool liveGuest = role.online && !role.authoritative && !role.peerLeft && !role.peerError;
    for (int side = 1; side <= 2; ++side) {
        Tower* tower = context_->player(side)->tower.get();
        int32_t& score = state.score[static_cast<size_t>(side - 1)];
        score = liveGuest ? tower->hitpoints : points(side);
        // The difference is signed: a tower at 20 with 19 points left is passed -1, and regained
        // points give a positive number. It is formed in 64 bits because two 32-bit extremes could
        // overflow.
        const int64_t change = int64_t{score} - tower->hitpoints;
        tower->applyDamage(static_cast<int32_t>(std::clamp<int64_t>(change, INT32_MIN, INT32_MAX)), HitpointBounds::Clamped,
                           HitLayer::Still);
    }
    updateMusic();
    if (state.score[0] <= 0 || state.score[1] <= 0) {
        playEndMusic(context_->match().endMatch(resultOfStanding(state.score[0] > 0, state.score[1] > 0)));
    } else if (role.authoritative) {
        spawnClock += delta;
        tickSpawnClock();
    }
    takeOutDeadFlags();
}

// The extra wait is drawn after the flag, so a match repeats its draws in the same order.
void GameCapture::tickSpawnClock() {
    if (spawnClock <= spawnInterval)
        return;
    spawnFlag(xVariation);
    // Subtracting keeps the overshoot instead of losing it. With the defaults, a clock at 40.5 and
    // a unit draw of 0.5, 45 comes off and leaves -4.5, so the next flag waits until the clock
    // passes 40 again. At most one flag appears per update.
    spawnClock -= static_cast<double>(context_->random.unit()) * intervalVariation + spawnInterval;
}

void GameCapture::takeOutDeadFlags() {
    // Moving the pointer out leaves a null entry, and the erase after the loop removes those;
    // erasing inside the loop would invalidate its iterators. The flag keeps its address in the
    // second list.
    for (auto& flag : flags) {
        if (flag->dead) {
            leaveWorld(*flag);
            deadFlags.push_back(std::move(flag));
        }
    }
    std::erase(flags, nullptr);
}

void GameCapture::leaveWorld(NeutralObject& object) {
    if (context_ && context_->worldManager)
        context_->worldManager->area.removeItem(&object);
}

void GameCapture::forceEnd(MatchResult result) {
    // A goal count equal to the other side's start brings its points to exactly 0, and a draw does
    // this for both sides. The floor of 0 stops a negative start from wrapping into a huge
    // unsigned count.
    if (result != MatchResult::Side2Won)
        goal1->goals = static_cast<uint64_t>(std::max(startPoints2, 0));
    if (result != MatchResult::Side1Won)
        goal2->goals = static_cast<uint64_t>(std::max(startPoints1, 0));
}

// ---------------------------------------------------------------------------------------------
// Messages

void GameCapture::onTowerHealing(const tq::Message& message) {
    const std::optional<TowerHealing> healing = readTowerHealing(message);
    if (!healing)
        return;
    // Healing takes back deliveries in tenths, rounded up: a fraction of 0.25 gives 3, so a count
    // of 5 drops to 2 and the healed side regains 3 points.
    const double given = std::ceil(healing->fraction * 10.0f);
    CaptureModeGoal& goal = healing->side < 1.5f ? *goal2 : *goal1;
    const double left = static_cast<double>(goal.goals) - given;
    // The count stops at 0, so healing cannot lift a side above its start. The upper cap keeps the
    // conversion to an unsigned integer in range.
    goal.goals = left <= 0 ? 0 : static_cast<uint64_t>(std::min(left, 1e15));
}

void GameCapture::onServerCreateFlag(const tq::Message& message) {
    FlagCreation creation;
    if (!decodeFlagCreation(message, creation))
        return;
    // A repeated message must not place a second flag under the same id, since objectWithId would
    // find just the first.
    const bool known = std::ranges::any_of(flags, [&](const auto& flag) { return flag->id == creation.id; });
    if (known)
        return;
    if (CaptureModeFlag* flag = createFlag(creation.x, creation.heightOffset))
        flag->id = creation.id;
}

void GameCapture::onServerFlagInteract(const tq::Message& message) {
    FlagInteraction interaction;
    if (!decodeFlagInteraction(message, interaction))
        return;
    NeutralObject* object = objectWithId(interaction.objectId);
    if (!object) {
        tq::logLine("ServerFlagInteract ignored: no object %d", interaction.objectId);
        return;
    }
    if (Elemental* unit = unitWithNetIds(interaction)) {
        object->interact(*unit);
        return;
    }
    // A drop; a goal without a known unit has nothing to do.
    if (auto* flag = dynamic_cast<CaptureModeFlag*>(object))
        flag->setVisible(!flag->dead);
}

NeutralObject* GameCapture::objectWithId(int32_t id) {
    if (goal1->id == id)
        return goal1.get();
    if (goal2->id == id)
        return goal2.get();
    // Dead flags are not searched, so a late message about one ends in the caller's log line.
    const auto found = std::ranges::find_if(flags, [id](const auto& flag) { return flag->id == id; });
    return found == flags.end() ? nullptr : found->get();
}

// An id of 0 is a unit the sender has not learnt: it names none.
Elemental* GameCapture::unitWithNetIds(const FlagInteraction& ids) {
    // The local id is tried first, over both sides' units. If it matches none, the sender's id
    // still gets its chance below.
    if (ids.localNetId != 0) {
        for (int side = 1; side <= 2; ++side) {
            for (const auto& unit : context_->player(side)->units()) {
                if (unit->netId == ids.localNetId)
                    return unit.get();
            }
        }
    }
    return ids.senderNetId != 0 ? context_->world.findElementalByNetKey(ids.senderNetId, 1) : nullptr;
}
