#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Achievements by index ("Resources85" is 11). Its least form: an unlock is recorded, once per
// index, in the order of unlocking; nothing reaches a player profile or the store yet.
// Owned by the system provider, which publishes it at start-up. Game thread only.
class AchievementsControl {
public:
    // The control of the process; null when there is none. Tests publish their own.
    static inline std::atomic<AchievementsControl*> global{nullptr};

    static constexpr uint32_t kFullEasyStars = 5;
    static constexpr uint32_t kFullNormalStars = 6;
    static constexpr uint32_t kFullHardStars = 7;
    static constexpr uint32_t kResources85 = 11;

    void unlock(uint32_t index);
    bool isUnlocked(uint32_t index) const;
    const std::vector<uint32_t>& unlocked() const { return unlocked_; }

private:
    std::vector<uint32_t> unlocked_;
};
