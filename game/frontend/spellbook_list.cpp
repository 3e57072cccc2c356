// The spellbook's list: a tile for every discoverable skill, ordered by tier, element or category
// in columns of three under folding group headers, and its scrolling.
#include "game/frontend/spellbook.h"
#include "game/frontend/skill_tile_marks.h"

#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <algorithm>
#include <tuple>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

constexpr float kListScale = 0.8f;
// Starting row for new tiles, before layoutList gives them their real places.
constexpr float kFirstTileX = 200.0f;
constexpr float kTileStep = 150.0f;
// Tier groups from this one on share a header.
constexpr int32_t kSharedTierGroup = 10;
// In the order of the Ordering values, because applyOrdering compares the index with the chosen
// order.
constexpr const char* kOrderButtons[] = {"SpellBook_TierBtn", "SpellBook_ElementBtn", "SpellBook_CategoryBtn"};
// The front part's hover and context-help bits: an undiscovered tile shows no help.
constexpr tq::UIInteractionFlags kFrontHelpBits = flags::kMovement | flags::kContextHelp;

// Moves a part within the list and keeps its depth. The hit cache is dropped so that the pointer
// finds the part at its new place.
void moveTo(tq::UIComponent& c, float x, float y) {
    c.localTransform.moveTo({x, y, c.localTransform.position.z});
    c.invalidateHitCache();
}

// Key 0 only, unlike the lab's gestures. The size test must stay in front of the payload reads.
bool isDoubleClick(const tq::Message& m) {
    return m.id == msg::kOnPointerUp && m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == 0 &&
           m.payload[msg::kInsideOffset] != 0 && m.payload[msg::kDoubleOffset] != 0;
}

} // namespace

// Needs the group headers to exist already, since it subscribes to each of them by its name id.
void Spellbook::wireList() {
    onClick("SpellBook_TierBtn", [this] { sortByTier(); });
    onClick("SpellBook_ElementBtn", [this] { sortByElement(); });
    onClick("SpellBook_CategoryBtn", [this] { sortByCategory(); });
    // Double clicks count as well, so quick repeated presses keep paging.
    onClickOrDouble("SpellBook_PrevBtn", [this] { scrollList(-kPage); });
    onClickOrDouble("SpellBook_NextBtn", [this] { scrollList(kPage); });
    inputs.subscribe(services_.actions, "Skills_PrevPage", [this](const tq::InputEvent&) {
        scrollList(-kPage);
        return true;
    });
    inputs.subscribe(services_.actions, "Skills_NextPage", [this](const tq::InputEvent&) {
        scrollList(kPage);
        return true;
    });
    for (const tq::UICheckbox* header : groupHeaders)
        messages.addFromSender(msg::kOnPointerUp, header->nameId, [this](const tq::Message& m) {
            // Folding needs no sort: layoutList reads the headers' check values again and closes
            // up the space of folded groups. The double click is included so that a quick second
            // press is laid out too.
            if (tq::isUIClick(m, 0) || tq::isUIClick(m, 1) || isDoubleClick(m)) {
                gameThread_.claim();
                layoutList(ordering);
            }
            return true;
        });
}

void Spellbook::scrollList(float delta) {
    if (spellList)
        spellList->pageBy(delta);
}

// ---------------------------------------------------------------------------------------------
// Building

void Spellbook::buildSkillList() {
    // The list stays inactive while tiles are added, marked and sorted, and is switched on again
    // at the end.
    spellList->setActive(false);
    // Scaling the prototype gives each clone the list size. It changes the prototype itself, so a
    // second run on the same one would leave 0.64 of the original scale.
    buttonPrototype->localTransform.scale = buttonPrototype->localTransform.scale * kListScale;
    // The scale was written directly, so the transform's version is raised by hand.
    ++buttonPrototype->localTransform.version;
    if (combinationData) {
        const std::vector<int32_t>& results = combinationData->results();
        for (size_t i = 0; i < results.size(); ++i)
            addListButton(results[i], static_cast<int32_t>(i));
        // Marks come before the sort, because the cooldown group that before compares depends on
        // the passive marker set here.
        markKnownSkills();
    }
    const PlayerProfile* profile = player();
    // The stored number matches the Ordering values; 0, any unknown number or a missing profile
    // gives the tier order.
    switch (profile ? profile->lastOrdering : 0) {
    case 1: applyOrdering(Ordering::Element); break;
    case 2: applyOrdering(Ordering::Category); break;
    default: applyOrdering(Ordering::Tier); break;
    }
    spellList->setActive(true);
}

// The undiscovered look: no icon and no context help.
void Spellbook::addListButton(int32_t key, int32_t listIndex) {
    const RecipeRecord& record = combinationData->record(key);
    auto* button = static_cast<UISkillButton*>(buttonPrototype->clone());
    const tq::Vector3& at = button->localTransform.position;
    // A provisional place in one row: index 3 lands at 200 + 3 * 150 = 650. layoutList moves it
    // later.
    button->localTransform.moveTo({kFirstTileX + kTileStep * static_cast<float>(listIndex), at.y, at.z});
    button->setSkill(key, listIndex, record.cooldownGroup);
    button->clearLook();
    button->setIconVisible(false);
    button->setContextHelp("", record.categoryIndex);
    if (button->icon)
        button->icon->setInteraction(kFrontHelpBits, false);
    button->enableFocus();
    // The tile is now registered with the recipes, the list and skillButtons, so taking one out
    // has to undo all three.
    combinationData->setButton(key, button);
    spellList->addChild(button);
    skillButtons.push_back(button);
}

// In learning order: a known disguise marks the skill it dresses, a known upgrade the "+" form of
// the skill it upgrades, and a known skill shows itself.
void Spellbook::markKnownSkills() {
    const PlayerProfile* profile = player();
    if (!profile)
        return;
    const auto tileOf = [this](int32_t key) { return listButtonOf(key); };
    for (const KnownSkill& known : profile->skills) {
        const RecipeRecord& record = combinationData->record(known.key);
        UISkillButton* own = markKnownSkill(*combinationData, record, known.key, tileOf);
        // No tile of its own, so there is nothing further to mark for this skill.
        if (!own)
            continue;
        if (own->newMarker)
            own->newMarker->setActive(known.isNew != 0);
        own->setContextHelp("@TextSpellBookMOver23@", record.categoryIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Orders

void Spellbook::sortByTier() { applyOrdering(Ordering::Tier); }

void Spellbook::sortByElement() { applyOrdering(Ordering::Element); }

void Spellbook::sortByCategory() { applyOrdering(Ordering::Category); }

void Spellbook::applyOrdering(Ordering order) {
    if (!root || !combinationData)
        return;
    // Each comparison ends with the skill key, so tiles with different keys have one fixed order
    // even though std::sort is not stable.
    std::sort(skillButtons.begin(), skillButtons.end(),
              [this, order](const UISkillButton* x, const UISkillButton* y) { return before(*x, *y, order); });
    // Headers are reused by position: the one that headed a tier may head an element next, so an
    // old fold must not carry over.
    for (tq::UICheckbox* header : groupHeaders) {
        header->checkValue = 0;
        header->setState(header->rememberedState);
    }
    layoutList(order);
    // The button of the current order is disabled, the other two are enabled.
    for (size_t i = 0; i < std::size(kOrderButtons); ++i)
        setEnabled(part(kOrderButtons[i]), i != static_cast<size_t>(order));
}

// The first key compared must be the value groupOf returns for the same order. Otherwise tiles of
// one group would not be adjacent and layoutList would open several headers for it.
bool Spellbook::before(const UISkillButton& x, const UISkillButton& y, Ordering order) const {
    const RecipeRecord& a = combinationData->record(x.skillKey);
    const RecipeRecord& b = combinationData->record(y.skillKey);
    const int32_t groupA = shownGroup(x);
    const int32_t groupB = shownGroup(y);
    switch (order) {
    case Ordering::Element: return std::tie(a.element, groupA, x.skillKey) < std::tie(b.element, groupB, y.skillKey);
    case Ordering::Category:
        return std::tie(a.categoryIndex, groupA, a.element, x.skillKey) <
               std::tie(b.categoryIndex, groupB, b.element, y.skillKey);
    case Ordering::Tier: break;
    }
    // Named variables because std::tie takes references. Keys 305 and 312 share tier 3, so their
    // cooldown group decides, then the element, then the key.
    const int32_t tierA = x.skillKey / 100;
    const int32_t tierB = y.skillKey / 100;
    return std::tie(tierA, groupA, a.element, x.skillKey) < std::tie(tierB, groupB, b.element, y.skillKey);
}

int32_t Spellbook::groupOf(const UISkillButton& button, Ordering order) const {
    const RecipeRecord& record = combinationData->record(button.skillKey);
    switch (order) {
    case Ordering::Element: return record.element;
    case Ordering::Category: return record.categoryIndex;
    case Ordering::Tier: break;
    }
    return button.skillKey / 100;
}

// ---------------------------------------------------------------------------------------------
// Layout

void Spellbook::layoutList(Ordering order) {
    if (!root || !combinationData)
        return;
    ordering = order;
    for (tq::UICheckbox* header : groupHeaders)
        header->setActive(false);
    // Puts the middle row at yOffsetIcons: with 100 there and a step of 80 the rows are at 20, 100
    // and 180.
    const float firstRow = yOffsetIcons - yOffsetInner;
    float x = xOffsetInner;
    float y = firstRow;
    int column = 0;
    size_t placed = 0;
    tq::UICheckbox* header = nullptr;
    bool grouped = false;
    int32_t group = -1;
    for (UISkillButton* button : skillButtons) {
        const int32_t value = groupOf(*button, order);
        // group keeps the tier that opened the header. Once that is 10 or more, later tiers stay
        // under it: after tier 10, tiers 11 and 12 open no header.
        const bool sharedTail = order == Ordering::Tier && grouped && group >= kSharedTierGroup;
        if (!grouped || (value != group && !sharedTail)) {
            // At column 0 x has already been moved one step past the last column, so that step is
            // taken back. A group of three tiles and one of four then leave the same gap before
            // the next header.
            x += xOffsetToBar - (column == 0 ? xOffsetInner : 0.0f);
            // When the headers run out, further groups still start a new column but stay under the
            // last header and fold with it.
            if (placed < kHeaders) {
                placeHeader(placed, x, order, value);
                header = groupHeaders[placed++];
            }
            x += xOffsetFromBar;
            y = firstRow;
            column = 0;
            group = value;
            grouped = true;
        }
        // A tile of a folded group is hidden and takes no space, as x, y and column stay
        // unchanged.
        if (!header || header->checkValue != 0) {
            button->setActive(false);
            continue;
        }
        moveTo(*button, x, y);
        button->setActive(true);
        y += yOffsetInner;
        // Tiles run down a column of three, then on to the next column.
        if (++column == 3) {
            column = 0;
            y = firstRow;
            x += xOffsetInner;
        }
    }
    // Sent once after the loop, when the tiles and headers have their final places.
    spellList->onChildEvent(tq::kChildLayoutChanged, spellList);
    // A load leaves the profile to the game thread, which stores the order at enter.
    if (PlayerProfile* profile = gameThread_.isOwner() ? player() : nullptr)
        profile->lastOrdering = static_cast<uint8_t>(order);
}

void Spellbook::placeHeader(size_t index, float x, Ordering order, int32_t group) {
    tq::UICheckbox& header = *groupHeaders[index];
    moveTo(header, x, 0);
    header.setActive(true);
    std::string caption;
    switch (order) {
    case Ordering::Tier: caption = "@TooltipTier@ " + std::to_string(group); break;
    case Ordering::Element: caption = elementNameKeyByIndex(group); break;
    case Ordering::Category: caption = categoryPluralKey(group); break;
    }
    // The headers share this one string entry. Setting the text again from its own source makes
    // this header take the caption now, before the next header replaces the entry.
    setText("Separator_Text", caption);
    if (auto* text = header.findByName<tq::UITextComponent>("SpellBook_SeparatorText"))
        text->setText(text->sourceText);
}
