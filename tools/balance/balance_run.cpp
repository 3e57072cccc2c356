/*
 * Plays matches between two computer players with random builds and judges how even the results
 * are. readDraftableKeys() and lockedKeys() settle what may be drawn, planMatch() turns a mode and
 * a match number into two builds and a seed, and playMatch() plays that plan and returns a record.
 * Once the caller has gathered the records in a RunSummary, reportOf() and aimsMet() both judge
 * them through totalsOf() and aimsOf(), so text and verdict agree. With the same pool and locked
 * keys, a mode and number give the same plan. Data paths are relative to the working directory.
 */
#include "tools/balance/balance_run.h"

#include "engine/core/log.h"
#include "game/ai/ai_brain.h"
#include "game/player/quorvy_data.h"
#include "game/rules/game_player.h"
#include "game/rules/match_result.h"
#include "game/rules/skill.h"
#include "tests/support/failure_lines.h"
#include "tests/support/log_capture.h"
#include "tests/support/match_harness.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace tq::balance {
namespace {

constexpr const char* kBrain = "data/ai/brains/balanced.xml";
// Indexed by element number, with the entry for no element last; kCostAttributes below must keep
// the same order.
constexpr const char* kElementNames[] = {"air", "water", "fire", "earth", "none"};
constexpr const char* kCostAttributes[] = {"air", "water", "fire", "earth"};
constexpr int kShortMatch = 3;
constexpr int kMinBuild = 8;
constexpr int kMaxBuild = 12;
// Seconds of play in a frame of the harness.
constexpr double kFrameSeconds = 1.0 / 60.0;

// The aims the run is held to, as percentages of decided matches.
constexpr double kElementLow = 45, kElementHigh = 55;
constexpr double kSideLow = 48, kSideHigh = 52;
constexpr double kKeyLow = 35, kKeyHigh = 65;
constexpr int kKeyMinSides = 100;

// The element a skill file costs: the first of air, water, fire and earth it gives above 0.
int costElement(int key) {
    char path[64];
    // Key 304 gives data/skills/03_04/skill.xml.
    std::snprintf(path, sizeof path, "data/skills/%02d_%02d/skill.xml", key / 100, key % 100);
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return kNoElement;
    const tinyxml2::XMLElement* cost = document.RootElement()->FirstChildElement("cost");
    // The first element with a cost decides, not the dearest: a file costing water 1 and earth 3
    // counts as water. Without a cost element the loop does not run.
    for (int element = 0; cost && element < kElements; ++element)
        if (cost->IntAttribute(kCostAttributes[element]) > 0)
            return element;
    return kNoElement;
}

bool draftable(const std::string& category) {
    return category == "Elemental" || category == "Spell" || category == "Enchant" || category == "Buff";
}

// The comma-separated ids of the "lockskill" child of the file's root, appended.
void appendLockskill(const std::string& path, std::vector<int>& keys) {
    tinyxml2::XMLDocument document;
    if (path.empty() || document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return;
    const tinyxml2::XMLElement* lock = document.RootElement()->FirstChildElement("lockskill");
    const char* ids = lock ? lock->Attribute("id") : nullptr;
    std::istringstream list(ids ? ids : "");
    // atoi gives 0 for text that does not start with a number, so such entries and empty ones drop
    // out: "12,,x,305" adds 12 and 305.
    for (std::string id; std::getline(list, id, ',');)
        if (const int key = std::atoi(id.c_str()); key > 0)
            keys.push_back(key);
}

// A draw below the bound; the modulo keeps the sequence the same on every standard library.
size_t below(std::mt19937& random, size_t bound) { return static_cast<size_t>(random() % bound); }

// Takes a random key of the candidates that the build lacks into it; false when none is left.
bool takeOne(std::mt19937& random, std::vector<int>& candidates, std::vector<int>& build) {
    // drawBuild() passes two lists that overlap, so a key taken from one has to be removed from
    // the other before the next draw, or it could enter the build twice.
    std::erase_if(candidates, [&build](int key) { return std::find(build.begin(), build.end(), key) != build.end(); });
    // This also keeps below() from a bound of 0, which its modulo cannot take.
    if (candidates.empty())
        return false;
    const size_t at = below(random, candidates.size());
    build.push_back(candidates[at]);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Sides count from 1 and brains from 0. Gives null when the side's brain is not an AIBrain.
AIBrain* brainOf(tq::test::MatchHarness& harness, int side) {
    return dynamic_cast<AIBrain*>(harness.match().brains[static_cast<size_t>(side - 1)].get());
}

// Gives 0 for a slot that is empty or out of range, so a refused cast from such a slot is reported
// under key 0.
int keyInSlot(const GamePlayer& side, int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= side.skills.size() || !side.skills[static_cast<size_t>(slot)])
        return 0;
    return side.skills[static_cast<size_t>(slot)]->key();
}

// Frames until the match ends or the frame limit; the winner and the end frame of an end.
void playToEnd(tq::test::MatchHarness& harness, MatchRecord& record) {
    for (int frame = 1; frame < kFrameLimit && harness.match().inProgress; ++frame)
        harness.frame();
    // A match that ran out of frames, or ended without a result, keeps the winner the record
    // started with.
    if (!harness.match().inProgress && harness.match().lastResult) {
        record.winner = winnerOf(*harness.match().lastResult);
        record.endFrame = harness.frameNumber();
    }
}

// A whole of 0 gives 0.0 instead of dividing by zero, so an element with no decided match misses
// its aim of 45 to 55.
double percent(int64_t part, int64_t whole) { return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

bool within(double value, double low, double high) { return value >= low && value <= high; }

// Won and lost decided matches.
struct Tally {
    int64_t won = 0;
    int64_t lost = 0;
    int64_t decided() const { return won + lost; }
    double rate() const { return percent(won, decided()); }
};

// What the records add up to.
struct Totals {
    // The extra slot collects the sides without one leading element.
    std::array<Tally, kElements + 1> elements{};
    Tally side1;
    std::map<int, Tally> keys;
    // Per key: the sides of finished or unfinished matches that held it, and those whose brain cast it.
    std::map<int, std::pair<int64_t, int64_t>> casts;
    int64_t failing = 0;
    int64_t unfinished = 0;
};

// Adds up the records in one pass. A winner below 0 means unfinished, 0 a tie, and 1 or 2 the
// winning side; writeModes() relies on the same values.
Totals totalsOf(const RunSummary& run) {
    Totals totals;
    for (const MatchRecord& record : run.records) {
        if (!record.failures.empty())
            ++totals.failing;
        if (record.winner < 0)
            ++totals.unfinished;
        for (size_t side = 0; side < 2; ++side)
            for (int key : record.plan.builds[side]) {
                // Casts are counted before ties and unfinished matches are skipped, so the share
                // covers every side that held the key.
                ++totals.casts[key].first;
                totals.casts[key].second += record.castKeys[side].count(key) ? 1 : 0;
            }
        if (record.winner != 1 && record.winner != 2)
            continue;
        (record.winner == 1 ? totals.side1.won : totals.side1.lost) += 1;
        for (int side = 1; side <= 2; ++side) {
            const std::vector<int>& build = record.plan.builds[static_cast<size_t>(side - 1)];
            const bool won = record.winner == side;
            // A decided match adds one win and one loss. If fire beats water, fire gains a win and
            // water a loss; if fire meets fire, it gains both, which pulls its rate towards 50 %.
            Tally& element = totals.elements[static_cast<size_t>(buildElement(build, run.pool))];
            (won ? element.won : element.lost) += 1;
            for (int key : build)
                (won ? totals.keys[key].won : totals.keys[key].lost) += 1;
        }
    }
    return totals;
}

struct Aim {
    std::string text;
    bool met = false;
};

std::vector<Aim> aimsOf(const RunSummary& run, const Totals& totals) {
    std::vector<Aim> aims;
    bool elementsMet = true;
    // Sides without a leading element are left out of this aim.
    for (int element = 0; element < kElements; ++element)
        elementsMet = elementsMet && within(totals.elements[static_cast<size_t>(element)].rate(), kElementLow, kElementHigh);
    // The percentages in these texts are written out, so they must be changed together with the
    // constants above.
    aims.push_back({"each element wins 45-55 % of its decided matches", elementsMet});
    aims.push_back({"side 1 wins 48-52 %", within(totals.side1.rate(), kSideLow, kSideHigh)});
    std::string outliers;
    for (const auto& [key, tally] : totals.keys)
        if (tally.decided() >= kKeyMinSides && !within(tally.rate(), kKeyLow, kKeyHigh))
            outliers += " " + std::to_string(key);
    aims.push_back({"every key met in 100 sides or more wins 35-65 %" + (outliers.empty() ? "" : " (not:" + outliers + ")"),
                    outliers.empty()});
    aims.push_back({"no failure line in any match's log", totals.failing == 0});
    // Without the second test a run of no matches would meet this aim.
    aims.push_back({"every match ends with a result", totals.unfinished == 0 && !run.records.empty()});
    return aims;
}

std::string fixed(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void writeModes(std::ostringstream& out, const RunSummary& run) {
    out << "| mode | matches | side 1 won | side 2 won | ties | unfinished | median length (s) | refused casts |\n"
        << "|------|---------|------------|------------|------|------------|-------------------|---------------|\n";
    for (size_t mode = 0; mode < run.modes.size(); ++mode) {
        std::array<int64_t, 4> results{};
        std::vector<int> ends;
        int64_t refused = 0;
        for (const MatchRecord& record : run.records) {
            if (record.plan.mode != mode)
                continue;
            // The winner, from -1 to 2, is shifted to a place from 0 to 3: unfinished, tie, side
            // 1, side 2.
            ++results[static_cast<size_t>(record.winner + 1)];
            if (record.winner >= 0)
                ends.push_back(record.endFrame);
            refused += static_cast<int64_t>(record.refusals.size());
        }
        std::sort(ends.begin(), ends.end());
        // For an even count this is the upper of the two middle values: ends of 600, 1200, 1800
        // and 2400 frames give 1800 / 60 = 30.0 seconds.
        const double median = ends.empty() ? 0 : ends[ends.size() / 2] * kFrameSeconds;
        out << "| " << run.modes[mode].name << " | " << results[0] + results[1] + results[2] + results[3] << " | "
            << results[2] << " | " << results[3] << " | " << results[1] << " | " << results[0] << " | " << fixed(median)
            << " | " << refused << " |\n";
    }
}

void writeElements(std::ostringstream& out, const Totals& totals) {
    out << "\n| side's element | decided | won | won % |\n|----------------|---------|-----|-------|\n";
    for (size_t element = 0; element < totals.elements.size(); ++element) {
        const Tally& tally = totals.elements[element];
        out << "| " << kElementNames[element] << " | " << tally.decided() << " | " << tally.won << " | "
            << fixed(tally.rate()) << " |\n";
    }
    out << "| side 1 | " << totals.side1.decided() << " | " << totals.side1.won << " | " << fixed(totals.side1.rate())
        << " |\n";
}

// The refused casts by key and answer, most first.
void writeRefusals(std::ostringstream& out, const RunSummary& run) {
    std::map<std::pair<int, CastResult>, int64_t> counts;
    for (const MatchRecord& record : run.records)
        for (const Refusal& refusal : record.refusals)
            ++counts[{refusal.key, refusal.result}];
    if (counts.empty())
        return;
    std::vector<std::pair<std::pair<int, CastResult>, int64_t>> sorted(counts.begin(), counts.end());
    // The map lists keys in ascending order, and the stable sort keeps that order among equal
    // counts.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    out << "\nRefused casts:\n\n| key | answer | casts |\n|-----|--------|-------|\n";
    for (const auto& [what, count] : sorted)
        out << "| " << what.first << " | " << castResultName(what.second) << " | " << count << " |\n";
}

void writeKeys(std::ostringstream& out, const RunSummary& run, const Totals& totals) {
    out << "\n| key | element | sides | won % | cast by % |\n|-----|---------|-------|-------|-----------|\n";
    // Goes by the pool, not the totals, so a key that no build held still gets a row, with zeros.
    for (const DraftableKey& entry : run.pool) {
        const auto found = totals.keys.find(entry.key);
        const Tally tally = found == totals.keys.end() ? Tally{} : found->second;
        const auto held = totals.casts.find(entry.key);
        const double castShare = held == totals.casts.end() ? 0.0 : percent(held->second.second, held->second.first);
        out << "| " << entry.key << " | " << kElementNames[entry.element] << " | " << tally.decided() << " | "
            << fixed(tally.rate()) << " | " << fixed(castShare) << " |\n";
    }
}

} // namespace

std::vector<DraftableKey> readDraftableKeys() {
    QuorvyData recipes(QuorvyData::kPath);
    std::vector<DraftableKey> keys;
    // The order of the results matters: drawBuild() picks by position in this list, so another
    // order can give other builds from the same seed.
    for (int32_t key : recipes.results()) {
        const RecipeRecord& record = recipes.record(key);
        if (draftable(record.category))
            keys.push_back({.key = key, .element = costElement(key), .unit = record.category == "Elemental"});
    }
    return keys;
}

std::vector<int> lockedKeys(const std::string& profilePath) {
    tinyxml2::XMLDocument document;
    std::vector<int> keys;
    if (document.LoadFile(profilePath.c_str()) != tinyxml2::XML_SUCCESS || !document.RootElement()) {
        logLine("Balance run: cannot read the match definition %s", escapeForLog(profilePath).c_str());
        return keys;
    }
    appendLockskill(profilePath, keys);
    for (const tinyxml2::XMLElement* effect = document.RootElement()->FirstChildElement("geffect"); effect;
         effect = effect->NextSiblingElement("geffect")) {
        // Banned effects are passed over, and the loop stops after the first one that is not
        // banned, so one effect at most adds its keys.
        if (effect->BoolAttribute("ban"))
            continue;
        char path[64];
        // Id 7 gives data/geffects/0007/effect.xml.
        std::snprintf(path, sizeof path, "data/geffects/%04d/effect.xml", effect->IntAttribute("id"));
        appendLockskill(path, keys);
        break;
    }
    return keys;
}

std::vector<ModePlan> fullRun() {
    // A mode's place in this list goes into the seeds of planMatch(), so reordering the modes
    // changes their builds. The match counts are even, so each pair of builds is played from both
    // sides.
    return {{"combat", "data/bralls/test/combat.xml", 2000, kShortMatch},
            {"king", "data/bralls/test/king.xml", 500, kShortMatch},
            {"capture", "data/bralls/test/capture.xml", 500, kShortMatch}};
}

std::vector<int> drawBuild(uint32_t seed, std::span<const DraftableKey> pool, std::span<const int> locked) {
    std::mt19937 random(seed);
    // 8 plus a draw from 0 to 4 gives 8 to 12 keys. The size is drawn before the element; swapping
    // the two draws would change the builds that seeds give.
    const auto size = static_cast<size_t>(kMinBuild) + below(random, kMaxBuild - kMinBuild + 1);
    const auto lean = static_cast<int>(below(random, kElements));
    std::vector<int> build, leaning, any;
    for (const DraftableKey& entry : pool) {
        if (std::find(locked.begin(), locked.end(), entry.key) != locked.end())
            continue;
        // Units with keys from 100 to 199 go into every build without a draw, unless they are
        // locked.
        if (entry.unit && entry.key / 100 == 1) {
            build.push_back(entry.key);
            continue;
        }
        // A key of the leaning element is in both lists, so the draws from any may add more of it.
        any.push_back(entry.key);
        if (entry.element == lean)
            leaning.push_back(entry.key);
    }
    // Half of the places still free, rounded up: with size 11 and 4 units, 4 + (7 + 1) / 2 = 8, so
    // four leaning keys come first and then three of any element. The subtraction is unsigned and
    // relies on the units already taken not outnumbering size.
    const size_t leaningEnd = build.size() + (size - build.size() + 1) / 2;
    while (build.size() < leaningEnd && takeOne(random, leaning, build)) {
    }
    // This also fills the places left when the leaning keys ran out. If the pool runs out too, the
    // build stays smaller.
    while (build.size() < size && takeOne(random, any, build)) {
    }
    return build;
}

int buildElement(std::span<const int> build, std::span<const DraftableKey> pool) {
    std::array<int, kElements + 1> counts{};
    for (int key : build) {
        const auto found = std::find_if(pool.begin(), pool.end(), [key](const DraftableKey& entry) { return entry.key == key; });
        ++counts[static_cast<size_t>(found == pool.end() ? kNoElement : found->element)];
    }
    const auto most = std::max_element(counts.begin(), counts.begin() + kElements);
    // A shared maximum gives no element: 3 fire, 3 earth and 2 water is a tie, and so is a build
    // whose keys cost nothing, with zeros throughout.
    return std::count(counts.begin(), counts.begin() + kElements, *most) == 1 ? static_cast<int>(most - counts.begin())
                                                                                   : kNoElement;
}

MatchPlan planMatch(size_t mode, int number, std::span<const DraftableKey> pool, std::span<const int> locked) {
    // Matches 6 and 7 both belong to pair 3: they share a seed and two builds, with the sides
    // swapped in match 7, so that a stronger build does not favour one side in the totals.
    const auto pair = static_cast<uint32_t>(number / 2);
    const auto drawSeed = [mode, pair](uint32_t which) {
        // For pair 3, mode 0 draws from seeds 2000006 and 2000007, and mode 1 from 4000006 and
        // 4000007. Modes do not share draw seeds while each has fewer than a million pairs.
        return static_cast<uint32_t>(((mode + 1) * 1'000'000 + pair) * 2 + which);
    };
    MatchPlan plan{.mode = mode, .number = number, .seed = static_cast<uint32_t>(mode * 1'000'000 + pair)};
    plan.builds[0] = drawBuild(drawSeed(0), pool, locked);
    plan.builds[1] = drawBuild(drawSeed(1), pool, locked);
    if (number % 2)
        std::swap(plan.builds[0], plan.builds[1]);
    return plan;
}

MatchRecord playMatch(const ModePlan& mode, MatchPlan plan) {
    MatchRecord record{.plan = std::move(plan)};
    // Outlives the harness in the block below, so lines logged while it unloads are captured as
    // well.
    tq::test::LogCapture log;
    {
        tq::test::MatchHarness harness;
        // If reading, starting or beginning fails, the match is not played, but the harness is
        // still unloaded and the log still searched.
        if (harness.readProfile(mode.profile)) {
            for (size_t side = 0; side < 2; ++side) {
                PlayerSetup& setup = harness.profile.players[side];
                setup.ai = true;
                setup.aiBrainFile = kBrain;
                setup.towerHp = mode.towerHp;
                setup.skills.clear();
                for (int key : record.plan.builds[side])
                    setup.skills.push_back({.key = key});
            }
            if (harness.startMatch(record.plan.seed)) {
                for (int side = 1; side <= 2; ++side)
                    if (AIBrain* brain = brainOf(harness, side))
                        brain->castSkill = [&record, side](GamePlayer& caster, const AISkillCast& order) {
                            // The hook carries out the order itself and then files the result. A
                            // started selection is neither a cast nor a refusal, so it leaves no
                            // trace in the record.
                            const CastResult result =
                                caster.castSkill(order.slot, order.player, order.lane, order.unit, order.force);
                            const int key = keyInSlot(caster, order.slot);
                            if (result == CastResult::Cast)
                                record.castKeys[static_cast<size_t>(side - 1)].insert(key);
                            else if (result != CastResult::SelectionStarted)
                                record.refusals.push_back({key, result});
                        };
                if (harness.begin())
                    playToEnd(harness, record);
            }
        }
        harness.unload();
    }
    record.failures = tq::test::failureLines(log.text());
    return record;
}

std::string reportOf(const RunSummary& run) {
    const Totals totals = totalsOf(run);
    std::ostringstream out;
    int64_t planned = 0;
    for (const ModePlan& mode : run.modes)
        planned += mode.matches;
    // Gives the planned number too, so that a run stopped early shows. The words on 8 to 12 keys
    // have to follow kMinBuild and kMaxBuild.
    out << "The balance program played " << run.records.size() << " of " << planned
        << " matches of two computers (the balanced brain on both sides) in " << fixed(run.seconds, 0)
        << " s. Each side drew 8 to 12 distinct draftable keys, none that the match locks: the four tier-1 elementals, "
           "then other keys, half of them of one element; each pair of builds played twice with the sides swapped. A side's element "
           "is the one most of its keys cost (a tie: none); rates are of decided matches; a key's cast share is of all the sides "
           "that held it, those whose brain cast it at least once.\n\n";
    writeModes(out, run);
    writeElements(out, totals);
    out << "\nAims:\n\n";
    for (const Aim& aim : aimsOf(run, totals))
        out << "- " << (aim.met ? "met: " : "missed: ") << aim.text << "\n";
    writeRefusals(out, run);
    writeKeys(out, run, totals);
    return out.str();
}

bool aimsMet(const RunSummary& run) {
    const std::vector<Aim> aims = aimsOf(run, totalsOf(run));
    return std::all_of(aims.begin(), aims.end(), [](const Aim& aim) { return aim.met; });
}

} // namespace tq::balance
