/*
 * Registers four scenes of the play menu, which differ in the campaign progress of the profile
 * behind them. Each entry carries colour probes and a factory that makes its scene. Building a
 * scene creates a message bus and tweens on the stage's clock, publishes them with the dispatcher
 * and resources through the global pointers, fills the profile, then attaches, loads and enters
 * the menu. After that each frame pumps the bus and updates the tweens. The destructor unloads the
 * menu and puts the earlier globals back, so scenes that overlap have to end in reverse order of
 * building.
 */
#include "tools/lookbook/play_menu_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/gl_context_pool.h"
#include "engine/core/message_bus.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_container.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/play_menu.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "tools/lookbook/interface_scene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

// Partway has its own short list of wins; the other three share a profile with the whole campaign
// won. StripEnd differs from EliteOpen only by scrolling the strip, CampaignJustWon only by
// leaving endGameUnlocked false.
enum class Progress : uint8_t { Partway, EliteOpen, StripEnd, CampaignJustWon };

constexpr const char* kCampaign = "data/bralls/campaign/";
constexpr int32_t kHardStars = 3;
constexpr int32_t kTutorialStars = 2;

// Hashes directory and file name together, as winWholeCampaign hashes an entry's whole path, so
// both fill profile.stars with keys of the same kind. A bare file name would give a different key.
uint32_t campaignId(const char* file) { return hashTypeName(std::string(kCampaign) + file); }

// Every match of the shipped campaign, listed as the menu lists it, with the stars of a win on hard
// (normal for the tutorials, which offer nothing else).
void winWholeCampaign(PlayerProfile& profile, ResourceManager& resources) {
    std::vector<MatchListEntry> list;
    buildCampaignList({resources, kCampaign}, PlayMenu::kFirstCampaignFile, 0, -1, list);
    // Mode 0 is treated as a tutorial and gets 2 stars; every other mode gets 3.
    for (const MatchListEntry& entry : list)
        profile.stars[hashTypeName(entry.path)] = entry.mode == 0 ? kTutorialStars : kHardStars;
    // The list's last entry counts as the match played last. The cast keeps the 32 bits, so a hash
    // above 2147483647 is stored as a negative number.
    profile.lastPlayedBrall = static_cast<int32_t>(hashTypeName(list.back().path));
}

void fillProfile(PlayerProfile& profile, Progress progress, ResourceManager& resources) {
    // What is set before the branch on progress is common to all four scenes.
    for (const int32_t key : {101, 102, 103, 104, 201, 301})
        profile.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
    profile.reagents = 12;
    profile.clues = 3;
    profile.firstDraftCapture = 0;
    if (progress == Progress::Partway) {
        profile.pve = 900;
        // Only the first element spells out std::pair; the others take their type from it.
        for (const auto& [file, stars] : {std::pair{"01 - Tutorial.xml", 2}, {"02 - Tutorial.xml", 2},
                                          {"03 - Tutorial.xml", 2}, {"04 - First Battle.xml", 3},
                                          {"05 - Rising Tide.xml", 2}, {"06 - Ember Pass.xml", 1}})
            profile.stars[campaignId(file)] = stars;
        profile.lastPlayedBrall = static_cast<int32_t>(campaignId("05 - Rising Tide.xml"));
        // The one match record belongs to the match set as last played, so the two IDs must be
        // changed together. The sixth match has a star but no record.
        profile.matches.push_back({.matchID = campaignId("05 - Rising Tide.xml"), .modeID = 1, .difficulty = 1,
                                   .matchResultCode = 1, .blueScore = 3, .redScore = 0, .matchTime = 247.9});
        // Leaves before the values of a finished campaign, so endGameUnlocked keeps its default
        // here.
        return;
    }
    profile.pve = 24000;
    winWholeCampaign(profile, resources);
    // False here only for CampaignJustWon, which is the state its popup scene needs: the campaign
    // is won, but the unlocking is not yet noted in the profile.
    profile.endGameUnlocked = progress == Progress::EliteOpen || progress == Progress::StripEnd;
}

// The play menu as the lobby shows it, on a bus, tweens and input dispatcher of the scene's own
// (published while it lives) over the stage's clock; the clock's frames play its fades.
class PlayMenuScene : public InterfaceScene {
public:
    explicit PlayMenuScene(Progress progress) : progress_(progress) {}
    ~PlayMenuScene() override {
        // The menu goes first, while the globals still lead to this scene's bus, tweens and
        // dispatcher. Restoring them afterwards keeps the globals from pointing at members that
        // are about to be destroyed.
        menu_.unload();
        MessageBus::global.store(previousBus_);
        ResourceManager::global.store(previousResources_);
        TweenManager::global.store(previousTweens_);
        InputActionDispatcher::global.store(previousActions_);
    }

    void frame(Stage&) override {
        bus_->pump();
        tweens_->update();
    }

private:
    bool build(Stage& stage, std::string& why) override {
        bus_ = std::make_unique<MessageBus>(stage.clock);
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        // Each exchange publishes the scene's object and hands back the earlier pointer for the
        // destructor. All four happen before the profile is filled and the menu loaded, so code
        // run from there on finds this scene's objects.
        previousBus_ = MessageBus::global.exchange(bus_.get());
        previousTweens_ = TweenManager::global.exchange(tweens_.get());
        previousActions_ = InputActionDispatcher::global.exchange(&actions_);
        previousResources_ = ResourceManager::global.exchange(&stage.resources);
        fillProfile(profile_, progress_, stage.resources);
        services_ = std::make_unique<LobbyServices>(LobbyServices{.resources = stage.resources,
                                                                  .ui = ui_,
                                                                  .mouse = mouse_,
                                                                  .gamepads = pads_,
                                                                  .input = input_,
                                                                  .actions = actions_,
                                                                  .bus = *bus_,
                                                                  .clock = stage.clock,
                                                                  .contexts = contexts_,
                                                                  .strings = StringTable::current,
                                                                  .currentProfile = current_});
        menu_.attach(*services_);
        menu_.load(match_);
        // A missing root is how a failed load shows. The globals are already exchanged at this
        // point, and the destructor restores them on this path too.
        if (!menu_.root) {
            why = std::string("the play menu did not build from ") + PlayMenu::kLayoutPath;
            return false;
        }
        menu_.enter();
        // As far as the arrows go: the strip stops with the last matches in view.
        if (progress_ == Progress::StripEnd)
            if (auto* strip = menu_.root->findByName<UIContainer>("PlayMenu_CampaignList"))
                strip->scrollBy(100 * PlayMenu::kScrollStep);
        return true;
    }

    Progress progress_;
    // The bus and the tweens are held by pointer because they need the stage's clock, which is
    // first known in build.
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<TweenManager> tweens_;
    InputActionDispatcher actions_;
    InputManager input_;
    RawInputMouseFeed mouse_;
    RawInputGamepad pads_;
    GLContextPool contexts_;
    PlayerProfile profile_;
    PlayerProfile* current_ = &profile_;
    GameProfile match_;
    std::unique_ptr<LobbyServices> services_;
    // Declared after the services, bus, tweens and profile, so it is destroyed before them.
    PlayMenu menu_;
    MessageBus* previousBus_ = nullptr;
    TweenManager* previousTweens_ = nullptr;
    InputActionDispatcher* previousActions_ = nullptr;
    ResourceManager* previousResources_ = nullptr;
};

// The factory captures only the progress and makes a new scene at each call, so no menu or profile
// state carries over from one to the next. All four scenes share the same moment, 60, and their
// probes are placed for the menu as it looks then.
SceneEntry entry(std::string name, std::string line, Progress progress, std::vector<Probe> probes) {
    return {std::move(name), std::move(line), 1, {"a second after entering", 60}, std::move(probes),
            [progress] { return std::make_unique<PlayMenuScene>(progress); }};
}

} // namespace

// Probe regions are fractions of the picture: on one 1280 pixels wide, 0.03 to 0.08 covers columns
// 38 to 101. The last number is the allowed distance of the mean in each channel, so 70 with 14
// accepts 56 to 84. A change to the layout or the strip's scrolling means moving these regions as
// well.
void addPlayMenuScenes(SceneRegistry& registry) {
    registry.add(entry("menus/play",
                       "The play menu partway through the campaign: won matches with their stars, the matches "
                       "they opened (capture ones marked new), the rest locked; the first match the last "
                       "victory opened is selected, with its difficulties and the records.",
                       Progress::Partway,
                       {regionColour("a won tutorial in its colour", {0.03f, 0.22f, 0.08f, 0.25f}, {70, 160, 140, 255}, 14),
                        regionColour("a locked match in grey", {0.74f, 0.22f, 0.79f, 0.25f}, {68, 68, 68, 255}, 12)}));
    registry.add(entry("menus/play-elite-open",
                       "The whole campaign won on hard: every button with three stars, the elite matches open "
                       "after the campaign's last match, which is selected.",
                       Progress::EliteOpen,
                       {regionColour("the elite combat match open", {0.62f, 0.22f, 0.68f, 0.25f}, {180, 70, 60, 255}, 14)}));
    // The elite match is looked for at 0.22 to 0.28 here and at 0.62 to 0.68 in the unscrolled
    // scene, so this probe depends on the scroll made in build.
    registry.add(entry("menus/play-strip-end",
                       "The same strip scrolled as far as it goes: it stops with the elite matches in the view's "
                       "left half, never on an empty strip.",
                       Progress::StripEnd,
                       {regionColour("the elite combat match in the left half", {0.22f, 0.19f, 0.28f, 0.24f},
                                     {186, 78, 68, 255}, 14)}));
    registry.add(entry("menus/play-end-campaign",
                       "The first showing after the campaign's last victory: the popup saying that the elite "
                       "matches are open.",
                       Progress::CampaignJustWon,
                       {regionColour("the popup over the panel", {0.60f, 0.52f, 0.72f, 0.60f}, {50, 38, 76, 255}, 8)}));
}

} // namespace tq::lookbook
