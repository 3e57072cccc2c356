/*
 * Runs a match in which lane control drains one score per side, with the towers serving as the
 * display of those scores. Reading the file sets the interval and the factors, start turns the
 * towers' hit points into starting scores, and update gathers frame time until a scoring step is
 * due. Such a step works out an amount from the lanes, takes it from one side and writes both
 * scores back to the towers. The two scores are the shared state: scoring, healing messages and a
 * forced end change them, and update acts on a score at 0 when it next runs.
 */
#include "game/rules/game_king.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/tower.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower_healing.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

TQ_REGISTER_RESOURCE(GameKing, "GC04");

namespace {

using tinyxml2::XMLElement;

// The zone-capacity global effect every king match carries.
constexpr int32_t kZoneCapacity = 96;
// A healing names side 1 below this, side 2 from it up.
constexpr float kSideTwoFrom = 1.5f;

constexpr double kLowest = std::numeric_limits<int32_t>::min();
constexpr double kHighest = std::numeric_limits<int32_t>::max();

// The clamp works on doubles before the cast, because converting an out-of-range double to an
// integer is undefined: 3e9 becomes 2147483647. A NaN passes through the clamp, so callers have to
// rule it out first.
int32_t toInt32(double value) { return static_cast<int32_t>(std::clamp(value, kLowest, kHighest)); }

// The next whole number up; a score that is no number shows 0.
int32_t shownScore(double score) { return std::isnan(score) ? 0 : toInt32(std::ceil(score)); }

// The text of the named child read with the format; false when absent or unreadable.
template <class T>
bool readChild(const XMLElement* parent, const char* name, const char* format, T& out) {
    // A null parent, as from a file with no "gameplay", counts as an absent child.
    const XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = child ? child->GetText() : nullptr;
    T read{};
    // The result goes to a local first, so the caller's default survives a failed read.
    if (!text || std::sscanf(text, format, &read) != 1)
        return false;
    out = read;
    return true;
}

} // namespace

tq::ResourceState GameKing::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readGameplay(element->FirstChildElement("gameplay"));
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too. An infinite interval would never be reached by the gathered time.
    if (!(evaluation > 0) || !std::isfinite(evaluation)) {
        tq::logLine("Game mode %s refused: \"evaluation\" is no number of seconds above 0", getPath().c_str());
        return tq::ResourceState::Refused;
    }
    return GameBasic::readXml(element, manager);
}

// A number that is not finite would turn every score into one that is not either: it is ignored.
void GameKing::readGameplay(const XMLElement* gameplay) {
    readChild(gameplay, "evaluation", "%lf", evaluation);
    readChild(gameplay, "scoremult", "%d", scoreMult);
    const std::pair<const char*, double*> factors[] = {{"scorefeed", &scoreFeed}, {"attenuation", &attenuation}};
    for (const auto& [name, field] : factors) {
        // Read into a copy, since the format also accepts text such as "inf" that must not reach
        // the field.
        double read = *field;
        if (!readChild(gameplay, name, "%lf", read))
            continue;
        if (std::isfinite(read))
            *field = read;
        else
            tq::logLine("Game mode %s: \"%s\" ignored, not a finite number", getPath().c_str(), name);
    }
}

void GameKing::start(const std::vector<int32_t>& globalEffects) {
    castGlobalEffects({kZoneCapacity});
    GameBasic::start(globalEffects);
    score1 = score2 = evaluationClock = 0;
    // The restart deleted the earlier run's marker.
    drainMarkerSerial = 0;
    for (int side = 1; side <= 2; ++side)
        castTowerShield(*context_->player(side));
    startScore1 = setStartScore(1);
    startScore2 = setStartScore(2);
    score1 = startScore1;
    score2 = startScore2;
    context_->state.matchTime = 0;
    healingSubscription = context_->bus.subscribe(
        "TowerHealing", [this](const tq::Message& message) { return onTowerHealing(message); });
}

// A side without a tower starts at 0, which the first update takes as a lost side.
int32_t GameKing::setStartScore(int side) {
    Tower* tower = context_->player(side)->tower.get();
    if (!tower)
        return 0;
    // Multiplied as doubles so that a large product is clamped instead of overflowing: a
    // multiplier of 10 and 3000 hit points give 30000.
    const int32_t start = toInt32(static_cast<double>(scoreMult) * tower->hitpoints);
    tower->setHitpoints(start);
    return start;
}

void GameKing::update() {
    updateMusic();
    // Tested before any time is added, so a score drained to 0 in one update ends the match in the
    // next. The scores are written first, so the towers show the final standing.
    if (score1 <= 0 || score2 <= 0) {
        writeScores();
        finish(resultOfStanding(score1 > 0, score2 > 0));
        return;
    }
    const double frame = context_->matchChannel().delta;
    context_->state.matchTime += frame;
    evaluationClock += frame;
    if (evaluationClock < evaluation)
        return;
    // With a balance of -2, an attenuation of 1, a feed of 10 and 5.02 seconds gathered, the
    // amount is 2 * 50.2 = 100.4. The sign is dropped for the power, as a negative base with a
    // fractional exponent gives NaN; drain uses the sign to pick the side.
    const float balance = controlBalance();
    // The whole gathered time counts, which may be somewhat more than one interval.
    double amount = std::pow(static_cast<double>(std::fabs(balance)), attenuation) * (evaluationClock * scoreFeed);
    // A balance of 0 with a negative attenuation gives infinity, and infinity times a feed of 0
    // gives NaN, which would spoil a score for good.
    if (std::isnan(amount))
        amount = 0;
    // The amount is 0 here but drain still runs, so the marker follows the lanes on a guest as
    // well.
    if (followsHost()) {
        amount = 0;
        score1 = context_->player(1)->tower ? context_->player(1)->tower->hitpoints : 0;
        score2 = context_->player(2)->tower ? context_->player(2)->tower->hitpoints : 0;
    }
    drain(balance, amount);
    evaluationClock -= evaluation;
    writeScores();
}

float GameKing::controlBalance() const {
    float balance = 0;
    for (const BoardLane& lane : context_->board.lanes)
        balance += lane.captureValue;
    return balance;
}

bool GameKing::followsHost() const {
    const MatchRole& role = context_->role;
    // Once the peer has left or failed, this is false and the guest works out the scores itself.
    return role.online && !role.authoritative && !role.peerLeft && !role.peerError;
}

void GameKing::drain(float balance, double amount) {
    if (balance < 0) {
        score2 -= amount;
        markDrained(2);
    } else if (balance > 0) {
        score1 -= amount;
        // Called even for an amount of 0, since the marker depends on the balance alone.
        markDrained(1);
    } else if (balance == 0) {
        expireMarker();
    }
}

// A side that carries a marker already (this mode's or another's) gets no second one.
void GameKing::markDrained(int side) {
    GamePlayer* drained = context_->player(side);
    const bool marked = std::any_of(drained->effects().begin(), drained->effects().end(), [](const Effect* effect) {
        return effect && effect->key() == skill_keys::kDrainMarker;
    });
    if (marked)
        return;
    // When control swings to the other side, the old marker ends before the new one is made. This
    // also sets the serial to 0, which is what remains if no effect can be spawned.
    expireMarker();
    Effect* marker = context_->world.spawnEffect(skill_keys::kDrainMarker, Variant::Basic);
    if (!marker)
        return;
    drainMarkerSerial = marker->serial;
    marker->cast(drained, drained, nullptr, nullptr);
}

void GameKing::expireMarker() {
    // Looked up before the serial is cleared, as the serial is the way to find it.
    Effect* marker = drainMarker();
    if (marker && marker->isAttached())
        marker->expire();
    drainMarkerSerial = 0;
}

Effect* GameKing::drainMarker() const {
    if (drainMarkerSerial == 0 || !context_)
        return nullptr;
    return context_->world.findEffect(drainMarkerSerial);
}

void GameKing::writeScores() {
    const double scores[2] = {score1, score2};
    for (int side = 1; side <= 2; ++side) {
        // The difference from the tower's present hit points is what gets applied: a score of
        // 900.2 shows as 901, and a tower at 1000 receives -99.
        const int32_t shown = shownScore(scores[side - 1]);
        context_->state.score[static_cast<size_t>(side - 1)] = shown;
        Tower* tower = context_->player(side)->tower.get();
        if (tower)
            tower->applyDamage(toInt32(static_cast<double>(shown) - tower->hitpoints), HitpointBounds::Clamped,
                               HitLayer::Still);
    }
}

void GameKing::forceEnd(MatchResult result) {
    if (result != MatchResult::Side2Won)
        score2 = 0;
    if (result != MatchResult::Side1Won)
        score1 = 0;
}

void GameKing::updateMusic() { advanceMusic(score1 + score2, towerMaximum(1) + towerMaximum(2)); }

// The fraction is of the side's starting score, taken in single precision and rounded up.
bool GameKing::onTowerHealing(const tq::Message& message) {
    const std::optional<TowerHealing> healing = readTowerHealing(message);
    if (!healing)
        return true;
    const bool sideOne = healing->side < kSideTwoFrom;
    double& score = sideOne ? score1 : score2;
    const int32_t start = sideOne ? startScore1 : startScore2;
    // For a start of 1001 and a fraction of 0.25, 250.25 rounds up to 251; a score of 900 then
    // stops at 1001. The tower itself follows at the next writeScores.
    score += std::ceil(static_cast<float>(start) * healing->fraction);
    score = std::min(score, static_cast<double>(start));
    return true;
}
