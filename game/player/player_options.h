#pragma once

#include <cstdint>
#include <string>

// The settings that belong to the machine rather than to a player profile: the three sound
// volumes, the language, the profile slot used last and the video mode.
struct PlayerOptions {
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
};
