#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/core/message_timer.h"
#include "engine/animation/tween_task.h"
#include "engine/core/random.h"
#include "game/match/match_payout.h"
#include "game/match/match_screen_services.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tq {
class SoundMap;
class SoundSource;
class UIComponent;
struct Message;
} // namespace tq

struct GameProfile;

// The end screen of a match (its results and the ways out: back to the menu, restart, redraft,
// redraft one difficulty lower) and the pause panel over the board. Each button posts the message
// the match or the front end acts on; restarting a match that asks for it first shows one of
// three warnings, hung in whichever of the two screens is showing. Game thread, except load,
// which may run on the match start's loader task.
class GameEndMenu {
public:
    static constexpr const char* kPvELayoutPath = "data/ui/EndGamePvE/EndGamePvE.xml";
    static constexpr const char* kVersusLayoutPath = "data/ui/EndGamePvP/EndGamePvP.xml";
    static constexpr const char* kOnlineLayoutPath = "data/ui/EndGamePvPOnline/EndGamePvPOnline.xml";
    static constexpr const char* kPauseLayoutPath = "data/ui/PauseMenuPvE/PauseMenuPvE.xml";
    static constexpr const char* kOnlinePauseLayoutPath = "data/ui/PauseMenuPvPOnline/PauseMenuPvPOnline.xml";
    static constexpr const char* kSoundMapPath = "data/audio/sfx/ui/basictable.xml";
    static constexpr uint32_t kRevealChannel = 7;
    static constexpr size_t kSoundCount = 6;

    explicit GameEndMenu(const MatchScreenServices& services) : services_(services), random_(services.seed) {}
    virtual ~GameEndMenu();
    GameEndMenu(const GameEndMenu&) = delete;
    GameEndMenu& operator=(const GameEndMenu&) = delete;

    // The end layout the sides make (one computer side: against the computer; else versus, or
    // online), the pause layout, the six sound sources, the three warnings taken out of the end
    // layout, and the buttons' handlers.
    void load(const GameProfile& profile);
    // The warnings, the layouts and the sources taken out of the registry go; the handlers and
    // timers stop.
    void unload();

    // Shows or hides the pause panel with its sound; any warning closes. Nothing without a pause
    // layout, nor offline with a difficulty show of 0.
    void setPausePanelVisible(bool visible);
    // Shows the panel unless it is fully shown, else hides it.
    void togglePausePanel();
    // The end layout joins the interface and shows; hideEnd sets it inactive and stops what the
    // results still had to play.
    void showEnd();
    void hideEnd();

    // The opening shared by the result screens: the two texts fade in over 0.5 s and, 1.0 s of
    // channel 7 later, the background, light and tooltip text; the score labels of the mode show.
    void openResults(std::string_view background);
    // The end layout shown with its texts read again from the string table (the match's end
    // wrote the result, scores and time there after the layout was loaded), then the opening.
    void presentResults(std::string_view background);
    bool revealResults(const tq::Message& message);
    void showScoreLabels();
    // A match against the computer: pays the player (payMatch) and shows it: the rewards, the
    // level with the experience roll from 2 s (the level-up message, "LevelUp" and the level
    // achievements passed as the bar crosses), the best-score message with it when `best`, and
    // from 3 s the stars earned growing in, 0.3 s apart.
    void showPvEResults(PlayerProfile& player, int32_t result, bool best);
    // The roll at t (0 to 1); it crosses one level boundary at most.
    void animateXpRoll(float t);
    bool animateNewStars(int32_t before, int32_t after);
    void growStar(size_t star, float scale);
    // A versus match's end: the screen shown with its texts read again, the opening, and the
    // winner's score pops with "ScorePvP" (a draw: neither).
    void showVersusResults(int32_t result);
    void popWinnerScore(int32_t result);
    // An online match's end: the player's online statistics (combat, king and capture only), the
    // opening, the winner's score, the victory achievements, and the 7-second rematch countdown;
    // when the peer left before the end, the coward or error text instead of the countdown.
    void showOnlineResults(PlayerProfile& player, int32_t result, bool peerLeft, bool peerError);
    // The countdown's text ("PvPOnlineCountdown", m:ss) at v seconds.
    void updateRematchCountdown(float seconds);
    // The host asks for the next online draft ("HostGameEnd" with the result) while the link runs;
    // the guest waits for it. A link gone shows the error text.
    void onRematchCountdownEnd();
    // The peer left after the end: the countdown stops and the coward or error text fades in.
    void showPeerDisconnected(bool peerError);

    // A click of the restart button: restarts at once, or shows the warning the match calls for.
    void requestRestart();
    // The three warnings fade out.
    void closeWarnings();

    // Plays one of the sound map's variants of the name on the source, at the effects volume.
    void playSound(const char* name, size_t source);

    // Both owned; null when missing.
    tq::UIComponent* layout = nullptr;
    tq::UIComponent* pauseLayout = nullptr;
    // Owned, out of the end layout; null when it has none of that name.
    tq::UIComponent* retryWarning = nullptr;
    tq::UIComponent* retryWarningCampaign = nullptr;
    tq::UIComponent* retryWarningCampaignEasy = nullptr;
    tq::MessageSubscriptionList subscriptions;
    const GameProfile* profile = nullptr;
    tq::SoundMap* soundMap = nullptr;
    // 0: pausing and the first star; 1, 2: the other stars; 3: level up and versus score;
    // 4: best score; 5: the experience roll.
    std::array<tq::SoundSource*, kSoundCount> sounds{};
    tq::MessageTimer revealTimer;
    tq::MessageTimer starTimer;
    tq::TweenTask<float> xpRollTween;
    std::array<tq::TweenTask<float>, 3> starTweens;
    tq::TweenTask<float> rematchTween;
    // The result of the online match the countdown follows.
    int32_t onlineResult = 0;
    // What the last match against the computer paid, and whether it was the player's best.
    MatchPayout payout;
    bool newBest = false;
    // Whether the end layout was showing when the options popup hid it.
    bool endHiddenForOptions = false;

private:
    void buildSounds();
    void takeWarnings();
    void subscribeButtons();
    void onButton(const char* name, void (GameEndMenu::*action)(const tq::Message&));
    void onPauseButton(const tq::Message& message);
    void onMenuButton(const tq::Message& message);
    void onRestartButton(const tq::Message& message);
    void onRetryButton(const tq::Message& message);
    void onRedraftButton(const tq::Message& message);
    void onReduceButton(const tq::Message& message);
    void onCancelButton(const tq::Message& message);
    void onOptionsButton(const tq::Message& message);
    void hidePanelAndPost(const char* message);
    void showWarning(tq::UIComponent& panel);
    std::array<tq::UIComponent*, 3> warnings() const;
    bool pauseFullyShown() const;
    void greyRestart(tq::UIComponent* root, float seconds);
    void writeRewardTexts();
    void placeBar(uint32_t shown, uint32_t next);
    void showStars();
    // The full and empty stars paired, at most three pairs.
    std::vector<std::pair<tq::UIComponent*, tq::UIComponent*>> starPairs() const;
    void stopResults();
    void unlockLevelsPassed(uint32_t from, uint32_t to);
    void keepOnlineStatistics(PlayerProfile& player, bool won);
    void showOnlineParts(bool peerLeft, bool peerError);
    tq::UIComponent* endPart(std::string_view name) const;

    MatchScreenServices services_;
    tq::Random random_;
    // The sources this screen took out of the registry; the end layout's own go with it.
    std::vector<tq::SoundSource*> ownedSounds_;
    std::string_view background_;
};

// Posts the message, without sender or payload, on the process's bus.
void postMatchMessage(const char* name);
