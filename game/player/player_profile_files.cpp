#include "game/player/player_profile.h"

#include "engine/core/assert.h"
#include "engine/core/file_replace.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/name_id.h"
#include "engine/core/regular_file.h"
#include "engine/core/text_utils.h"
#include "engine/platform/store_client.h"
#include "game/player/player_files.h"
#include "game/player/player_folders.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <utility>

namespace {

using tinyxml2::XMLElement;

constexpr const char* kFileName = "/profile";
constexpr const char* kRemoteSuffix = ".steam";
constexpr const char* kRoot = "playerprofile";
// Without any of these a document is no profile; "tutorial" and "noGEChance" may be left out.
constexpr const char* kRequired[] = {"skills", "experience", "reagents", "clues", "attempts", "achievements", "state"};

// Fields stored alike, by attribute name.
template <class T>
struct Field {
    const char* name;
    T ProfileRecord::*member;
};

constexpr Field<uint32_t> kExperience[] = {{"pvp", &ProfileRecord::pvp},
                                           {"pve", &ProfileRecord::pve},
                                           {"pvpCombat", &ProfileRecord::pvpCombat},
                                           {"pvpKing", &ProfileRecord::pvpKing},
                                           {"pvpCapture", &ProfileRecord::pvpCapture}};
constexpr Field<uint8_t> kStateBytes[] = {{"lastOrdering", &ProfileRecord::lastOrdering},
                                          {"lastOrderingDraft", &ProfileRecord::lastOrderingDraft},
                                          {"lastTip", &ProfileRecord::lastTip},
                                          {"lastAchievementSeen", &ProfileRecord::lastAchievementSeen}};
constexpr Field<uint32_t> kStateCounters[] = {{"elementalsCreated", &ProfileRecord::elementalsCreated},
                                              {"elementalsKilled", &ProfileRecord::elementalsKilled},
                                              {"onlineVictories", &ProfileRecord::onlineVictories},
                                              {"failedAttempts", &ProfileRecord::failedAttempts}};
constexpr Field<int32_t> kStateClue[] = {{"lastClueSkill", &ProfileRecord::lastClueSkill},
                                         {"lastClueLevel", &ProfileRecord::lastClueLevel}};
// Signed fields that the file stores unsigned.
constexpr Field<int32_t> kStateLastPlayed[] = {{"lastPlayedBrall", &ProfileRecord::lastPlayedBrall},
                                               {"lastPlayedOnlineBrall", &ProfileRecord::lastPlayedOnlineBrall}};
constexpr Field<bool> kStateFlags[] = {{"endGameUnlocked", &ProfileRecord::endGameUnlocked},
                                       {"arcadeUnlocked", &ProfileRecord::arcadeUnlocked},
                                       {"onlineUnlocked", &ProfileRecord::onlineUnlocked},
                                       {"spellbookComplete", &ProfileRecord::spellbookComplete}};
constexpr Field<int32_t> kTutorial[] = {{"playMenuPhase", &ProfileRecord::playMenuPhase},
                                        {"draftMenuPhase", &ProfileRecord::draftMenuPhase},
                                        {"spellbookPhase", &ProfileRecord::spellbookPhase},
                                        {"spellbookCluesPhase", &ProfileRecord::spellbookCluesPhase},
                                        {"firstEnchant", &ProfileRecord::firstEnchant},
                                        {"firstSpell", &ProfileRecord::firstSpell},
                                        {"firstBuff", &ProfileRecord::firstBuff},
                                        {"firstPassive", &ProfileRecord::firstPassive},
                                        {"firstSkin", &ProfileRecord::firstSkin},
                                        {"firstTarget", &ProfileRecord::firstTarget},
                                        {"firstDraft", &ProfileRecord::firstDraft},
                                        {"firstDraftCapture", &ProfileRecord::firstDraftCapture},
                                        {"firstDraftKing", &ProfileRecord::firstDraftKing},
                                        {"firstDraftAttack", &ProfileRecord::firstDraftAttack},
                                        {"firstDraftEndless", &ProfileRecord::firstDraftEndless},
                                        {"firstPvPAccess", &ProfileRecord::firstPvPAccess}};

// The attribute's number with its low 32 bits kept, whether the file wrote it signed or
// unsigned, so that every value reads back to the bits it was written from; 0 when absent.
uint32_t bits32(const XMLElement* element, const char* name) {
    int64_t value = 0;
    if (element->QueryInt64Attribute(name, &value) == tinyxml2::XML_SUCCESS)
        return static_cast<uint32_t>(value);
    uint64_t large = 0;
    element->QueryUnsigned64Attribute(name, &large);
    return static_cast<uint32_t>(large);
}

template <class T>
void readNumbers(const XMLElement* element, std::span<const Field<T>> fields, ProfileRecord& record) {
    for (const Field<T>& field : fields)
        record.*field.member = static_cast<T>(bits32(element, field.name));
}

template <class T>
void writeSigned(XMLElement* element, std::span<const Field<T>> fields, const ProfileRecord& record) {
    for (const Field<T>& field : fields)
        element->SetAttribute(field.name, static_cast<int>(record.*field.member));
}

template <class T>
void writeUnsigned(XMLElement* element, std::span<const Field<T>> fields, const ProfileRecord& record) {
    for (const Field<T>& field : fields)
        element->SetAttribute(field.name, static_cast<unsigned>(record.*field.member));
}

// Absent flags keep their value.
void readFlags(const XMLElement* element, ProfileRecord& record) {
    for (const Field<bool>& field : kStateFlags)
        element->QueryBoolAttribute(field.name, &(record.*field.member));
}

void readSkills(const XMLElement* skills, PlayerProfile& profile) {
    for (const XMLElement* skill = skills->FirstChildElement("skill"); skill; skill = skill->NextSiblingElement("skill"))
        profile.setKnownSkill(static_cast<int32_t>(bits32(skill, "id")),
                              skill->BoolAttribute("new") ? SkillNews::New : SkillNews::Seen,
                              skill->BoolAttribute("useSkin") ? SkillLook::Skin : SkillLook::Plain);
}

void readClues(const XMLElement* clues, ProfileRecord& record) {
    record.clues = bits32(clues, "value");
    if (clues->Attribute("freeclue"))
        record.freeclue = bits32(clues, "freeclue");
    // The spellbook divides by it.
    record.freeclue = std::max(record.freeclue, 1u);
}

void readAttempts(const XMLElement* attempts, ProfileRecord& record) {
    for (const XMLElement* attempt = attempts->FirstChildElement("attempt"); attempt;
         attempt = attempt->NextSiblingElement("attempt"))
        record.attempts.push_back({.a = static_cast<int32_t>(bits32(attempt, "a")),
                                   .b = static_cast<int32_t>(bits32(attempt, "b")),
                                   .skills = static_cast<int32_t>(bits32(attempt, "skills"))});
}

void readAchievements(const XMLElement* achievements, ProfileRecord& record) {
    for (const XMLElement* achievement = achievements->FirstChildElement("achievement"); achievement;
         achievement = achievement->NextSiblingElement("achievement"))
        record.achievements.push_back(static_cast<int32_t>(bits32(achievement, "value")));
}

// A later entry of the same match replaces an earlier one.
void readStars(const XMLElement* state, ProfileRecord& record) {
    for (const XMLElement* star = state->FirstChildElement("star"); star; star = star->NextSiblingElement("star"))
        record.stars[bits32(star, "game")] = static_cast<int32_t>(bits32(star, "max"));
}

void readMatches(const XMLElement* state, ProfileRecord& record) {
    for (const XMLElement* match = state->FirstChildElement("match"); match; match = match->NextSiblingElement("match")) {
        MatchRecord entry{.matchID = bits32(match, "matchID"),
                          .modeID = static_cast<int32_t>(bits32(match, "modeID")),
                          .difficulty = static_cast<int32_t>(bits32(match, "difficulty")),
                          .matchResultCode = static_cast<int32_t>(bits32(match, "matchResultCode")),
                          .blueScore = static_cast<int32_t>(bits32(match, "blueScore")),
                          .redScore = static_cast<int32_t>(bits32(match, "redScore"))};
        match->QueryDoubleAttribute("matchTime", &entry.matchTime);
        record.matches.push_back(entry);
    }
}

// An offer holding a negative id is no offer: the draft makes a fresh one.
void readLastGEs(const XMLElement* state, ProfileRecord& record) {
    record.lastGEs.clear();
    if (const char* text = state->Attribute("lastGEs"))
        tq::parseIntVector(text, record.lastGEs);
    if (std::any_of(record.lastGEs.begin(), record.lastGEs.end(), [](int32_t id) { return id < 0; }))
        record.lastGEs.clear();
}

void readState(const XMLElement* state, PlayerProfile& profile) {
    readStars(state, profile);
    readMatches(state, profile);
    readNumbers<uint8_t>(state, kStateBytes, profile);
    readNumbers<uint32_t>(state, kStateCounters, profile);
    readNumbers<int32_t>(state, kStateClue, profile);
    readNumbers<int32_t>(state, kStateLastPlayed, profile);
    // An online match left unfinished by the last run costs its rank point now; no online match
    // is in progress after a load.
    profile.applyOnlinePenalty();
    profile.lastPlayedOnlineBrall = PlayerProfile::kNoOnlineMatch;
    readFlags(state, profile);
    readLastGEs(state, profile);
}

// Without the element the chance keeps its value; without its value it reads 0.
void readNoGEChance(const XMLElement* root, ProfileRecord& record) {
    if (const XMLElement* chance = root->FirstChildElement("noGEChance")) {
        record.noGEChance = 0;
        chance->QueryFloatAttribute("value", &record.noGEChance);
    }
}

// Every read replaces these, while the values a file leaves out are kept.
void emptyLists(ProfileRecord& record) {
    record.skills.clear();
    record.skillIndex.clear();
    record.attempts.clear();
    record.stars.clear();
    record.matches.clear();
    record.achievements.clear();
}

// Without the element all sixteen values are kept; an attribute left out reads 0.
void readTutorial(const XMLElement* root, ProfileRecord& record) {
    if (const XMLElement* tutorial = root->FirstChildElement("tutorial"))
        readNumbers<int32_t>(tutorial, kTutorial, record);
}

void writeLists(XMLElement* root, const ProfileRecord& record) {
    XMLElement* skills = root->InsertNewChildElement("skills");
    for (const KnownSkill& known : record.skills) {
        XMLElement* skill = skills->InsertNewChildElement("skill");
        skill->SetAttribute("id", known.key);
        setFlagAttribute(skill, "new", known.isNew != 0);
        setFlagAttribute(skill, "useSkin", known.useSkin != 0);
    }
    writeUnsigned<uint32_t>(root->InsertNewChildElement("experience"), kExperience, record);
    root->InsertNewChildElement("reagents")->SetAttribute("value", record.reagents);
    XMLElement* clues = root->InsertNewChildElement("clues");
    clues->SetAttribute("value", record.clues);
    clues->SetAttribute("freeclue", record.freeclue);
    setFixedAttribute(root->InsertNewChildElement("noGEChance"), "value", record.noGEChance);
    XMLElement* attempts = root->InsertNewChildElement("attempts");
    for (const AttemptRecord& entry : record.attempts) {
        XMLElement* attempt = attempts->InsertNewChildElement("attempt");
        attempt->SetAttribute("a", entry.a);
        attempt->SetAttribute("b", entry.b);
        attempt->SetAttribute("skills", static_cast<unsigned>(entry.skills));
    }
    XMLElement* achievements = root->InsertNewChildElement("achievements");
    for (int32_t id : record.achievements)
        achievements->InsertNewChildElement("achievement")->SetAttribute("value", static_cast<unsigned>(id));
}

std::string idList(const std::vector<int32_t>& ids) {
    std::string text;
    for (int32_t id : ids)
        text += std::to_string(id) + ",";
    return text;
}

void writeState(XMLElement* root, const ProfileRecord& record) {
    XMLElement* state = root->InsertNewChildElement("state");
    writeSigned<uint8_t>(state, kStateBytes, record);
    writeUnsigned<uint32_t>(state, kStateCounters, record);
    writeSigned<int32_t>(state, kStateClue, record);
    writeUnsigned<int32_t>(state, kStateLastPlayed, record);
    for (const Field<bool>& field : kStateFlags)
        setFlagAttribute(state, field.name, record.*field.member);
    if (!record.lastGEs.empty())
        state->SetAttribute("lastGEs", idList(record.lastGEs).c_str());
    // In ascending match id, so that the same profile always gives the same file.
    for (const auto& [game, count] : std::map<uint32_t, int32_t>(record.stars.begin(), record.stars.end())) {
        XMLElement* star = state->InsertNewChildElement("star");
        star->SetAttribute("game", game);
        star->SetAttribute("max", count);
    }
    for (const MatchRecord& entry : record.matches) {
        XMLElement* match = state->InsertNewChildElement("match");
        match->SetAttribute("matchID", entry.matchID);
        match->SetAttribute("modeID", entry.modeID);
        match->SetAttribute("difficulty", entry.difficulty);
        match->SetAttribute("matchResultCode", entry.matchResultCode);
        match->SetAttribute("blueScore", entry.blueScore);
        match->SetAttribute("redScore", entry.redScore);
        setFixedAttribute(match, "matchTime", entry.matchTime);
    }
}

enum class KeyTries : uint8_t { SlotKey, SlotThenSystemKey };

// Parses the bytes as a profile of the slot; why they are none ("is empty", "has no "state"
// element", ...), or empty when they are one.
std::string parseProfile(tinyxml2::XMLDocument& doc, std::string_view bytes, const PlayerProfile::Key& key,
                         KeyTries tries) {
    const tq::XmlStatus status = tries == KeyTries::SlotKey ? tq::ParseBytes(doc, bytes, key.data(), key.size())
                                                            : parsePlayerFile(doc, bytes, key);
    if (status != tinyxml2::XML_SUCCESS)
        return "is " + tq::describeLoadFailure(nullptr, status, doc);
    return PlayerProfile::readRefusal(doc);
}

// What became of reading a profile file: the file's read, and why it gave no profile (empty when
// it gave one).
struct ProfileFileRead {
    tq::FileReadStatus file;
    std::string refusal;
};

// Reads the file at the path into the profile, which changes only when the file is a whole
// profile.
ProfileFileRead readProfileFile(PlayerProfile& profile, const std::string& path, KeyTries tries) {
    tq::FileContents contents;
    const tq::FileReadStatus file = tq::readRegularFile(path, contents);
    if (file != tq::FileReadStatus::Read)
        return {file, "is " + tq::describeFileProblem(path)};
    tinyxml2::XMLDocument doc;
    std::string refusal = parseProfile(doc, contents.bytes, profile.fileKey(), tries);
    if (refusal.empty())
        profile.read(doc);
    return {file, refusal};
}

// The remote copy replaces the local file only when all of it arrived and it reads as a whole
// profile of the slot: a torn copy must not destroy a good file. A copy equal to the file is
// not written again.
void fetchRemoteCopy(const std::string& name, const std::string& path) {
    tq::StoreClient& store = tq::StoreClient::instance();
    const std::string remote = name + kRemoteSuffix;
    const size_t size = store.fileSize(remote);
    if (size == 0)
        return;
    std::string bytes(size, '\0');
    const size_t count = store.fileRead(remote, bytes.data(), size);
    if (count != size) {
        tq::logLine("Remote copy \"%s\": %zu of %zu bytes read; \"%s\" is kept", remote.c_str(), count, size,
                    path.c_str());
        return;
    }
    tinyxml2::XMLDocument doc;
    const std::string refusal = parseProfile(doc, bytes, PlayerProfile::keyOf(name), KeyTries::SlotThenSystemKey);
    if (!refusal.empty()) {
        tq::logLine("Remote copy \"%s\" %s; \"%s\" is kept", remote.c_str(), refusal.c_str(), path.c_str());
        return;
    }
    tq::FileContents local;
    if (tq::readRegularFile(path, local) != tq::FileReadStatus::Read || local.bytes != bytes)
        tq::replaceFile(path, {bytes});
}

} // namespace

PlayerProfile::~PlayerProfile() { waitForSave(); }

void PlayerProfile::waitForSave() {
    if (pendingSave.valid())
        pendingSave.get();
}

PlayerProfile::Key PlayerProfile::keyOf(std::string_view name) { return tq::keyFromNumber(tq::hashString(name)); }

std::string PlayerProfile::readRefusal(const tinyxml2::XMLDocument& doc) {
    const XMLElement* root = doc.RootElement();
    if (!root)
        return "has no root element";
    for (const char* name : kRequired) {
        if (!root->FirstChildElement(name))
            return std::string("has no \"") + name + "\" element";
    }
    return {};
}

bool PlayerProfile::read(const tinyxml2::XMLDocument& doc) {
    if (!readRefusal(doc).empty())
        return false;
    const XMLElement* root = doc.RootElement();
    // What the file leaves out keeps its value: the copy starts from the record as it is.
    PlayerProfile fresh;
    static_cast<ProfileRecord&>(fresh) = *this;
    emptyLists(fresh);
    readSkills(root->FirstChildElement("skills"), fresh);
    readNumbers<uint32_t>(root->FirstChildElement("experience"), kExperience, fresh);
    fresh.reagents = bits32(root->FirstChildElement("reagents"), "value");
    readClues(root->FirstChildElement("clues"), fresh);
    readNoGEChance(root, fresh);
    readAttempts(root->FirstChildElement("attempts"), fresh);
    readAchievements(root->FirstChildElement("achievements"), fresh);
    readState(root->FirstChildElement("state"), fresh);
    readTutorial(root, fresh);
    static_cast<ProfileRecord&>(*this) = std::move(static_cast<ProfileRecord&>(fresh));
    return true;
}

void PlayerProfile::write(tinyxml2::XMLDocument& doc) const {
    XMLElement* root = doc.NewElement(kRoot);
    doc.InsertEndChild(root);
    writeLists(root, *this);
    writeState(root, *this);
    writeSigned<int32_t>(root->InsertNewChildElement("tutorial"), kTutorial, *this);
}

std::string PlayerProfile::pathOf(const std::string& name, RemoteFetch fetch) {
    TQ_ASSERT(!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..");
    const std::string users = playerFolders().users;
    if (users.empty()) {
        tq::logLine("No data folder for the profile of %s", name.c_str());
        return {};
    }
    const std::string folder = users + "/" + name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + kFileName;
    if (fetch == RemoteFetch::Yes)
        fetchRemoteCopy(name, path);
    return path;
}

std::string PlayerProfile::filePath(RemoteFetch fetch) const { return pathOf(userName, fetch); }

bool PlayerProfile::copyToRemoteStorage(const std::string& name, std::string_view bytes) {
    const std::string remote = name + kRemoteSuffix;
    return tq::StoreClient::instance().fileWrite(remote, bytes.data(), bytes.size());
}

void PlayerProfile::loadForUser(std::string_view name) {
    userName = name;
    const std::string path = filePath(RemoteFetch::Yes);
    if (!path.empty()) {
        tq::sweepStaleTemporaries(std::filesystem::path(path).parent_path().string());
        const ProfileFileRead local = readProfileFile(*this, path, KeyTries::SlotThenSystemKey);
        if (local.refusal.empty())
            return;
        // A file that exists but reads as no profile may still hold the player's progress.
        if (local.file == tq::FileReadStatus::Read)
            keepAsBad(path, local.refusal);
    }
    loadDefault();
}

void PlayerProfile::loadDefault() {
    const std::string refusal = readProfileFile(*this, kDefaultPath, KeyTries::SlotThenSystemKey).refusal;
    if (!refusal.empty()) {
        tq::logLine("Default profile \"%s\" %s; %s starts from nothing", kDefaultPath, refusal.c_str(), userName.c_str());
        static_cast<ProfileRecord&>(*this) = ProfileRecord{};
    }
    save();
}

bool PlayerProfile::loadCheatProfile(const char* path) {
    const std::string refusal = readProfileFile(*this, path, KeyTries::SlotKey).refusal;
    if (!refusal.empty()) {
        tq::logLine("Cheat profile \"%s\" %s; %s is unchanged", path, refusal.c_str(), userName.c_str());
        return false;
    }
    save();
    return true;
}

void PlayerProfile::save() {
    TQ_ASSERT(!userName.empty());
    ++saveRequests_;
    auto doc = std::make_unique<tinyxml2::XMLDocument>();
    write(*doc);
    waitForSave();
    pendingSave = std::async(std::launch::async, &PlayerProfile::saveTask, userName, fileKey(), std::move(doc));
}

// Runs off the game thread: it touches no profile, only its own document.
void PlayerProfile::saveTask(std::string name, Key key, std::unique_ptr<tinyxml2::XMLDocument> doc) {
    const std::string bytes = tq::PrintBytes(*doc, kCompactPrinting, key.data(), key.size());
    doc.reset();
    const std::string path = pathOf(name, RemoteFetch::No);
    if (!path.empty())
        tq::replaceFile(path, {bytes});
    copyToRemoteStorage(name, bytes);
}
