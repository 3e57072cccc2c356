/*
 * Resolves the player's online settings in layers: the struct's defaults, then the XML file, then
 * the environment. loadStoreSettings runs the steps; readFile reads or recreates the file, and
 * applyEnvironment lays the variables over the result without writing them back, so an override
 * lasts for one run. A value is kept only once it has passed its check, so a rejected one leaves
 * the earlier layer in place.
 */
#include "engine/platform/store_settings.h"

#include "engine/core/file_replace.h"
#include "engine/core/log.h"
#include "engine/core/regular_file.h"
#include "engine/platform/rendezvous_messages.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace tq {
namespace {

// A store.xml holds a few hundred bytes; a larger file is no settings file.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// The whole text must be one number within T's range: from_chars skips no leading space, reports
// overflow, and stop == end rejects a tail. For a uint16_t "27960" passes, "70000" is out of range
// and "80x" stops early. In that last case value already holds 80, so pass a variable that can be
// thrown away.
template <class T>
bool parseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

// Leaves the id as it was unless the text is one.
bool parseId(std::string_view text, uint64_t& id) {
    uint64_t value = 0;
    // Zero is refused because it stands for "no id yet": loadStoreSettings draws a random id when
    // it finds one.
    if (!parseNumber(text, value) || value == 0)
        return false;
    id = value;
    return true;
}

// Reads "5,7" as two ids. An empty text is a valid empty list, so a variable set to nothing clears
// the file's friends; "5,,7" fails because the empty piece is no id.
bool parseFriends(std::string_view text, std::vector<uint64_t>& friends) {
    std::vector<uint64_t> read;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        uint64_t id = 0;
        if (!parseId(text.substr(0, comma), id) || read.size() == rendezvous::kMaxFriends)
            return false;
        read.push_back(id);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // After "5," the rest is empty and would end the loop as if the list were complete, so a
        // trailing comma is caught here.
        if (comma != std::string_view::npos && text.empty())
            return false;
    }
    friends = std::move(read);
    return true;
}

// The split parts are thrown away; the settings keep the address as one text.
bool validService(std::string_view text) {
    std::string host;
    uint16_t port = 0;
    return rendezvous::splitHostPort(text, host, port);
}

uint64_t randomId() {
    std::random_device device;
    uint64_t id = 0;
    // Two 32-bit draws fill the upper and lower halves; the first is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    while (id == 0)
        id = (uint64_t{device()} << 32) | device();
    return id;
}

// Why the file's text is no settings file; empty when it is, with what it holds in settings.
std::string settingsRefusal(std::string_view bytes, StoreSettings& settings) {
    if (bytes.size() > kMaxSettingsBytes)
        return "is larger than a settings file can be";
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return std::string("is not well-formed XML (") + doc.ErrorName() + ")";
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "store") != 0)
        return "has no \"store\" root";
    // Filled apart from settings, so a file refused halfway leaves the caller's defaults whole.
    StoreSettings read;
    const char* user = root->Attribute("user");
    const char* name = root->Attribute("name");
    const char* service = root->Attribute("service");
    const char* linkPort = root->Attribute("linkPort");
    // The id is the one required attribute; an absent name, service or port keeps its default.
    if (!user || !parseId(user, read.userId))
        return "has no user id";
    if (name && !rendezvous::validName(name))
        return "has a name longer than 32 bytes";
    if (service && !validService(service))
        return "has a service that is no host:port";
    if (linkPort && !parseNumber(std::string_view(linkPort), read.linkPort))
        return "has a link port that is no port";
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        uint64_t id = 0;
        const char* text = entry->Attribute("id");
        if (std::strcmp(entry->Name(), "friend") != 0 || !text || !parseId(text, id))
            return "holds an element that is no \"friend\" with an \"id\"";
        if (read.friends.size() == rendezvous::kMaxFriends)
            return "holds more than 100 friends";
        read.friends.push_back(id);
    }
    // name and service point into doc's memory, so they are copied into strings before doc goes
    // away on return.
    if (name)
        read.personaName = name;
    if (service)
        read.serviceAddress = service;
    settings = std::move(read);
    return {};
}

std::string printedSettings(const StoreSettings& settings) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("store");
    doc.InsertEndChild(root);
    root->SetAttribute("user", std::to_string(settings.userId).c_str());
    root->SetAttribute("name", settings.personaName.c_str());
    root->SetAttribute("service", settings.serviceAddress.c_str());
    root->SetAttribute("linkPort", unsigned{settings.linkPort});
    for (uint64_t id : settings.friends)
        root->InsertNewChildElement("friend")->SetAttribute("id", std::to_string(id).c_str());
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

void writeFresh(const std::string& path, StoreSettings& settings) {
    settings = StoreSettings{};
    settings.userId = randomId();
    std::error_code error;
    // The folder may not exist on a first run. A failure lands in error instead of throwing, and
    // settings already holds its new id by then.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    replaceFile(path, {printedSettings(settings)});
}

StoreSettings readFile(const std::string& path) {
    StoreSettings settings;
    FileContents contents;
    const FileReadStatus status = readRegularFile(path, contents);
    if (status == FileReadStatus::Missing) {
        writeFresh(path, settings);
        return settings;
    }
    const std::string refusal =
        status == FileReadStatus::Read ? settingsRefusal(contents.bytes, settings) : describeFileProblem(path);
    if (refusal.empty())
        return settings;
    // Moved aside rather than overwritten, so that hand-made edits can be recovered.
    const std::string bad = path + ".bad";
    const bool kept = std::rename(path.c_str(), bad.c_str()) == 0;
    logLine("Store settings: \"%s\" %s; the defaults apply%s", escapeForLog(path).c_str(), refusal.c_str(),
            kept ? ", the file is kept as \".bad\"" : "");
    // A new file is written only once the old one is out of the way. Otherwise the old one stays
    // untouched and the random id lasts for this run only.
    if (kept)
        writeFresh(path, settings);
    else
        settings.userId = randomId();
    return settings;
}

// Applies one variable through the setter, which answers false for a malformed value.
template <class Set>
void applyVariable(const std::optional<std::string>& value, const char* variable, Set&& set) {
    if (value && !set(*value))
        logLine("Store settings: %s=\"%s\" ignored: it is not valid", variable, escapeForLog(*value).c_str());
}

void applyEnvironment(const StoreEnvironment& environment, StoreSettings& settings) {
    applyVariable(environment.user, "TQ_STORE_USER", [&](const std::string& v) { return parseId(v, settings.userId); });
    applyVariable(environment.name, "TQ_STORE_NAME", [&](const std::string& v) {
        if (!rendezvous::validName(v))
            return false;
        settings.personaName = v;
        return true;
    });
    applyVariable(environment.friends, "TQ_STORE_FRIENDS",
                  [&](const std::string& v) { return parseFriends(v, settings.friends); });
    applyVariable(environment.service, "TQ_RENDEZVOUS", [&](const std::string& v) {
        if (!validService(v))
            return false;
        settings.serviceAddress = v;
        return true;
    });
    applyVariable(environment.linkPort, "TQ_LINK_PORT", [&](const std::string& v) {
        // Parsed into a local because parseNumber may store leading digits before it fails on a
        // tail, which would spoil the file's port.
        uint16_t port = 0;
        if (!parseNumber(std::string_view(v), port))
            return false;
        settings.linkPort = port;
        return true;
    });
}

// A variable set to nothing gives an empty string, not nullopt, and so still goes through the
// checks.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

StoreEnvironment currentStoreEnvironment() {
    return {.user = variable("TQ_STORE_USER"),
            .name = variable("TQ_STORE_NAME"),
            .friends = variable("TQ_STORE_FRIENDS"),
            .service = variable("TQ_RENDEZVOUS"),
            .linkPort = variable("TQ_LINK_PORT")};
}

StoreSettings loadStoreSettings(const std::string& path, const StoreEnvironment& environment) {
    StoreSettings settings = path.empty() ? StoreSettings{} : readFile(path);
    applyEnvironment(environment, settings);
    // readFile always returns an id, so this is reached only with an empty path and no valid id in
    // the environment.
    if (settings.userId == 0)
        settings.userId = randomId();
    return settings;
}

} // namespace tq
