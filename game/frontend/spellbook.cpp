// The spellbook's screen: loading its layout and the tile prototype, the events it listens to, the
// selected skill's tooltip and big icon, the counters and the attempt log, tips, and unloading.
#include "game/frontend/spellbook.h"
#include "game/frontend/skill_tile_marks.h"

#include "engine/animation/tween_animator.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

constexpr float kDegreesPerTurn = 360.0f;
// How long showTip() leaves a tip up when the pointer does not leave the button first.
constexpr double kTipTime = 5.0;
// Upper limit of the attempt log; a layout with fewer slots shows fewer attempts.
constexpr size_t kLogSlots = 4;
// Keys of a focus press on a tile: this one puts its skill in the lab, the next takes a skill out.
constexpr int kConfirmKey = 0;
constexpr int kRemoveKey = 2;

// Without these the screen cannot show its list, its lab or its popups.
constexpr const char* kRequiredParts[] = {
    "SpellBook_SpellList",       "SpellBook_Separator",         "SpellBook_LabSlot1",
    "SpellBook_LabSlot2",        "SpellBook_ParentSlot1",       "SpellBook_ParentSlot2",
    "SpellBook_SkillImage",      "SpellBook_DisguiseBtn",       "SpellBook_CombineBtn",
    "SpellBook_ClueBtn",         "SpellBook_LockBtn",           "SpellBook_ClueReminderBtn",
    "SpellBook_ClueReminderBg",  "SpellBook_CombineFailedPopup", "SpellBook_NewCluePopup",
    "SpellBook_CombineSuccessPopup", "SpellBook_AlreadyKnownPopup", "SpellBook_AlreadyKnownSkillIcon",
    "SpellBook_CluePopup",       "SpellBook_ClueSlot1",         "SpellBook_ClueSlot2",
    "SpellBook_ClueSlot3",       "SpellBook_SuccessBigIcon",    "SpellBook_EndSpellBookPopup",
    "SpellBook_BackBtn"};
// These parts must be skill tiles, not just components of that name, because the slots are used
// through UISkillButton without further null tests.
constexpr const char* kSkillButtonParts[] = {"SpellBook_LabSlot1",  "SpellBook_LabSlot2",  "SpellBook_ParentSlot1",
                                             "SpellBook_ParentSlot2", "SpellBook_ClueSlot1", "SpellBook_ClueSlot2",
                                             "SpellBook_ClueSlot3", "SpellBook_AlreadyKnownSkillIcon"};
constexpr const char* kPopupsHiddenAtLoad[] = {"SpellBook_AlreadyKnownPopup", "SpellBook_CombineFailedPopup",
                                               "SpellBook_NewCluePopup", "SpellBook_CombineSuccessPopup",
                                               "SpellBook_CluePopup"};

// Reads a pointer out of the message's raw bytes. It is copied rather than cast, since the payload
// need not be aligned for a pointer, and a message too short to hold it gives null.
template <class T>
T* payloadPointer(const tq::Message& m, uint32_t offset) {
    T* value = nullptr;
    if (m.size >= offset + sizeof value)
        std::memcpy(&value, m.payload + offset, sizeof value);
    return value;
}

// A message too short to carry a key gives -1, which equals neither kConfirmKey nor kRemoveKey.
int payloadKey(const tq::Message& m) { return m.size > msg::kKeyOffset ? m.payload[msg::kKeyOffset] : -1; }

// The size is tested before the payload bytes are read. The release must also have happened inside
// the component, so a press dragged off it does not count.
bool isDoubleClick(const tq::Message& m, int key) {
    return m.id == msg::kOnPointerUp && m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == key &&
           m.payload[msg::kInsideOffset] != 0 && m.payload[msg::kDoubleOffset] != 0;
}

// The event may come from a part inside a tile, so the search climbs the parents until it meets a
// tile; null when there is none up to the top.
UISkillButton* eventTile(const tq::Message& m) {
    for (tq::UIComponent* c = payloadPointer<tq::UIComponent>(m, msg::kComponentOffset); c; c = c->parent)
        if (auto* tile = tq::componentCast<UISkillButton>(c))
            return tile;
    return nullptr;
}

void hide(tq::UIComponent* c) {
    if (c)
        c->setActive(false);
}

} // namespace

// Nothing is loaded here; the timer gets its bus now because showTip() starts it without setting
// one.
Spellbook::Spellbook(const MenuServices& services, std::function<float()> effectsGain)
    : services_(services), effectsGain_(std::move(effectsGain)) {
    hintTimer.setBus(&services_.bus);
}

Spellbook::~Spellbook() { unload(); }

// ---------------------------------------------------------------------------------------------
// Loading

bool Spellbook::load() {
    // A loaded screen must be unloaded before it is loaded again. The order below matters: the
    // layout gives the list and slots that the later steps use, and wireEvents() captures slot
    // pointers found in it.
    TQ_ASSERT(!root);
    tq::ResourceManager& resources = services_.resources;
    combinationData = tq::resourceCast<QuorvyData>(resources.find(QuorvyData::kResourceId));
    soundTable = tq::resourceCast<tq::SoundMap>(resources.get(kUiSoundsPath));
    if (loadLayout()) {
        buildSkillList();
        wireEvents();
        return true;
    }
    // Calls release() and not unload(): when the layout itself failed, root is null and unload()
    // would return at once, leaving combinationData set.
    release();
    return false;
}

bool Spellbook::loadLayout() {
    auto* layout = tq::componentCast<tq::UIComponent>(services_.resources.get(layoutPath));
    if (!layout) {
        tq::logLine("Spellbook: no layout %s; back to the play menu", layoutPath.c_str());
        return false;
    }
    layout->release();
    // Set before the remaining checks, so that a failure further down finds the layout in root and
    // load() can release it along with the rest.
    root = layout;
    readFormat();
    auto* prototype = tq::componentCast<UISkillButton>(services_.resources.get(skillButtonPath));
    if (!prototype) {
        tq::logLine("Spellbook: no skill tile %s; back to the play menu", skillButtonPath.c_str());
        return false;
    }
    // Same order as for the layout: the manager's hold is released, then buttonPrototype takes the
    // tile over and keeps it until release().
    prototype->release();
    buttonPrototype.reset(prototype);
    if (!findRequiredParts())
        return false;
    prepareParts();
    return true;
}

// The "format" values and the sound source of the layout's document.
void Spellbook::readFormat() {
    const std::string& key = services_.resources.xmlKey();
    const tinyxml2::XMLDocument* document =
        services_.resources.getXmlDocument(layoutPath, key.data(), key.size(), false, false);
    const tinyxml2::XMLElement* top = document ? document->RootElement() : nullptr;
    if (!top)
        return;
    // The sound source is optional; without one playSound() does nothing.
    if (const tinyxml2::XMLElement* source = top->FirstChildElement("soundsource"))
        soundSource = services_.resources.resolveReferenceAs<tq::SoundSource>(source, layoutPath.c_str(), nullptr);
    const tinyxml2::XMLElement* format = top->FirstChildElement("format");
    if (!format)
        return;
    // An attribute that is absent or not a number leaves its member untouched, so the earlier
    // value stands. The colour is kept as read, and disabledOffset() converts the hue on use.
    format->QueryFloatAttribute("h", &disabledColour.x);
    format->QueryFloatAttribute("s", &disabledColour.y);
    format->QueryFloatAttribute("l", &disabledColour.z);
    format->QueryFloatAttribute("xOffset_FromBar", &xOffsetFromBar);
    format->QueryFloatAttribute("xOffset_ToBar", &xOffsetToBar);
    format->QueryFloatAttribute("xOffset_Inner", &xOffsetInner);
    format->QueryFloatAttribute("yOffset_Inner", &yOffsetInner);
    format->QueryFloatAttribute("yOffset_Icons", &yOffsetIcons);
}

// Checks names first and types second, and keeps the first name that fails for the log. The member
// pointers taken after the checks can therefore be used without null tests for as long as the
// layout is loaded.
bool Spellbook::findRequiredParts() {
    const char* missing = nullptr;
    for (const char* name : kRequiredParts)
        if (!missing && !part(name))
            missing = name;
    for (const char* name : kSkillButtonParts)
        if (!missing && !root->findByName<UISkillButton>(name))
            missing = name;
    spellList = root->findByName<tq::UIContainer>("SpellBook_SpellList");
    auto* separator = root->findByName<tq::UICheckbox>("SpellBook_Separator");
    lockButton = root->findByName<tq::UICheckbox>("SpellBook_LockBtn");
    skillImage = root->findByName<tq::UIStdComponent>("SpellBook_SkillImage");
    disguiseButton = root->findByName<tq::UIStdComponent>("SpellBook_DisguiseBtn");
    // The order of the chain matters: the separator is tested for null before its text is looked
    // up in it. That text is required because makeHeaders() writes to it in each copy unchecked.
    if (!missing)
        missing = !spellList    ? "SpellBook_SpellList"
                  : !separator  ? "SpellBook_Separator"
                  : !separator->findByName<tq::UITextComponent>("SpellBook_SeparatorText") ? "SpellBook_SeparatorText"
                  : !lockButton ? "SpellBook_LockBtn"
                  : !skillImage ? "SpellBook_SkillImage"
                  : !disguiseButton ? "SpellBook_DisguiseBtn"
                                    : nullptr;
    if (missing) {
        tq::logLine("Spellbook: %s has no \"%s\"; back to the play menu", layoutPath.c_str(), missing);
        return false;
    }
    labSlot1 = root->findByName<UISkillButton>("SpellBook_LabSlot1");
    labSlot2 = root->findByName<UISkillButton>("SpellBook_LabSlot2");
    parentSlot1 = root->findByName<UISkillButton>("SpellBook_ParentSlot1");
    parentSlot2 = root->findByName<UISkillButton>("SpellBook_ParentSlot2");
    combineButton = part("SpellBook_CombineBtn");
    clueButton = part("SpellBook_ClueBtn");
    return true;
}

// Popups hidden, the lab empty, the buttons set, the headers made, the texts and hints collected.
void Spellbook::prepareParts() {
    for (const char* popup : kPopupsHiddenAtLoad)
        hide(part(popup));
    hide(disguiseButton);
    hide(skillImage);
    // The lab starts empty, so there is nothing to combine yet.
    setEnabled(combineButton, false);
    const PlayerProfile* profile = player();
    // Without a profile there are no clues to spend, and the button stays disabled.
    setEnabled(clueButton, profile && profile->clues > 0);
    for (UISkillButton* slot : {labSlot1, labSlot2}) {
        slot->clearLook();
        slot->clearContextHelp();
    }
    for (UISkillButton* slot : {parentSlot1, parentSlot2}) {
        slot->clearLook();
        slot->showName(true, false);
    }
    // The layout's own separator serves as a pattern and stays hidden; the list shows its copies.
    auto* prototype = root->findByName<tq::UICheckbox>("SpellBook_Separator");
    prototype->setActive(false);
    makeHeaders(*prototype);
    // Texts of both tooltips go into one list, which showTooltip() rewrites as a whole whichever
    // of the two is shown.
    for (const char* name : {"SpellBook_Tooltip", "SpellBook_TooltipPassive"})
        if (tq::UIComponent* tooltip = part(name))
            tooltip->collectByType(tooltipTexts);
    // The three lists are matched by position: refreshLog() takes entry 2 of the texts, of the yes
    // marks and of the no marks as one row.
    root->findAllById(tq::hashString("SpellBook_LogSlotText"), logTexts_);
    root->findAllById(tq::hashString("SpellBook_LogSlotYes"), logYes_);
    root->findAllById(tq::hashString("SpellBook_LogSlotNo"), logNo_);
    collectHints();
}

// Ten copies of the header prototype, "SB_Sep_0" to "SB_Sep_9", children of the list.
void Spellbook::makeHeaders(tq::UICheckbox& prototype) {
    for (size_t n = 0; n < kHeaders; ++n) {
        auto* header = static_cast<tq::UICheckbox*>(prototype.clone());
        // The source text is a token, not a caption: the words come from the string table when the
        // text is resolved.
        header->findByName<tq::UITextComponent>("SpellBook_SeparatorText")->sourceText = "@Separator_Text@";
        header->nameId = tq::hashString("SB_Sep_" + std::to_string(n));
        // groupHeaders only refers to the headers. They hang under spellList, so release() clears
        // this list without deleting anything.
        groupHeaders.push_back(header);
        spellList->addChild(header);
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void Spellbook::onClick(std::string_view sender, std::function<void()> handler) {
    // The handler moves into the subscription, which outlives this call. Releases that are no
    // click with key 0 are passed over.
    messages.addFromNamedSender(msg::kOnPointerUp, sender, [this, handler = std::move(handler)](const tq::Message& m) {
        if (tq::isUIClick(m, 0)) {
            gameThread_.claim();
            handler();
        }
        return true;
    });
}

// For buttons that must also answer when the release is flagged as a double click, so that quick
// repeated clicks are not lost.
void Spellbook::onClickOrDouble(std::string_view sender, std::function<void()> handler) {
    messages.addFromNamedSender(msg::kOnPointerUp, sender, [this, handler = std::move(handler)](const tq::Message& m) {
        if (tq::isUIClick(m, 0) || isDoubleClick(m, 0)) {
            gameThread_.claim();
            handler();
        }
        return true;
    });
}

void Spellbook::wireEvents() {
    // The tiles share one sender name, so a single handler per event serves them all and works out
    // from the message which tile is meant.
    for (const tq::NameId id : {msg::kOnPointerUp, msg::kOnFocusGained, msg::kOnFocusPress})
        messages.addFromNamedSender(id, "SkillButton", [this](const tq::Message& m) { return onSkillButtonEvent(m); });
    for (const char* name : {"SpellBook_EndSpellBookOK", "SpellBook_OkBtn"})
        onClickOrDouble(name, [this] {
            if (tq::UIComponent* popup = part("SpellBook_EndSpellBookPopup")) {
                popup->fadeAlpha(0.2f, false);
                popup->getTweenAnimator().playScript("Depop", kChannel);
            }
        });
    for (const char* name : {"SpellBook_ParentSlot1", "SpellBook_ParentSlot2"}) {
        // The slot is looked up once, but its skillKey is read at the click, so the handler
        // follows whatever ingredient the slot shows by then. An ingredient without a tile in the
        // list gives null, which showTooltip() ignores.
        UISkillButton* slot = root->findByName<UISkillButton>(name);
        onClick(name, [this, slot] {
            if (filled(slot))
                showTooltip(listButtonOf(slot->skillKey));
        });
    }
    onClick("SpellBook_DisguiseBtn", [this] { toggleDisguise(); });
    onClickOrDouble("SpellBook_TipsBtn", [this] { showTip(); });
    // Leaving the button fades the tip at once, without waiting for kTipTime to run out.
    messages.addFromNamedSender(msg::kOnPointerOut, "SpellBook_TipsBtn", [this](const tq::Message&) {
        if (tq::UIComponent* tip = services_.ui.root.findByName<tq::UIComponent>("TooltipTip"))
            tip->fadeAlpha(tip->alphaFadeTime, false);
        return true;
    });
    wireLab();
    wireList();
}

// Only tiles of known skills that show their skill answer.
bool Spellbook::onSkillButtonEvent(const tq::Message& m) {
    gameThread_.claim();
    UISkillButton* tile = eventTile(m);
    // filled() accepts null, so an event that belongs to no tile ends here as well.
    if (!filled(tile) || !knows(tile->skillKey))
        return true;
    // Gaining focus selects just as a click does, which lets the screen be used without a pointer;
    // such an event may carry none, hence the test before the cursor is set.
    if (tq::isUIClick(m, 0) || m.id == msg::kOnFocusGained) {
        if (auto* pointer = payloadPointer<tq::UIPointer>(m, msg::kPointerOffset))
            pointer->setCursorByName("grab", false);
        showTooltip(tile);
        setTutorialPhase(1);
    }
    // Three ways lead into the lab: a double click, a click with key 1 and the confirm key on a
    // focused tile. The last two do not pass the selection test above, so here they place the
    // skill without touching the tooltip.
    if (isDoubleClick(m, 0) || tq::isUIClick(m, 1) || (m.id == msg::kOnFocusPress && payloadKey(m) == kConfirmKey))
        placeInLab(tile->skillKey);
    else if (m.id == msg::kOnFocusPress && payloadKey(m) == kRemoveKey)
        removeFromLab();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entering, the tooltip and the counters

void Spellbook::enter() {
    gameThread_.claim();
    if (!root)
        return;
    // The layout joins the interface here and not in load(), so a loaded spellbook stays unseen
    // until it is entered.
    services_.ui.root.addChild(root);
    root->setActive(true);
    if (PlayerProfile* profile = player())
        profile->lastOrdering = static_cast<uint8_t>(ordering);
    refreshCounters();
    // With an empty list firstButton() is null and the tooltip is left as it is. The tutorial
    // phase is set after this call, so it starts from 0 with the first skill already selected.
    showTooltip(firstButton());
    setTutorialPhase(0);
}

UISkillButton* Spellbook::firstButton() const { return skillButtons.empty() ? nullptr : skillButtons.front(); }

void Spellbook::showTooltip(UISkillButton* button) {
    // knows() is false without a profile, so past this line player() is not null and is used
    // unchecked below. The same test makes the record lookups valid, as it requires
    // combinationData.
    if (!root || !button || !combinationData || !knows(button->skillKey))
        return;
    moveSelectionGlow(selectedButton, *button);
    const int32_t key = button->skillKey;
    const RecipeRecord& record = combinationData->record(key);
    showBigIcon(key);
    skillImage->setActive(true);
    // An ingredient key below 1 marks a base skill, which no combination yields; both parent slots
    // then show the unknown look.
    if (record.a < 1) {
        parentSlot1->showUnknown();
        parentSlot2->showUnknown();
    } else {
        showInSlot(*parentSlot1, record.a);
        showInSlot(*parentSlot2, record.b);
    }
    // A base skill has no ingredient to name: the labels would keep the last ones' names.
    parentSlot1->showName(record.a >= 1, false);
    parentSlot2->showName(record.a >= 1, false);
    // The button appears only when the record names a disguise and the player knows it; 0 names
    // none.
    disguiseButton->setActive(record.skinOf != 0 && knows(record.skinOf));
    if (button->newMarker)
        button->newMarker->setActive(false);
    PlayerProfile* profile = player();
    // The marker on the tile and the news state in the profile are cleared together, or the tile
    // would count as new again. The current look is passed back in, so that being seen does not
    // take a disguise off. Nothing is saved to disk at this point.
    profile->setKnownSkill(key, SkillNews::Seen, profile->skillSkin(key) ? SkillLook::Skin : SkillLook::Plain);
    // Must precede the loop: it publishes the values for this skill, and setting each text to its
    // own source again makes the tokens resolve to them. In the other order the tooltip would show
    // the previous skill.
    button->publishTooltipTexts(elementColorKey(record.element));
    for (tq::UITextComponent* text : tooltipTexts)
        text->setText(text->sourceText);
    // The first letter of the category picks the tooltip; an empty category is tested first and
    // gets the ordinary one.
    const bool passive = !record.category.empty() && (record.category[0] == 'P' || record.category[0] == 'D');
    if (tq::UIComponent* tooltip = part("SpellBook_Tooltip"))
        tooltip->setActive(!passive);
    if (tq::UIComponent* tooltip = part("SpellBook_TooltipPassive"))
        tooltip->setActive(passive);
    if (tq::UIComponent* icon = part("SpellBook_TooltipPassiveIcon"))
        icon->setActive(UISkillButton::partActive(button->passiveMarker));
    // Both tooltips get the badge, the hidden one too, and setBadge() copes with a layout that
    // lacks either.
    for (const char* name : {"SpellBook_Tooltip", "SpellBook_TooltipPassive"})
        setBadge(part(name), shownGroup(*button));
}

// The "texID" of the holder's "SpellBook_TooltipCDGroup".
void Spellbook::setBadge(tq::UIComponent* holder, int32_t group) const {
    auto* badge = holder ? holder->findByName<tq::UIStdComponent>("SpellBook_TooltipCDGroup") : nullptr;
    if (!badge)
        return;
    // The group is written to the material of each state's image, so the badge does not change its
    // number when the component changes state.
    for (const auto& [state, material] : badge->stateImages)
        if (material)
            material->setProperty<float>("texID", static_cast<float>(group));
}

namespace {

// A missing picture, or a file that is no texture, leaves the image without one.
void setBigIcon(tq::ResourceManager& resources, tq::UIStdComponent* image, int32_t key, bool disguised) {
    if (!image || !image->currentImage)
        return;
    char name[64];
    // The key splits into hundreds and remainder, two digits each: 305 gives "I_03_05.tex", and
    // 1203 in disguise gives "I_12_03_D.tex".
    std::snprintf(name, sizeof name, "I_%02d_%02d%s.tex", key / 100, key % 100, disguised ? "_D" : "");
    auto* texture = tq::resourceCast<tq::GLTexture>(resources.get(Spellbook::kBigIconFolder + std::string(name)));
    if (texture && texture->state() != tq::ResourceState::Loaded)
        texture = nullptr;
    image->currentImage->setTexture(texture, 0);
}

} // namespace

void Spellbook::showBigIcon(int32_t key) {
    const int32_t skinOf = combinationData ? combinationData->record(key).skinOf : 0;
    const PlayerProfile* profile = player();
    // The order of the conditions protects the last one: knows() is true only with a profile, so
    // profile is not null where skillSkin() is called. Owning the disguise is not enough; it must
    // also be switched on for this skill.
    setBigIcon(services_.resources, skillImage, key, skinOf != 0 && knows(skinOf) && profile->skillSkin(key) != 0);
}

// Chooses the picture by the same rule as showBigIcon(), but for the success popup. With no layout
// loaded the image is null and setBigIcon() returns at once.
void Spellbook::showSuccessIcon(int32_t key) {
    const int32_t skinOf = combinationData ? combinationData->record(key).skinOf : 0;
    const PlayerProfile* profile = player();
    setBigIcon(services_.resources, root ? root->findByName<tq::UIStdComponent>("SpellBook_SuccessBigIcon") : nullptr,
               key, skinOf != 0 && knows(skinOf) && profile->skillSkin(key) != 0);
}

void Spellbook::toggleDisguise() {
    PlayerProfile* profile = player();
    if (!selectedButton || !profile)
        return;
    // The toggle comes before the icon, because showBigIcon() reads the skin state back from the
    // profile. Saving at once keeps the choice even if the spellbook is not closed in order.
    profile->toggleSkin(selectedButton->skillKey);
    showBigIcon(selectedButton->skillKey);
    profile->save();
}

void Spellbook::refreshCounters() {
    gameThread_.claim();
    const PlayerProfile* profile = player();
    if (!root || !profile)
        return;
    // The values go into the string table first; the texts that contain these tokens are refreshed
    // afterwards and would otherwise show the old counts.
    setText("DiscoveredSpellsCount", std::to_string(profile->knownSkillCount()));
    setText("ReagentsCount", std::to_string(profile->reagents));
    setText("CluesCount", std::to_string(profile->clues));
    setEnabled(clueButton, profile->clues > 0);
    for (const char* name : {"SpellBook_ScoreText", "SpellBook_ReagentsText", "SpellBook_ClueText"})
        if (tq::UIComponent* text = part(name))
            text->refresh();
    // At zero the "Stop" script is played rather than none, so a text that was popping from an
    // earlier refresh comes to rest.
    const auto popIf = [this](const char* name, bool pop) {
        if (tq::UIComponent* text = part(name))
            text->getTweenAnimator().playScript(pop ? "Pop" : "Stop", kChannel);
    };
    popIf("SpellBook_ReagentsText", profile->reagents > 0);
    popIf("SpellBook_ClueText", profile->clues > 0);
    // This call and the next use player() without a null test and rely on the one made above.
    refreshClueControls();
    refreshLog();
}

void Spellbook::refreshClueControls() {
    const PlayerProfile* profile = player();
    // A last clue skill of 0 means no clue has been given, and the reminder's background stays
    // hidden.
    if (tq::UIComponent* background = part("SpellBook_ClueReminderBg"))
        background->setActive(profile->lastClueSkill != 0);
    static constexpr const char* kLevels[] = {"clue-one", "clue-two", "clue-three"};
    // The level indexes the table above, so 1 shows "clue-two"; a level outside 0 to 2 leaves the
    // button's state alone.
    if (profile->lastClueLevel >= 0 && profile->lastClueLevel <= 2)
        if (tq::UIComponent* reminder = part("SpellBook_ClueReminderBtn"))
            reminder->setStateByName(kLevels[profile->lastClueLevel]);
}

// The newest attempts first, as far as the layout has slots.
void Spellbook::refreshLog() {
    const std::vector<AttemptRecord>& attempts = player()->attempts;
    const size_t m = attempts.size();
    // Rows without an attempt are hidden first: with 2 attempts, rows 2 and 3 lose their marks and
    // then their text. With 4 or more attempts these loops do not run.
    for (std::vector<tq::UIComponent*>* marks : {&logYes_, &logNo_})
        for (size_t i = m; i < std::min(kLogSlots, marks->size()); ++i)
            hide((*marks)[i]);
    for (size_t i = m; i < std::min(kLogSlots, logTexts_.size()); ++i)
        hide(logTexts_[i]);
    for (size_t l = 0; l < kLogSlots && l < m && l < logTexts_.size(); ++l) {
        // Counts back from the end: with 6 attempts, row 0 shows attempt 5 and row 3 shows attempt
        // 2.
        const AttemptRecord& attempt = attempts[m - 1 - l];
        // All rows share these two tokens, so each row's text must be set before the next turn of
        // the loop overwrites them. The value is itself a token, which leads to the skill's name.
        setText("Log_Slot1", "@" + skillKeyText(attempt.a) + "_NameS@");
        setText("Log_Slot2", "@" + skillKeyText(attempt.b) + "_NameS@");
        logTexts_[l]->setText(logTexts_[l]->sourceText);
        logTexts_[l]->setActive(true);
        // Whether the attempt succeeded is not stored but asked of the recipes, where 0 means no
        // result. Without recipes an attempt counts as failed.
        const bool made = combinationData && combinationData->resultOf(attempt.a, attempt.b) != 0;
        if (l < logYes_.size())
            logYes_[l]->setActive(made);
        if (l < logNo_.size())
            logNo_[l]->setActive(!made);
    }
}

void Spellbook::showTip() {
    if (tq::UIComponent* help = services_.ui.root.findByName<tq::UIComponent>("TooltipMouseOver"))
        help->fadeAlpha(help->alphaFadeTime, false);
    // The profile moves on to the next tip before the component is refreshed below, so the new tip
    // is what gets shown.
    if (PlayerProfile* profile = player())
        profile->nextTip();
    tq::UIComponent* tip = services_.ui.root.findByName<tq::UIComponent>("TooltipTip");
    if (!tip)
        return;
    tip->refresh();
    tip->fadeAlpha(tip->alphaFadeTime, true);
    // The tip belongs to the interface's root and not to this screen, so it is looked up again
    // when the time is up instead of keeping a pointer that may have gone stale.
    hintTimer.start(kTipTime, kChannel, [this](const tq::Message&) {
        if (tq::UIComponent* shown = services_.ui.root.findByName<tq::UIComponent>("TooltipTip"))
            shown->fadeAlpha(shown->alphaFadeTime, false);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Unloading

void Spellbook::unload() {
    // Makes a second call harmless, such as the destructor's after the screen was already
    // unloaded.
    if (!root)
        return;
    gameThread_.claim();
    release();
}

// The recipes are the resource manager's: when it has let them go there are no tiles to clear.
void Spellbook::release() {
    // Must run while the tiles still exist, as it reads their keys: the records hold pointers to
    // them, which listButtonOf() would otherwise go on handing out after the layout is gone.
    if (combinationData && services_.resources.isKnown(combinationData))
        for (const UISkillButton* button : skillButtons)
            combinationData->setButton(button->skillKey, nullptr);
    combinationData = nullptr;
    skillButtons.clear();
    tooltipTexts.clear();
    tutorialHints.clear();
    groupHeaders.clear();
    logTexts_.clear();
    logYes_.clear();
    logNo_.clear();
    // The timer's callback captures this screen, so it is stopped along with the rest.
    hintTimer.stop();
    // The lists above and the pointers below only refer into the layout, so they are emptied and
    // not deleted; the base class sees to the layout itself.
    FrontEndScreen::unload();
    buttonPrototype.reset();
    selectedButton = nullptr;
    labSlot1 = labSlot2 = parentSlot1 = parentSlot2 = nullptr;
    skillImage = disguiseButton = nullptr;
    spellList = nullptr;
    combineButton = clueButton = nullptr;
    lockButton = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

PlayerProfile* Spellbook::player() const { return services_.currentProfile; }

// Also answers whether there is a profile: true implies that player() is not null, which several
// callers depend on.
bool Spellbook::knows(int32_t key) const {
    const PlayerProfile* profile = player();
    return profile && profile->skillIndex.contains(key);
}

tq::UIComponent* Spellbook::part(std::string_view name) const {
    return root ? root->findByName<tq::UIComponent>(name) : nullptr;
}

// Null for key 0, without recipes, or when the skill has no tile in the list; callers pass the
// result on to showTooltip(), which accepts null.
UISkillButton* Spellbook::listButtonOf(int32_t key) const {
    return combinationData && key != 0 ? combinationData->record(key).button : nullptr;
}

// Sets the value behind a token and changes no component; a text shows it once it is refreshed or
// set again. Without a current table the value is dropped.
void Spellbook::setText(std::string_view token, const std::string& text) const {
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set(std::string(token), text);
}

// The format's hue is in degrees; the offset's in turns.
tq::Vector3 Spellbook::disabledOffset() const {
    // A hue of 90 becomes 0.25; the other two values pass through as the format gives them.
    return {disabledColour.x / kDegreesPerTurn, disabledColour.y, disabledColour.z};
}

// Disabled: the screen's colour offset and no pointer; enabled: no offset and the pointer.
void Spellbook::setEnabled(tq::UIComponent* button, bool enabled) const {
    if (!button)
        return;
    // Look and behaviour change together, so a greyed button does not react to the pointer either.
    button->setHSL(enabled ? tq::Vector3{0, 0, 0} : disabledOffset(), true);
    button->setInteraction(flags::kPointer, enabled);
}

void Spellbook::showPopup(tq::UIComponent* popup) const {
    if (!popup)
        return;
    popup->fadeAlpha(popup->alphaFadeTime, true);
    popup->getTweenAnimator().playScript("Pop", kChannel);
}

void Spellbook::hidePopup(tq::UIComponent* popup) const {
    if (!popup)
        return;
    // Mirrors showPopup(): fade and script start together, and the popup is still on screen when
    // this returns.
    popup->fadeAlpha(popup->alphaFadeTime, false);
    popup->getTweenAnimator().playScript("Depop", kChannel);
}

// One of the table's buffers of the name, at the source's gains scaled by master x effects.
void Spellbook::playSound(const std::string& name) {
    if (!soundTable || !soundSource)
        return;
    const std::vector<tq::SoundBuffer*>& sounds = soundTable->lookup(name);
    // An unknown or empty name ends here, which also keeps the remainder below from dividing by
    // zero.
    if (sounds.empty())
        return;
    soundSource->playBuffer(sounds[tq::RandomU32() % sounds.size()]);
    // Without a gain function the sound plays at full gain, 1.
    soundSource->setVolume(effectsGain_ ? effectsGain_() : 1.0f);
}

void Spellbook::showInSlot(UISkillButton& slot, int32_t key) const {
    // The tile's picture follows the skill's place in the list, taken from its record; without
    // recipes it falls back to 0.
    const int32_t listIndex = combinationData ? combinationData->record(key).listIndex : 0;
    slot.setSkill(key, listIndex, 0);
    slot.setIconVisible(true);
}

// Hides the icon and assigns no key, so whether a slot is empty is a question for filled() and not
// for its skillKey.
void Spellbook::emptySlot(UISkillButton& slot) const {
    slot.setIconVisible(false);
    slot.clearContextHelp();
}

// The binary search needs results() in ascending order; an unsorted list would make known results
// go missing without any error.
bool Spellbook::isResult(int32_t key) const {
    return combinationData &&
           std::binary_search(combinationData->results().begin(), combinationData->results().end(), key);
}

// A key no recipe yields (an older or edited profile) does not bring the spellbook nearer its end.
size_t Spellbook::knownResultCount() const {
    const PlayerProfile* profile = player();
    if (!profile)
        return 0;
    // Counts results, not skills: a player who knows 10 skills, 4 of them base skills no recipe
    // yields, has 6.
    return static_cast<size_t>(std::count_if(profile->skills.begin(), profile->skills.end(),
                                             [this](const KnownSkill& s) { return isResult(s.key); }));
}

// A slot counts as filled by what it shows: it needs an active group that is both active and
// shown. Null is accepted and counts as empty.
bool Spellbook::filled(const UISkillButton* slot) {
    return slot && slot->activeGroup && slot->activeGroup->isActive() && slot->activeGroup->shown;
}

// Needs combinationData, which showTooltip() has tested before it calls this. The tile's passive
// marker, set for a known upgrade, decides between the plain group and the "+" group.
int32_t Spellbook::shownGroup(const UISkillButton& button) const {
    const RecipeRecord& record = combinationData->record(button.skillKey);
    return UISkillButton::partActive(button.passiveMarker) ? record.cooldownGroupPlus : record.cooldownGroup;
}
