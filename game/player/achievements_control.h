#pragma once

#include "engine/core/message_timer.h"
#include "game/player/achievement_popup_view.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tq {
class ResourceManager;
class SoundMap;
class StoreClient;
struct StoreCallbackData;
} // namespace tq

class PlayerProfile;

// What the control works with, handed over by its owner at init. The owner's slots, current
// slot and volumes are read where the owner keeps them, at each use.
struct AchievementsSetup {
    // Required.
    std::unique_ptr<AchievementPopupView> popup;
    // Gives the interface's sound table; none: the popup plays no sound.
    tq::ResourceManager* resources = nullptr;
    // The profile slots that the store's stats merge into.
    std::span<PlayerProfile> slots;
    // Where the owner keeps its current slot (null in it while there is none): unlocks mark it.
    PlayerProfile* const* current = nullptr;
    // The popup's sound plays at effects × master (1 for a volume not given).
    const float* effectsVolume = nullptr;
    const float* masterVolume = nullptr;
};

// The game's 39 achievements, known by id (their place in the table of the store's names). An
// unlock marks the current profile once (which saves it) and queues a new achievement; queued
// achievements show one at a time in the popup, with a sound, on the front end's clock channel
// 5, and showing one sets it on the store and stores the stats. When the store delivers the
// user's stats, every slot gains what the store or any slot holds, and what the store lacks is
// set and stored. Unlocks before init, and without a current profile, are dropped.
//
// Owned by the system provider, which publishes it at start-up. Game thread only: unlocks, the
// popup's timer and the store's callbacks. The popup's timer runs on the global bus.
class AchievementsControl {
public:
    // The control of the process; null when there is none. Tests publish their own.
    static inline std::atomic<AchievementsControl*> global{nullptr};

    static constexpr uint32_t kAchievementCount = 39;
    // Marked by the store alone, for holding every other one.
    static constexpr uint32_t kAllAchievements = 0;
    static constexpr uint32_t kCampaignFinished = 1;
    static constexpr uint32_t kFullEasyStars = 5;
    static constexpr uint32_t kFullNormalStars = 6;
    static constexpr uint32_t kFullHardStars = 7;
    static constexpr uint32_t kResources85 = 11;
    static constexpr uint32_t kElementalsCreate100 = 19;
    static constexpr uint32_t kElementalsCreate500 = 20;
    static constexpr uint32_t kElementalsKill500 = 23;
    // The units a counting side creates in one match for kElementalsCreate100.
    static constexpr uint64_t kUnitsOfOneMatch = 100;
    // The profile counts at which the three achievements of a count unlock, from its first.
    static constexpr std::array<uint32_t, 3> kCountSteps = {500, 1500, 5000};

    static constexpr uint32_t kPopupChannel = 5;
    // How long a popup stays, and the pause after it closes (a single-precision 1.2).
    static constexpr double kShowTime = 4.0;
    static constexpr double kGapTime = static_cast<double>(1.2f);

    // Without a store nothing is sent: profiles and popups work as usual.
    AchievementsControl() = default;
    // Registers the three stats callbacks with the store and gives it the table's names, the
    // only achievements the store then knows.
    explicit AchievementsControl(tq::StoreClient& store);
    ~AchievementsControl();
    AchievementsControl(const AchievementsControl&) = delete;
    AchievementsControl& operator=(const AchievementsControl&) = delete;

    // Takes the popup and the owner's data, loads the sound table, asks the store for the
    // current stats when the user is logged on, and gives the timer the popup step.
    void init(AchievementsSetup setup);
    // Stops the popup's timer and lets the popup go, before the interface it shows on is torn
    // down; unlocks are dropped from then on, as before init.
    void releasePopup();
    // Marks the id in the current profile and, when it is new there, queues it for the popup. An
    // id outside the table is a programmer's error (asserted; refused with a log line).
    void unlock(uint32_t id);
    // Unlocks first + i when the count is the i-th of kCountSteps.
    void unlockCountStep(uint32_t count, uint32_t first);
    // Whether the current profile holds the id.
    bool isUnlocked(uint32_t id) const;
    // Ids waiting for the popup, oldest first.
    const std::deque<uint32_t>& waiting() const { return queue_; }

    // The store's name of the id ("FullHardStars" for 7); the id must be in the table.
    static std::string_view apiName(uint32_t id);
    // The string-table tokens of the id's texts: "@Ach_07_Name@", "@Ach_07_Description@".
    static std::string nameToken(uint32_t id);
    static std::string descriptionToken(uint32_t id);

private:
    PlayerProfile* currentProfile() const;
    bool popupStep();
    void showNext();
    void playSound();
    float soundGain() const;
    void onStatsReceived(const tq::StoreCallbackData& data);
    void mergeStats();
    bool fromThisGame(const tq::StoreCallbackData& data) const;

    tq::StoreClient* store_ = nullptr;
    std::array<uint32_t, 3> registrations_{};
    std::unique_ptr<AchievementPopupView> popup_;
    std::deque<uint32_t> queue_;
    tq::SoundMap* uiSounds_ = nullptr;
    tq::MessageTimer popupTimer_;
    // The owner's data (the popup moved out).
    AchievementsSetup owner_;
};
