#include "tools/lookbook/draft_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/draft_menu.h"
#include "game/match/game_profile.h"
#include "game/online/net_system.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"
#include "tools/lookbook/interface_scene.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kLockingMatch = "data/bralls/test/locked_skills.xml";
// The player of the draft scenes: every skill up to tier 5 that a draft lists, the passive that
// gives the air elemental its "+" form, its disguise, and two passives that open slots 9 and 10.
constexpr int32_t kLastKnownKey = 599;
constexpr int32_t kAlsoKnown[] = {151, 181, 413, 515};
constexpr int32_t kDrafted[] = {101, 203, 305, 402, 501};
// A button that takes no click: saturation gone, a little darker.
constexpr Colour kGreyButton{54, 54, 54, 255};

// Interfaces that show the game's recipes and tiles: the recipes registered under "QuorvyData"
// and a tween manager on the stage's clock, so that fades run as the scene's frames go.
class RecipeScene : public InterfaceScene {
public:
    ~RecipeScene() override {
        if (recipes_ && resources_)
            resources_->release(recipes_.get());
        TweenManager::global.store(previousTweens_);
    }
    void frame(Stage&) override { tweens_->update(); }

protected:
    bool build(Stage& stage, std::string& why) override {
        resources_ = &stage.resources;
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        previousTweens_ = TweenManager::global.exchange(tweens_.get());
        recipes_ = std::make_unique<QuorvyData>();
        if (recipes_->results().empty()) {
            why = std::string("no recipes in ") + QuorvyData::kPath;
            return false;
        }
        stage.resources.registerResource(recipes_.get(), QuorvyData::kResourceId, ResourceOwnership::Caller);
        return arrange(stage, why);
    }
    virtual bool arrange(Stage& stage, std::string& why) = 0;

    ResourceManager* resources_ = nullptr;
    std::unique_ptr<QuorvyData> recipes_;

private:
    std::unique_ptr<TweenManager> tweens_;
    TweenManager* previousTweens_ = nullptr;
};

// The tile in each of its looks, left to right: a known skill, its "+" form, with a known
// disguise, new, the selected one's glow; below, undiscovered, pointed at by a clue, locked.
class SkillTilesScene : public RecipeScene {
    bool arrange(Stage& stage, std::string& why) override {
        auto* prototype = resourceCast<UISkillButton>(stage.resources.get(DraftMenu::kSkillButtonPath));
        if (!prototype) {
            why = std::string("no tile ") + DraftMenu::kSkillButtonPath;
            return false;
        }
        auto* screen = new UIComponent;
        screen->setWorkArea(0, 0, 1920, 1080);
        screen->setSize(1920, 1080);
        screen->localTransform.moveTo({960, 540, 0});
        screen->interaction = 0;
        ui_.root.addChild(screen);
        const std::function<void(UISkillButton&)> looks[] = {
            [](UISkillButton&) {},
            [](UISkillButton& t) { t.passiveMarker->setActive(true); },
            [](UISkillButton& t) { t.disguiseMarker->setActive(true); },
            [](UISkillButton& t) { t.newMarker->setActive(true); },
            [](UISkillButton& t) { t.glow->setVisible(true); },
            [](UISkillButton& t) { t.showUnknown(); },
            [](UISkillButton& t) { t.showClue(); },
            [](UISkillButton& t) {
                t.setIconVisible(false);
                t.setLocked(true);
            },
        };
        const int32_t keys[] = {101, 101, 101, 305, 402, 203, 501, 207};
        for (size_t i = 0; i < std::size(looks); ++i) {
            auto* tile = static_cast<UISkillButton*>(prototype->clone());
            const RecipeRecord& record = recipes_->record(keys[i]);
            tile->setSkill(keys[i], record.listIndex, i == 1 ? record.cooldownGroupPlus : record.cooldownGroup);
            tile->clearLook();
            tile->setIconVisible(true);
            tile->nameLabel->setActive(true);
            tile->cooldownGroupIcon->setActive(true);
            looks[i](*tile);
            const bool top = i < 5;
            tile->localTransform.moveTo({top ? -720.0f + 360.0f * static_cast<float>(i) : -360.0f + 360.0f * (i - 5.0f),
                                         top ? 220.0f : -220.0f, 0.1f});
            tile->localTransform.scale = {1.6f, 1.6f, 1};
            screen->addChild(tile);
        }
        return true;
    }
};

// How a draft scene enters the screen: alone in a match of no global effect, alone with the offer
// of three effects, two players choosing their game, or online as the host against a player on
// another machine.
enum class Entry : uint8_t { Solo, SoloOffer, Versus, Online };

// A message of the host's server as the network system delivers it: each field an int32.
tq::Message serverMessage(const char* name, std::vector<int32_t> fields) {
    tq::Message message(name);
    if (!fields.empty())
        std::memcpy(message.payload, fields.data(), fields.size() * sizeof(int32_t));
    message.size = static_cast<uint32_t>(fields.size() * sizeof(int32_t));
    return message;
}

// The draft of a player who knows the skills up to tier 5, five of them drafted and one selected
// (alone), in an ordering, arranged further by the scene.
class DraftScene : public RecipeScene {
public:
    // Online, the server's messages are delivered in order after the entry.
    DraftScene(DraftMenu::Ordering ordering, std::function<void(DraftMenu&, GameProfile&)> arrangement,
               Entry entry = Entry::Solo, std::vector<tq::Message> serverMessages = {})
        : ordering_(ordering), arrangement_(std::move(arrangement)), entry_(entry),
          serverMessages_(std::move(serverMessages)) {}
    ~DraftScene() override {
        draft_.reset();
        net_.reset();
        if (entry_ == Entry::Online)
            MessageBus::global.store(previousBus_);
    }

protected:
    bool arrange(Stage& stage, std::string& why) override {
        for (const int32_t key : recipes_->results())
            if (key <= kLastKnownKey && recipes_->record(key).categoryIndex <= 3)
                player_.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        for (const int32_t key : kAlsoKnown)
            player_.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        player_.lastOrderingDraft = static_cast<uint8_t>(ordering_);
        draft_ = std::make_unique<DraftMenu>(MenuServices{.resources = stage.resources,
                                                          .ui = ui_,
                                                          .actions = actions_,
                                                          .bus = bus_,
                                                          .strings = strings_,
                                                          .currentProfile = current_,
                                                          .system = system_,
                                                          .match = module_});
        player_.lastGEs = {0, 1, 2};
        if (entry_ == Entry::Solo)
            match_.globalEffects = {0};
        draft_->random = &random_;
        // The online draft hears the server on the global bus; the matchmaker has named the
        // opponent before the draft loads.
        if (entry_ == Entry::Online) {
            previousBus_ = MessageBus::global.exchange(&bus_);
            if (StringTable* table = StringTable::current.load())
                table->set("OnlineOpponentName", "Birch");
        }
        if (!draft_->load(match_)) {
            why = "the draft did not load";
            return false;
        }
        if (entry_ == Entry::Versus) {
            draft_->enterVersus();
        } else if (entry_ == Entry::Online) {
            enterOnline(stage);
        } else {
            draft_->enterSolo();
            for (const int32_t key : kDrafted)
                draft_->addSkill(key);
        }
        draft_->showSkillDetails(recipes_->record(305).button);
        if (arrangement_)
            arrangement_(*draft_, match_);
        return true;
    }

private:
    // Paired, online play ready, with no link: nothing leaves this machine.
    void enterOnline(Stage& stage) {
        net_ = std::make_unique<NetSystem>(
            NetServices{.bus = bus_, .clock = stage.clock, .random = random_, .match = [] { return nullptr; }});
        net_->setOnlineReady(true);
        draft_->net = net_.get();
        match_.players[1].remote = true;
        draft_->enterOnline();
        for (const tq::Message& message : serverMessages_)
            bus_.send(message);
    }

    DraftMenu::Ordering ordering_;
    std::function<void(DraftMenu&, GameProfile&)> arrangement_;
    Entry entry_;
    std::vector<tq::Message> serverMessages_;
    Random random_{1};
    MessageBus bus_;
    MessageBus* previousBus_ = nullptr;
    InputActionDispatcher actions_;
    PlayerProfile player_;
    PlayerProfile* current_ = &player_;
    std::atomic<tq::StringTable*> strings_{nullptr};
    FrontEndSystem* system_ = nullptr;
    GameModule* module_ = nullptr;
    GameProfile match_;
    std::unique_ptr<NetSystem> net_;
    std::unique_ptr<DraftMenu> draft_;
};

// The first group's header folded.
void foldFirstGroup(DraftMenu& draft, GameProfile&) {
    draft.separators.front()->toggle();
    draft.layoutSkillList(DraftMenu::Ordering::Category);
}

// The match locks four skills, one of them drafted.
void lockSkills(DraftMenu& draft, GameProfile& match) {
    match.matchFile = kLockingMatch;
    draft.applySkillLocks();
}

// An incomplete draft's fight: the warning asks.
void fightIncomplete(DraftMenu& draft, GameProfile&) { draft.fight(); }

// The skills hint a new player meets.
void showSkillsHint(DraftMenu& draft, GameProfile&) {
    if (UIComponent* hint = draft.root->findByName<UIComponent>("TutorialDraftSkills"))
        hint->fadeAlpha(0.2f, true);
}

// Two players in king: the side's turn begun after the effect's pick, five skills drafted.
void sideTurn(DraftMenu& draft, int32_t side) {
    draft.chooseLocalGame(1);
    draft.hideGameChoice();
    draft.draftingSide = side;
    draft.pickGlobalEffect(2);
    for (const int32_t key : kDrafted)
        draft.addSkill(key);
}
void blueTurn(DraftMenu& draft, GameProfile&) { sideTurn(draft, 0); }
// Red after blue's hand-over.
void redTurn(DraftMenu& draft, GameProfile&) {
    sideTurn(draft, 0);
    draft.proceed();
    for (const int32_t key : kDrafted)
        draft.addSkill(key);
}

template <class Made, class... Args>
SceneEntry entry(std::string name, std::string line, uint32_t frame, std::vector<Probe> probes, Args... args) {
    return {std::move(name), std::move(line), 1, {frame > 1 ? "after the fades" : "the first frame", frame},
            std::move(probes), [args...] { return std::make_unique<Made>(args...); }};
}

// What every draft scene shows: the list, the slots and the details.
std::vector<Probe> draftProbes(std::vector<Probe> more = {}) {
    std::vector<Probe> probes{litPixels("the skill list", {0.05f, 0.12f, 1, 0.45f}, 0.3f, 1),
                              litPixels("the slots", {0.1f, 0.52f, 0.9f, 0.66f}, 0.3f, 1),
                              litPixels("the selected skill's picture", {0.03f, 0.8f, 0.13f, 0.95f}, 0.5f, 1)};
    probes.insert(probes.end(), more.begin(), more.end());
    return probes;
}

// The draft's flows: the offer of global effects, the warning, two players' turns and their game
// choice, and the first hint.
void addDraftFlowScenes(SceneRegistry& registry) {
    using Arrangement = std::function<void(DraftMenu&, GameProfile&)>;
    const std::vector<Probe> popup{litPixels("the popup's words and icons", {0.2f, 0.25f, 0.8f, 0.55f}, 0.03f, 30)};
    registry.add(entry<DraftScene>(
        "lobby/draft-ge-chooser",
        "The draft alone in a match that fixes no global effect: the offer of three, none, Tides of Plenty and "
        "Monsoon, with their icons, names and descriptions.",
        30, popup, DraftMenu::Ordering::Tier, Arrangement{}, Entry::SoloOffer));
    registry.add(entry<DraftScene>("lobby/draft-warning",
                                   "Fight pressed with five of ten slots filled: the warning asks whether to fight "
                                   "anyway.",
                                   30, popup, DraftMenu::Ordering::Tier, Arrangement{fightIncomplete}));
    registry.add(entry<DraftScene>("lobby/draft-tutorial-skills",
                                   "A new player's first draft: the hint on picking skills, with its OK button.", 30,
                                   popup, DraftMenu::Ordering::Tier, Arrangement{showSkillsHint}));
    // Before a first match there is nothing to play again nor to close: both buttons are grey.
    std::vector<Probe> choice = popup;
    choice.push_back(regionColour("the same game button, grey", {0.328f, 0.455f, 0.345f, 0.48f}, kGreyButton, 12));
    choice.push_back(regionColour("the close button, grey", {0.453f, 0.555f, 0.47f, 0.58f}, kGreyButton, 12));
    registry.add(entry<DraftScene>("lobby/draft-game-choice",
                                   "Two players at one machine choose their game: combat, king, capture, the same "
                                   "game again and close (grey before a first match), controls, finish.",
                                   30, choice, DraftMenu::Ordering::Tier, Arrangement{}, Entry::Versus));
    registry.add(entry<DraftScene>("lobby/draft-versus-blue",
                                   "Two players in king: blue drafts under its tint, the popup naming its turn, five "
                                   "skills in its slots and Next on the fight button.",
                                   30, draftProbes(), DraftMenu::Ordering::Tier, Arrangement{blueTurn}, Entry::Versus));
    registry.add(entry<DraftScene>("lobby/draft-versus-red",
                                   "The same for red, after the hand-over: its tint and Fight on the fight button.", 30,
                                   draftProbes(), DraftMenu::Ordering::Tier, Arrangement{redTurn}, Entry::Versus));
}

void addSkills(DraftMenu& draft, GameProfile&) {
    for (const int32_t key : kDrafted)
        draft.addSkill(key);
}

// The online draft: the chooser's game, the other player's wait, the end of the opponent's
// draft, the peer gone.
void addOnlineDraftScenes(SceneRegistry& registry) {
    using Arrangement = std::function<void(DraftMenu&, GameProfile&)>;
    const Probe bigClock = litPixels("the big clock", {0.47f, 0.23f, 0.53f, 0.29f}, 0.05f, 1);
    const Probe waitClock = litPixels("the wait's clock", {0.485f, 0.51f, 0.515f, 0.54f}, 0.05f, 1);
    // The local side's tower and four rates in the stats beside the list.
    constexpr Region kSideValues{0.12f, 0.15f, 0.235f, 0.175f};
    const tq::Message chooserHere = serverMessage("ServerDraftBegin", {0, 0, 0});
    const tq::Message chooserThere = serverMessage("ServerDraftBegin", {1, 0, 0});
    registry.add(entry<DraftScene>(
        "lobby/draft-online-chooser",
        "Online, this player chooses: combat, king, capture, the same game again (grey before a first match), "
        "under the 45-second clock.",
        30,
        {bigClock, regionColour("the combat button", {0.328f, 0.385f, 0.345f, 0.43f}, {60, 90, 140, 255}, 40),
         regionColour("the same game button, grey", {0.453f, 0.455f, 0.47f, 0.49f}, kGreyButton, 12)},
        DraftMenu::Ordering::Tier, Arrangement{}, Entry::Online, std::vector{chooserHere}));
    registry.add(entry<DraftScene>(
        "lobby/draft-online-unchosen",
        "Online, the other player is still choosing the game: this one's tower and rates show dashes, not the "
        "last match's.",
        30, {waitClock, regionColour("the tower and rates as dashes", kSideValues, {21, 27, 40, 255}, 6)},
        DraftMenu::Ordering::Tier, Arrangement{}, Entry::Online, std::vector{chooserThere}));
    registry.add(entry<DraftScene>(
        "lobby/draft-online-wait",
        "Online, the other player chooses: this one waits under the clock and reads the mode chosen, King, "
        "with the king game's tower and rates; the opponent is named over the fight button.",
        30,
        {waitClock, litPixels("the mode's name", {0.565f, 0.465f, 0.59f, 0.495f}, 0.05f, 1),
         regionColour("the game's tower and rates", kSideValues, {41, 47, 58, 255}, 8),
         litPixels("the opponent's name after \"Opponent:\"", {0.83f, 0.70f, 0.85f, 0.72f}, 0.05f, 1)},
        DraftMenu::Ordering::Tier, Arrangement{}, Entry::Online,
        std::vector{chooserThere, serverMessage("ServerDraftGameMode", {1, 0})}));
    registry.add(entry<DraftScene>(
        "lobby/draft-online-countdown-end",
        "Online, drafting skills in combat: the opponent has sent its draft, and the popup counts down the 45 "
        "seconds left.",
        30, draftProbes({litPixels("the popup's clock", {0.488f, 0.1f, 0.505f, 0.12f}, 0.05f, 1)}),
        DraftMenu::Ordering::Tier, Arrangement{addSkills}, Entry::Online,
        std::vector{chooserThere, serverMessage("ServerDraftGameMode", {0, 0}),
                    serverMessage("ServerDraftBeginSkills", {0, 1, 3}), serverMessage("ServerDraftCountdown", {})}));
    registry.add(entry<DraftScene>(
        "lobby/draft-online-peer-lost",
        "Online, the opponent has left while this player chose the game: the popup saying the series is over, "
        "which a click closes, back to the menus.",
        30, {litPixels("the popup's words, below where the wait's were", {0.455f, 0.497f, 0.545f, 0.51f}, 0.05f, 1)},
        DraftMenu::Ordering::Tier, Arrangement{}, Entry::Online,
        std::vector{chooserHere, serverMessage("PeerDisconected", {})}));
}

} // namespace

void addDraftScenes(SceneRegistry& registry) {
    registry.add(entry<SkillTilesScene>(
        "lobby/skill-tiles",
        "The skill tile in each look: known, its \"+\" form, with a known disguise, new, selected; below, "
        "undiscovered, pointed at by a clue, locked.",
        1,
        {litPixels("the known tiles", {0.05f, 0.2f, 0.95f, 0.42f}, 0.15f, 1),
         litPixels("the other tiles", {0.25f, 0.62f, 0.75f, 0.84f}, 0.15f, 1),
         regionColour("nothing between the rows", {0, 0.5f, 1, 0.54f}, Stage::kBackground, 1)}));
    registry.add(entry<DraftScene>(
        "lobby/draft-tier",
        "The draft of a player who knows every skill up to tier 5, ordered by tier: five drafted, the fire "
        "enchant of tier 3 selected, ten slots open.",
        1, draftProbes(), DraftMenu::Ordering::Tier, std::function<void(DraftMenu&, GameProfile&)>{}));
    registry.add(entry<DraftScene>("lobby/draft-element", "The same draft ordered by element.", 1, draftProbes(),
                                   DraftMenu::Ordering::Element, std::function<void(DraftMenu&, GameProfile&)>{}));
    registry.add(entry<DraftScene>(
        "lobby/draft-category-folded",
        "The same draft ordered by category, the elementals' header folded: the spells follow close behind it.", 1,
        draftProbes(), DraftMenu::Ordering::Category, std::function<void(DraftMenu&, GameProfile&)>{foldFirstGroup}));
    registry.add(entry<DraftScene>(
        "lobby/draft-locked",
        "The same draft in a match that locks four skills: their tiles greyed with a lock, the drafted one out of "
        "its slot; slots 11 and 12 locked.",
        30, draftProbes(), DraftMenu::Ordering::Tier, std::function<void(DraftMenu&, GameProfile&)>{lockSkills}));
    addDraftFlowScenes(registry);
    addOnlineDraftScenes(registry);
}


} // namespace tq::lookbook
