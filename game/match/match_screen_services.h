#pragma once

#include <atomic>
#include <cstdint>

class AchievementsControl;
class NetLink;
class PlayerProfile;

namespace tq {
class ResourceManager;
class StringTable;
class UIManager;
} // namespace tq

// What the match's own screens (the entry countdown, the end and pause screens) work with; all
// outlive the screens. Their buttons, timers and messages go through the process's bus, the one
// the interface's events reach and the match listens on.
struct MatchScreenServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    // The holder of the current language's table, where the screens write their texts.
    std::atomic<tq::StringTable*>& strings;
    // The effects and master volumes, read at each sound; null counts as 1.
    const float* effectsVolume = nullptr;
    const float* masterVolume = nullptr;
    // Seeds the screens' own generator, which picks a sound's variant.
    uint32_t seed = 1;
    // The holder of the current player profile, which a won match pays into (null: none).
    PlayerProfile* const* currentProfile = nullptr;
    // Where the level and online-victory achievements unlock (null: nowhere).
    AchievementsControl* achievements = nullptr;
    // The online link the rematch countdown asks at its end (null: none, as a link gone).
    const NetLink* link = nullptr;
};
