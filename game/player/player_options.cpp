#include "game/player/player_options.h"

#include "engine/core/file_replace.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/regular_file.h"
#include "game/player/player_folders.h"
#include "game/player/player_files.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kFileName = "/qboptions";

float floatAttribute(const tinyxml2::XMLElement* element, const char* name) {
    float value = 0;
    element->QueryFloatAttribute(name, &value);
    return value;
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
    tq::FileReadStatus file = path.empty() ? tq::FileReadStatus::Missing : tq::readRegularFile(path, contents);
    const bool fallback = file != tq::FileReadStatus::Read;
    if (fallback) {
        path = kFallbackPath;
        file = tq::readRegularFile(path, contents);
    }
    tinyxml2::XMLDocument doc;
    const tq::XmlStatus status = parsePlayerFile(doc, contents.bytes, tq::platformSettings().optionsKey);
    if (status != tinyxml2::XML_SUCCESS) {
        const std::string reason = file == tq::FileReadStatus::Read ? tq::describeLoadFailure(path.c_str(), status, doc)
                                                                    : tq::describeFileProblem(path);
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
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root)
        return;
    if (const tinyxml2::XMLElement* gains = root->FirstChildElement("soundgain")) {
        masterGain = floatAttribute(gains, "master");
        sfxGain = floatAttribute(gains, "sfx");
        bgmGain = floatAttribute(gains, "bgm");
    }
    if (const tinyxml2::XMLElement* language = root->FirstChildElement("language")) {
        const char* id = language->Attribute("id");
        languageId = id ? id : "";
    }
    if (const tinyxml2::XMLElement* profile = root->FirstChildElement("profile"))
        lastProfile = profile->IntAttribute("last");
    if (const tinyxml2::XMLElement* video = root->FirstChildElement("video")) {
        width = video->IntAttribute("width");
        height = video->IntAttribute("height");
        freq = video->IntAttribute("freq");
        windowed = video->BoolAttribute("windowed");
        msaa = video->IntAttribute("msaa");
        dds = video->BoolAttribute("dds");
        vsync = video->BoolAttribute("vsync");
    }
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
