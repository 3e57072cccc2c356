#pragma once

#include "game/player/video_settings.h"

#include <cstdint>
#include <string>
#include <vector>

class PlayerProfile;

// What the menus change of the system provider: the live volumes, the language, the video
// settings and the options' save, and the four profile slots. The application gives it its body.
// Game thread only.
class FrontEndSystem {
public:
    static constexpr uint32_t kProfileSlots = 4;

    enum class Volume : uint8_t { Master, Effects, Music };

    virtual ~FrontEndSystem() = default;

    // From 0 to 1.
    virtual float volume(Volume which) const = 0;
    // Adds the signed step, kept within 0 and 1; the sources that play at that volume take their
    // new gain at once.
    virtual void stepVolume(Volume which, float step) = 0;

    // The configured languages' ids in the configuration's order, and the current one.
    virtual std::vector<std::string> languages() const = 0;
    virtual std::string languageId() const = 0;
    // Makes the language's string table current; an id not configured takes the user's locale's.
    virtual void setLanguage(const std::string& id) = 0;

    // The live video settings, applied by applyOptions.
    virtual VideoSettings& videoSettings() = 0;
    // Takes the volumes and the video settings into the options, changes the display mode when
    // they ask for another, and saves the options.
    virtual void applyOptions() = 0;

    // Slots 0 to 3 ("Water", "Fire", "Earth", "Air").
    virtual PlayerProfile& profile(uint32_t slot) = 0;
    // Makes the slot current and publishes its name as "UserName"; slots from 4 on are ignored.
    virtual void selectProfile(uint32_t slot) = 0;
};
