#pragma once

#include "engine/core/message_bus.h"
#include "engine/core/string_table.h"
#include "engine/platform/store_client.h"
#include "game/player/achievements_control.h"
#include "game/player/player_folders.h"
#include "game/player/player_profile.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/scoped_global_bus.h"
#include "tests/support/scoped_string_table.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq {
class ResourceManager;
}

namespace tq::test {

// Records what the popup is asked to do, one line a call: "show", "hide", "sound 0.4" (the gain).
class RecordingPopupView : public NullAchievementPopupView {
public:
    void show() override {
        NullAchievementPopupView::show();
        calls.emplace_back("show");
    }
    void hide() override {
        NullAchievementPopupView::hide();
        calls.emplace_back("hide");
    }
    void playSound(SoundBuffer& sound, float gain) override {
        char line[32];
        std::snprintf(line, sizeof line, "sound %g", static_cast<double>(gain));
        calls.emplace_back(line);
        played = &sound;
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    SoundBuffer* played = nullptr;
};

enum class RigControl : bool { Initialised, NotInitialised };

// Achievements at work for a test: the player's folders below a temporary folder, a running store
// client with its stats file there, the four profile slots ("Water" current, saving there), a
// string table made current, volumes 0.5 (effects) and 0.8 (master), and the control on them
// with a recording popup. The bus is published as the global bus: the popup's timer runs on
// its channel 5 (without a bus no popup shows).
class AchievementsRig {
public:
    explicit AchievementsRig(MessageBus* bus, ResourceManager* resources = nullptr,
                             RigControl start = RigControl::Initialised)
        : published_(bus), resources_(resources) {
        const char* names[] = {"Water", "Fire", "Earth", "Air"};
        for (size_t slot = 0; slot < slots.size(); ++slot)
            slots[slot].userName = names[slot];
        store.setStatsFile(playerFolders().stats);
        store.init();
        if (start == RigControl::Initialised)
            initControl();
    }
    AchievementsRig(const AchievementsRig&) = delete;
    AchievementsRig& operator=(const AchievementsRig&) = delete;

    void initControl() {
        auto popup = std::make_unique<RecordingPopupView>();
        view = popup.get();
        control.init({.popup = std::move(popup),
                      .resources = resources_,
                      .slots = slots,
                      .current = &current,
                      .effectsVolume = &effectsVolume,
                      .masterVolume = &masterVolume});
    }

    PlayerProfile& profile() { return *current; }
    // The stats file's text; empty while there is none.
    std::string statsText() const { return folder.dir.exists(kStats) ? folder.dir.read(kStats) : std::string(); }

    // Below folder.dir.
    static constexpr const char* kStats = "user/data/Ostrevane/QuorvicBralls/stats.xml";

    PlayerDataFolder folder;

private:
    ScopedGlobalBus published_;
    ResourceManager* resources_;

public:
    StringTable strings;
    ScopedStringTable currentStrings{&strings};
    StoreClient store;
    std::array<PlayerProfile, 4> slots;
    PlayerProfile* current = &slots[0];
    float effectsVolume = 0.5f;
    float masterVolume = 0.8f;
    AchievementsControl control{store};
    // The control's popup, once initialised.
    RecordingPopupView* view = nullptr;
};

} // namespace tq::test
