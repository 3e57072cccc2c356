// The play menu's screen: loading, entering, the difficulty buttons and the focus, the ways on to
// a match and the spellbook, the scroll controls, the tips and the tutorial hints.
#include "game/frontend/play_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_event.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "game/frontend/lobby_module.h"
#include "game/match/game_profile.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"

#include <tinyxml2.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

constexpr const char* kUiSoundsPath = "data/audio/sfx/ui/basictable.xml";
constexpr const char* kSpellbookLayoutPath = "data/ui/Spellbook/Spellbook.xml";
constexpr const char* kMenuMusicPath = "data/audio/bgm/menu_spellbook.xml";
// The timed constants below are in the units their consumers take; the timer ones are seconds, so
// a tip stays up for 5 s.
constexpr float kMusicFade = 2.0f;
constexpr float kHintFade = 0.75f;
constexpr float kPopupFadeOut = 0.2f;
constexpr double kHintDelay = 1.0;
constexpr double kNewReagentsTime = 7.0;
constexpr double kTipTime = 5.0;
// Bounds the phases that may still advance. A profile in phase 4 can go on to 5, and from 5
// opening the spellbook changes nothing more.
constexpr int32_t kMaxPhaseStep = 4;
// Compared strictly: a spellbook phase of 5 still counts as being taught, and 6 is the first that
// lets the menu's own phase move on.
constexpr int32_t kSpellbookTaught = 5;

// Campaign entries the hints look at.
constexpr size_t kSecondTutorial = 2;
// These are zero-based places in campaignList, so this is the fourth entry, the first one that
// selectFirstSteps does not handle.
constexpr size_t kFirstBattle = 3;
// Also serves as the length test in showTutorialHints: the list needs at least five entries before
// the battle hints are considered.
constexpr size_t kBattleAfter = 4;
constexpr size_t kFirstChallenge = 10;
constexpr size_t kOnlineOpener = 13;
constexpr size_t kAfterChallenge = 16;

// The order carries meaning: a name's index is the difficulty given to startMatch, and
// focusDifficultyButtons tries the buttons in this order.
constexpr const char* kDifficultyButtons[] = {"PlayMenu_EasyBtn", "PlayMenu_NormalBtn", "PlayMenu_HardBtn"};
// The components the screen cannot do without: the list with its separators and prototypes, the
// hints and the tip.
constexpr const char* kRequiredParts[] = {"PlayMenu_CampaignList",
                                          "PlayMenu_SeparatorCampaign",
                                          "PlayMenu_SeparatorEliteBralls",
                                          "PlayMenu_TutorialBtnPrototype",
                                          "PlayMenu_CombatBtnPrototype",
                                          "PlayMenu_EndlessBtnPrototype",
                                          "PlayMenu_AttackBtnPrototype",
                                          "PlayMenu_KingBtnPrototype",
                                          "PlayMenu_CaptureBtnPrototype",
                                          "TutorialPlayReagents01",
                                          "TutorialPlayReagents02",
                                          "TutorialPlayDifficulty",
                                          "TutorialPlayDifficultyHint",
                                          "TutorialPlayChallenge",
                                          "PlayMenu_NewReagents",
                                          "TutorialPlayPvP",
                                          "TooltipTip"};
// The buttons whose focus goes with the list's.
constexpr const char* kListButtons[] = {"PlayMenu_CombatBtn", "PlayMenu_EndlessBtn", "PlayMenu_AttackBtn",
                                        "PlayMenu_KingBtn", "PlayMenu_CaptureBtn", "PlayMenu_PvPBtn"};

// Only for messages whose payload carries a key at this offset, such as pointer and focus presses.
// The handlers here take key 0 as the choice and key 2 as the way back.
uint8_t keyOf(const tq::Message& m) { return m.payload[msg::kKeyOffset]; }

// The release must also fall inside the component, so a press dragged off the button does not
// count.
bool isDoubleClick(const tq::Message& m, int key) {
    return m.id == msg::kOnPointerUp && keyOf(m) == key && m.payload[msg::kInsideOffset] && m.payload[msg::kDoubleOffset];
}

// Accepts null, so callers can pass the result of a lookup that may have failed.
void playAnimation(tq::UIComponent* c, const char* script) {
    if (c)
        c->getTweenAnimator().playScript(script, PlayMenu::kChannel);
}

} // namespace

// The calling thread becomes the one that the later checks compare against. The services are kept
// by pointer and must outlive the menu, and the timers need their bus before anything starts them.
void PlayMenu::attach(LobbyServices& services) {
    gameThread_.claim();
    services_ = &services;
    for (tq::MessageTimer* timer : {&hintTimer, &hintTimer2, &tipTimer})
        timer->setBus(&services.bus);
}

// Read afresh on each call, so a change of the current profile is picked up. Callers must handle
// null, which also stands for a menu not yet attached.
PlayerProfile* PlayMenu::profile() const { return services_ ? services_->currentProfile : nullptr; }

// Searches the menu's own tree on every call and caches nothing, so it gives null before a layout
// is loaded and after unload.
tq::UIComponent* PlayMenu::part(std::string_view name) const {
    return root ? root->findByName<tq::UIComponent>(name) : nullptr;
}

// Needs attach to have run, as the services are used without a test. With no string table loaded
// the text is dropped.
void PlayMenu::setText(std::string_view token, const std::string& text) const {
    if (tq::StringTable* table = services_->strings.load())
        table->set(token, text);
}

// Lets the same selection code serve the loader and the handlers. Queued effects run in the order
// they were added, so later ones may rely on earlier ones.
void PlayMenu::whenShown(std::function<void()> effect) {
    if (entered_)
        effect();
    else
        atEnter_.push_back(std::move(effect));
}

// ---------------------------------------------------------------------------------------------
// Loading and entering

void PlayMenu::load(GameProfile& profile) {
    TQ_ASSERT(services_);
    // Loaded over a loaded menu, the lists would double and run past their buttons.
    TQ_ASSERT(!root && campaignList.empty() && eliteList.empty());
    // Lowered before anything is built, so effects raised by the building below are queued for
    // enter and do not run on the loader's thread.
    entered_ = false;
    // This alone does not make the handlers respond: answers() also wants an active root, which
    // enter provides.
    answering_ = true;
    atEnter_.clear();
    selectedButton = nullptr;
    shownPanel_ = nullptr;
    endCampaignPending = false;
    gameProfile = &profile;
    profile.eliteMatch = true;
    profile.confirmRestart = true;
    profile.redrafted = false;
    profile.rewarded = false;
    profile.fixedGlobalEffect = false;
    tq::ResourceManager& resources = services_->resources;
    recipes = tq::resourceCast<QuorvyData>(resources.get(QuorvyData::kResourceId));
    uiSounds = tq::resourceCast<tq::SoundMap>(resources.get(kUiSoundsPath));
    // Guarded by the pointer itself, since unload leaves it set. If resolving fails it stays null,
    // and the next load tries again.
    if (!uiSource) {
        const std::string& key = resources.xmlKey();
        const tinyxml2::XMLDocument* doc = resources.getXmlDocument(kSpellbookLayoutPath, key.data(), key.size(), false, false);
        const tinyxml2::XMLElement* layoutRoot = doc ? doc->RootElement() : nullptr;
        if (const tinyxml2::XMLElement* source = layoutRoot ? layoutRoot->FirstChildElement("soundsource") : nullptr)
            uiSource = resources.resolveReferenceAs<tq::SoundSource>(source, kSpellbookLayoutPath, nullptr);
    }
    // The texts take these values as the layout loads.
    setProfileCounters();
    setLevelTexts();
    // Built before the layout is read and independent of it, so the entries exist even when no
    // screen does.
    buildCampaignList(kFirstCampaignFile, 0, -1);
    // The format has to be read before buildScreen, because the placing of the buttons and the
    // tint of locked matches depend on its values.
    if (readLayout()) {
        setLevelBar();
        readFormat();
    }
    buildScreen();
    hideHints();
    setListFocus(MenuFocus::List);
    // Comes last because the match buttons are subscribed by walking both lists, which must be
    // complete by then. Entries added afterwards would get no handlers.
    subscribeHandlers();
}

bool PlayMenu::readLayout() {
    root = tq::resourceCast<tq::UIComponent>(services_->resources.get(kLayoutPath));
    if (!root) {
        tq::logLine("Play menu: %s did not load; the menu shows nothing", kLayoutPath);
        return false;
    }
    // The screen is the menu's from now on: unload deletes it.
    root->release();
    // This check is what lets later code, such as showTutorialHints, use the listed components
    // without testing for null. A component newly used that way belongs in kRequiredParts too.
    if (hasRequiredParts()) {
        list_ = tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"));
        campaignSeparator_ = part("PlayMenu_SeparatorCampaign");
        eliteSeparator_ = part("PlayMenu_SeparatorEliteBralls");
        return true;
    }
    // Ownership was already taken above, so a rejected layout must be deleted here. With root back
    // to null, part() finds nothing and the handlers do not answer.
    delete root;
    root = nullptr;
    return false;
}

// Stops at the first missing name, so the log tells of one absence at a time even if the layout
// lacks several.
bool PlayMenu::hasRequiredParts() const {
    for (const char* name : kRequiredParts) {
        if (!part(name)) {
            tq::logLine("Play menu: %s has no \"%s\"; the menu shows nothing", kLayoutPath, name);
            return false;
        }
    }
    // Being present is not enough: scrollList needs the container's scrolling, so a component of
    // another type under this name is refused as well.
    if (!tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"))) {
        tq::logLine("Play menu: \"PlayMenu_CampaignList\" of %s is no scrolled container; the menu shows nothing",
                    kLayoutPath);
        return false;
    }
    return true;
}

// An attribute that is missing or not a number leaves its field as it was: zero on a first load,
// or the value of the previous load on a later one.
void PlayMenu::readFormat() {
    const std::string& key = services_->resources.xmlKey();
    const tinyxml2::XMLDocument* doc =
        services_->resources.getXmlDocument(kLayoutPath, key.data(), key.size(), false, false);
    const tinyxml2::XMLElement* format = doc && doc->RootElement() ? doc->RootElement()->FirstChildElement("format") : nullptr;
    if (!format)
        return;
    format->QueryFloatAttribute("h", &lockTint.x);
    format->QueryFloatAttribute("s", &lockTint.y);
    format->QueryFloatAttribute("l", &lockTint.z);
    format->QueryFloatAttribute("xOffset_FromBar", &layout.xOffsetFromBar);
    format->QueryFloatAttribute("xOffset_ToBar", &layout.xOffsetToBar);
    format->QueryFloatAttribute("xOffset_Inner", &layout.xOffsetInner);
    format->QueryFloatAttribute("yOffset_Inner", &layout.yOffsetInner);
    format->QueryFloatAttribute("yOffset_Icons", &layout.yOffsetIcons);
}

// Only reads the profile, as it must on the loader task. Without a profile the tokens keep
// whatever values they had.
void PlayMenu::setProfileCounters() {
    const PlayerProfile* p = profile();
    tq::StringTable* table = services_->strings.load();
    if (!p || !table)
        return;
    table->setValue("DiscoveredSpellsCount", static_cast<uint64_t>(p->knownSkillCount()));
    table->setValue("TotalSpellsCount", PlayerProfile::kDiscoverableSkills);
    table->setValue("ReagentsCount", p->reagents);
    table->setValue("CluesCount", p->clues);
}

void PlayMenu::setLevelTexts() {
    const PlayerProfile* p = profile();
    tq::StringTable* table = services_->strings.load();
    if (!p || !table)
        return;
    const ExperienceLevel level = p->level();
    table->setValue("PlayerLevel", level.level);
    table->setValue("PlayerCurrXP", level.currXP);
    table->setValue("PlayerNextXP", level.nextXP);
}

void PlayMenu::setLevelBar() {
    const PlayerProfile* p = profile();
    auto* bar = tq::componentCast<tq::UIProgressBar>(part("EndGamePvE_XpBar"));
    if (!p || !bar)
        return;
    const ExperienceLevel level = p->level();
    // The bar spans the current level only: with currXP 30 and nextXP 120 the progress stands a
    // quarter of the way along.
    bar->minimum = 0.0f;
    bar->maximum = static_cast<float>(level.nextXP);
    bar->setProgress(bar->value);
    bar->setProgress(static_cast<float>(level.currXP));
}

// Leaves the hints both transparent and inactive, the state from which the later fades bring them
// in. The end-of-campaign popup is not among the required parts, hence the test for null.
void PlayMenu::hideHints() {
    for (const char* name : {"PlayMenu_EndCampaignPopup", "TutorialPlayReagents01", "TutorialPlayReagents02",
                             "TutorialPlayDifficulty", "TutorialPlayDifficultyHint", "TutorialPlayChallenge",
                             "PlayMenu_NewReagents"}) {
        if (tq::UIComponent* c = part(name)) {
            c->setAlpha(0.0f, true);
            c->setActive(false);
        }
    }
}

void PlayMenu::enter() {
    gameThread_.check();
    // Raised before the queue is drained, so an effect that itself calls whenShown runs its part
    // at once and does not queue it for an enter that has already happened.
    entered_ = true;
    if (root) {
        services_->ui.root.addChild(root);
        root->setActive(true);
    }
    if (services_->crossFadeMusic)
        services_->crossFadeMusic(tq::resourceCast<tq::SoundBuffer>(services_->resources.get(kMenuMusicPath)), kMusicFade);
    std::vector<std::function<void()>> effects;
    // Swapping empties the member first, so each effect runs once and nothing can alter the vector
    // while it is being walked.
    effects.swap(atEnter_);
    for (const std::function<void()>& effect : effects)
        effect();
    const PlayerProfile* p = profile();
    // A profile with pve 0 and a filled campaign list leaves here for entry 0 at normal
    // difficulty. With pve 0 and an empty list neither branch runs and the menu simply stays.
    if (p && p->pve > 0) {
        showTutorialHints();
    } else if (p && !campaignList.empty()) {
        // The selection has to come first: it fills the game profile whose gameMode startMatch
        // reads to decide where to go.
        selectFirstSteps(0);
        startMatch(1);
        return;
    }
    if (endCampaignPending)
        showEndOfCampaign();
}

void PlayMenu::showEndOfCampaign() {
    // Lowered first so the popup, the sound and the achievement come once for each time the flag
    // is raised.
    endCampaignPending = false;
    if (tq::UIComponent* popup = part("PlayMenu_EndCampaignPopup")) {
        popup->fadeAlpha(kHintFade, true);
        playAnimation(popup, "Pop");
    }
    // Independent of the popup: the unlock is recorded even if the layout has none.
    if (PlayerProfile* p = profile())
        p->endGameUnlocked = true;
    // Either branch yields a temporary vector, and binding it to the reference keeps it alive to
    // the end of the function.
    const std::vector<tq::SoundBuffer*>& sounds = uiSounds ? uiSounds->lookup("SkillFound") : std::vector<tq::SoundBuffer*>{};
    if (uiSource && !sounds.empty()) {
        // The test for an empty list also guards the remainder against division by zero. With
        // three sounds, a draw of 7 picks index 1.
        uiSource->playBuffer(sounds[tq::RandomU32() % sounds.size()]);
        uiSource->setVolume(services_->effectsGain ? services_->effectsGain() : 1.0f);
    }
    if (AchievementsControl* control = AchievementsControl::global.load())
        control->unlock(AchievementsControl::kCampaignFinished);
}

void PlayMenu::unload() {
    gameThread_.check();
    // Must come before the screen is deleted: the tip and new-reagents callbacks hold raw
    // component pointers and would otherwise fire on freed memory.
    for (tq::MessageTimer* timer : {&hintTimer, &hintTimer2, &tipTimer})
        timer->stop();
    FrontEndScreen::unload();
    campaignList.clear();
    eliteList.clear();
    gameProfile = nullptr;
    // This and the pointers below referred into the screen just deleted, so they are only cleared,
    // not freed.
    selectedButton = nullptr;
    shownPanel_ = nullptr;
    list_ = nullptr;
    campaignSeparator_ = nullptr;
    eliteSeparator_ = nullptr;
    atEnter_.clear();
    entered_ = false;
    answering_ = false;
}

// ---------------------------------------------------------------------------------------------
// Leaving for a match or the spellbook

void PlayMenu::goInert() {
    // The handlers stay subscribed and merely stop answering, which matters because this is
    // usually reached from inside one of them. The screen also stays up until unload.
    answering_ = false;
    for (tq::MessageTimer* timer : {&hintTimer, &hintTimer2, &tipTimer})
        timer->stop();
    inputs.suspend();
}

void PlayMenu::startMatch(int32_t difficulty) {
    gameThread_.check();
    if (!gameProfile)
        return;
    gameProfile->difficulty = difficulty;
    // Done before the message goes out, so a further click or focus press cannot ask for a second
    // match while the screen is still there.
    goInert();
    services_->bus.send(tq::Message(gameProfile->gameMode != 0 ? "PlayMenu_StartDraft" : "DraftMenu_StartGame"));
}

void PlayMenu::openSpellbook() {
    gameThread_.check();
    if (PlayerProfile* p = profile()) {
        // A reference, so the increment below changes the profile itself.
        int32_t& phase = p->playMenuPhase;
        // Phase 0 always advances, to 1. Phase 2 goes to 3 only with reagents in hand and a
        // spellbook phase of 6 or more; with a spellbook phase of 5 it stays at 2.
        const bool advances =
            phase == 0 || (phase >= 1 && phase <= kMaxPhaseStep && p->spellbookPhase > kSpellbookTaught && p->reagents > 0);
        if (advances) {
            ++phase;
            p->save();
        }
    }
    goInert();
    services_->bus.send(tq::Message("PlayMenu_StartSpellBook"));
}

// ---------------------------------------------------------------------------------------------
// Focus

void PlayMenu::setListFocus(MenuFocus focus) {
    // The two groups are exclusive: whichever gains the focus flag, the other loses it, so
    // directional movement cannot wander between the list and the difficulties.
    const bool onList = focus == MenuFocus::List;
    for (MatchListEntry& entry : campaignList)
        if (entry.clickable)
            entry.clickable->setInteraction(flags::kFocus, onList);
    for (const char* name : kListButtons)
        if (tq::UIComponent* c = part(name))
            c->setInteraction(flags::kFocus, onList);
    if (!root)
        return;
    for (const char* name : kDifficultyButtons) {
        std::vector<tq::UIComponent*> buttons;
        // The difficulty names can occur in more than one panel, so all matches are gathered by
        // hashed name. A plain lookup through part() would give just one component.
        root->findAllById(tq::hashString(name), buttons);
        for (tq::UIComponent* button : buttons) {
            button->setInteraction(flags::kFocus, !onList);
            button->setInteraction(flags::kPointerEmulationFocus, false);
            button->setInteraction(flags::kAutoFocusCell, true);
        }
    }
}

// Null when no pointer is registered; the focus moves then still switch the flags but place
// nothing.
tq::UIPointer* PlayMenu::firstPointer() const {
    return services_->ui.pointers.empty() ? nullptr : services_->ui.pointers[0];
}

void PlayMenu::focusDifficultyButtons() {
    setListFocus(MenuFocus::Buttons);
    tq::UIPointer* pointer = firstPointer();
    if (!pointer || !shownPanel_)
        return;
    services_->ui.refreshLayers();
    for (const char* name : kDifficultyButtons) {
        // Looked up inside the shown panel, not the whole screen, as another panel may hold a
        // button of the same name. The first that accepts the focus wins, so if easy refuses,
        // normal is tried.
        tq::UIComponent* button = shownPanel_->findByName<tq::UIComponent>(name);
        if (button && services_->ui.moveFocusTo(pointer, button))
            return;
    }
}

// The way back from the difficulties. The selection may lie in either list, and an entry without a
// clickable component is passed over.
void PlayMenu::focusSelectedMatch() {
    setListFocus(MenuFocus::List);
    tq::UIPointer* pointer = firstPointer();
    if (!pointer || !selectedButton)
        return;
    for (const std::vector<MatchListEntry>* list : {&campaignList, &eliteList})
        for (const MatchListEntry& entry : *list)
            if (entry.button == selectedButton && entry.clickable)
                services_->ui.moveFocusTo(pointer, entry.clickable);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void PlayMenu::onMessage(tq::NameId id, std::string_view sender, std::function<void(const tq::Message&)> handler) {
    // The answering test happens at delivery, not at subscription, so handlers can be subscribed
    // before the screen is shown. The result is true whether or not the handler ran.
    messages.addFromNamedSender(id, sender, [this, handler = std::move(handler)](const tq::Message& m) {
        if (answers())
            handler(m);
        return true;
    });
}

// The achievements show over the menu, its root inactive, with buttons and page keys of the same
// names (the tips, the arrows): those are theirs alone.
bool PlayMenu::answers() const { return answering_ && root && root->isActive(); }

void PlayMenu::onClick(std::string_view component, std::function<void()> handler) {
    // For actions that should not repeat: a release flagged as a double click is left to
    // onClickOrDouble.
    onMessage(msg::kOnPointerUp, component, [handler = std::move(handler)](const tq::Message& m) {
        if (tq::isUIClick(m, 0))
            handler();
    });
}

// For buttons pressed in quick succession, such as the arrows and the tips, where the second click
// of a pair has to count as another press.
void PlayMenu::onClickOrDouble(std::string_view component, std::function<void()> handler) {
    onMessage(msg::kOnPointerUp, component, [handler = std::move(handler)](const tq::Message& m) {
        if (tq::isUIClick(m, 0) || isDoubleClick(m, 0))
            handler();
    });
}

void PlayMenu::subscribeHandlers() {
    subscribeButtons();
    subscribeMatchButtons();
    for (const float delta : {-kScrollStep, kScrollStep})
        inputs.subscribe(delta < 0 ? "Skills_PrevPage" : "Skills_NextPage", [this, delta](const tq::InputEvent&) {
            // Input actions do not pass through onMessage, so they need the same test here, or the
            // page keys would scroll the strip beneath the achievements.
            if (answers())
                scrollList(delta);
            return true;
        });
}

void PlayMenu::subscribeButtons() {
    for (int32_t difficulty = 0; difficulty < 3; ++difficulty) {
        const char* name = kDifficultyButtons[difficulty];
        // The difficulty is captured by value, as the loop variable is gone by the time a click
        // arrives.
        onClick(name, [this, difficulty] { startMatch(difficulty); });
        // Focus navigation has no separate back button here: key 0 starts the match and key 2
        // returns to the selected match in the list.
        onMessage(msg::kOnFocusPress, name, [this, difficulty](const tq::Message& m) {
            if (keyOf(m) == 0)
                startMatch(difficulty);
            else if (keyOf(m) == 2)
                focusSelectedMatch();
        });
    }
    onClick("PlayMenu_ResearchBtn", [this] { openSpellbook(); });
    for (const char* ok : {"PlayMenu_CampaignOK", "SpellBook_OkBtn"})
        onClick(ok, [this] {
            if (tq::UIComponent* popup = part("PlayMenu_EndCampaignPopup")) {
                popup->fadeAlpha(kPopupFadeOut, false);
                playAnimation(popup, "Depop");
            }
        });
    onClickOrDouble("SpellBook_TipsBtn", [this] { showNextTip(); });
    // Moving off the button hides the tip early. Its timer keeps running and later asks for the
    // same fade out.
    onMessage(msg::kOnPointerOut, "SpellBook_TipsBtn", [this](const tq::Message&) {
        if (tq::UIComponent* tip = part("TooltipTip"))
            tip->fadeAlpha(tip->alphaFadeTime, false);
    });
    onClickOrDouble("Tooltip_OkBtn", [this] {
        if (tq::UIComponent* pvp = part("TutorialPlayPvP"))
            pvp->fadeAlpha(pvp->alphaFadeTime, false);
    });
    onClickOrDouble("SpellBook_PrevBtn", [this] { scrollList(-kScrollStep); });
    onClickOrDouble("SpellBook_NextBtn", [this] { scrollList(kScrollStep); });
    for (const char* separator : {"PlayMenu_SeparatorCampaign", "PlayMenu_SeparatorEliteBralls"})
        onMessage(msg::kOnPointerUp, separator, [this](const tq::Message& m) {
            // Takes key 1 as well as key 0, unlike the ordinary buttons, and lays the strip out
            // again.
            if (tq::isUIClick(m, 0) || tq::isUIClick(m, 1) || isDoubleClick(m, 0))
                layoutLists();
        });
}

void PlayMenu::subscribeMatchButtons() {
    for (size_t i = 0; i < campaignList.size(); ++i) {
        // The name is the only link between entry and button: entry 12 answers to CampaignBtn_12,
        // so the buttons must be named by the same indices.
        const std::string name = "CampaignBtn_" + std::to_string(i);
        const auto select = [this, i] {
            // Entries 0 to 2 take the player's first skills and show no tutorial hints; from entry
            // 3 on the ordinary selection is followed by a fresh look at the hints.
            if (i <= 2) {
                selectFirstSteps(i);
                return;
            }
            selectCampaign(i);
            showTutorialHints();
        };
        onClick(name, select);
        // Gaining the focus selects just as a click does, so the panel follows directional
        // navigation. Pressing key 0 then moves on to its difficulty buttons.
        onMessage(msg::kOnFocusGained, name, [select](const tq::Message&) { select(); });
        onMessage(msg::kOnFocusPress, name, [this](const tq::Message& m) {
            if (keyOf(m) == 0)
                focusDifficultyButtons();
        });
    }
    // The bound keeps both arrays in range. With five elite entries k runs from 0 to 4, and the
    // sixth name, the PvP button, gets no selection handler.
    for (size_t k = 0; k < std::min(eliteList.size(), std::size(kListButtons)); ++k) {
        const char* name = kListButtons[k];
        onClick(name, [this, k] { selectElite(k); });
        onMessage(msg::kOnFocusGained, name, [this, k](const tq::Message&) { selectElite(k); });
        onMessage(msg::kOnFocusPress, name, [this](const tq::Message& m) {
            if (keyOf(m) == 0)
                focusDifficultyButtons();
        });
    }
}

void PlayMenu::scrollList(float delta) {
    if (list_)
        list_->smoothScrollBy(delta, list_->timeX);
}

// ---------------------------------------------------------------------------------------------
// Tips and hints

void PlayMenu::showNextTip() {
    gameThread_.check();
    // Looked for from the interface's root, since this help component need not belong to the
    // menu's own screen.
    if (tq::UIComponent* help = services_->ui.root.findByName<tq::UIComponent>("TooltipMouseOver"))
        help->fadeAlpha(help->alphaFadeTime, false);
    // Has to precede the refresh below, which makes the tip component take up the newly published
    // text.
    if (PlayerProfile* p = profile())
        p->nextTip();
    tq::UIComponent* tip = part("TooltipTip");
    if (!tip)
        return;
    tip->refresh();
    tip->fadeAlpha(tip->alphaFadeTime, true);
    // The callback keeps the bare pointer, which holds because unload stops this timer before the
    // screen goes.
    tipTimer.start(kTipTime, kChannel, [tip](const tq::Message&) {
        tip->fadeAlpha(tip->alphaFadeTime, false);
        return true;
    });
}

// An index past the end counts as closed, so the hints can ask about entry 16 of a short campaign
// without a length test.
bool PlayMenu::isOpen(size_t campaignIndex) const {
    return campaignIndex < campaignList.size() && campaignList[campaignIndex].isOpen();
}

void PlayMenu::fadeHint(std::string_view name, bool in) {
    if (tq::UIComponent* c = part(name))
        c->fadeAlpha(kHintFade, in);
}

void PlayMenu::showTutorialHints() {
    gameThread_.check();
    PlayerProfile* p = profile();
    if (!p || !root)
        return;
    const bool reagents = p->reagents > 0;
    // With 3 reagents the hint shows in phase 0, or in phase 1 while the spellbook phase is at
    // most 5. At phase 1 and spellbook phase 6, or without reagents, it fades out.
    fadeHint("TutorialPlayReagents01", reagents && (p->playMenuPhase == 0 || p->spellbookPhase <= kSpellbookTaught));
    // Cleared before the conditions are judged again, so a hint from the previous selection does
    // not linger; those still due are faded in below, some after a delay.
    for (const char* hidden : {"TutorialPlayReagents02", "TutorialPlayDifficulty", "TutorialPlayDifficultyHint"})
        fadeHint(hidden, false);
    // Writes to the profile, one reason this may not run on the loader task.
    p->arcadeUnlocked = isOpen(kFirstBattle);
    const tq::UIComponent* reagentsHint = part("TutorialPlayReagents01");
    if (!reagentsHint->isActive() && campaignList.size() > kBattleAfter) {
        // Each flag marks a stretch of the campaign by its open start and closed end. With entries
        // 0 to 3 open, f3 holds and f2 does not; opening entry 4 ends f3.
        const bool f2 = isOpen(kSecondTutorial) && !isOpen(kFirstBattle);
        const bool f3 = isOpen(kFirstBattle) && !isOpen(kBattleAfter);
        const bool f10 = isOpen(kFirstChallenge) && !isOpen(kAfterChallenge);
        if (reagents && (f2 || f3) && p->playMenuPhase >= 1 && p->playMenuPhase <= kMaxPhaseStep)
            hintTimer.start(kHintDelay, kChannel, [this](const tq::Message&) {
                fadeHint("TutorialPlayReagents02", true);
                return true;
            });
        if (f3) {
            // Has its own timer because the reagents hint above may be waiting at the same moment:
            // in phase 2 with reagents and f3 set, both appear after 1 s.
            hintTimer2.start(kHintDelay, kChannel, [this](const tq::Message&) {
                fadeHint("TutorialPlayDifficultyHint", true);
                return true;
            });
        } else if (!isOpen(kSecondTutorial)) {
            fadeHint("TutorialPlayDifficulty", true);
        }
        if (f10) {
            // Indexing is in range because f10 already required this entry to be open. The hashed
            // path is the match's id, so the hint shows only while that match is selected and has
            // no recorded victory.
            const uint32_t challenge = tq::hashTypeName(campaignList[kFirstChallenge].path);
            if (!p->bestVictory(challenge) && gameProfile && gameProfile->matchId == challenge)
                fadeHint("TutorialPlayChallenge", true);
        }
    }
    if (reagents && isOpen(kSecondTutorial)) {
        tq::UIComponent* news = part("PlayMenu_NewReagents");
        news->fadeAlpha(news->alphaFadeTime, true);
        playAnimation(news, "Pop");
        // Once entry 4 is open the notice withdraws by itself after 7 s; before that no fade out
        // is scheduled here.
        if (isOpen(kBattleAfter))
            hintTimer.start(kNewReagentsTime, kChannel, [news](const tq::Message&) {
                news->fadeAlpha(news->alphaFadeTime, false);
                return true;
            });
    }
    if (p->firstPvPAccess == 0 && isOpen(kOnlineOpener)) {
        tq::UIComponent* pvp = part("TutorialPlayPvP");
        // hideHints does not cover this component, so it is made transparent here to give the fade
        // a start from nothing.
        pvp->setAlpha(0.0f, true);
        pvp->fadeAlpha(pvp->alphaFadeTime, true);
        playAnimation(pvp, "Pop");
        // Marks the notice as given, so the next call with this profile passes over the whole
        // block.
        p->firstPvPAccess = 1;
    }
}
