#include "game/player/player_profile.h"

#include "engine/core/assert.h"
#include "engine/core/file_replace.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/name_id.h"
#include "engine/core/regular_file.h"
#include "engine/core/text_utils.h"
#include "engine/platform/store_client.h"
#include "game/player/achievements_control.h"
#include "game/player/player_files.h"
#include "game/player/player_folders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

namespace {

using tinyxml2::XMLElement;

constexpr const char* kFileName = "/profile";
constexpr const char* kRemoteSuffix = ".steam";
constexpr const char* kBadSuffix = ".bad";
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
constexpr Field<uint8_t> kStateOrderings[] = {{"lastOrdering", &ProfileRecord::lastOrdering},
                                              {"lastOrderingDraft", &ProfileRecord::lastOrderingDraft}};
constexpr int32_t kLastOrdering = 2;
constexpr Field<uint8_t> kStateBytes[] = {{"lastTip", &ProfileRecord::lastTip},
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

// Reads the numbers of one profile document, noting every value that its field cannot hold.
class NumberReader {
public:
    // An unsigned field: 0 to 4294967295; a negative value reads 0, a larger one 4294967295, and
    // text that is no number 0. 0 when absent.
    uint32_t unsignedValue(const XMLElement* element, const char* name) {
        int64_t value = 0;
        if (!number(element, name, value))
            return 0;
        const int64_t kept = std::clamp<int64_t>(value, 0, UINT32_MAX);
        if (kept != value)
            refuse(element, name, std::to_string(kept));
        return static_cast<uint32_t>(kept);
    }

    // A signed field, whose low 32 bits are kept whether the file wrote it signed or unsigned,
    // so that every value reads back to the bits it was written from: -2147483648 to 4294967295,
    // beyond that the nearer end. 0 when absent.
    int32_t signedValue(const XMLElement* element, const char* name) {
        int64_t value = 0;
        if (!number(element, name, value))
            return 0;
        const int64_t kept = std::clamp<int64_t>(value, INT32_MIN, UINT32_MAX);
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(kept));
        if (kept != value)
            refuse(element, name, std::to_string(bits));
        return bits;
    }

    // A number of seconds: finite and not negative, else 0.
    double seconds(const XMLElement* element, const char* name) {
        double value = 0;
        element->QueryDoubleAttribute(name, &value);
        if (std::isfinite(value) && value >= 0)
            return value;
        refuse(element, name, "0");
        return 0;
    }

    void refuse(const XMLElement* element, const char* name, const std::string& readAs) {
        refused.note(attributeNamed(element, name) + " read as " + readAs);
    }

    RefusedValues refused;

private:
    // The attribute's number, the ends of 64 bits for larger ones; false when absent. Text that
    // is no number is noted and reads 0.
    bool number(const XMLElement* element, const char* name, int64_t& value) {
        if (!element->Attribute(name))
            return false;
        if (element->QueryInt64Attribute(name, &value) == tinyxml2::XML_SUCCESS)
            return true;
        uint64_t large = 0;
        if (element->QueryUnsigned64Attribute(name, &large) == tinyxml2::XML_SUCCESS) {
            value = INT64_MAX;
            return true;
        }
        refuse(element, name, "0");
        value = 0;
        return true;
    }
};

template <class T>
void readNumbers(const XMLElement* element, std::span<const Field<T>> fields, ProfileRecord& record,
                 NumberReader& numbers) {
    for (const Field<T>& field : fields) {
        if constexpr (std::is_same_v<T, uint32_t>)
            record.*field.member = numbers.unsignedValue(element, field.name);
        else
            record.*field.member = static_cast<T>(numbers.signedValue(element, field.name));
    }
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

void readSkills(const XMLElement* skills, PlayerProfile& profile, NumberReader& numbers) {
    for (const XMLElement* skill = skills->FirstChildElement("skill"); skill; skill = skill->NextSiblingElement("skill"))
        profile.setKnownSkill(numbers.signedValue(skill, "id"),
                              skill->BoolAttribute("new") ? SkillNews::New : SkillNews::Seen,
                              skill->BoolAttribute("useSkin") ? SkillLook::Skin : SkillLook::Plain);
}

void readClues(const XMLElement* clues, ProfileRecord& record, NumberReader& numbers) {
    record.clues = numbers.unsignedValue(clues, "value");
    if (clues->Attribute("freeclue"))
        record.freeclue = numbers.unsignedValue(clues, "freeclue");
    // The spellbook divides by it.
    record.freeclue = std::max(record.freeclue, 1u);
}

void readAttempts(const XMLElement* attempts, ProfileRecord& record, NumberReader& numbers) {
    for (const XMLElement* attempt = attempts->FirstChildElement("attempt"); attempt;
         attempt = attempt->NextSiblingElement("attempt"))
        record.attempts.push_back({.a = numbers.signedValue(attempt, "a"),
                                   .b = numbers.signedValue(attempt, "b"),
                                   .skills = numbers.signedValue(attempt, "skills")});
}

// Ids of the achievements table alone: another id names no achievement, and is not kept.
void readAchievements(const XMLElement* achievements, ProfileRecord& record, NumberReader& numbers) {
    for (const XMLElement* achievement = achievements->FirstChildElement("achievement"); achievement;
         achievement = achievement->NextSiblingElement("achievement")) {
        const int32_t id = numbers.signedValue(achievement, "value");
        if (id >= 0 && static_cast<uint32_t>(id) < AchievementsControl::kAchievementCount)
            record.achievements.push_back(id);
        else
            numbers.refused.note(attributeNamed(achievement, "value") + " not kept");
    }
}

// A later entry of the same match replaces an earlier one.
void readStars(const XMLElement* state, ProfileRecord& record, NumberReader& numbers) {
    for (const XMLElement* star = state->FirstChildElement("star"); star; star = star->NextSiblingElement("star"))
        record.stars[numbers.unsignedValue(star, "game")] = numbers.signedValue(star, "max");
}

void readMatches(const XMLElement* state, ProfileRecord& record, NumberReader& numbers) {
    for (const XMLElement* match = state->FirstChildElement("match"); match; match = match->NextSiblingElement("match"))
        record.matches.push_back({.matchID = numbers.unsignedValue(match, "matchID"),
                                  .modeID = numbers.signedValue(match, "modeID"),
                                  .difficulty = numbers.signedValue(match, "difficulty"),
                                  .matchResultCode = numbers.signedValue(match, "matchResultCode"),
                                  .blueScore = numbers.signedValue(match, "blueScore"),
                                  .redScore = numbers.signedValue(match, "redScore"),
                                  .matchTime = numbers.seconds(match, "matchTime")});
}

// The sort orders are 0 tier, 1 element and 2 category; another value reads as the field's
// default. The other two bytes keep their low byte.
void readStateBytes(const XMLElement* state, ProfileRecord& record, NumberReader& numbers) {
    const ProfileRecord defaults;
    for (const Field<uint8_t>& field : kStateOrderings) {
        const int32_t value = numbers.signedValue(state, field.name);
        const bool known = value >= 0 && value <= kLastOrdering;
        record.*field.member = known ? static_cast<uint8_t>(value) : defaults.*field.member;
        if (!known)
            numbers.refuse(state, field.name, std::to_string(record.*field.member));
    }
    readNumbers<uint8_t>(state, kStateBytes, record, numbers);
}

// An offer holding a negative id is no offer: the draft makes a fresh one. Nor is one of more
// than three ids or of an id beyond the draft's effects, which no draft made.
void readLastGEs(const XMLElement* state, ProfileRecord& record, NumberReader& numbers) {
    record.lastGEs.clear();
    if (const char* text = state->Attribute("lastGEs"))
        tq::parseIntVector(text, record.lastGEs);
    const auto negative = [](int32_t id) { return id < 0; };
    const auto beyond = [](int32_t id) { return id >= PlayerProfile::kGlobalEffectCount; };
    if (std::any_of(record.lastGEs.begin(), record.lastGEs.end(), negative)) {
        record.lastGEs.clear();
    } else if (record.lastGEs.size() > PlayerProfile::kOfferSize ||
               std::any_of(record.lastGEs.begin(), record.lastGEs.end(), beyond)) {
        record.lastGEs.clear();
        numbers.refused.note(attributeNamed(state, "lastGEs") + " not kept");
    }
}

void readState(const XMLElement* state, PlayerProfile& profile, NumberReader& numbers) {
    readStars(state, profile, numbers);
    readMatches(state, profile, numbers);
    readStateBytes(state, profile, numbers);
    readNumbers<uint32_t>(state, kStateCounters, profile, numbers);
    readNumbers<int32_t>(state, kStateClue, profile, numbers);
    readNumbers<int32_t>(state, kStateLastPlayed, profile, numbers);
    // An online match left unfinished by the last run costs its rank point now; no online match
    // is in progress after a load.
    profile.applyOnlinePenalty();
    profile.lastPlayedOnlineBrall = PlayerProfile::kNoOnlineMatch;
    readFlags(state, profile);
    readLastGEs(state, profile, numbers);
}

// Without the element the chance keeps its value; without its value it reads 0. A chance that
// is no number (nan) keeps its value too; an infinite one is a threshold all the same.
void readNoGEChance(const XMLElement* root, ProfileRecord& record, NumberReader& numbers) {
    const XMLElement* chance = root->FirstChildElement("noGEChance");
    if (!chance)
        return;
    float value = 0;
    chance->QueryFloatAttribute("value", &value);
    if (std::isnan(value))
        numbers.refused.note(attributeNamed(chance, "value") + " not read");
    else
        record.noGEChance = value;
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
void readTutorial(const XMLElement* root, ProfileRecord& record, NumberReader& numbers) {
    if (const XMLElement* tutorial = root->FirstChildElement("tutorial"))
        readNumbers<int32_t>(tutorial, kTutorial, record, numbers);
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
    writeSigned<uint8_t>(state, kStateOrderings, record);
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
    const tq::FileReadStatus file = tq::readRegularFile(path, contents, PlayerProfile::kMaxFileBytes);
    if (file != tq::FileReadStatus::Read)
        return {file, "is " + tq::describeFileProblem(path, PlayerProfile::kMaxFileBytes)};
    tinyxml2::XMLDocument doc;
    std::string refusal = parseProfile(doc, contents.bytes, profile.fileKey(), tries);
    if (refusal.empty())
        profile.read(doc);
    return {file, refusal};
}

// The remote copy replaces the local file only when all of it arrived and it reads as a whole
// profile of the slot: a torn copy must not destroy a good file. A copy equal to the file is
// not written again. A copy larger than a profile can be is not read at all (the next save
// replaces it); one read and refused is kept beside it as "<name>.steam.bad".
void fetchRemoteCopy(const std::string& name, const std::string& path) {
    tq::StoreClient& store = tq::StoreClient::instance();
    const std::string remote = name + kRemoteSuffix;
    const size_t size = store.fileSize(remote);
    if (size == 0)
        return;
    if (size > PlayerProfile::kMaxFileBytes) {
        tq::logLine("Remote copy \"%s\" is larger than %llu bytes; not read, \"%s\" is kept", remote.c_str(),
                    static_cast<unsigned long long>(PlayerProfile::kMaxFileBytes), path.c_str());
        return;
    }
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
        const std::string bad = remote + kBadSuffix;
        const char* kept = store.fileWrite(bad, bytes.data(), bytes.size()) ? "kept as" : "not kept as";
        tq::logLine("Remote copy \"%s\" %s; %s \"%s\", \"%s\" is kept", remote.c_str(), refusal.c_str(), kept,
                    bad.c_str(), path.c_str());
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
    NumberReader numbers;
    readSkills(root->FirstChildElement("skills"), fresh, numbers);
    readNumbers<uint32_t>(root->FirstChildElement("experience"), kExperience, fresh, numbers);
    fresh.reagents = numbers.unsignedValue(root->FirstChildElement("reagents"), "value");
    readClues(root->FirstChildElement("clues"), fresh, numbers);
    readNoGEChance(root, fresh, numbers);
    readAttempts(root->FirstChildElement("attempts"), fresh, numbers);
    readAchievements(root->FirstChildElement("achievements"), fresh, numbers);
    readState(root->FirstChildElement("state"), fresh, numbers);
    readTutorial(root, fresh, numbers);
    static_cast<ProfileRecord&>(*this) = std::move(static_cast<ProfileRecord&>(fresh));
    numbers.refused.log(userName.empty() ? "Profile" : "Profile of " + userName);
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
        // A file that exists but is not read, or reads as no profile, may still hold the
        // player's progress.
        if (local.file != tq::FileReadStatus::Missing)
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
