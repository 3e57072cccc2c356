/*
 * Brings the spellbook screen to ten chosen moments and registers each with the probes its picture
 * must pass. One class serves them all: its Shown value decides what makePlayer writes into the
 * profile and which steps act takes on the loaded screen. build swaps the process-wide tween
 * manager, message bus and user folder for the scene's own, and the destructor puts them back, so
 * one scene must be gone before the next is built. In between, frame only runs the tweens and
 * messages until the picture is taken.
 */
#include "tools/lookbook/spellbook_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/core/platform_settings.h"
#include "game/frontend/spellbook.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "tools/lookbook/interface_scene.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

// Long enough for every fade and pop of the screen to have ended.
constexpr uint32_t kSettled = 60;
// Keys carry the tier in their hundreds: 305 belongs to tier 3 and is known, 401 would be tier 4
// and is not.
constexpr int32_t kLastKnownKey = 399;

enum class Shown : uint8_t { Browsing, Success, Failed, Known, Clue0, Clue1, Clue2, FirstHint, ClueHint, End };

// The spellbook over the game's recipes and layout, on the scene's own bus and tweens, for a
// player who knows the skills up to tier 3 (or all but one for the end) and has reagents and
// clues. The profile saves below a folder of the scene's own, removed with it.
class SpellbookScene : public InterfaceScene {
public:
    explicit SpellbookScene(Shown moment) : moment_(moment) {}
    ~SpellbookScene() override {
        // The screen goes first, while the profile, recipes, bus and tweens it was given still
        // exist. The wait for the save comes before the folder is deleted, so that no write is
        // still under way in it.
        book_.reset();
        player_.waitForSave();
        if (recipes_ && resources_)
            resources_->release(recipes_.get());
        TweenManager::global.store(previousTweens_);
        MessageBus::global.store(previousBus_);
        // Only useOwnFolder sets folder_, so a build that stopped before it leaves the user folder
        // alone. A failed deletion is ignored through the error code, because remove_all would
        // otherwise throw from a destructor.
        if (!folder_.empty()) {
            platformSettings().userFolder = savedFolder_;
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    void frame(Stage&) override {
        // Tweens step before the bus is pumped, so a message posted by a tween that ends can be
        // delivered in the same frame.
        tweens_->update();
        bus_.pump();
    }

protected:
    bool build(Stage& stage, std::string& why) override {
        resources_ = &stage.resources;
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        // The globals are replaced before the Spellbook is made, so that it never meets another
        // scene's tweens or bus; exchange returns the old pointers for the destructor to restore.
        previousTweens_ = TweenManager::global.exchange(tweens_.get());
        previousBus_ = MessageBus::global.exchange(&bus_);
        recipes_ = std::make_unique<QuorvyData>();
        if (recipes_->results().empty()) {
            why = std::string("no recipes in ") + QuorvyData::kPath;
            return false;
        }
        // The manager only borrows the recipes. The scene owns them and has to release them from
        // the manager before the unique_ptr frees them.
        stage.resources.registerResource(recipes_.get(), QuorvyData::kResourceId, ResourceOwnership::Caller);
        useOwnFolder();
        makePlayer();
        book_ = std::make_unique<Spellbook>(MenuServices{.resources = stage.resources, .ui = ui_, .actions = actions_, .bus = bus_, .strings = tq::StringTable::current, .currentProfile = current_, .system = kNoFrontEndSystem, .match = kNoMatchModule},
                                            [] { return 0.0f; });
        if (!book_->load()) {
            why = "the spellbook did not load";
            return false;
        }
        book_->enter();
        // Failure messages and clue targets come from the shared generator: the same picture each time.
        seedRandom(1);
        act();
        return true;
    }

private:
    void useOwnFolder() {
        savedFolder_ = platformSettings().userFolder;
        // The process id keeps two look books running at once from sharing, and deleting, one
        // folder.
        folder_ = (std::filesystem::temp_directory_path() / ("tq-lookbook-spellbook-" + std::to_string(getpid()))).string();
        platformSettings().userFolder = folder_;
        player_.userName = "Water";
    }
    void makePlayer() {
        const std::vector<int32_t>& results = recipes_->results();
        // For the end, every result but the last in the list is known, so that act can discover
        // that one; otherwise the key alone decides.
        for (const int32_t key : results)
            if (moment_ == Shown::End ? key != results.back() : key <= kLastKnownKey)
                player_.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        player_.reagents = 200;
        // Exactly what the deepest clue moment, Clue2, spends in act.
        player_.clues = 3;
        // Each phase is 0 only for the moment that shows its hint; the other moments start past
        // it, so that no hint covers what they probe.
        player_.spellbookPhase = moment_ == Shown::FirstHint ? 0 : 99;
        player_.spellbookCluesPhase = moment_ == Shown::ClueHint ? 0 : 2;
        player_.attempts = {{.a = 101, .b = 102, .skills = 4}, {.a = 101, .b = 101, .skills = 5}};
    }
    // The first pair of known skills whose result is, or is not, known; none: {0, 0}.
    std::pair<int32_t, int32_t> pairMaking(bool knownResult, bool anyResult) const {
        // The search tries both orders of a pair and a skill with itself, in the order of
        // player_.skills, so a change in that order can change the picture. With anyResult false
        // it looks for a pair that makes nothing (result 0) and ignores knownResult; with it true,
        // the result must exist and its being known must equal knownResult.
        for (const KnownSkill& a : player_.skills)
            for (const KnownSkill& b : player_.skills) {
                const int32_t r = recipes_->resultOf(a.key, b.key);
                if ((!anyResult && r == 0) || (anyResult && r != 0 && player_.skillIndex.contains(r) == knownResult))
                    return {a.key, b.key};
            }
        return {0, 0};
    }
    void combine(std::pair<int32_t, int32_t> pair) {
        book_->placeInLab(pair.first);
        book_->placeInLab(pair.second);
        book_->combine();
    }
    void act() {
        // Done for every moment, because entry() probes the selected skill's picture in all of
        // them. A record without a button leaves nothing selected.
        if (UISkillButton* shown = recipes_->record(305).button)
            book_->showTooltip(shown);
        switch (moment_) {
        case Shown::Browsing: return;
        case Shown::Success: combine(pairMaking(false, true)); return;
        case Shown::Failed: combine(pairMaking(false, false)); return;
        case Shown::Known: combine(pairMaking(true, true)); return;
        // The cases fall through to add up: Clue2 uses three clues, Clue1 two and Clue0 one, each
        // use opening the popup one level further.
        case Shown::Clue2: book_->useClue(Spellbook::ClueSource::Button); [[fallthrough]];
        case Shown::Clue1: book_->useClue(Spellbook::ClueSource::Button); [[fallthrough]];
        case Shown::Clue0: book_->useClue(Spellbook::ClueSource::Button); return;
        // Nothing to do: the phases set in makePlayer already bring up the hint when the screen is
        // entered.
        case Shown::FirstHint:
        case Shown::ClueHint: return;
        case Shown::End: {
            // The player lacks just this result, so combining its own two ingredients makes the
            // last discovery. The success popup that follows is hidden, since it would stand where
            // the end popup is probed.
            const RecipeRecord& last = recipes_->record(recipes_->results().back());
            combine({last.a, last.b});
            if (UIComponent* popup = book_->root->findByName<UIComponent>("SpellBook_CombineSuccessPopup"))
                popup->setActive(false);
            book_->setTutorialPhase(99);
            return;
        }
        }
    }

    Shown moment_;
    ResourceManager* resources_ = nullptr;
    std::unique_ptr<QuorvyData> recipes_;
    std::unique_ptr<TweenManager> tweens_;
    TweenManager* previousTweens_ = nullptr;
    MessageBus bus_;
    MessageBus* previousBus_ = nullptr;
    InputActionDispatcher actions_;
    PlayerProfile player_;
    PlayerProfile* current_ = &player_;
    std::unique_ptr<Spellbook> book_;
    std::string folder_;
    std::string savedFolder_;
};

// Puts the two probes common to all the scenes before the scene's own. It builds the entry by hand
// because sceneEntry can only make a scene without arguments, while this one needs its moment,
// which the lambda captures. The picture is taken at frame 60, one second of the driven clock.
SceneEntry entry(std::string name, std::string line, Shown moment, std::vector<Probe> more = {}) {
    std::vector<Probe> probes{litPixels("the skill list", {0.05f, 0.12f, 1, 0.45f}, 0.05f, 1),
                              litPixels("the selected skill's picture", {0.03f, 0.7f, 0.13f, 0.85f}, 0.3f, 1)};
    probes.insert(probes.end(), more.begin(), more.end());
    return {std::move(name), std::move(line), 1, {"after the fades", kSettled}, std::move(probes),
            [moment] { return std::make_unique<SpellbookScene>(moment); }};
}

// Dark violet, under the lab's lock, slots and combine button.
constexpr Colour kLabPlate{40, 25, 59, 255};

// The popups are dark panels: their texts and icons light a part of the middle.
Probe popup(const char* what) { return litPixels(what, {0.4f, 0.42f, 0.6f, 0.58f}, 0.02f, 1); }

} // namespace

void addSpellbookScenes(SceneRegistry& registry) {
    // The plate differs from the background by 16 in red and 19 in blue, so a tolerance of 12
    // still fails a picture where the plate is missing.
    registry.add(entry("lobby/spellbook",
                       "The spellbook of a player who knows every skill up to tier 3, ordered by tier, the fire "
                       "enchant of tier 3 selected, two attempts in the log.",
                       Shown::Browsing,
                       {litPixels("the selected skill's details", {0.2f, 0.66f, 0.55f, 0.9f}, 0.02f, 1),
                        regionColour("the lab's plate", {0.594f, 0.528f, 0.617f, 0.549f}, kLabPlate, 12)}));
    registry.add(entry("lobby/spellbook-success", "Two known skills have made a new one: the success popup.",
                       Shown::Success, {popup("the popup")}));
    registry.add(entry("lobby/spellbook-failed", "Two known skills make nothing: a failure message.", Shown::Failed,
                       {popup("the popup")}));
    registry.add(entry("lobby/spellbook-known", "Two known skills make a known one: it cost nothing.", Shown::Known,
                       {popup("the popup")}));
    registry.add(entry("lobby/spellbook-clue-0", "A clue spent: the skill that can be made, its ingredients hidden.",
                       Shown::Clue0, {popup("the clue popup")}));
    registry.add(entry("lobby/spellbook-clue-1", "A second clue: the tiers of the two ingredients.", Shown::Clue1,
                       {popup("the clue popup")}));
    registry.add(entry("lobby/spellbook-clue-2", "A third clue: the first ingredient.", Shown::Clue2,
                       {popup("the clue popup")}));
    registry.add(entry("lobby/spellbook-hint-0", "A new player's first hint: choose a skill of the list.",
                       Shown::FirstHint));
    // The panel is only 10, 9 and 10 away from the background, below kLitThreshold, so litPixels
    // would not see it. Its mean colour is checked instead, with a tolerance of 5 that bare
    // background fails.
    registry.add(entry("lobby/spellbook-clue-hint",
                       "A player with clues past the first lessons enters: the first clue hint above the clue "
                       "button, whole on the screen.",
                       Shown::ClueHint,
                       {regionColour("the hint's panel over the list", {0.67f, 0.36f, 0.98f, 0.41f}, {34, 39, 50, 255}, 5)}));
    registry.add(entry("lobby/spellbook-end", "The last skill discovered: the end popup.", Shown::End,
                       {popup("the end popup")}));
}

} // namespace tq::lookbook
