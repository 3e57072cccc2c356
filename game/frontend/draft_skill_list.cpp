// The draft's skill list: a tile for each skill the player knows and may draft, ordered by tier,
// element or category in groups under folding headers.
#include "game/frontend/draft_menu.h"
#include "game/frontend/skill_tile_marks.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <tuple>

namespace {

namespace flags = tq::ui_interaction;

// Categories 0 to 3 (elemental, spell, enchant, buff) are drafted.
constexpr int32_t kLastDraftedCategory = 3;
// The scale of the tiles of the list against the prototype's.
constexpr float kListScale = 0.8f;
// The x of the first tile before any is placed, and the distance from one to the next.
constexpr float kFirstTileX = 200.0f;
constexpr float kTileStep = 150.0f;
// From the header prototype to the stats panel.
constexpr float kStatsOffset = 220.0f;
// Tier groups from this one on share a header.
constexpr int32_t kSharedTierGroup = 10;
constexpr int32_t kNoGroup = -1000;
constexpr const char* kListHelp = "@TextDraftMMOver01@";
constexpr const char* kOrderingButtons[] = {"SpellBook_TierBtn", "SpellBook_ElementBtn", "SpellBook_CategoryBtn"};
constexpr float kDegreesPerTurn = 360.0f;

void moveTo(tq::UIComponent& c, float x, float y) {
    c.localTransform.moveTo({x, y, c.localTransform.position.z});
    c.invalidateHitCache();
}

} // namespace

bool DraftMenu::buildSkillList() {
    auto* loaded = tq::componentCast<UISkillButton>(services_.resources.get(skillButtonPath));
    if (!loaded) {
        tq::logLine("Draft: no skill tile %s; the draft shows nothing", skillButtonPath.c_str());
        return false;
    }
    loaded->release();
    prototypeButton.reset(loaded);
    prototypeButton->localTransform.scale = prototypeButton->localTransform.scale * kListScale;
    ++prototypeButton->localTransform.version;
    if (combinationData) {
        const std::vector<int32_t>& results = combinationData->results();
        for (size_t i = 0; i < results.size(); ++i)
            addListButton(results[i], static_cast<int32_t>(i));
    }
    markRelatedSkills();
    applyOrdering(rememberedOrdering());
    return true;
}

// A skill the player does not know, or of a category that is not drafted, gets no tile.
void DraftMenu::addListButton(int32_t key, int32_t listIndex) {
    const RecipeRecord& record = combinationData->record(key);
    if (record.categoryIndex < 0 || record.categoryIndex > kLastDraftedCategory || !knows(key)) {
        combinationData->setButton(key, nullptr);
        return;
    }
    auto* button = static_cast<UISkillButton*>(prototypeButton->clone());
    const tq::Vector3& at = button->localTransform.position;
    button->localTransform.moveTo({kFirstTileX + kTileStep * static_cast<float>(listButtons.size()), at.y, at.z});
    button->setSkill(key, listIndex, record.cooldownGroup);
    button->clearLook();
    button->setIconVisible(false);
    button->enableFocus();
    button->setContextHelp(kListHelp, record.categoryIndex);
    combinationData->setButton(key, button);
    spellList->addChild(button);
    listButtons.push_back(button);
}

// In the order the player learned them: a known disguise marks the skill it dresses, a known
// upgrade shows the "+" form of the skill it upgrades, and a known listed skill shows itself.
void DraftMenu::markRelatedSkills() {
    const PlayerProfile* profile = player();
    if (!profile || !combinationData)
        return;
    const auto tileOf = [this](int32_t key) { return listButtonOf(key); };
    for (const KnownSkill& known : profile->skills) {
        UISkillButton* own = markKnownSkill(*combinationData, combinationData->record(known.key), known.key, tileOf);
        if (own && own->newMarker)
            own->newMarker->setActive(false);
    }
}

DraftMenu::Ordering DraftMenu::rememberedOrdering() const {
    const PlayerProfile* profile = player();
    switch (profile ? profile->lastOrderingDraft : 0) {
    case 1: return Ordering::Element;
    case 2: return Ordering::Category;
    default: return Ordering::Tier;
    }
}

// ---------------------------------------------------------------------------------------------
// Orderings

void DraftMenu::orderByTier() {
    gameThread_.claim();
    applyOrdering(Ordering::Tier);
}

void DraftMenu::orderByElement() {
    gameThread_.claim();
    applyOrdering(Ordering::Element);
}

void DraftMenu::orderByCategory() {
    gameThread_.claim();
    applyOrdering(Ordering::Category);
}

void DraftMenu::applyOrdering(Ordering ordering) {
    sortButtons(ordering);
    for (tq::UICheckbox* header : separators) {
        header->checkValue = 0;
        header->setState(header->rememberedState);
    }
    layoutSkillList(ordering);
    highlightOrderingButton(ordering);
    sortSlots();
}

void DraftMenu::sortButtons(Ordering ordering) {
    std::sort(listButtons.begin(), listButtons.end(), [this, ordering](const UISkillButton* x, const UISkillButton* y) {
        return skillBefore(x->skillKey, y->skillKey, ordering);
    });
}

int32_t DraftMenu::shownCooldownGroup(int32_t key) const {
    const RecipeRecord& record = combinationData->record(key);
    const UISkillButton* button = record.button;
    return button && UISkillButton::partActive(button->passiveMarker) ? record.cooldownGroupPlus
                                                                       : record.cooldownGroup;
}

bool DraftMenu::skillBefore(int32_t x, int32_t y, Ordering ordering) const {
    const RecipeRecord& a = combinationData->record(x);
    const RecipeRecord& b = combinationData->record(y);
    const int32_t groupA = shownCooldownGroup(x);
    const int32_t groupB = shownCooldownGroup(y);
    switch (ordering) {
    case Ordering::Element:
        return std::tie(a.element, groupA, x) < std::tie(b.element, groupB, y);
    case Ordering::Category:
        return std::tie(a.categoryIndex, groupA, a.element, x) < std::tie(b.categoryIndex, groupB, b.element, y);
    case Ordering::Tier:
        break;
    }
    const int32_t tierA = x / 100;
    const int32_t tierB = y / 100;
    return std::tie(tierA, groupA, a.element, x) < std::tie(tierB, groupB, b.element, y);
}

// The chosen ordering's button takes the format's colour and ignores the pointer; the others
// come back.
void DraftMenu::highlightOrderingButton(Ordering ordering) {
    for (size_t i = 0; i < std::size(kOrderingButtons); ++i) {
        auto* button = root->findByName<tq::UIComponent>(kOrderingButtons[i]);
        if (!button)
            continue;
        const bool chosen = i == static_cast<size_t>(ordering);
        button->setHSL(chosen ? tq::Vector3{format.h / kDegreesPerTurn, format.s, format.l} : tq::Vector3{0, 0, 0},
                       true);
        button->setInteraction(flags::kPointer, !chosen);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

// The group a tile belongs to: its tier, element or category. Tiers from 10 on are one group.
int32_t DraftMenu::groupKey(const UISkillButton& button, Ordering ordering, bool& sharedTail) const {
    const RecipeRecord& record = combinationData->record(button.skillKey);
    switch (ordering) {
    case Ordering::Element: return record.element;
    case Ordering::Category: return record.categoryIndex;
    case Ordering::Tier: break;
    }
    if (sharedTail)
        return kSharedTierGroup;
    const int32_t tier = button.skillKey / 100;
    sharedTail = tier >= kSharedTierGroup;
    return sharedTail ? kSharedTierGroup : tier;
}

void DraftMenu::layoutSkillList(Ordering ordering) {
    ordering_ = ordering;
    for (tq::UICheckbox* header : separators)
        header->setActive(false);
    tq::UICheckbox& statsHeader = *separators.back();
    moveTo(statsHeader, format.xOffsetInner, 0);
    statsHeader.setActive(true);
    float statsX = 0.0f;
    if (statsBackground) {
        const bool shown = statsHeader.checkValue == 0;
        moveTo(*statsBackground, format.xOffsetInner + kStatsOffset, 0);
        statsBackground->setActive(shown);
        statsX = shown ? format.xOffsetInner + kStatsOffset : 0.0f;
    }
    const float firstRow = format.yOffsetIcons - format.yOffsetInner;
    float x = format.xOffsetInner + format.xOffsetFromBar + statsX;
    float y = firstRow;
    int column = 0;
    size_t placedHeaders = 0;
    tq::UICheckbox* header = nullptr;
    int32_t group = kNoGroup;
    bool sharedTail = false;
    for (UISkillButton* button : listButtons) {
        const int32_t key = groupKey(*button, ordering, sharedTail);
        if (key != group) {
            group = key;
            x += format.xOffsetToBar - (column == 0 ? format.xOffsetInner : 0.0f);
            if (placedHeaders < kHeaders) {
                placeHeader(placedHeaders, x, ordering, ordering == Ordering::Tier ? button->skillKey / 100 : key);
                header = separators[placedHeaders++];
            }
            x += format.xOffsetFromBar;
            y = firstRow;
            column = 0;
        }
        if (!header || header->checkValue != 0) {
            button->setActive(false);
            continue;
        }
        moveTo(*button, x, y);
        button->setActive(true);
        y += format.yOffsetInner;
        if (++column == 3) {
            y = firstRow;
            x += format.xOffsetInner;
            column = 0;
        }
    }
    spellList->onChildEvent(tq::kChildLayoutChanged, spellList);
    if (gameThread_.isOwner())
        if (PlayerProfile* profile = player())
            profile->lastOrderingDraft = static_cast<uint8_t>(ordering);
}

// The header shows the group's caption: its first tier, element name or category plural. Its text
// is set again only when the caption changed.
void DraftMenu::placeHeader(size_t index, float x, Ordering ordering, int32_t group) {
    tq::UICheckbox& header = *separators[index];
    moveTo(header, x, 0);
    header.setActive(true);
    // Composed in a buffer the screen keeps, so that laying the list out again allocates nothing.
    std::string& caption = captionBuffer_;
    switch (ordering) {
    case Ordering::Tier: {
        std::array<char, 12> number{};
        char* end = std::to_chars(number.data(), number.data() + number.size(), group).ptr;
        caption.assign("@TooltipTier@ ").append(number.data(), static_cast<size_t>(end - number.data()));
        break;
    }
    case Ordering::Element: caption.assign(elementNameKeyByIndex(group)); break;
    case Ordering::Category: caption.assign(categoryPluralKey(group)); break;
    }
    if (caption == headerCaptions_[index])
        return;
    headerCaptions_[index] = caption;
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set("Separator_Text", caption);
    if (auto* text = header.findByName<tq::UITextComponent>("Draftmenu_SeparatorText"))
        text->setText(text->sourceText);
}
