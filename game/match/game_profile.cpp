/*
 * Turns a match definition between XML, a small byte format and the fields of one GameProfile
 * object. Reading layers onto what the object already holds: for most fields an element missing
 * from the XML leaves the earlier value, so a caller wanting a fresh profile has to reset it
 * first. Loading from a path, from the default or from the host's bytes ends in the same read(),
 * while saving and the server's copy share the same write(). The host's copy and a player's draft
 * are decoded into a temporary that replaces the real one only after its checks, so a refusal
 * changes nothing.
 */
#include "game/match/game_profile.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/random.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/xml_resource.h"
#include "engine/platform/known_folders.h"
#include "game/match/game_profile_copy.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The index is the position in PlayerSetup::resources, and the names are the XML attributes. The
// same order decides which float is which in the player draft, so reordering changes both formats.
constexpr const char* kResourceNames[kResourceCount] = {"air", "water", "fire", "earth"};
// One byte of campfire and tower HP, one byte of skill count and four 4-byte incomes make 18. With
// 3 bytes a skill, a draft of 10 skills is 18 + 30 = 48 bytes.
constexpr size_t kDraftFixedBytes = 18;
constexpr size_t kDraftBytesPerSkill = 3;
// The draft stores the skill count in a single byte.
constexpr size_t kMaxDraftSkills = 255;
// A skill key is category * 100 + number, so the range 1 to 11 admits draft keys 100 to 1199.
constexpr int kFirstSkillCategory = 1;
constexpr int kLastSkillCategory = 11;
constexpr int kResetTowerHp = 5;
constexpr float kResetRate = 10.0f;

// The element's text; empty when it has none.
std::string textOf(const XMLElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

const XMLDocument* managerDocument(tq::ResourceManager& manager, const std::string& path) {
    const std::string& key = manager.xmlKey();
    return manager.getXmlDocument(path, key.data(), key.size(), false, false);
}

// The text of the game configuration's "gameprofile"; empty when there is none.
std::string defaultProfilePath() {
    // The library, its entry and the document root may each be missing; every step then passes
    // null on, and textOf turns that into an empty path.
    tq::ResourceLibrary* library = tq::configLibrary.load();
    auto* config = library ? tq::resourceCast<tq::XMLResource>(library->get("GameConfig")) : nullptr;
    const XMLElement* root = config ? config->document.RootElement() : nullptr;
    return textOf(root ? root->FirstChildElement("gameprofile") : nullptr);
}

// The cached profile of the path; an empty path names the game configuration's default.
const XMLDocument* cachedProfile(tq::ResourceManager& manager, const std::string& path, const void* key,
                                 size_t keyLength) {
    // A named path is read with the manager's own key and the caller's key is ignored; only the
    // configured default below is read with the caller's key.
    if (!path.empty())
        return managerDocument(manager, path);
    const std::string configured = defaultProfilePath();
    if (configured.empty()) {
        tq::logLine("No default match definition in the game configuration");
        return nullptr;
    }
    return manager.getXmlDocument(configured, key, keyLength, false, false);
}

// Calls `each` for every child of that name; true when there was at least one.
template <class Each>
bool forEachChild(const XMLElement* parent, const char* name, Each&& each) {
    // The parent must not be null. The first child is looked up before any call, so the result
    // says whether there were elements, whatever the callback did with them.
    const XMLElement* child = parent->FirstChildElement(name);
    for (const XMLElement* e = child; e; e = e->NextSiblingElement(name))
        each(e);
    return child != nullptr;
}

// Appends the non-empty texts of the children of that name, emptying the list before the first.
void readPathList(const XMLElement* root, const char* name, std::vector<std::string>& list) {
    // The list is emptied only when a usable text turns up. A list {a} stays {a} if the root has
    // no such children or only blank ones, and becomes {b} if it has a blank one and then b.
    bool first = true;
    forEachChild(root, name, [&](const XMLElement* element) {
        const std::string text = textOf(element);
        if (text.empty())
            return;
        if (std::exchange(first, false))
            list.clear();
        list.push_back(text);
    });
}

// Skill elements replace the whole earlier list; a player element without them keeps it.
void readSkills(const XMLElement* player, PlayerSetup& setup) {
    if (!player->FirstChildElement("skill"))
        return;
    setup.skills.clear();
    forEachChild(player, "skill", [&](const XMLElement* skill) {
        int tier = 0, number = 0, skin = 0;
        // A failed query leaves its variable alone, so these are the values for absent or
        // unreadable attributes: a skill counts as enhanced unless the file says otherwise.
        bool enhanced = true;
        skill->QueryIntAttribute("tier", &tier);
        skill->QueryIntAttribute("number", &number);
        skill->QueryBoolAttribute("enhanced", &enhanced);
        skill->QueryIntAttribute("skin", &skin);
        // Wraps like the 32-bit key it is instead of overflowing; the writer splits any key back.
        const auto key = static_cast<int32_t>(static_cast<int64_t>(tier) * 100 + number);
        setup.skills.push_back({key, enhanced, skin});
    });
}

// As with the skills, the old effects go only when the player element brings at least one of its
// own.
void readStartEffects(const XMLElement* player, PlayerSetup& setup) {
    if (!player->FirstChildElement("effect"))
        return;
    setup.startEffects.clear();
    forEachChild(player, "effect", [&](const XMLElement* effect) {
        StartEffect entry;
        effect->QueryIntAttribute("difficulty", &entry.difficulty);
        effect->QueryIntAttribute("id", &entry.key);
        setup.startEffects.push_back(entry);
    });
}

void readPlayer(const XMLElement* player, PlayerSetup& setup) {
    player->QueryIntAttribute("towerhp", &setup.towerHp);
    // An absent attribute keeps the earlier flag, but one that is present and not a boolean
    // switches it off.
    if (player->Attribute("campfire") && player->QueryBoolAttribute("campfire", &setup.campfire) != tinyxml2::XML_SUCCESS)
        setup.campfire = false;
    readSkills(player, setup);
    if (const XMLElement* resources = player->FirstChildElement("resources")) {
        // Each income is optional by itself: a missing attribute keeps that resource's earlier
        // rate.
        for (size_t i = 0; i < kResourceCount; ++i)
            resources->QueryFloatAttribute(kResourceNames[i], &setup.resources[i]);
    }
    const std::string brain = textOf(player->FirstChildElement("aibrain"));
    // The ai flag counts only together with a brain file. Without a brain text the side is not
    // played by the computer even if the attribute says true, and the earlier brain file name
    // stays stored.
    setup.ai = false;
    if (!brain.empty()) {
        setup.aiBrainFile = brain;
        player->QueryBoolAttribute("ai", &setup.ai);
    }
    readStartEffects(player, setup);
}

// The shortest text that reads back as the same float, so a saved profile reloads exactly.
void setFloatAttribute(XMLElement* element, const char* name, float value) {
    char text[32];
    // to_chars writes no terminator, so one byte of the buffer is held back for it. It also
    // ignores the locale, which keeps the decimal point a point.
    const auto written = std::to_chars(text, text + sizeof text - 1, value);
    *written.ptr = '\0';
    element->SetAttribute(name, text);
}

// The id is 1 or 2, as read() expects, not the index into players. Victories and start effects are
// not written.
void writePlayer(XMLElement* root, const PlayerSetup& setup, unsigned id) {
    XMLElement* player = root->InsertNewChildElement("player");
    player->SetAttribute("id", id);
    player->SetAttribute("towerhp", setup.towerHp);
    player->SetAttribute("campfire", setup.campfire);
    player->SetAttribute("ai", setup.ai);
    for (const SkillEntry& skill : setup.skills) {
        XMLElement* element = player->InsertNewChildElement("skill");
        // Division and remainder undo the reader's tier * 100 + number: 307 becomes tier 3, number
        // 7. Negative keys survive too, as both round toward zero: -5 becomes 0 and -5, which adds
        // up to -5 again.
        element->SetAttribute("tier", skill.key / 100);
        element->SetAttribute("number", skill.key % 100);
        element->SetAttribute("enhanced", skill.enhanced);
        element->SetAttribute("skin", skill.skin);
    }
    XMLElement* resources = player->InsertNewChildElement("resources");
    for (size_t i = 0; i < kResourceCount; ++i)
        setFloatAttribute(resources, kResourceNames[i], setup.resources[i]);
    player->InsertNewChildElement("aibrain")->SetText(setup.aiBrainFile.c_str());
}

// A tower that stands and incomes that are real, non-negative numbers.
bool numbersAreSafe(const PlayerSetup& setup) {
    if (setup.towerHp < 1)
        return false;
    for (float rate : setup.resources) {
        // The isfinite test is needed besides the sign test, because NaN < 0 is false and would
        // pass.
        if (!std::isfinite(rate) || rate < 0)
            return false;
    }
    return true;
}

bool ensureFolder(const std::string& folder) {
    if (folder.empty()) {
        tq::logLine("No application data folder for match definitions");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The final check decides, not the error of the creation: a folder that already existed is as
    // good as a new one, while a plain file of that name fails.
    if (!std::filesystem::is_directory(folder, error)) {
        tq::logLine("Folder not created: %s", folder.c_str());
        return false;
    }
    return true;
}

std::string dataSubfolder(const char* name) {
    const std::string base = tq::applicationDataFolder();
    // An empty base has to stay empty, so that ensureFolder refuses it; joined with the rest it
    // would name a folder at the root of the file system.
    return base.empty() ? std::string() : base + "/Ostrevane/QuorvicBralls/" + name;
}

// Writes the lowest byte first whatever the machine's byte order, so both ends of a draft agree.
// 10.0f has the bits 0x41200000 and is stored as 00 00 20 41.
void putFloat(uint8_t* at, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A sum of many entries leaves int's range; it stops at the nearest end.
int clampToInt(int64_t sum) {
    return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The reverse of putFloat. Any four bytes give some float, including NaN and infinity, so
// decodePlayerDraft checks the result with numbersAreSafe.
float getFloat(const uint8_t* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

} // namespace

// Empties the lists and the victory counts but leaves tower HP, incomes and the flags; reset()
// covers part of those. Skills survive unless the caller passes KeepSkills::No.
void GameProfile::clear(KeepSkills keep) {
    for (PlayerSetup& setup : players) {
        setup.victories = 0;
        setup.startEffects.clear();
        if (keep == KeepSkills::No)
            setup.skills.clear();
    }
    globalEffects.clear();
    bannedGlobalEffects.clear();
    maps.clear();
    boards.clear();
    rewards.clear();
}

// Gives both sides 5 tower HP and an income of 10 for each resource on top of clear(). Game mode,
// music, network fields, difficulty and each side's campfire and ai settings are left as they are.
void GameProfile::reset(KeepSkills keep) {
    eliteMatch = true;
    confirmRestart = true;
    redrafted = false;
    rewarded = false;
    fixedGlobalEffect = false;
    directLoad = false;
    clear(keep);
    for (PlayerSetup& setup : players) {
        setup.towerHp = kResetTowerHp;
        setup.resources.fill(kResetRate);
    }
}

void GameProfile::addGlobalEffect(int id) { globalEffects.push_back(id); }

// A negative level means the profile's own difficulty. The entry at that index gives the base
// reward and the challenge; a level outside the list gives an empty result.
RewardSum GameProfile::sumRewards(int fromLevel, int level) const {
    if (level < 0)
        level = difficulty;
    if (level < 0 || static_cast<size_t>(level) >= rewards.size())
        return {};
    const RewardEntry& plain = rewards[static_cast<size_t>(level)];
    // Summed in 64 bits, so that many large entries cannot overflow before clampToInt brings the
    // totals back to int.
    int64_t reagents = plain.reagents, clues = plain.clues, experience = plain.experience;
    for (const RewardEntry& entry : rewards) {
        // Bonus levels count from 1 while level counts from 0, hence the + 1. With fromLevel 1 and
        // level 3, bonuses 2, 3 and 4 are added; 1 is already behind the player and 5 is not
        // reached. A bonus of 0 marks an entry that is no bonus.
        if (entry.bonus > 0 && fromLevel < entry.bonus && entry.bonus <= level + 1) {
            reagents += entry.reagents;
            clues += entry.clues;
            experience += entry.experience;
        }
    }
    return {clampToInt(reagents), clampToInt(clues), clampToInt(experience), level, plain.challenge};
}

bool GameProfile::load(tq::ResourceManager& resources, const std::string& path, const void* key, size_t keyLength) {
    // A keyed read bypasses the cache. Its document is shared, so that the one it replaces goes
    // once read instead of piling up.
    const bool keyed = !path.empty() && keyLength > 0;
    // Must live until read() has finished, since root points into this document.
    const std::shared_ptr<const XMLDocument> fresh =
        keyed ? resources.shareXmlDocument(path, key, keyLength, true, true) : nullptr;
    const XMLDocument* doc = keyed ? fresh.get() : cachedProfile(resources, path, key, keyLength);
    const XMLElement* root = doc ? doc->RootElement() : nullptr;
    // Leaves before any field is touched, so a failed load keeps the profile as it was.
    if (!root) {
        tq::logLine("Match definition not read: %s", path.empty() ? "(default)" : tq::escapeForLog(path).c_str());
        return false;
    }
    read(resources, root);
    return true;
}

// The game mode has to come before the global effects: both fill the ban list, and the profile's
// own bans replace the mode's. If the mode bans 4 and 7 and the profile bans 9, only 9 remains; if
// the profile bans nothing, 4 and 7 stay.
void GameProfile::read(tq::ResourceManager& resources, const XMLElement* root) {
    readBoards(root);
    readGameMode(resources, root);
    readRewards(root);
    if (const XMLElement* shown = root->FirstChildElement("difficulty")) {
        // A difficulty element without a readable "show" means 0, not the earlier value.
        difficultyShow = 0;
        shown->QueryIntAttribute("show", &difficultyShow);
    }
    readMaps(root);
    readGlobalEffects(root);
    readMusic(root);
    forEachChild(root, "player", [this](const XMLElement* player) {
        unsigned id = 0;
        player->QueryUnsignedAttribute("id", &id);
        // Player 1 goes to players[0] and player 2 to players[1]. Other ids, and a missing one,
        // which reads as 0, are skipped and never index the array.
        if (id == 1 || id == 2)
            readPlayer(player, players[id - 1]);
    });
    readNetwork(root);
}

void GameProfile::readBoards(const XMLElement* root) {
    // Every board stays: the match draws its board from its own generator when it starts, so a
    // seed replays the same board in any process.
    readPathList(root, "board", boards);
    for (std::string& board : boards)
        board = stripAppRoot(board);
}

void GameProfile::readGameMode(tq::ResourceManager& resources, const XMLElement* root) {
    const std::string text = textOf(root->FirstChildElement("gamemode"));
    if (text.empty())
        return;
    // The path is stored before the file is read, so it changes even when the mode file turns out
    // unreadable; that failure is only logged.
    gameModeFile = stripAppRoot(text);
    readGameModeFile(resources);
}

void GameProfile::readGameModeFile(tq::ResourceManager& resources) {
    const XMLDocument* doc = managerDocument(resources, gameModeFile);
    const XMLElement* mode = doc ? doc->RootElement() : nullptr;
    if (!mode) {
        tq::logLine("Game mode not read: %s", tq::escapeForLog(gameModeFile).c_str());
        return;
    }
    const char* rid = mode->Attribute("rid");
    // Skips two leading characters and reads the number after them, so a 12 behind a two-letter
    // prefix gives 12. The length test keeps rid + 2 inside the string, and text without a number
    // there leaves gameMode unchanged.
    if (rid && std::strlen(rid) > 2)
        std::sscanf(rid + 2, "%d", &gameMode);
    // A first pass with an empty callback, just to learn whether the mode lists effects. If it
    // does, the old bans go even when none of the listed effects is banned; if it does not, they
    // stay.
    const bool bans = forEachChild(mode, "geffect", [](const XMLElement*) {});
    if (!bans)
        return;
    bannedGlobalEffects.clear();
    forEachChild(mode, "geffect", [this](const XMLElement* effect) {
        int id = 0;
        bool ban = false;
        effect->QueryIntAttribute("id", &id);
        effect->QueryBoolAttribute("ban", &ban);
        if (ban)
            bannedGlobalEffects.push_back(id);
    });
}

// The order of the elements matters: sumRewards uses the position in this list as the difficulty
// level.
void GameProfile::readRewards(const XMLElement* root) {
    if (!root->FirstChildElement("reward"))
        return;
    rewards.clear();
    forEachChild(root, "reward", [this](const XMLElement* reward) {
        RewardEntry entry;
        reward->QueryIntAttribute("challenge", &entry.challenge);
        reward->QueryIntAttribute("bonus", &entry.bonus);
        reward->QueryIntAttribute("experience", &entry.experience);
        reward->QueryIntAttribute("clues", &entry.clues);
        reward->QueryIntAttribute("reagents", &entry.reagents);
        rewards.push_back(entry);
    });
}

void GameProfile::readMaps(const XMLElement* root) { readPathList(root, "map", maps); }

void GameProfile::readGlobalEffects(const XMLElement* root) {
    // One flag for each list, so that the first entry of a kind empties only its own list. Active
    // 3, banned 8, active 5 gives globalEffects {3, 5} and bans {8}; a root with active effects
    // only leaves the bans alone.
    bool firstBan = true, firstActive = true;
    forEachChild(root, "geffect", [&](const XMLElement* effect) {
        int id = 0;
        bool ban = false;
        effect->QueryIntAttribute("id", &id);
        effect->QueryBoolAttribute("ban", &ban);
        std::vector<int>& list = ban ? bannedGlobalEffects : globalEffects;
        if (std::exchange(ban ? firstBan : firstActive, false))
            list.clear();
        list.push_back(id);
    });
}

// Each attribute is optional and keeps its earlier value when missing.
void GameProfile::readMusic(const XMLElement* root) {
    const XMLElement* music = root->FirstChildElement("music");
    if (!music)
        return;
    if (const char* table = music->Attribute("table"))
        musicTable = table;
    music->QueryFloatAttribute("crossFadeMid", &crossFadeMid);
    music->QueryFloatAttribute("crossFadeEnd", &crossFadeEnd);
    music->QueryFloatAttribute("mid", &musicMid);
    music->QueryFloatAttribute("end", &musicEnd);
}

// The element's presence puts the profile online, even when it is empty as write() makes it:
// address "", port 0, not the server. Without the element nothing changes, so reading never turns
// an online profile offline.
void GameProfile::readNetwork(const XMLElement* root) {
    const XMLElement* network = root->FirstChildElement("network");
    if (!network)
        return;
    const char* address = network->Attribute("ip");
    ip = address ? address : "";
    port = 0;
    network->QueryUnsignedAttribute("port", &port);
    server = false;
    network->QueryBoolAttribute("server", &server);
    online = true;
}

// Rewards, bans, start effects and the difficulty are not part of the output, so whoever reads it
// keeps its own. The network element carries no address or port.
void GameProfile::write(XMLDocument& doc, bool withNetwork) const {
    doc.Clear();
    XMLElement* root = doc.NewElement("gameprofile");
    doc.InsertEndChild(root);
    root->InsertNewChildElement("gamemode")->SetText(gameModeFile.c_str());
    for (const std::string& board : boards)
        root->InsertNewChildElement("board")->SetText(board.c_str());
    for (int id : globalEffects)
        root->InsertNewChildElement("geffect")->SetAttribute("id", id);
    writePlayer(root, players[0], 1);
    writePlayer(root, players[1], 2);
    for (const std::string& map : maps)
        root->InsertNewChildElement("map")->SetText(map.c_str());
    XMLElement* music = root->InsertNewChildElement("music");
    music->SetAttribute("table", musicTable.c_str());
    setFloatAttribute(music, "crossFadeMid", crossFadeMid);
    setFloatAttribute(music, "crossFadeEnd", crossFadeEnd);
    setFloatAttribute(music, "mid", musicMid);
    setFloatAttribute(music, "end", musicEnd);
    // The element alone marks a reloaded copy online, so an offline profile must not carry it.
    if (withNetwork)
        root->InsertNewChildElement("network");
}

// An online profile is saved with its network mark and therefore loads as online again.
bool GameProfile::save(const std::string& path, XmlLayout layout, const void* key, size_t keyLength) const {
    XMLDocument doc;
    write(doc, online);
    const tq::XmlStatus status = tq::SaveFile(doc, path.c_str(), layout == XmlLayout::Compact, key, keyLength);
    if (status != tinyxml2::XML_SUCCESS) {
        tq::logLine("Match definition not saved: %s", path.c_str());
        return false;
    }
    return true;
}

bool GameProfile::saveHarvestCopy() const { return saveHarvestCopy(std::chrono::system_clock::now()); }

bool GameProfile::saveHarvestCopy(std::chrono::system_clock::time_point when) const {
    const std::string folder = harvestFolder();
    // The folder check comes first and stops the save when there is nowhere to write.
    return ensureFolder(folder) && save(folder + "/" + harvestFileName(difficulty, when), XmlLayout::Indented);
}

// The copy stays in memory: two games sharing a user folder would overwrite each other's file.
bool GameProfile::writeServerCopy(std::vector<uint8_t>& bytes) const {
    XMLDocument doc;
    // The mark is written whatever this profile's own online flag says, because the receiver is to
    // become online by reading it.
    write(doc, true);
    // loadClientCopy parses with the same setting and a key length of 1, so both sides need the
    // same value.
    const uint8_t key = tq::platformSettings().profileExchangeKey;
    const std::string printed = tq::PrintBytes(doc, true, &key, 1);
    // Empty output counts as failure, and the caller's bytes are then left untouched.
    if (printed.empty()) {
        tq::logLine("Server copy of the match definition not made");
        return false;
    }
    bytes.assign(printed.begin(), printed.end());
    return true;
}

bool GameProfile::loadClientCopy(tq::ResourceManager& resources, const std::vector<uint8_t>& bytes) {
    // The size is checked first, so an oversized message is never parsed.
    if (bytes.size() > kMaxHostCopyBytes) {
        tq::logLine("Match definition from the host refused: %zu bytes, at most %zu", bytes.size(), kMaxHostCopyBytes);
        return false;
    }
    const uint8_t key = tq::platformSettings().profileExchangeKey;
    XMLDocument doc;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const XMLElement* root = tq::ParseBytes(doc, text, &key, 1, true) == tinyxml2::XML_SUCCESS ? doc.RootElement() : nullptr;
    if (!root) {
        tq::logLine("Match definition from the host not read: %zu bytes", bytes.size());
        return false;
    }
    // Checked before anything is read: reading follows the game-mode path.
    if (const std::string fault = hostCopyFault(root); !fault.empty()) {
        tq::logLine("Match definition from the host refused: %s", tq::escapeForLog(fault).c_str());
        return false;
    }
    // Starting from a copy of this profile lets fields the host did not send keep their local
    // values, and *this changes only once reading is done.
    GameProfile copy = *this;
    copy.read(resources, root);
    *this = std::move(copy);
    return true;
}

// Layout: campfire and tower HP, skill count, 3 bytes for each skill, then four incomes. With two
// skills that is 24 bytes and the incomes start at byte 8. Any change here needs the same change
// in decodePlayerDraft.
bool GameProfile::encodePlayerDraft(const PlayerSetup& setup, std::vector<uint8_t>& bytes) {
    const size_t n = setup.skills.size();
    if (n > kMaxDraftSkills) {
        tq::logLine("Player draft not sent: %zu skills, at most %zu fit", n, kMaxDraftSkills);
        bytes.clear();
        return false;
    }
    bytes.assign(kDraftFixedBytes + kDraftBytesPerSkill * n, 0);
    // The top bit is the campfire and the low seven bits the tower HP, which leaves room for 0 to
    // 127. Tower HP 5 with a campfire gives 0x85.
    bytes[0] = static_cast<uint8_t>((setup.campfire ? 0x80 : 0) | (setup.towerHp & 0x7F));
    bytes[1] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        const SkillEntry& skill = setup.skills[i];
        const auto key = static_cast<uint16_t>(skill.key);
        uint8_t* at = &bytes[2 + kDraftBytesPerSkill * i];
        // Low byte first: key 307 is 0x0133 and is stored as 33 01. The third byte pairs the
        // enhanced bit with the skin, so skin 4 enhanced is 0x84.
        at[0] = static_cast<uint8_t>(key & 0xFF);
        at[1] = static_cast<uint8_t>(key >> 8);
        at[2] = static_cast<uint8_t>((skill.enhanced ? 0x80 : 0) | (skill.skin & 0x7F));
    }
    uint8_t* rates = &bytes[2 + kDraftBytesPerSkill * n];
    for (size_t i = 0; i < kResourceCount; ++i)
        putFloat(rates + 4 * i, setup.resources[i]);
    return true;
}

bool GameProfile::decodePlayerDraft(std::span<const uint8_t> bytes, PlayerSetup& setup) {
    // The first test guards the second, which reads the count from bytes[1]. The length must match
    // that count exactly; with it, all later offsets stay inside the span.
    if (bytes.size() < kDraftFixedBytes || bytes.size() != kDraftFixedBytes + kDraftBytesPerSkill * bytes[1]) {
        tq::logLine("Player draft refused: %zu bytes", bytes.size());
        return false;
    }
    const size_t n = bytes[1];
    // Decoding works on a copy, so fields the draft does not carry, such as the brain file and
    // start effects, keep their values, and a refusal halfway leaves the caller's setup intact.
    PlayerSetup decoded = setup;
    decoded.towerHp = bytes[0] & 0x7F;
    decoded.campfire = (bytes[0] & 0x80) != 0;
    decoded.skills.clear();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* at = &bytes[2 + kDraftBytesPerSkill * i];
        const int key = at[0] | (at[1] << 8);
        // Key 307 is category 3 and passes; 99 gives 0 and 1200 gives 12, and either one refuses
        // the whole draft, not just that skill.
        if (key / 100 < kFirstSkillCategory || key / 100 > kLastSkillCategory) {
            tq::logLine("Player draft refused: skill key %d", key);
            return false;
        }
        decoded.skills.push_back({key, (at[2] & 0x80) != 0, at[2] & 0x7F});
    }
    const uint8_t* rates = &bytes[2 + kDraftBytesPerSkill * n];
    for (size_t i = 0; i < kResourceCount; ++i)
        decoded.resources[i] = getFloat(rates + 4 * i);
    // A tower HP of 0 fits the format but is refused here, as are negative, infinite and NaN
    // incomes.
    if (!numbersAreSafe(decoded)) {
        tq::logLine("Player draft refused: tower HP or income out of range");
        return false;
    }
    setup = std::move(decoded);
    return true;
}

std::string harvestFolder() { return dataSubfolder("Harvest"); }

std::string harvestFileName(int difficulty, std::chrono::system_clock::time_point when) {
    // Rounding down rather than toward zero keeps the milliseconds between 0 and 999 for times
    // before the epoch as well.
    const auto whole = std::chrono::floor<std::chrono::seconds>(when);
    const time_t seconds = std::chrono::system_clock::to_time_t(whole);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - whole).count();
    std::tm utc{};
    // UTC makes the name independent of the machine's time zone.
    gmtime_r(&seconds, &utc);
    char name[96];
    // tm counts years from 1900 and months from 0, hence the additions. Numbers are not padded:
    // 7:08:09 and 45 ms ends in 7h8m9s-45.xml, so sorting by name is not sorting by time.
    std::snprintf(name, sizeof name, "GP_%d_%d-%d-%d_%dh%dm%ds-%d.xml", difficulty, utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return name;
}
