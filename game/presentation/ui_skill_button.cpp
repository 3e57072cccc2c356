/*
 * Controls a skill tile made of named child parts, which it looks up once, keeps as pointers and
 * then shows or hides. An absent part is a null pointer and its share of the look is skipped. The
 * numeric key becomes a text, from which the names of the skill's strings are built. Those go into
 * the current string table under fixed tokens that the tiles share, so the tile that published
 * last decides what they say. A copy has its own parts and must look them up again before it can
 * show a key.
 */
#include "game/presentation/ui_skill_button.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"

#include <array>
#include <cstdio>

TQ_REGISTER_RESOURCE(UISkillButton);

namespace {

namespace flags = tq::ui_interaction;

constexpr const char* kLockPart = "Skillbutton_Lock";
constexpr const char* kCluePart = "SkillButton_Clue";
// One bit for each part in loggedMissing_; they must not overlap, or one missing part would
// silence the log line of the other.
constexpr uint8_t kLockBit = 1;
constexpr uint8_t kClueBit = 2;
constexpr const char* kTexId = "texID";
constexpr double kContextHelpDelay = 0.5;

// Both tables are indexed by tooltipKind, so their entries must stay in the same order.
constexpr std::array<const char*, UISkillButton::kTooltipKinds> kCategoryMouseOver = {
    "@TextSpellBookMOver10@", "@TextSpellBookMOver06@", "@TextSpellBookMOver09@",
    "@TextSpellBookMOver08@", "@TextSpellBookMOver07@", "@TextSpellBookMOver11@"};
constexpr std::array<const char*, UISkillButton::kTooltipKinds> kCombineMessage = {
    "@CombineMessage01a@", "@CombineMessage01b@", "@CombineMessage01c@",
    "@CombineMessage01d@", "@CombineMessage01e@", "@CombineMessage01f@"};

// Every state's image of the picture takes the value.
void setMaterialValue(tq::UIStdComponent& picture, float value) {
    for (const auto& [state, material] : picture.stateImages)
        if (material)
            material->setProperty<float>(kTexId, value);
}

void activate(tq::UIComponent* part, bool active) {
    if (part)
        part->setActive(active);
}

void makeVisible(tq::UIComponent* part, bool visible) {
    if (part)
        part->setVisible(visible);
}

// A copy has no animator of its own: the prototype's scripts go to the same parts of the copy.
void copyScripts(const tq::UIComponent& from, tq::UIComponent& to) {
    if (from.tweenAnimator) {
        std::vector<tq::TweenScript>& scripts = to.getTweenAnimator().scripts;
        scripts = from.tweenAnimator->scripts;
        for (tq::TweenScript& script : scripts)
            script.index = -1;
    }
    // Children are matched by position, not by name, which relies on the copy having them in the
    // prototype's order. Surplus children on either side are passed over.
    for (size_t i = 0; i < from.children.size() && i < to.children.size(); ++i)
        copyScripts(*from.children[i], *to.children[i]);
}

void publish(std::string_view token, const std::string& text) {
    // Without a current string table the text is dropped.
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set(token, text);
}

} // namespace

// The last two digits form the second half: 1205 gives "12_05", 5 gives "00_05" and 12345 gives
// "123_45".
std::string skillKeyText(int32_t key) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
    return text;
}

UISkillButton::UISkillButton(const UISkillButton& prototype)
    : UIComponent(prototype),
      skillKey(prototype.skillKey),
      tooltipKind(prototype.tooltipKind),
      keyText(prototype.keyText),
      layoutPath_(prototype.layoutPath_.empty() ? prototype.getPath() : prototype.layoutPath_) {
    copyScripts(prototype, *this);
    // The part pointers are not copied, since the prototype's point into its own children. This
    // comes before the key is shown, because showing it writes to the icon and the label.
    bindParts();
    // A copy of a tile without a skill keeps its placeholder name: key 0 has no name to look up.
    if (prototype.skillKey != 0)
        setSkill(prototype.skillKey, 0, 0);
    else
        showKey(0, 0, 0);
}

tq::Resource* UISkillButton::clone() const { return new UISkillButton(*this); }

bool UISkillButton::isKindOf(tq::TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

tq::ResourceState UISkillButton::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    UIComponent::readXml(element, manager);
    // Copies take this path along, so that a log line about a missing part can name the layout it
    // belongs to.
    layoutPath_ = getPath();
    bindParts();
    return tq::ResourceState::Loaded;
}

// Needs the children in place. It also hides the empty placeholder and overwrites the label's
// text, so a name has to be set after it.
void UISkillButton::bindParts() {
    passiveMarker = findByName<UIComponent>("SkillButton_Passive");
    cooldownGroupIcon = findByName<tq::UIStdComponent>("SkillButton_CDGroup");
    disguiseMarker = findByName<UIComponent>("SkillButton_Disguise");
    glow = findByName<UIComponent>("SkillButton_Glow");
    newMarker = findByName<UIComponent>("SkillButton_New");
    nameLabel = findByName<tq::UITextComponent>("SkillButton_Text");
    emptyPlaceholder = findByName<UIComponent>("SkillButton_Empty");
    activeGroup = findByName<UIComponent>("SkillButton_Active");
    icon = findByName<tq::UIStdComponent>("SkillButton_Front");
    activate(emptyPlaceholder, false);
    if (nameLabel)
        nameLabel->setText("Bleep");
}

void UISkillButton::setSkill(int32_t key, int32_t iconIndex, int32_t cooldownGroup) {
    // Comes first because nameKey is built from keyText. The name is published before the label's
    // source text is set again, so that a reference to the token in that text can find this
    // skill's name.
    showKey(key, iconIndex, cooldownGroup);
    publish("Skill_NameS", nameKey());
    if (nameLabel)
        nameLabel->setText(nameLabel->sourceText);
}

// An effect shows no name, so the label is switched off and no name is published. Its key is still
// kept as skillKey and keyText.
void UISkillButton::setEffect(int32_t effect, int32_t iconIndex) {
    if (nameLabel)
        nameLabel->setActive(false);
    showKey(effect, iconIndex, 0);
}

void UISkillButton::showKey(int32_t key, int32_t iconIndex, int32_t cooldownGroup) {
    skillKey = key;
    keyText = skillKeyText(key);
    if (icon)
        setMaterialValue(*icon, static_cast<float>(iconIndex));
    setCooldownGroupIcon(cooldownGroup);
}

void UISkillButton::setCooldownGroupIcon(int32_t cooldownGroup) {
    if (!cooldownGroupIcon)
        return;
    setMaterialValue(*cooldownGroupIcon, static_cast<float>(cooldownGroup));
    // A real group makes the icon visible but does not activate it: after clearLook has
    // deactivated the part, it stays off until something else activates it. No group turns off
    // both.
    const bool shown = cooldownGroup != kNoCooldownGroup;
    cooldownGroupIcon->setVisible(shown);
    if (!shown)
        cooldownGroupIcon->setActive(false);
}

void UISkillButton::publishTooltipTexts(std::string_view prefix) const {
    const std::string prefixText(prefix);
    // The passive marker's state picks the variant, so the marker must be set before this call.
    // For key 1205 the tooltip is "@12_05_TooltipP@" with the marker active and "@12_05_Tooltip@"
    // without, and the cost and cooldown keys gain a "+".
    const bool plus = partActive(passiveMarker);
    publish("Skill_NameS", nameKey());
    publish("Skill_Name", longNameKey());
    publish("Skill_Element", prefixText + "@element" + keyText + "@");
    publish("Skill_Category", "@category" + keyText + "@");
    // A kind outside the tables leaves both tokens with what was published before.
    if (tooltipKind >= 0 && tooltipKind < kTooltipKinds) {
        publish("CategoryMouseOver", kCategoryMouseOver[static_cast<size_t>(tooltipKind)]);
        publish("CombineMessage01", kCombineMessage[static_cast<size_t>(tooltipKind)]);
    }
    publish("Skill_Tooltip", "@" + keyText + (plus ? "_TooltipP@" : "_Tooltip@"));
    publish("Skill_Cost", prefixText + "@cost" + keyText + (plus ? "+@" : "@"));
    publish("Skill_Cooldown", "@cooldown" + keyText + (plus ? "+@" : "@"));
}

std::string UISkillButton::nameKey() const { return "@" + keyText + "_NameS@"; }

std::string UISkillButton::longNameKey() const { return "@" + keyText + "_Name@"; }

void UISkillButton::showName(bool show, bool pop) {
    if (!nameLabel)
        return;
    nameLabel->setActive(show);
    if (show && pop)
        nameLabel->getTweenAnimator().playScript("Pop");
}

void UISkillButton::setLocked(bool locked) {
    if (UIComponent* lock = requiredPart(kLockPart, kLockBit))
        lock->setActive(locked);
}

// A tile without a lock part reads as unlocked, even right after setLocked(true).
bool UISkillButton::isLocked() { return partActive(requiredPart(kLockPart, kLockBit)); }

// The tile itself takes focus indirectly, while its icon is the cell that receives it. Without an
// icon just the tile's flag is set.
void UISkillButton::enableFocus() {
    setInteraction(flags::kFocusIndirect, true);
    if (!icon)
        return;
    icon->setInteraction(flags::kFocus | flags::kAutoFocusCell, true);
    icon->setInteraction(flags::kPointerEmulationFocus, false);
}

void UISkillButton::setContextHelp(const std::string& text, int32_t kind) {
    // Stored before the icon is tested, because publishTooltipTexts uses the kind even on a tile
    // without an icon.
    tooltipKind = kind;
    if (!icon)
        return;
    icon->setInteraction(flags::kMovement, true);
    // Must precede the next line, which dereferences contextHelp.
    icon->setContextHelp(true);
    tq::UIContextHelp& help = *icon->contextHelp;
    help.token = "ContextHelp";
    help.text = text;
    help.delay = kContextHelpDelay;
    help.helpComponent = tq::hashString("TooltipMouseOver");
}

// The tooltip kind is kept, so publishTooltipTexts goes on using it.
void UISkillButton::clearContextHelp() {
    if (!icon)
        return;
    icon->setInteraction(flags::kMovement, false);
    icon->setContextHelp(false);
}

void UISkillButton::clearLook() {
    // This also brings up the empty placeholder, so a cleared tile shows as an empty one.
    setIconVisible(false);
    makeVisible(glow, false);
    for (UIComponent* part : {static_cast<UIComponent*>(cooldownGroupIcon), disguiseMarker, passiveMarker,
                              static_cast<UIComponent*>(nameLabel), newMarker})
        activate(part, false);
}

// The icon and the empty placeholder are switched in opposition, so one replaces the other. The
// clue goes off in both cases.
void UISkillButton::setIconVisible(bool visible) {
    if (activeGroup) {
        activeGroup->setActive(visible);
        activeGroup->setShownFlag(visible);
    }
    activate(emptyPlaceholder, !visible);
    activate(icon, visible);
    if (activeGroup)
        activate(activeGroup->findByName<UIComponent>(kCluePart), false);
}

// Differs from showClue in that the name label is switched on and the clue off; showClue leaves
// the label as it is.
void UISkillButton::showUnknown() {
    activate(nameLabel, true);
    showPlaceholder();
    activate(findByName<UIComponent>(kCluePart), false);
}

void UISkillButton::showClue() {
    showPlaceholder();
    activate(requiredPart(kCluePart, kClueBit), true);
}

void UISkillButton::showPlaceholder() {
    activate(emptyPlaceholder, true);
    activate(activeGroup, true);
    makeVisible(glow, false);
    for (UIComponent* part :
         {static_cast<UIComponent*>(cooldownGroupIcon), disguiseMarker, passiveMarker, newMarker})
        activate(part, false);
    // The group stays active with its shown flag off, whereas setIconVisible(false) deactivates it
    // too. The clue is searched for inside this group there.
    if (activeGroup)
        activeGroup->setShownFlag(false);
    activate(icon, false);
}

void UISkillButton::pulse() {
    if (activeGroup)
        activeGroup->getTweenAnimator().playScript("Pulse");
}

bool UISkillButton::partActive(const tq::UIComponent* part) { return part && part->isActive(); }

// Looks the part up at each call but logs its absence once per tile. A copy does not take over the
// record, so it logs for itself.
tq::UIComponent* UISkillButton::requiredPart(std::string_view name, uint8_t bit) {
    UIComponent* part = findByName<UIComponent>(name);
    if (!part && !(loggedMissing_ & bit)) {
        loggedMissing_ |= bit;
        // The name is a view that need not end in a zero byte, so its length is passed along with
        // it.
        tq::logLine("Skill tile: %s has no \"%.*s\"; its look is skipped", layoutPath_.c_str(),
                    static_cast<int>(name.size()), name.data());
    }
    return part;
}
