#include "game/player/player_profile.h"

#include "engine/core/assert.h"
#include "engine/core/name_id.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "game/player/achievements_control.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

constexpr int32_t kVictory = 1;
constexpr int32_t kEndlessMode = 2;
constexpr int32_t kOnlinePenaltyModes[] = {1, 4, 5};
// The star table must be this large before the full-star achievements are looked at; all
// three stars on this many matches, or any one count on the larger number, unlock them.
constexpr size_t kStarEntriesForAllThree = 36;
constexpr size_t kStarEntriesForOneCount = 39;
constexpr int32_t kHardStars = 3;

// A reward comes from match data: a negative amount adds nothing, and the sum stops at the top
// instead of wrapping.
uint32_t addReward(uint32_t value, int32_t amount) {
    if (amount <= 0)
        return value;
    const uint64_t sum = uint64_t{value} + static_cast<uint64_t>(amount);
    return static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

// The points level n needs.
uint64_t levelPoints(uint64_t n) { return 10 * n * (n + 9); }

// Whether a beats b: higher difficulty, then higher score, then the better time, which is the
// longer one when b was an endless match. Equal in all three is not better.
bool beats(const MatchRecord& a, const MatchRecord& b) {
    if (a.difficulty != b.difficulty)
        return a.difficulty > b.difficulty;
    if (a.blueScore != b.blueScore)
        return a.blueScore > b.blueScore;
    return b.modeID == kEndlessMode ? a.matchTime > b.matchTime : a.matchTime < b.matchTime;
}

void unlockAchievement(uint32_t index) {
    if (AchievementsControl* control = AchievementsControl::global.load())
        control->unlock(index);
}

// At least two digits, with a leading zero: "01" ... "99", "100" ...
std::string tipNumber(uint8_t tip) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(tip));
    return text;
}

void showTip(tq::StringTable& table, const std::string& number) {
    table.setValue("TipMessage", "@Tip" + number + "@");
    table.setValue("TipQuote", "@TipQuote" + number + "@");
}

} // namespace

void PlayerProfile::addRewards(int32_t experience, int32_t reagentsAdded, int32_t cluesAdded) {
    pve = addReward(pve, experience);
    if (spellbookComplete) {
        reagents = 0;
        clues = 0;
    } else {
        reagents = addReward(reagents, reagentsAdded);
        clues = addReward(clues, cluesAdded);
    }
    tq::StringTable* table = tq::StringTable::current.load();
    if (!table)
        return;
    table->setValue("DiscoveredSpellsCount", static_cast<uint64_t>(knownSkillCount()));
    table->setValue("TotalSpellsCount", kDiscoverableSkills);
    table->setValue("ReagentsCount", reagents);
    table->setValue("CluesCount", clues);
}

KnownSkill* PlayerProfile::findSkill(int32_t key) {
    const auto found = skillIndex.find(key);
    return found == skillIndex.end() ? nullptr : &skills[found->second];
}

const KnownSkill* PlayerProfile::findSkill(int32_t key) const {
    const auto found = skillIndex.find(key);
    return found == skillIndex.end() ? nullptr : &skills[found->second];
}

void PlayerProfile::setKnownSkill(int32_t key, SkillNews news, SkillLook look) {
    if (key == 0)
        return;
    if (KnownSkill* known = findSkill(key)) {
        known->isNew = static_cast<uint8_t>(news);
        known->useSkin = static_cast<uint8_t>(look);
        return;
    }
    skillIndex.emplace(key, skills.size());
    skills.push_back({.key = key, .useSkin = static_cast<uint8_t>(look), .isNew = static_cast<uint8_t>(news)});
    TQ_ASSERT(skillIndex.size() == skills.size());
}

uint8_t PlayerProfile::skillSkin(int32_t key) const {
    const KnownSkill* known = findSkill(key);
    return known ? known->useSkin : 0;
}

bool PlayerProfile::toggleSkin(int32_t key) {
    KnownSkill* known = findSkill(key);
    if (!known)
        return false;
    known->useSkin = known->useSkin ? 0 : 1;
    return known->useSkin != 0;
}

void PlayerProfile::setStars(uint32_t matchId, int32_t newStars) {
    int32_t& entry = stars[matchId];
    if (entry >= newStars)
        return;
    entry = newStars;
    if (stars.size() < kStarEntriesForAllThree)
        return;
    const auto reached = static_cast<size_t>(
        std::count_if(stars.begin(), stars.end(), [newStars](const auto& match) { return match.second >= newStars; }));
    const bool allThree = newStars >= kHardStars && reached >= kStarEntriesForAllThree;
    const bool onEveryMatch = reached >= kStarEntriesForOneCount;
    if ((newStars >= 1 && onEveryMatch) || allThree)
        unlockAchievement(AchievementsControl::kFullEasyStars);
    if ((newStars >= 2 && onEveryMatch) || allThree)
        unlockAchievement(AchievementsControl::kFullNormalStars);
    if (allThree)
        unlockAchievement(AchievementsControl::kFullHardStars);
}

int32_t PlayerProfile::starsOf(std::string_view matchPath) const {
    const auto found = stars.find(tq::hashTypeName(matchPath));
    return found == stars.end() ? -1 : found->second;
}

int64_t PlayerProfile::starsTotal() const {
    int64_t total = 0;
    for (const auto& [match, count] : stars)
        total += std::max(count, 0);
    return total - static_cast<int64_t>(std::min<size_t>(stars.size(), 3));
}

void PlayerProfile::addMatchRecord(const MatchRecord& record) {
    matches.push_back(record);
    lastPlayedBrall = static_cast<int32_t>(record.matchID);
}

const MatchRecord* PlayerProfile::bestVictory(uint32_t matchId) const {
    const MatchRecord* best = nullptr;
    for (const MatchRecord& stored : matches)
        if (stored.matchID == matchId && stored.matchResultCode == kVictory && (!best || beats(stored, *best)))
            best = &stored;
    return best;
}

bool PlayerProfile::isBestResult(const MatchRecord& result) const {
    // Without a stored victory the best counts as easy, score 0, time 0, mode 0.
    const MatchRecord* best = bestVictory(result.matchID);
    return beats(result, best ? *best : MatchRecord{});
}

bool PlayerProfile::markAchievement(int32_t id) {
    if (std::find(achievements.begin(), achievements.end(), id) != achievements.end())
        return false;
    achievements.push_back(id);
    save();
    return true;
}

// Remembered ids come from the file: one outside the draft's table is skipped like a taken one.
bool PlayerProfile::isOfferable(int32_t id, std::span<const int32_t> banned) const {
    return id >= 0 && id < kGlobalEffectCount && std::find(lastGEs.begin(), lastGEs.end(), id) == lastGEs.end() &&
           std::find(banned.begin(), banned.end(), id) == banned.end();
}

bool PlayerProfile::anyOfferable(std::span<const int32_t> banned) const {
    for (int32_t id = 0; id < kGlobalEffectCount; ++id) {
        if (isOfferable(id, banned))
            return true;
    }
    return false;
}

void PlayerProfile::offerGlobalEffects(std::span<const int32_t> banned) {
    const std::vector<int32_t> remembered = std::exchange(lastGEs, {});
    // A normal draw, not a uniform one: "none" comes first in about 69 % of fresh offers.
    if (remembered.empty() && tq::randomGaussian() <= noGEChance)
        lastGEs.push_back(kNoGlobalEffect);
    auto next = remembered.begin();
    while (lastGEs.size() < kOfferSize) {
        int32_t candidate;
        if (next != remembered.end()) {
            candidate = *next++;
        } else {
            // A ban list may leave fewer ids than the offer wants: drawing on would never end.
            if (!anyOfferable(banned))
                return;
            candidate = static_cast<int32_t>(tq::RandomU32() % kGlobalEffectCount);
        }
        if (isOfferable(candidate, banned))
            lastGEs.push_back(candidate);
    }
}

void PlayerProfile::nextTip() {
    ++lastTip;
    const std::string number = tipNumber(lastTip);
    tq::StringTable* table = tq::StringTable::current.load();
    if (table && table->contains("Tip" + number)) {
        showTip(*table, number);
        return;
    }
    lastTip = 1;
    if (table)
        showTip(*table, tipNumber(lastTip));
}

// Sums in 64 bits: the level of any 32-bit pve is reached by level 1,084, where a 32-bit sum
// would have wrapped and never passed it.
ExperienceLevel PlayerProfile::level() const {
    uint64_t before = 0;
    for (uint64_t n = 1;; ++n) {
        const uint64_t needed = levelPoints(n);
        if (pve < before + needed)
            return {.level = static_cast<uint32_t>(n),
                    .currXP = static_cast<uint32_t>(pve - before),
                    .nextXP = static_cast<uint32_t>(needed)};
        before += needed;
    }
}

void PlayerProfile::applyOnlinePenalty() {
    if (std::find(std::begin(kOnlinePenaltyModes), std::end(kOnlinePenaltyModes), lastPlayedOnlineBrall) ==
        std::end(kOnlinePenaltyModes))
        return;
    if (pvp > 0)
        --pvp;
    lastPlayedOnlineBrall = kNoOnlineMatch;
}

std::string PlayerProfile::elementNameKey() const {
    const std::string token = userName + "Element";
    const tq::StringTable* table = tq::StringTable::current.load();
    return table ? table->expand("@" + token + "@") : token;
}
