#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/core/message_timer.h"
#include "game/match/match_screen_services.h"

#include <cstdint>

namespace tq {
class SoundMap;
class SoundSource;
class UIComponent;
struct Message;
} // namespace tq

struct GameProfile;

// The screen laid over the board as a match begins: a white text fades in while an orange one
// counts 3, 2, 1 and shows the fight word; once that has faded out the screen posts
// "GameEntry_CountdownFinished". The steps run on a timer of the match's channel 7, so pausing the
// match freezes the countdown and the resume keeps its spacing. No buttons, no input. Game thread,
// except load, which may run on the match start's loader task.
class GameEntryMenu {
public:
    static constexpr const char* kLayoutPath = "data/ui/StartGame/StartGame.xml";
    static constexpr const char* kSoundMapPath = "data/audio/sfx/ui/basictable.xml";
    static constexpr uint32_t kCountdownChannel = 7;

    explicit GameEntryMenu(const MatchScreenServices& services) : services_(services) {}
    virtual ~GameEntryMenu();
    GameEntryMenu(const GameEntryMenu&) = delete;
    GameEntryMenu& operator=(const GameEntryMenu&) = delete;

    // Loads the layout (kept only when it is a UI component; one log line otherwise), its sound
    // source and the interface's sounds, finds the two texts, and refreshes the texts whenever the
    // options popup closes (a new language shows at once).
    void load(const GameProfile& profile);
    // Adds the layout to the interface and counts from 3; the first step runs at the next pump.
    // Nothing without a layout, nor offline with a difficulty show of 0. True when it counts.
    bool startCountdown();
    // The layout goes, with its subscriptions; a step already queued runs nothing.
    void unload();
    // One step of the countdown (see the class comment); answers true.
    bool onCountdownStep(const tq::Message& message);

    // Owned; null when the file is missing or no UI component.
    tq::UIComponent* layout = nullptr;
    // Inside the layout; either may be null, and the countdown goes on with the other.
    tq::UIComponent* whiteText = nullptr;
    tq::UIComponent* orangeText = nullptr;
    tq::MessageSubscriptionList subscriptions;
    const GameProfile* profile = nullptr;
    tq::SoundMap* soundMap = nullptr;
    tq::SoundSource* soundSource = nullptr;
    tq::MessageTimer countdownTimer;
    // The next step to show: 3 down to -1 while counting, -2 once finished.
    int32_t countdownStep = 0;

private:
    void armAfter(double seconds);
    void setOrangeText(const char* text);

    MatchScreenServices services_;
};
