#include "engine/platform/store_client.h"

#include "engine/core/file_replace.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/regular_file.h"
#include "engine/platform/rendezvous_client.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

namespace tq {
namespace {

void addName(std::vector<std::string>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.emplace_back(name);
}

bool holdsName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Decimal digits only: "-1" or " 7" is no id.
bool readAppId(const tinyxml2::XMLElement* app, uint32_t& id) {
    const char* text = app->Attribute("id");
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, id);
    return error == std::errc() && stop == end;
}

// Why the stats file's text is not one: empty when it is, with its stats in `stats`; names the
// application does not define are left out and counted in `dropped`.
std::string statsRefusal(std::string_view bytes, std::map<uint32_t, std::vector<std::string>>& stats,
                         const std::function<bool(std::string_view)>& isAchievement, size_t& dropped) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return std::string("is not well-formed XML (") + doc.ErrorName() + ")";
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "stats") != 0)
        return "has no \"stats\" root";
    for (const tinyxml2::XMLElement* app = root->FirstChildElement(); app; app = app->NextSiblingElement()) {
        uint32_t id = 0;
        if (std::strcmp(app->Name(), "app") != 0 || !readAppId(app, id))
            return "holds an element that is no \"app\" with an \"id\"";
        if (!stats.contains(id) && stats.size() == StoreClient::kMaxStatsApps)
            return "holds more than " + std::to_string(StoreClient::kMaxStatsApps) + " applications";
        std::vector<std::string>& names = stats[id];
        for (const tinyxml2::XMLElement* entry = app->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            const char* name = entry->Attribute("name");
            if (std::strcmp(entry->Name(), "achievement") != 0 || !name || !*name)
                return "holds an element that is no \"achievement\" with a \"name\"";
            if (isAchievement(name))
                addName(names, name);
            else
                ++dropped;
        }
    }
    return {};
}

// Moves the file aside, so that the next store writes a fresh one and the old stays to be seen.
void keepStatsAsBad(const std::string& path, const std::string& reason) {
    const std::string bad = path + ".bad";
    if (std::rename(path.c_str(), bad.c_str()) == 0)
        logLine("User stats: \"%s\" %s; kept as \"%s\"", path.c_str(), reason.c_str(), bad.c_str());
    else
        logLine("User stats: \"%s\" %s; not kept (%s)", path.c_str(), reason.c_str(), std::strerror(errno));
}

std::string printedStats(const std::map<uint32_t, std::vector<std::string>>& stats) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("stats");
    doc.InsertEndChild(root);
    for (const auto& [id, names] : stats) {
        tinyxml2::XMLElement* app = root->InsertNewChildElement("app");
        app->SetAttribute("id", id);
        for (const std::string& name : names)
            app->InsertNewChildElement("achievement")->SetAttribute("name", name.c_str());
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The file's path in the folder; empty when there is no folder or the name is refused.
std::string pathIn(const std::string& folder, std::string_view name) {
    if (!isPlainFileName(name)) {
        logLine("Remote storage: the file name \"%.*s\" is refused", static_cast<int>(name.size()), name.data());
        return {};
    }
    return folder.empty() ? std::string() : folder + "/" + std::string(name);
}

} // namespace

StoreClient& StoreClient::instance() {
    static StoreClient client;
    return client;
}

StoreClient::StoreClient() = default;
StoreClient::~StoreClient() = default;

bool StoreClient::init() {
    running_ = true;
    logLine("Store client started");
    return true;
}

void StoreClient::runCallbacks() {
    if (!running_)
        return;
    gameThread_.claim();
    if (online_) {
        const std::chrono::duration<double> now = std::chrono::steady_clock::now().time_since_epoch();
        online_->pump(now.count());
        for (StoreEvent& event : online_->takeEvents())
            queued_.push_back(std::move(event));
    }
    const std::deque<StoreEvent> due = std::exchange(queued_, {});
    for (const StoreEvent& event : due)
        std::visit([this](const auto& data) { deliver(data); }, event);
}

void StoreClient::deliver(const StoreCallbackData& data) {
    // A callback may add or remove registrations: the next one is looked up after each call.
    auto at = registrations_.begin();
    while (at != registrations_.end()) {
        const uint32_t id = at->first;
        if (at->second.kind == data.kind) {
            const StoreCallback callback = at->second.callback;
            callback(data);
        }
        at = registrations_.upper_bound(id);
    }
}

void StoreClient::shutdown() {
    if (!running_.exchange(false))
        return;
    queued_.clear();
    if (online_)
        online_->disconnect();
    statsRead_ = false;
    stored_.clear();
    set_.clear();
    gameThread_.release();
    logLine("Store client shut down");
}

uint32_t StoreClient::appId() const { return platformSettings().storeAppId; }

uint32_t StoreClient::registerCallback(StoreCallbackKind kind, StoreCallback callback) {
    gameThread_.check();
    const uint32_t id = nextRegistration_++;
    registrations_.emplace(id, Registration{kind, std::move(callback)});
    return id;
}

void StoreClient::unregisterCallback(uint32_t registration) {
    gameThread_.check();
    registrations_.erase(registration);
}

void StoreClient::queue(StoreCallbackData data) { queued_.push_back(std::move(data)); }

void StoreClient::setStatsFile(const std::string& path) {
    LockGuard lock(mutex_);
    statsFile_ = path;
}

std::string StoreClient::statsFile() const {
    LockGuard lock(mutex_);
    return statsFile_;
}

bool StoreClient::beginStatsCall() {
    if (!running_)
        return false;
    gameThread_.claim();
    if (!statsRead_)
        readStats();
    return true;
}

bool StoreClient::isAchievement(std::string_view name) const {
    return achievementNames_.empty() ||
           std::find(achievementNames_.begin(), achievementNames_.end(), name) != achievementNames_.end();
}

void StoreClient::setAchievementNames(std::vector<std::string> names) { achievementNames_ = std::move(names); }

int32_t StoreClient::readStats() {
    statsRead_ = true;
    const std::string path = statsFile();
    StatsByApp read;
    FileContents contents;
    const FileReadStatus status =
        path.empty() ? FileReadStatus::Missing : readRegularFile(path, contents, kMaxStatsBytes);
    if (status != FileReadStatus::Missing) {
        size_t dropped = 0;
        const std::string refusal =
            status == FileReadStatus::Read
                ? statsRefusal(contents.bytes, read, [this](std::string_view name) { return isAchievement(name); },
                               dropped)
                : "is " + describeFileProblem(path, kMaxStatsBytes);
        if (!refusal.empty()) {
            keepStatsAsBad(path, refusal);
            stored_.clear();
            return kResultFail;
        }
        if (dropped > 0)
            logLine("User stats: \"%s\" names %zu achievement%s the game does not define; not kept", path.c_str(),
                    dropped, dropped == 1 ? "" : "s");
    }
    stored_ = std::move(read);
    for (const auto& [id, names] : stored_)
        for (const std::string& name : names)
            addName(set_[id], name);
    return kResultOK;
}

bool StoreClient::writeStats(const StatsByApp& stats) const {
    const std::string path = statsFile();
    if (path.empty()) {
        logLine("User stats: no stats file, nothing is stored");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return replaceFile(path, {printedStats(stats)});
}

bool StoreClient::requestCurrentStats() {
    if (!running_)
        return false;
    gameThread_.claim();
    queue({.kind = StoreCallbackKind::UserStatsReceived, .gameId = appId(), .result = readStats()});
    return true;
}

bool StoreClient::getAchievement(std::string_view name, bool& achieved) {
    if (name.empty() || !isAchievement(name) || !beginStatsCall())
        return false;
    achieved = holdsName(set_[appId()], std::string(name));
    return true;
}

bool StoreClient::setAchievement(std::string_view name) {
    if (name.empty() || !isAchievement(name) || !beginStatsCall())
        return false;
    addName(set_[appId()], name);
    return true;
}

bool StoreClient::storeStats() {
    if (!beginStatsCall())
        return false;
    const uint32_t app = appId();
    if (!writeStats(set_)) {
        queue({.kind = StoreCallbackKind::UserStatsStored, .gameId = app, .result = kResultFail});
        return true;
    }
    std::vector<std::string> fresh;
    for (const std::string& name : set_[app])
        if (!holdsName(stored_[app], name))
            fresh.push_back(name);
    stored_ = set_;
    queue({.kind = StoreCallbackKind::UserStatsStored, .gameId = app, .result = kResultOK});
    for (std::string& name : fresh)
        queue({.kind = StoreCallbackKind::UserAchievementStored, .gameId = app, .achievementName = std::move(name)});
    return true;
}

void StoreClient::setRemoteStorageFolder(const std::string& folder) {
    {
        LockGuard lock(mutex_);
        folder_ = folder;
    }
    if (!folder.empty())
        sweepStaleTemporaries(folder);
}

std::string StoreClient::remoteStorageFolder() const {
    LockGuard lock(mutex_);
    return folder_;
}

std::string StoreClient::pathOf(std::string_view name) const { return pathIn(remoteStorageFolder(), name); }

size_t StoreClient::fileSize(std::string_view name) const {
    const std::string path = pathOf(name);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        logLine("Remote storage: \"%s\" is not read (%s)", path.c_str(), describeFileProblem(path).c_str());
        return 0;
    }
    return static_cast<size_t>(info.st_size);
}

size_t StoreClient::fileRead(std::string_view name, void* buffer, size_t size) const {
    const std::string path = pathOf(name);
    FileContents contents;
    if (path.empty() || readRegularFile(path, contents) != FileReadStatus::Read)
        return 0;
    const size_t count = std::min(size, contents.bytes.size());
    std::memcpy(buffer, contents.bytes.data(), count);
    return count;
}

bool StoreClient::fileWrite(std::string_view name, const void* bytes, size_t size) {
    const std::string folder = remoteStorageFolder();
    const std::string path = pathIn(folder, name);
    if (path.empty()) {
        if (folder.empty())
            logLine("Remote storage: no folder, \"%.*s\" is not written", static_cast<int>(name.size()), name.data());
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return replaceFile(path, {std::string_view(static_cast<const char*>(bytes), size)});
}

// Online services: the rendezvous client answers, this class checks the thread and the state.

void StoreClient::deliver(const StoreCallResultData& data) {
    // A registration answers one call, and only once.
    for (auto at = resultRegistrations_.begin(); at != resultRegistrations_.end(); ++at) {
        if (at->second.call != data.call)
            continue;
        const StoreCallResult callback = std::move(at->second.callback);
        resultRegistrations_.erase(at);
        callback(data);
        return;
    }
}

uint32_t StoreClient::registerCallResult(StoreCallHandle call, StoreCallResult callback) {
    gameThread_.check();
    const uint32_t id = nextRegistration_++;
    resultRegistrations_.emplace(id, ResultRegistration{call, std::move(callback)});
    return id;
}

void StoreClient::unregisterCallResult(uint32_t registration) {
    gameThread_.check();
    resultRegistrations_.erase(registration);
}

void StoreClient::setOnlineSettings(const StoreSettings& settings) {
    gameThread_.check();
    online_ = std::make_unique<RendezvousClient>(settings);
    logLine("Store: user %" PRIu64 " \"%s\", link port %u, rendezvous service %s", settings.userId,
            escapeForLog(online_->settings().personaName).c_str(), unsigned{online_->settings().linkPort},
            escapeForLog(settings.serviceAddress).c_str());
}

bool StoreClient::onlineConnected() const { return online_ && online_->online(); }

uint64_t StoreClient::userId() const { return online_ ? online_->settings().userId : 0; }

RendezvousClient* StoreClient::online() {
    if (!running_)
        return nullptr;
    gameThread_.claim();
    return online_.get();
}

// Without the client running there is no call to answer; without online settings the answer
// is a failure like the service's absence.
StoreCallHandle StoreClient::requestLobbyList() {
    if (!running_)
        return kInvalidCallHandle;
    if (RendezvousClient* client = online())
        return client->requestLobbyList();
    return failedCall({.kind = StoreCallResultKind::LobbyMatchList});
}

StoreCallHandle StoreClient::joinLobby(uint64_t lobby) {
    if (!running_)
        return kInvalidCallHandle;
    if (RendezvousClient* client = online())
        return client->joinLobby(lobby);
    return failedCall({.kind = StoreCallResultKind::LobbyEnter, .lobbyId = lobby,
                       .enterResponse = static_cast<uint32_t>(rendezvous::LobbyEnterResponse::Error)});
}

StoreCallHandle StoreClient::createLobby(int32_t maxMembers) {
    if (!running_)
        return kInvalidCallHandle;
    if (RendezvousClient* client = online())
        return client->createLobby(maxMembers);
    return failedCall({.kind = StoreCallResultKind::LobbyCreated, .result = kResultFail});
}

StoreCallHandle StoreClient::failedCall(StoreCallResultData data) {
    data.call = nextOfflineCall_--;
    data.ioFailure = true;
    queued_.push_back(data);
    return data.call;
}

uint64_t StoreClient::getLobbyByIndex(int32_t index) {
    RendezvousClient* client = online();
    return client ? client->lobbyByIndex(index) : 0;
}

uint64_t StoreClient::getLobbyOwner(uint64_t lobby) {
    RendezvousClient* client = online();
    return client ? client->lobbyOwner(lobby) : 0;
}

int32_t StoreClient::getNumLobbyMembers(uint64_t lobby) {
    RendezvousClient* client = online();
    return client ? client->lobbyMemberCount(lobby) : 0;
}

uint64_t StoreClient::getLobbyMemberByIndex(uint64_t lobby, int32_t index) {
    RendezvousClient* client = online();
    return client ? client->lobbyMemberByIndex(lobby, index) : 0;
}

std::string StoreClient::getLobbyData(uint64_t lobby, std::string_view key) {
    RendezvousClient* client = online();
    return client ? client->lobbyData(lobby, key) : std::string();
}

bool StoreClient::setLobbyData(uint64_t lobby, std::string_view key, std::string_view value) {
    RendezvousClient* client = online();
    return client && client->setLobbyData(lobby, key, value);
}

void StoreClient::leaveLobby(uint64_t lobby) {
    if (RendezvousClient* client = online())
        client->leaveLobby(lobby);
}

int32_t StoreClient::getFriendCount() {
    RendezvousClient* client = online();
    return client ? static_cast<int32_t>(client->settings().friends.size()) : 0;
}

uint64_t StoreClient::getFriendByIndex(int32_t index) {
    RendezvousClient* client = online();
    if (!client || index < 0 || static_cast<size_t>(index) >= client->settings().friends.size())
        return 0;
    return client->settings().friends[static_cast<size_t>(index)];
}

bool StoreClient::getFriendGamePlayed(uint64_t user, uint64_t& lobby) {
    RendezvousClient* client = online();
    return client && client->friendGamePlayed(user, lobby);
}

std::string StoreClient::getPersonaName() {
    RendezvousClient* client = online();
    return client ? client->settings().personaName : std::string();
}

std::string StoreClient::getFriendPersonaName(uint64_t user) {
    RendezvousClient* client = online();
    return client ? client->personaName(user) : std::string();
}

bool StoreClient::requestUserInformation(uint64_t user) {
    RendezvousClient* client = online();
    return client && client->requestUserInformation(user);
}

bool StoreClient::isUserInSource(uint64_t user, uint64_t lobby) {
    RendezvousClient* client = online();
    return client && client->userInLobby(user, lobby);
}

// The peer-to-peer calls skip the thread check: the client locks what they touch.

bool StoreClient::acceptP2PSessionWithUser(uint64_t user) {
    return running_ && online_ && online_->acceptSession(user);
}

bool StoreClient::sendP2PPacket(uint64_t user, const void* data, uint32_t size) {
    return running_ && online_ && online_->sendPacket(user, data, size);
}

bool StoreClient::readP2PPacket(void* buffer, uint32_t size, uint32_t& messageSize, uint64_t& remote) {
    return running_ && online_ && online_->readPacket(buffer, size, messageSize, remote);
}

bool StoreClient::getP2PSessionState(uint64_t user, P2PSessionState& state) {
    RendezvousClient::SessionState session;
    if (!running_ || !online_ || !online_->sessionState(user, session))
        return false;
    state = {.connectionActive = session.accepted, .remoteIP = session.remoteIp, .remotePort = session.remotePort};
    return true;
}

bool StoreClient::closeP2PSessionWithUser(uint64_t user) {
    return running_ && online_ && online_->closeSession(user);
}

} // namespace tq
