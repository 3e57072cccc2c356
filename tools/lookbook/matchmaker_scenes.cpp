/*
 * Shows the game's real Matchmaker popup in four states, with a made-up profile and a store client
 * on which no search completes. build publishes the scene's own bus and tweens and the stage's
 * resources as the globals, loads and opens the popup, then show brings it to the wanted state.
 * Frames pump the bus and step the tweens until the picture is taken a second later. The
 * destructor takes the popup down first and then puts the previous globals back.
 */
#include "tools/lookbook/matchmaker_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/platform/store_client.h"
#include "game/match/game_profile.h"
#include "game/online/matchmaker.h"
#include "game/player/player_profile.h"
#include "tools/lookbook/interface_scene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

// Locked comes from the profile alone; Choice and Error are set directly on the popup, and
// Searching is reached by really starting a search.
enum class Shown : uint8_t { Locked, Choice, Searching, Error };

// The popup opened over nothing else, with a profile of some online standing, on a bus and tweens
// of the scene's own over the stage's clock. The search runs on a store client that never
// answers, so it stays a search; the clock's channel jumps to show its waiting time.
class MatchmakerScene : public InterfaceScene {
public:
    explicit MatchmakerScene(Shown shown) : shown_(shown) {}
    ~MatchmakerScene() override {
        // The popup goes while its bus and tweens are still alive and published. The globals are
        // restored before the members are freed, so they are not left pointing at destroyed
        // objects.
        matchmaker_.reset();
        MessageBus::global.store(previousBus_);
        TweenManager::global.store(previousTweens_);
        ResourceManager::global.store(previousResources_);
    }

    void frame(Stage&) override {
        bus_->pump();
        tweens_->update();
    }

private:
    bool build(Stage& stage, std::string& why) override {
        bus_ = std::make_unique<MessageBus>(stage.clock);
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        previousBus_ = MessageBus::global.exchange(bus_.get());
        previousTweens_ = TweenManager::global.exchange(tweens_.get());
        previousResources_ = ResourceManager::global.exchange(&stage.resources);
        profile_.pvp = 37;
        profile_.pvpCombat = 12;
        profile_.pvpKing = 4;
        profile_.pvpCapture = 7;
        // Must be set before the popup loads and opens: a zero here is what makes it locked, and
        // show has nothing to add in that case.
        profile_.firstPvPAccess = shown_ == Shown::Locked ? 0 : 1;
        store_.init();
        matchmaker_ = std::make_unique<Matchmaker>();
        matchmaker_->attach({.resources = stage.resources, .ui = ui_, .bus = *bus_, .currentProfile = current_, .store = &store_});
        matchmaker_->load(game_);
        if (!matchmaker_->screen) {
            why = std::string("the matchmaker did not build from ") + Matchmaker::kLayoutPath;
            return false;
        }
        matchmaker_->open();
        show(stage);
        return true;
    }

    void show(Stage& stage) {
        switch (shown_) {
        case Shown::Locked: return;
        case Shown::Choice: matchmaker_->setSearchState(Matchmaker::kReady); return;
        case Shown::Searching: {
            // The search started 65.5 s before the scene's moment.
            ClockChannel& channel = stage.clock.channels[Matchmaker::kChannel];
            // The clock is moved back 64.5 s, the search starts at that earlier time, and the
            // clock then returns to the present. With the 60 frames before the picture, about one
            // second, the wait comes to 65.5 s, shown as 1:05. The half second of room on both
            // sides keeps small timing differences from changing the shown second.
            const double started = channel.time.load() - 64.5;
            channel.time.store(started);
            // The channel keeps its time twice, as a double and as a float, so both are moved
            // together; otherwise readers of the two would disagree.
            channel.timeF = static_cast<float>(started);
            matchmaker_->chooseOpponent(false);
            channel.time.store(started + 64.5);
            channel.timeF = static_cast<float>(started + 64.5);
            return;
        }
        case Shown::Error: matchmaker_->setSearchState(Matchmaker::kError); return;
        }
    }

    Shown shown_;
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<TweenManager> tweens_;
    StoreClient store_;
    PlayerProfile profile_;
    PlayerProfile* current_ = &profile_;
    GameProfile game_;
    // Declared after the bus, store, profile and game profile it was given, so they outlive it
    // even without the explicit reset in the destructor.
    std::unique_ptr<Matchmaker> matchmaker_;
    MessageBus* previousBus_ = nullptr;
    TweenManager* previousTweens_ = nullptr;
    ResourceManager* previousResources_ = nullptr;
};

// The popup's state text, middle of the screen a little above.
constexpr Region kStateText{0.38f, 0.41f, 0.62f, 0.445f};
// Where the anyone button stands.
constexpr Region kAnyoneButton{0.36f, 0.47f, 0.43f, 0.51f};

// The state is captured by value, so the factory can be called at any later time and makes a new
// scene on each call.
SceneEntry entry(std::string name, std::string line, Shown shown, std::vector<Probe> probes) {
    return {std::move(name), std::move(line), 1, {"a second after opening", 60}, std::move(probes),
            [shown] { return std::make_unique<MatchmakerScene>(shown); }};
}

} // namespace

void addMatchmakerScenes(SceneRegistry& registry) {
    registry.add(entry("menus/matchmaker-locked",
                       "The matchmaker before the play menu's online introduction: rank 62 and the victories, and "
                       "the text saying online play is locked.",
                       Shown::Locked, {litPixels("the search panel behind the locked text", kStateText, 0.9f, 1.0f)}));
    // The only one of the four entries that probes a button instead of the panel behind the state
    // text, since the choice is what sets this state apart.
    registry.add(entry("menus/matchmaker-choice",
                       "The matchmaker ready: the choice of anyone or a friend.", Shown::Choice,
                       {litPixels("the anyone button", kAnyoneButton, 0.9f, 1.0f)}));
    registry.add(entry("menus/matchmaker-searching",
                       "A search for anyone that has waited 1:05: the searching text, the waiting clock and the "
                       "cancel button.",
                       Shown::Searching, {litPixels("the search panel behind the searching text", kStateText, 0.9f, 1.0f)}));
    registry.add(entry("menus/matchmaker-error",
                       "A search that no service or peer answered: the error text and the clock's dashes.",
                       Shown::Error, {litPixels("the search panel behind the error text", kStateText, 0.9f, 1.0f)}));
}

} // namespace tq::lookbook
