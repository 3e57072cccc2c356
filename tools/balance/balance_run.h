#pragma once

#include "game/rules/skill.h"

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

// The balance program: seeded matches of two computers (the balanced brain on both sides) with
// random legal spell builds, over the match harness, and the report of who won them by element,
// side, game mode and skill. Matches run one after another on the calling thread, in the game's
// data folder (the working directory).
namespace tq::balance {

// 0 air, 1 water, 2 fire, 3 earth; kNoElement for a side whose skills share no one element most.
inline constexpr int kElements = 4;
inline constexpr int kNoElement = 4;

// A skill a draft may hold (an elemental, a spell, an enchant or a buff): its key, the element it
// costs and whether it makes a unit.
struct DraftableKey {
    int key = 0;
    int element = kNoElement;
    bool unit = false;
};

// The draftable keys of the spellbook's recipes, ascending, each with the element its skill file
// costs. Empty, with a log line, when the recipes cannot be read.
std::vector<DraftableKey> readDraftableKeys();

// The keys a match definition locks out of the draft: the "lockskill" ids of the file itself and
// of its first global effect that is not a ban.
std::vector<int> lockedKeys(const std::string& profilePath);

// A game mode's share of the run: its name, its test match, how many matches it plays and the
// tower hit points (points in the capture mode) both sides start with.
struct ModePlan {
    std::string name;
    std::string profile;
    int matches = 0;
    int towerHp = 0;
};

// The full run: 2,000 combat, 500 king and 500 capture matches, short ones of 3 tower hit points
// (as the computer matches of the tests play), so that two computers that hold each other off
// still end within the frame limit.
std::vector<ModePlan> fullRun();

// A side's build: 8 to 12 distinct keys of the pool, none locked: the tier-1 elementals every
// player knows from the start (as every shipped spell build holds them), then draws of the other
// keys, half of them rounded up of an element the generator leans to, so that sides of every
// element meet. The draw is a function of the seed.
std::vector<int> drawBuild(uint32_t seed, std::span<const DraftableKey> pool, std::span<const int> locked);

// The element most of the build's keys cost; kNoElement on a tie.
int buildElement(std::span<const int> build, std::span<const DraftableKey> pool);

// One match of the run: the mode's index in the plan, its number in the mode, the harness seed
// and both sides' builds. Matches 2n and 2n + 1 of a mode play one pair of builds with the sides
// swapped, on one seed.
struct MatchPlan {
    size_t mode = 0;
    int number = 0;
    uint32_t seed = 0;
    std::array<std::vector<int>, 2> builds;
};
MatchPlan planMatch(size_t mode, int number, std::span<const DraftableKey> pool, std::span<const int> locked);

// A cast the side refused a brain: the key of the slot (0: none) and the answer.
struct Refusal {
    int key = 0;
    CastResult result = CastResult::Cast;
};

// How a match went: its winner (1, 2; 0 a tie; -1 when it did not start or reached the frame
// limit), the frame it ended on, the keys each side's brain cast at least once, the casts the sides
// refused the brains and the failure lines it logged.
struct MatchRecord {
    MatchPlan plan;
    int winner = -1;
    int endFrame = -1;
    std::array<std::set<int>, 2> castKeys;
    std::vector<Refusal> refusals;
    std::string failures;
};

// Every match ends before this frame (ten minutes of play).
inline constexpr int kFrameLimit = 36'000;

// Plays the plan in a harness of its own with the mode's match definition.
MatchRecord playMatch(const ModePlan& mode, MatchPlan plan);

// The report of a run, as markdown: per mode, per element, per side and per key (with the share
// of the sides holding it whose brain cast it), the refused casts, the aims met and missed, and the run's time.
struct RunSummary {
    std::vector<ModePlan> modes;
    std::vector<MatchRecord> records;
    std::vector<DraftableKey> pool;
    double seconds = 0;
};
std::string reportOf(const RunSummary& run);
// Whether every aim of the run is met.
bool aimsMet(const RunSummary& run);

} // namespace tq::balance
