#pragma once

#include "engine/core/platform_settings.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A skill the player knows. The flags are bytes (0 or 1), as the profile file stores them.
struct KnownSkill {
    int32_t key = 0;
    // Shown with its alternative look.
    uint8_t useSkin = 0;
    // Not looked at yet.
    uint8_t isNew = 0;
};

// A combination tried in the spellbook.
struct AttemptRecord {
    int32_t a = 0;
    int32_t b = 0;
    // How many skills the player knew when it was tried.
    int32_t skills = 0;
};

// One match played, in the profile's order of play.
struct MatchRecord {
    // Type id of the match file's path.
    uint32_t matchID = 0;
    // 0 tutorial, 1 combat, 2 endless, 3 attack, 4 king, 5 capture.
    int32_t modeID = 0;
    // 0 easy, 1 normal, 2 hard.
    int32_t difficulty = 0;
    // 1 for a victory.
    int32_t matchResultCode = 0;
    // The local player's tower hit points at the end, then the opponent's.
    int32_t blueScore = 0;
    int32_t redScore = 0;
    // Seconds.
    double matchTime = 0;
};

// The experience level and the two numbers shown with it: the points gathered within the level
// and the points the level needs.
struct ExperienceLevel {
    uint32_t level = 1;
    uint32_t currXP = 0;
    uint32_t nextXP = 0;
};

enum class SkillNews : uint8_t { Seen = 0, New = 1 };
enum class SkillLook : uint8_t { Plain = 0, Skin = 1 };

// What a profile file holds of one player's lasting progress (all but the slot's name): known
// skills, experience, reagents and clues, stars and match records, achievements, tutorial
// progress and the draft's remembered global-effect offer. A read fills a copy, which replaces
// the record only when the whole file was read.
struct ProfileRecord {
    // In the order learned; skillIndex gives each key's position.
    std::vector<KnownSkill> skills;
    std::unordered_map<int32_t, size_t> skillIndex;
    // Online rank points.
    uint32_t pvp = 0;
    // Experience points; the level follows from them.
    uint32_t pve = 0;
    uint32_t reagents = 0;
    uint32_t clues = 0;
    uint32_t failedAttempts = 0;
    // The spellbook gives a free clue when failedAttempts is a multiple of it; at least 1.
    uint32_t freeclue = 10;
    int32_t lastClueSkill = 0;
    int32_t lastClueLevel = 0;
    // Match id of the last match played.
    int32_t lastPlayedBrall = 0;
    // Game mode of an online match started and not yet ended; kNoOnlineMatch when none.
    int32_t lastPlayedOnlineBrall = 0;
    // Sort orders last chosen: 0 tier, 1 element, 2 category.
    uint8_t lastOrdering = 0;
    uint8_t lastOrderingDraft = 2;
    uint8_t lastTip = 0;
    // Unlocked achievements already seen in the achievements menu.
    uint8_t lastAchievementSeen = 0;
    bool endGameUnlocked = false;
    bool arcadeUnlocked = false;
    bool onlineUnlocked = false;
    // Every skill is known: rewards no longer add reagents or clues.
    bool spellbookComplete = false;
    std::vector<AttemptRecord> attempts;
    // Match id to the best stars won (1 easy, 2 normal, 3 hard); entries only rise.
    std::unordered_map<uint32_t, int32_t> stars;
    std::vector<MatchRecord> matches;
    uint32_t pvpCombat = 0;
    uint32_t pvpKing = 0;
    uint32_t pvpCapture = 0;
    // Each id once; only grows.
    std::vector<int32_t> achievements;
    uint32_t elementalsCreated = 0;
    uint32_t elementalsKilled = 0;
    uint32_t onlineVictories = 0;
    // The remembered global-effect offer of the draft.
    std::vector<int32_t> lastGEs{-1, -1, -1};
    // A fresh offer starts with "none" when a standard normal draw is at most this.
    float noGEChance = 0.5f;
    // Tutorial phases of the play menu, the draft, the spellbook and its clues.
    int32_t playMenuPhase = 10;
    int32_t draftMenuPhase = 10;
    int32_t spellbookPhase = 10;
    int32_t spellbookCluesPhase = 10;
    // First-time flags: 0 while the hint is still due.
    int32_t firstEnchant = 1;
    int32_t firstSpell = 1;
    int32_t firstBuff = 1;
    int32_t firstPassive = 1;
    int32_t firstSkin = 1;
    int32_t firstTarget = 1;
    int32_t firstDraft = 1;
    int32_t firstDraftCapture = 1;
    int32_t firstDraftKing = 1;
    int32_t firstDraftAttack = 1;
    int32_t firstDraftEndless = 1;
    int32_t firstPvPAccess = 1;

};

// One player's lasting progress, kept in one of the system provider's four slots under its user
// name. Operations change memory only, except where they say they save; whoever changes fields
// directly calls save when done.
//
// Files: each slot has a file of its own in the player's users folder (player_folders.h),
// scrambled with the slot's key, and a copy in the store's remote storage, which replaces the
// file at the next load when it is whole. A save writes the file on a task of its own, one save
// of a slot at a time, in the order they were asked for; the four slots save independently.
//
// Game thread only: the record is never touched by another thread; a save's task works on a
// document written before it starts.
class PlayerProfile : public ProfileRecord {
public:
    // What the spellbook can discover, as the reward counters show it.
    static constexpr uint32_t kDiscoverableSkills = 182;
    // The draft's global effects are the ids 0 to 28; 0 is "none".
    static constexpr int32_t kGlobalEffectCount = 29;
    static constexpr int32_t kNoGlobalEffect = 0;
    static constexpr size_t kOfferSize = 3;
    // lastPlayedOnlineBrall when no online match is in progress.
    static constexpr int32_t kNoOnlineMatch = -1;
    // Read by new and reset slots; never written.
    static constexpr const char* kDefaultPath = "data/player/profile.xml";
    // A profile of every skill and combination and 40,000 matches (ten a day for eleven years)
    // is about 6 MB; a file or remote copy larger than this is no profile and is not read.
    static constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

    using Key = tq::NumberKey;

    PlayerProfile() = default;
    // Waits for a save still running.
    virtual ~PlayerProfile();
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    // The slot's name ("Water", "Fire", "Earth" or "Air"); never stored in the file.
    std::string userName;
    // The last save started.
    std::future<void> pendingSave;

    // Adds the experience; adds reagents and clues, or sets both to 0 once the spellbook is
    // complete. A negative amount adds nothing and sums stop at 4294967295 (a reward comes from
    // match data). Then publishes "DiscoveredSpellsCount", "TotalSpellsCount", "ReagentsCount"
    // and "CluesCount" to the current string table.
    void addRewards(int32_t experience, int32_t reagents, int32_t clues);

    // Key 0 is ignored; a known key gets both flags replaced, any other is appended.
    void setKnownSkill(int32_t key, SkillNews news, SkillLook look);
    // 0 for a key not known.
    uint8_t skillSkin(int32_t key) const;
    // Flips the look of a known skill and returns the new one; false for a key not known.
    bool toggleSkin(int32_t key);
    size_t knownSkillCount() const { return skillIndex.size(); }

    // Raises the match's stars (an entry is made with 0 first when there is none) and unlocks
    // the full-star achievements through the achievements control when they are reached.
    void setStars(uint32_t matchId, int32_t newStars);
    // The stars of the match file's path; -1 when it has none.
    int32_t starsOf(std::string_view matchPath) const;
    // The total the profile selection shows: positive entries summed, less min(entries, 3).
    int64_t starsTotal() const;

    // Appends the record and makes its match the last played.
    void addMatchRecord(const MatchRecord& record);
    // The best stored victory of the match (higher difficulty, then higher score, then a shorter
    // time, longer when that victory was endless; the earlier of equals); null without one.
    const MatchRecord* bestVictory(uint32_t matchId) const;
    // Whether the result strictly beats every stored victory of its match: higher difficulty,
    // then higher score, then a shorter time (longer when the best victory was endless). It
    // reads the result's matchID, difficulty, blueScore and matchTime only.
    bool isBestResult(const MatchRecord& result) const;

    // False when the id is already unlocked; else records it, saves and returns true.
    bool markAchievement(int32_t id);

    // Fills lastGEs with the draft's offer of three ids: what it remembered, in its order, else
    // a "none" chance and fresh draws from the shared generator. Ids taken, banned or outside
    // 0-28 are skipped; when no id is left free the offer ends with what it found.
    void offerGlobalEffects(std::span<const int32_t> banned);

    // Advances lastTip and points "TipMessage" and "TipQuote" at its texts; a number the
    // string table has no "Tip" entry for starts again at tip 01.
    void nextTip();

    ExperienceLevel level() const;

    // An online match of combat, king or capture left unfinished costs one rank point (none
    // below 0) and is forgotten; other values stay as they are.
    void applyOnlinePenalty();

    // The display name of the profile's element: the token "@" user name "Element" "@" expanded
    // through the current string table (the token's own name without one).
    std::string elementNameKey() const;

    // Loads the slot of the user name at start-up: the remote copy, when whole, replaces the
    // local file; the local file is read with the slot's key, else the system configuration
    // key. A slot without a file gets the default profile and is saved; a file that cannot be
    // read (larger than kMaxFileBytes, a folder, ...) or that neither key reads as a whole
    // profile is kept as "profile.bad" first, with a log line.
    void loadForUser(std::string_view name);
    // Replaces the profile by the default profile (constructor values, with a log line, when
    // that cannot be read either) and saves it. The user name stays.
    void loadDefault();
    // Replaces the profile by a prepared one read with the slot's key alone and saves it under
    // the slot's name. False, with a log line and nothing changed, when it cannot be read.
    bool loadCheatProfile(const char* path);
    // Writes the profile into a document now, and the document on a task, once the previous save
    // of the slot has finished: the scrambled bytes replace the file whole, then the remote copy.
    void save();
    // Blocks until the slot's last save has finished.
    void waitForSave();
    // How many saves this object was asked for, so that a caller's saves can be counted.
    uint32_t saveRequests() const { return saveRequests_; }

    // Replaces the record by the document's, whole: false, and nothing changed, when
    // readRefusal refuses the document. The lists and the offer are replaced; a field whose
    // attribute is left out reads 0, except the free-clue period, the four unlock flags, the
    // no-effect chance (without its element) and the tutorial values (without theirs), which
    // keep their value. Ends with the online penalty: no online match is in progress after it.
    // Values a field cannot hold are clamped or not kept, with one log line for the document:
    // unsigned counters into 0 to 4294967295 (a negative one reads 0), other numbers into
    // -2147483648 to 4294967295 (their low 32 bits kept), text that is no number 0, sort orders
    // outside 0 to 2 their default, a match time that is negative or no number 0; achievement
    // ids outside the table and an offer of more than three ids or of ids beyond 28 are not
    // kept, and a no-effect chance that is no number (nan) keeps its value.
    bool read(const tinyxml2::XMLDocument& doc);
    // Adds the "playerprofile" root with every stored field to an empty document.
    void write(tinyxml2::XMLDocument& doc) const;
    // Why the document cannot be read as a profile: it "has no root element", or lacks one of
    // the required elements (skills, experience, reagents, clues, attempts, achievements,
    // state: "has no \"state\" element"); empty when it can.
    static std::string readRefusal(const tinyxml2::XMLDocument& doc);

    enum class RemoteFetch : uint8_t { No, Yes };
    // The slot's file, after creating its folder; with a fetch the remote copy first replaces
    // the file when it reads whole with a key of the slot. Empty when no folder is known.
    std::string filePath(RemoteFetch fetch) const;
    // Writes the bytes as the slot's remote copy ("<user name>.steam").
    static bool copyToRemoteStorage(const std::string& name, std::string_view bytes);
    // The slot's 8-byte key: the first lane of the user name's hash, lowest byte first.
    Key fileKey() const { return keyOf(userName); }
    static Key keyOf(std::string_view name);

private:
    KnownSkill* findSkill(int32_t key);
    const KnownSkill* findSkill(int32_t key) const;
    bool isOfferable(int32_t id, std::span<const int32_t> banned) const;
    bool anyOfferable(std::span<const int32_t> banned) const;
    static std::string pathOf(const std::string& name, RemoteFetch fetch);
    static void saveTask(std::string name, Key key, std::unique_ptr<tinyxml2::XMLDocument> doc);

    uint32_t saveRequests_ = 0;
};
