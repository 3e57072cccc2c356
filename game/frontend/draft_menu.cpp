// The draft's screen: loading its layout and the tile prototype, the events it listens to, and
// showing and unloading it.
#include "game/frontend/draft_menu.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <tinyxml2.h>

#include <algorithm>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

// Hidden while loading, so that none of them is on screen when show() activates the root.
constexpr const char* kPopupsHiddenAtLoad[] = {"DraftMenu_WarningPopup", "DraftMenu_ChooseGEPopup",
                                               "DraftMenu_EndPvP", "DraftMenu_EndPvPError"};
constexpr double kLockedSlotHelpDelay = 0.25;

bool isClick(const tq::Message& m) { return tq::isUIClick(m, 0); }

// A key-0 double click: a pointer-up released inside the component it was pressed on.
bool isDoubleClick(const tq::Message& m) {
    // The size is tested before the payload bytes are read; a message too short to hold them is no
    // double click.
    return m.id == msg::kOnPointerUp && m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == 0 &&
           m.payload[msg::kDoubleOffset] != 0;
}

// Takes null, so optional layout parts can be passed straight from findByName.
void hide(tq::UIComponent* part) {
    if (part)
        part->setActive(false);
}

} // namespace

DraftMenu::DraftMenu(const MenuServices& services) : services_(services) {}

DraftMenu::~DraftMenu() { unload(); }

// ---------------------------------------------------------------------------------------------
// Loading

bool DraftMenu::load(GameProfile& profile) {
    // Each visit starts from an unloaded screen and resets the state that the previous one left.
    // The order of the steps matters: the skill list needs the parts found in the layout, and the
    // events need the headers made there.
    TQ_ASSERT(!root);
    // Only the address is kept and the draft writes through it, so the match must outlive the
    // visit.
    matchProfile = &profile;
    draftingSide = -1;
    versusPhase = -2;
    onlinePhase = 0;
    // The handlers added through listen stay silent while this is false.
    answering_ = true;
    tutorialOkWired_ = false;
    tutorialOkPresses = 0;
    // Borrowed from the resource manager, not owned; release() therefore asks the manager whether
    // it still knows the object before using it.
    combinationData = tq::resourceCast<QuorvyData>(services_.resources.find(QuorvyData::kResourceId));
    if (loadLayout() && buildSkillList()) {
        wireEvents();
        return true;
    }
    // release() and not unload(), because this runs on a loader task and unload() would claim the
    // game thread's ownership for it.
    release();
    return false;
}

bool DraftMenu::loadLayout() {
    auto* layout = tq::componentCast<tq::UIComponent>(services_.resources.get(layoutPath));
    if (!layout) {
        tq::logLine("Draft: no layout %s; the draft shows nothing", layoutPath.c_str());
        return false;
    }
    // The screen owns its root from now on.
    layout->release();
    root = layout;
    readFormat();
    // Everything below uses spellList, skillImage and the separator without null checks, so this
    // must come first. Other parts are optional and are tested where they are used.
    if (!findRequiredParts())
        return false;
    for (const char* popup : kPopupsHiddenAtLoad)
        hide(root->findByName<tq::UIComponent>(popup));
    skillImage->setActive(false);
    hide(root->findByName<tq::UIComponent>("DraftMenu_Tooltip"));
    disguiseButton = root->findByName<tq::UIStdComponent>("SpellBook_DisguiseBtn");
    hide(disguiseButton);
    statsBackground = root->findByName<tq::UIComponent>("DraftMenu_PlayerStatsBackground");
    // Made a child of the list so that it scrolls along with the tiles.
    if (statsBackground) {
        spellList->addChild(statsBackground);
        // Empty until a side's turn shows whether it has the campfire.
        if (auto* campfire = statsBackground->findByName<UISkillButton>("DraftMenu_PlayerStatsBackground_Campfire"))
            campfire->clearLook();
    }
    // The prototype's value and state are set before makeHeaders clones it, so that the copies
    // start out the same way.
    auto* prototype = root->findByName<tq::UICheckbox>("DraftMenu_Separator");
    prototype->checkValue = 0;
    prototype->setState(prototype->rememberedState);
    spellList->addChild(prototype);
    makeHeaders(*prototype);
    // Collected once here, so that the tooltip's texts can be reached later without another
    // search.
    if (tq::UIComponent* tooltip = root->findByName<tq::UIComponent>("DraftMenu_Tooltip"))
        tooltip->collectByType(tooltipTexts);
    collectSlots();
    retextureEffectIcons();
    updateFightButton(false);
    // The redraft popup's buttons carry the names DraftMenu_YesBtn and DraftMenu_NoBtn in the
    // layout. Names of their own keep a listener for those two senders from also answering the
    // redraft question.
    if (auto* redraft = root->findByName<tq::UIComponent>("DraftMenu_WarningPopupRedraft")) {
        if (tq::UIComponent* yes = redraft->findByName<tq::UIComponent>("DraftMenu_YesBtn"))
            yes->nameId = tq::hashString("Redraft_Yes");
        if (tq::UIComponent* no = redraft->findByName<tq::UIComponent>("DraftMenu_NoBtn"))
            no->nameId = tq::hashString("Redraft_No");
    }
    return true;
}

// Starts from the defaults, so a second load does not inherit values from an earlier layout.
// Without a readable document or a "format" element the defaults stand.
void DraftMenu::readFormat() {
    format = Format{};
    const std::string& key = services_.resources.xmlKey();
    const tinyxml2::XMLDocument* document =
        services_.resources.getXmlDocument(layoutPath, key.data(), key.size(), false, false);
    const tinyxml2::XMLElement* element = document && document->RootElement()
                                              ? document->RootElement()->FirstChildElement("format")
                                              : nullptr;
    if (!element)
        return;
    // QueryFloatAttribute leaves its target unchanged when the attribute is missing or is not a
    // number. An element with only h="10" thus changes h to 10 and keeps s at -0.23.
    element->QueryFloatAttribute("h", &format.h);
    element->QueryFloatAttribute("s", &format.s);
    element->QueryFloatAttribute("l", &format.l);
    element->QueryFloatAttribute("xOffset_FromBar", &format.xOffsetFromBar);
    element->QueryFloatAttribute("xOffset_ToBar", &format.xOffsetToBar);
    element->QueryFloatAttribute("xOffset_Inner", &format.xOffsetInner);
    element->QueryFloatAttribute("yOffset_Inner", &format.yOffsetInner);
    element->QueryFloatAttribute("yOffset_Icons", &format.yOffsetIcons);
}

// The parts without which the list or the details cannot be shown.
bool DraftMenu::findRequiredParts() {
    // Fills in spellList and skillImage on the way and logs only the first part found missing. The
    // separator is tested before its text is looked up in it, so that order has to stay.
    spellList = root->findByName<tq::UIContainer>("DraftMenu_SpellList");
    auto* separator = root->findByName<tq::UICheckbox>("DraftMenu_Separator");
    skillImage = root->findByName<tq::UIStdComponent>("SpellBook_SkillImage");
    const char* missing = !spellList   ? "DraftMenu_SpellList"
                          : !separator ? "DraftMenu_Separator"
                          : !separator->findByName<tq::UITextComponent>("Draftmenu_SeparatorText")
                              ? "Draftmenu_SeparatorText"
                          : !skillImage ? "SpellBook_SkillImage"
                                        : nullptr;
    if (missing)
        tq::logLine("Draft: %s has no \"%s\"; the draft shows nothing", layoutPath.c_str(), missing);
    return missing == nullptr;
}

// Ten copies of the header prototype, named "Draft_Sep_0" to "Draft_Sep_9", then the prototype.
void DraftMenu::makeHeaders(tq::UICheckbox& prototype) {
    // The vector ends with 11 entries: the copies at 0 to 9 and the prototype at 10.
    // headerCaptions_ has only ten, one for each copy.
    for (size_t n = 0; n < kHeaders; ++n) {
        auto* header = static_cast<tq::UICheckbox*>(prototype.clone());
        // The prototype was checked for this text in findRequiredParts, so its copies have it too.
        header->findByName<tq::UITextComponent>("Draftmenu_SeparatorText")->sourceText = "@Separator_Text@";
        // Each header needs its own name because wireEvents subscribes to them one by one, by
        // nameId.
        header->nameId = tq::hashString("Draft_Sep_" + std::to_string(n));
        separators.push_back(header);
        spellList->addChild(header);
        // An empty remembered caption makes the first layout of this visit refresh the header,
        // even if the last visit ended with the same text.
        headerCaptions_[n].clear();
    }
    separators.push_back(&prototype);
}

// The layout's slots past the slot count are locked for the visit; the draft uses the others, or
// fewer when the layout holds fewer.
void DraftMenu::collectSlots() {
    // With 12 slots in the layout and a slot count of 9, slots 0 to 8 are used and 9 to 11 are
    // locked with a help text. With only 6 in the layout, none is locked and 6 are used.
    root->findAllById(tq::hashString("DraftMenu_DraftSlot"), draftSlots);
    const size_t count = static_cast<size_t>(slotCount());
    for (size_t i = 0; i < draftSlots.size(); ++i) {
        UISkillButton& slot = *draftSlots[i];
        // Every slot is stripped to an empty look first, including those that are then locked.
        slot.setIconVisible(false);
        if (slot.glow)
            slot.glow->setVisible(false);
        for (tq::UIComponent* part : {static_cast<tq::UIComponent*>(slot.cooldownGroupIcon), slot.disguiseMarker,
                                      slot.passiveMarker, static_cast<tq::UIComponent*>(slot.nameLabel), slot.newMarker})
            hide(part);
        if (i < count)
            continue;
        slot.setLocked(true);
        // A locked slot still has to notice the pointer over it, or its help text would never
        // appear.
        slot.setInteraction(flags::kMovement, true);
        // The qualified name calls the base class's version and not one of UISkillButton. The
        // lines below write through contextHelp and depend on this call coming first.
        slot.tq::UIComponent::setContextHelp(true);
        slot.contextHelp->token = "ContextHelp";
        slot.contextHelp->text = "@TextDraftMMOver03@";
        slot.contextHelp->delay = kLockedSlotHelpDelay;
        slot.contextHelp->helpComponent = tq::hashString("TooltipMouseOver");
    }
    if (draftSlots.size() < count)
        tq::logLine("Draft: %s holds %zu \"DraftMenu_DraftSlot\" of the %zu slots the player has; %zu are used",
                    layoutPath.c_str(), draftSlots.size(), count, draftSlots.size());
    // The locked slots leave the vector but stay in the layout, so draftSlots.size() is the usable
    // count from here on.
    draftSlots.resize(std::min(count, draftSlots.size()));
    // Both vectors run parallel to draftSlots and must keep its size; a key of 0 means an empty
    // slot.
    slotKeys_.assign(draftSlots.size(), 0);
    slotPlus_.assign(draftSlots.size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Events

void DraftMenu::listen(tq::NameId id, std::string_view sender, std::function<void(const tq::Message&)> handler) {
    // The flag is read when a message arrives, not when the handler is added. Clearing answering_
    // thus silences all handlers added here at once, while their subscriptions remain.
    messages.addFromNamedSender(id, sender, [this, handler = std::move(handler)](const tq::Message& m) {
        if (answering_)
            handler(m);
        return true;
    });
}

// Passes on only single clicks of key 0. A handler that also wants double clicks or another key
// has to use listen and test the message itself.
void DraftMenu::listenClick(std::string_view sender, std::function<void()> handler) {
    listen(msg::kOnPointerUp, sender, [handler = std::move(handler)](const tq::Message& m) {
        if (isClick(m))
            handler();
    });
}

void DraftMenu::subscribeClick(std::string_view sender, void (DraftMenu::*handler)()) {
    listenClick(sender, [this, handler] { (this->*handler)(); });
}

// Double clicks count too, so that pressing the button quickly still turns a page for each press
// reported as one.
void DraftMenu::subscribePaging(std::string_view sender, float delta) {
    listen(msg::kOnPointerUp, sender, [this, delta](const tq::Message& m) {
        if (isClick(m) || isDoubleClick(m))
            page(delta);
    });
}

void DraftMenu::wireEvents() {
    // The three events share a handler. A pointer-up reports pointer use and the two focus events
    // report focus use; this is passed on first, so that onSkillButtonEvent already works with the
    // current way of input.
    for (const tq::NameId id : {msg::kOnPointerUp, msg::kOnFocusGained, msg::kOnFocusPress})
        listen(id, "SkillButton", [this](const tq::Message& m) {
            onFocusChanged(m.id != msg::kOnPointerUp, m);
            onSkillButtonEvent(m);
        });
    listen(msg::kOnPointerUp, "DraftMenu_DraftSlot", [this](const tq::Message& m) { onSlotEvent(m); });
    subscribeClick("SpellBook_TierBtn", &DraftMenu::orderByTier);
    subscribeClick("SpellBook_ElementBtn", &DraftMenu::orderByElement);
    subscribeClick("SpellBook_CategoryBtn", &DraftMenu::orderByCategory);
    subscribePaging("SpellBook_PrevBtn", -kPage);
    subscribePaging("SpellBook_NextBtn", kPage);
    // Subscribed by nameId and straight on the bus, so answering_ has to be tested here. A press
    // with key 0 or 1, or a double click, lays the list out again in the ordering it already has.
    // The headers must exist by now, which loadLayout sees to.
    for (const tq::UICheckbox* header : separators)
        messages.addFromSender(msg::kOnPointerUp, header->nameId, [this](const tq::Message& m) {
            if (answering_ && (isClick(m) || tq::isUIClick(m, 1) || isDoubleClick(m)))
                layoutSkillList(ordering_);
            return true;
        });
    listen(msg::kOnPointerUp, "SpellBook_TipsBtn", [this](const tq::Message& m) {
        if (isClick(m) || isDoubleClick(m))
            showNextTip();
    });
    listen(msg::kOnPointerOut, "SpellBook_TipsBtn", [this](const tq::Message&) { hideTip(); });
    subscribeClick("SpellBook_DisguiseBtn", &DraftMenu::toggleDisguise);
    inputs.subscribe(services_.actions, "Skills_PrevPage", [this](const tq::InputEvent&) {
        page(-kPage);
        return true;
    });
    inputs.subscribe(services_.actions, "Skills_NextPage", [this](const tq::InputEvent&) {
        page(kPage);
        return true;
    });
    // The timer's standing callback takes the tip down when its time is over. The buttons tutorial
    // uses the same timer but passes its own callback to start.
    tipTimer.setCallback([this](const tq::Message&) {
        hideTip();
        return true;
    });
    wireFlows();
}

// ---------------------------------------------------------------------------------------------
// Entering and leaving

// Common to the three modes: the screen on the interface's root, the remembered ordering kept,
// the pointers taken, and the first skill's details.
void DraftMenu::show() {
    // From here on the screen belongs to the game thread, although load ran on a loader task.
    gameThread_.claim();
    if (!root)
        return;
    services_.ui.root.addChild(root);
    root->setActive(true);
    const std::vector<tq::UIPointer*>& pointers = services_.ui.pointers;
    // There may be no pointer or just one, so each index is checked against the list's size.
    pointer1 = pointers.empty() ? nullptr : pointers[0];
    pointer2 = pointers.size() < 2 ? nullptr : pointers[1];
    // Only the first pointer decides the initial way of input; later events go through
    // onFocusChanged.
    inputByFocus = pointer1 && pointer1->focusMode;
    if (PlayerProfile* profile = player())
        profile->lastOrderingDraft = static_cast<uint8_t>(ordering_);
    // A player without skills to draft has an empty list, and front() must not be called on it.
    if (!listButtons.empty())
        showSkillDetails(listButtons.front());
}

// Unloaded, the screen holds nothing: the owner may let it go on another thread (the application
// ends its game thread before it destroys the lobby).
void DraftMenu::unload() {
    // A screen already unloaded returns before the claim, so destroying it does not tie it to the
    // calling thread.
    if (!root)
        return;
    gameThread_.claim();
    release();
}

// The recipes are the resource manager's: when the manager has let them go (the game shutting down
// with the draft loaded), there are no tiles left to clear.
void DraftMenu::release() {
    // The recipes outlive this screen, so each must forget its tile before the tiles go. This
    // needs listButtons and therefore comes before the vectors are cleared.
    if (combinationData && services_.resources.isKnown(combinationData))
        for (const UISkillButton* button : listButtons)
            combinationData->setButton(button->skillKey, nullptr);
    combinationData = nullptr;
    separators.clear();
    listButtons.clear();
    draftSlots.clear();
    tooltipTexts.clear();
    slotKeys_.clear();
    slotPlus_.clear();
    // All four timers are stopped because their callbacks would otherwise reach a screen with no
    // parts.
    tipTimer.stop();
    popupTimer.stop();
    draftSendTimer.stop();
    countdownEndTimer.stop();
    pendingDraft_.clear();
    answering_ = false;
    // The tween is a member of this screen while the manager runs it, so it has to be taken out of
    // the manager here. A tween that was never started has no manager.
    if (tq::TweenManager* tweens = countdownTween.getManager())
        tweens->remove(&countdownTween);
    // The base class lets the layout go. The pointers cleared below lead into it and must not be
    // used after this call.
    FrontEndScreen::unload();
    prototypeButton.reset();
    selectedButton = nullptr;
    skillImage = nullptr;
    disguiseButton = nullptr;
    spellList = nullptr;
    statsBackground = nullptr;
}
