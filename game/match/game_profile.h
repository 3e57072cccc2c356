#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace tq {
class ResourceManager;
}

// One drafted skill: its key (category x 100 + index), whether the upgraded skill is used, and
// the look of the units it spawns (0-127 on the wire).
struct SkillEntry {
    int key = 0;
    bool enhanced = false;
    int skin = 0;
};

// An effect put on a side when a match of that difficulty starts.
struct StartEffect {
    int difficulty = 0;
    int key = 0;
};

struct RewardEntry {
    int reagents = 0;
    int clues = 0;
    int experience = 0;
    // Above 0: an extra, paid once by the first win that reaches this many stars.
    int bonus = 0;
    int challenge = 0;
};

struct RewardSum {
    int reagents = 0;
    int clues = 0;
    int experience = 0;
    int level = 0;
    int challenge = 0;
};

// A side's income rates: air, water, fire, earth.
inline constexpr size_t kResourceCount = 4;

// One side of a match definition.
struct PlayerSetup {
    // Online victories in the current pairing: zeroed by clear, kept around reset by callers.
    int victories = 0;
    int towerHp = 10;
    bool campfire = false;
    // Played by the computer; the reader sets it only together with aiBrainFile.
    bool ai = false;
    // Played by the peer of an online match.
    bool remote = false;
    // Skill-bar order.
    std::vector<SkillEntry> skills;
    std::vector<StartEffect> startEffects;
    // Income per second of air, water, fire and earth.
    std::array<float, kResourceCount> resources{};
    std::string aiBrainFile;
};

enum class KeepSkills : bool { No, Yes };
enum class XmlLayout : bool { Indented, Compact };

// The definition of one match, read from and written to "gameprofile" XML: boards, maps, game
// mode, global effects, music, rewards, difficulty, front-end flags, network settings and the two
// sides' set-ups. The front end keeps one and hands it to the match module.
//
// No lock: the record belongs to whoever runs on the game thread, except while the match loader
// task loads it and the front end waits for the match to be ready. Reading draws the board from
// the shared random generator (one draw per read with boards).
struct GameProfile {
    // A profile that the match loader made from the string-table entry "gameToLoad" (the test
    // loads); the application's "Test" actions work only for such a match. Set with directLoad.
    bool fromGameToLoad = false;

    std::string musicTable;
    float crossFadeMid = 10.0f;
    float crossFadeEnd = 4.0f;
    float musicMid = 0.85f;
    float musicEnd = 0.35f;
    // Index 0 is side 1, index 1 side 2.
    std::array<PlayerSetup, 2> players;
    std::string matchFile;
    std::string gameModeFile;
    // After a read exactly one entry remains (when there was any).
    std::vector<std::string> boards;
    std::vector<std::string> maps;
    std::vector<int> globalEffects;
    std::vector<int> bannedGlobalEffects;
    std::vector<RewardEntry> rewards;
    // The difficulty choice the front end offers (0 none).
    int difficultyShow = 0;
    // The two digits after "GC" in the game-mode file's rid: 0 tutorial, 1 combat, 2 endless,
    // 3 attack, 4 king, 5 capture.
    int gameMode = 0;
    // The reward level; negative means none.
    int difficulty = 0;
    // The medal a challenge match (endless, attack) earned at its end: -1 none, 0 bronze, 1 silver,
    // 2 gold. Never written to a file.
    int medal = -1;
    // Type-id hash of matchFile: the key of stars and records.
    uint32_t matchId = 0;

    // Front-end flags: stored here, never read or written by the reader and the writer.
    bool eliteMatch = true;
    bool confirmRestart = true;
    bool redrafted = false;
    bool rewarded = false;
    bool fixedGlobalEffect = false;
    bool directLoad = false;

    bool online = false;
    bool server = false;
    bool authoritative = true;
    std::string ip;
    uint32_t port = 0;
    // Online draft: 0 combat, 1 king, 2 capture.
    int onlineMode = 0;
    uint32_t onlineGlobalEffect = 0;

    // Zeroes the victories; empties start effects, skills (unless kept), global effects, bans,
    // maps, boards and rewards.
    void clear(KeepSkills keep);
    // Raises eliteMatch and confirmRestart, lowers the other front-end flags, clears, then gives
    // both sides tower HP 5 and rates of 10.
    void reset(KeepSkills keep);
    // Appends (duplicates allowed).
    void addGlobalEffect(int id);
    // The rewards of a level (negative: difficulty) with the extras that a first win reaching
    // their stars pays when fromLevel stars were earned before; zeros for a level off the list.
    // A total beyond int's range stops at its end.
    RewardSum sumRewards(int fromLevel, int level) const;

    // Reads a "gameprofile" document into the record. An empty path reads the profile that the
    // game configuration's "gameprofile" names; a key (length above 0) forces unscrambling and
    // bypasses the document cache; without one the resource manager's key and cache are used.
    // False, with a log line and nothing changed, when the document cannot be read.
    // Every "board" is kept: the match start chooses one. Nothing is drawn while reading.
    bool load(tq::ResourceManager& resources, const std::string& path, const void* key = nullptr,
              size_t keyLength = 0);
    // Writes the record (without rewards, difficulty, bans, start effects; "network" only when
    // online); with a key the file is stored scrambled.
    bool save(const std::string& path, XmlLayout layout, const void* key = nullptr, size_t keyLength = 0) const;
    // An indented, plain copy in the Harvest folder, named after the difficulty and the UTC time.
    bool saveHarvestCopy() const;
    bool saveHarvestCopy(std::chrono::system_clock::time_point when) const;
    // Host: the bytes of the match definition's copy for both players, as its file would hold
    // them (compact, scrambled with the exchange key, always marked online), made in memory.
    bool writeServerCopy(std::vector<uint8_t>& bytes) const;
    // Guest: reads the host's bytes in memory with the exchange key. They are outside input: bytes beyond kMaxHostCopyBytes, or a
    // document holding anything the host's writer does not write or a value beyond its limits
    // (hostCopyFault), refuse the whole file (false, a log line, the record unchanged).
    bool loadClientCopy(tq::ResourceManager& resources, const std::vector<uint8_t>& bytes);

    // The 18 + 3n bytes of one side's draft; refused (false, bytes empty) above 255 skills.
    static bool encodePlayerDraft(const PlayerSetup& setup, std::vector<uint8_t>& bytes);
    // The host's reading of a draft into the sender's set-up (tower HP, campfire, skills, rates).
    // Refused, the set-up unchanged, for a size other than 18 + 3n, a key outside categories 1 to
    // 11, tower HP 0, or a rate that is negative or not finite.
    static bool decodePlayerDraft(std::span<const uint8_t> bytes, PlayerSetup& setup);

private:
    void read(tq::ResourceManager& resources, const tinyxml2::XMLElement* root);
    void readBoards(const tinyxml2::XMLElement* root);
    void readGameMode(tq::ResourceManager& resources, const tinyxml2::XMLElement* root);
    void readGameModeFile(tq::ResourceManager& resources);
    void readRewards(const tinyxml2::XMLElement* root);
    void readMaps(const tinyxml2::XMLElement* root);
    void readGlobalEffects(const tinyxml2::XMLElement* root);
    void readMusic(const tinyxml2::XMLElement* root);
    void readNetwork(const tinyxml2::XMLElement* root);
    void write(tinyxml2::XMLDocument& doc, bool withNetwork) const;
};

// "<application data>/Ostrevane/QuorvicBralls/Harvest".
std::string harvestFolder();
// "GP_" difficulty "_" y "-" m "-" d "_" h "h" min "m" s "s-" ms ".xml", UTC, no leading zeros.
std::string harvestFileName(int difficulty, std::chrono::system_clock::time_point when);
