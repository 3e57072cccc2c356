#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>

// The settings that belong to the machine rather than to a player profile: the three sound
// volumes, the language, the profile slot used last and the video mode. They are kept in
// "qboptions" in the player's options folder (player_folders.h), scrambled with the options key
// of the platform settings; without that file "data/player/options.xml" is read and the file
// written.
//
// Threads: loaded on the main thread before the window exists and again on the game thread,
// which starts after that; the file is written on a task of its own, one save at a time, in the
// order they were asked for.
struct PlayerOptions {
    static constexpr const char* kFallbackPath = "data/player/options.xml";
    // The file holds a few hundred bytes; a larger one than this is no options file and is not
    // read (it is kept aside as a file that cannot be read).
    static constexpr uint64_t kMaxFileBytes = 64 * 1024;

    PlayerOptions() = default;
    // Waits for a save still running.
    virtual ~PlayerOptions();
    PlayerOptions(const PlayerOptions&) = delete;
    PlayerOptions& operator=(const PlayerOptions&) = delete;

    float masterGain = 0.75f;
    float sfxGain = 1.0f;
    float bgmGain = 0.75f;
    // Empty lets the system provider take the language from the user's locale.
    std::string languageId;
    int32_t lastProfile = 0;
    // The full-screen mode; a width of 0 means not chosen yet (the first run).
    int32_t width = 0;
    int32_t height = 0;
    int32_t freq = 0;
    bool windowed = false;
    int32_t msaa = 2;
    bool dds = false;
    bool vsync = true;
    // The last save started.
    std::future<void> pendingSave;

    // Fills the record from the options file, or from the fallback file and then saves, so that
    // the next start finds the options file. It first waits for a save still running and reads
    // what that save wrote. A file that neither the options key nor the system configuration key
    // parses leaves the fields as they were and is kept as "qboptions.bad", one log line; so is
    // one that cannot be read at all (too large, a folder, ...), and the fallback is read.
    void loadOrDefault();
    // Writes the record into a document now and the document into the options file on a task,
    // once the previous save has finished.
    void saveAsync();
    // Takes the fields from the document's elements; an absent element (or root) leaves its
    // fields as they were, an absent attribute of a present element reads as 0 (or false).
    // Values the game cannot use are clamped or refused, with one log line for the document:
    // volumes into 0 to 1 (nan: the volume stays), a slot outside 0 to 3 reads 0, a negative
    // mode size or rate 0, samples outside the menu's choices the largest choice below, and a
    // language id with control characters is not taken.
    void read(const tinyxml2::XMLDocument& doc);
    // Adds the "options" root with every field to an empty document.
    void write(tinyxml2::XMLDocument& doc) const;
    // The options file's path, after creating its folder; empty when no folder is known.
    static std::string filePath();
    // Blocks until the last save has finished.
    void waitForSave();

private:
    static void saveTask(std::unique_ptr<tinyxml2::XMLDocument> doc);
};
