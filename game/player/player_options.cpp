#include "game/player/player_options.h"

#include "engine/core/file_replace.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/regular_file.h"
#include "game/player/player_folders.h"
#include "game/player/player_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

using tinyxml2::XMLElement;

constexpr const char* kFileName = "/qboptions";
constexpr int32_t kProfileSlots = 4;
// The multisampling choices of the options menu, ascending.
constexpr int32_t kMsaaChoices[] = {0, 2, 4, 6, 8};

// A volume from 0 to 1: beyond, the nearer end; a value that is no number (nan) keeps the
// volume as it was. An absent attribute reads 0.
void readGain(const XMLElement* gains, const char* name, float& gain, RefusedValues& refused) {
    float value = 0;
    gains->QueryFloatAttribute(name, &value);
    if (std::isnan(value)) {
        refused.note(attributeNamed(gains, name) + " not read");
        return;
    }
    gain = std::clamp(value, 0.0f, 1.0f);
    if (gain != value)
        refused.note(attributeNamed(gains, name) + " read as " + std::to_string(gain));
}

// An id of the string tables' list; one with control characters would be a line of its own in
// the log and the file, and is no language: the id stays as it was.
void readLanguage(const XMLElement* language, std::string& languageId, RefusedValues& refused) {
    const char* id = language->Attribute("id");
    const std::string_view text = id ? id : "";
    if (std::any_of(text.begin(), text.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); })) {
        refused.note(attributeNamed(language, "id") + " not read");
        return;
    }
    languageId = text;
}

// A profile slot, 0 to 3; any other reads as the first slot.
void readLastProfile(const XMLElement* profile, int32_t& lastProfile, RefusedValues& refused) {
    lastProfile = profile->IntAttribute("last");
    if (lastProfile < 0 || lastProfile >= kProfileSlots) {
        refused.note(attributeNamed(profile, "last") + " read as 0");
        lastProfile = 0;
    }
}

// A size or rate of the full-screen mode; a negative one reads 0, not chosen yet.
void readModeValue(const XMLElement* video, const char* name, int32_t& value, RefusedValues& refused) {
    value = video->IntAttribute(name);
    if (value < 0) {
        refused.note(attributeNamed(video, name) + " read as 0");
        value = 0;
    }
}

// Samples of a choice the menu offers; any other reads as the largest choice below it (0 below
// them all).
void readMsaa(const XMLElement* video, int32_t& msaa, RefusedValues& refused) {
    const int32_t value = video->IntAttribute("msaa");
    msaa = 0;
    for (int32_t choice : kMsaaChoices)
        if (choice <= value)
            msaa = choice;
    if (msaa != value)
        refused.note(attributeNamed(video, "msaa") + " read as " + std::to_string(msaa));
}

} // namespace

PlayerOptions::~PlayerOptions() { waitForSave(); }

void PlayerOptions::waitForSave() {
    if (pendingSave.valid())
        pendingSave.get();
}

std::string PlayerOptions::filePath() {
    const std::string folder = playerFolders().options;
    if (folder.empty()) {
        tq::logLine("No configuration folder for the options");
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder + kFileName;
}

void PlayerOptions::loadOrDefault() {
    // At the first run the main thread's save may still be writing the file that this load
    // would otherwise miss, reading the fallback over the main thread's choices.
    waitForSave();
    std::string path = filePath();
    if (!path.empty())
        tq::sweepStaleTemporaries(playerFolders().options);
    tq::FileContents contents;
    tq::FileReadStatus file =
        path.empty() ? tq::FileReadStatus::Missing : tq::readRegularFile(path, contents, kMaxFileBytes);
    // A file that is there but not read may still hold the player's choices: the fallback's save
    // must not replace it.
    if (file != tq::FileReadStatus::Read && file != tq::FileReadStatus::Missing)
        keepAsBad(path, "is not read");
    const bool fallback = file != tq::FileReadStatus::Read;
    if (fallback) {
        path = kFallbackPath;
        file = tq::readRegularFile(path, contents, kMaxFileBytes);
    }
    tinyxml2::XMLDocument doc;
    const tq::XmlStatus status = parsePlayerFile(doc, contents.bytes, tq::platformSettings().optionsKey);
    if (status != tinyxml2::XML_SUCCESS) {
        const std::string reason = file == tq::FileReadStatus::Read ? tq::describeLoadFailure(path.c_str(), status, doc)
                                                                    : tq::describeFileProblem(path, kMaxFileBytes);
        if (fallback)
            tq::logLine("Options \"%s\": %s", path.c_str(), reason.c_str());
        else
            keepAsBad(path, "is " + reason);
    }
    read(doc);
    if (fallback)
        saveAsync();
}

void PlayerOptions::saveAsync() {
    auto doc = std::make_unique<tinyxml2::XMLDocument>();
    write(*doc);
    waitForSave();
    pendingSave = std::async(std::launch::async, &PlayerOptions::saveTask, std::move(doc));
}

void PlayerOptions::saveTask(std::unique_ptr<tinyxml2::XMLDocument> doc) {
    const std::string path = filePath();
    if (path.empty())
        return;
    const tq::NumberKey& key = tq::platformSettings().optionsKey;
    tq::SaveFile(*doc, path.c_str(), kCompactPrinting, key.data(), key.size());
}

void PlayerOptions::read(const tinyxml2::XMLDocument& doc) {
    const XMLElement* root = doc.RootElement();
    if (!root)
        return;
    RefusedValues refused;
    if (const XMLElement* gains = root->FirstChildElement("soundgain")) {
        readGain(gains, "master", masterGain, refused);
        readGain(gains, "sfx", sfxGain, refused);
        readGain(gains, "bgm", bgmGain, refused);
    }
    if (const XMLElement* language = root->FirstChildElement("language"))
        readLanguage(language, languageId, refused);
    if (const XMLElement* profile = root->FirstChildElement("profile"))
        readLastProfile(profile, lastProfile, refused);
    if (const XMLElement* video = root->FirstChildElement("video")) {
        readModeValue(video, "width", width, refused);
        readModeValue(video, "height", height, refused);
        readModeValue(video, "freq", freq, refused);
        windowed = video->BoolAttribute("windowed");
        readMsaa(video, msaa, refused);
        dds = video->BoolAttribute("dds");
        vsync = video->BoolAttribute("vsync");
    }
    refused.log("Options");
}

void PlayerOptions::write(tinyxml2::XMLDocument& doc) const {
    tinyxml2::XMLElement* root = doc.NewElement("options");
    doc.InsertEndChild(root);
    tinyxml2::XMLElement* gains = root->InsertNewChildElement("soundgain");
    setFixedAttribute(gains, "master", masterGain);
    setFixedAttribute(gains, "sfx", sfxGain);
    setFixedAttribute(gains, "bgm", bgmGain);
    root->InsertNewChildElement("language")->SetAttribute("id", languageId.c_str());
    root->InsertNewChildElement("profile")->SetAttribute("last", lastProfile);
    tinyxml2::XMLElement* video = root->InsertNewChildElement("video");
    video->SetAttribute("width", width);
    video->SetAttribute("height", height);
    video->SetAttribute("freq", freq);
    setFlagAttribute(video, "windowed", windowed);
    video->SetAttribute("msaa", msaa);
    setFlagAttribute(video, "dds", dds);
    setFlagAttribute(video, "vsync", vsync);
}
