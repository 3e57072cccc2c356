/*
 * Drives one skill button: its icon, ready and not-ready poses, selectors, hotkey text and
 * tooltip. bindParts looks up the parts after a load or a copy, and setupSkill then fits them to a
 * side, a slot and a skill key. showReady and showNotReady tween between two poses and use the
 * ready flag to ignore repeated calls. Pointer events and select share one tooltip timer. The free
 * functions at the end turn a skill key into an icon index, a category index and a tooltip token.
 */
#include "game/presentation/hud_skill_button.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"
#include "engine/input/input_names.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/quorvy_data.h"

#include <tinyxml2.h>

#include <cstring>
#include <string_view>

TQ_REGISTER_RESOURCE(UIGameSkillButton);

// The position is a bit sum: 1 for red, 2 for up, 4 for cancel. Index 6 is therefore blue, up,
// cancel. Reordering the list would break UISkillBar::highlightSelection, which computes the
// index.
const std::array<const char*, UIGameSkillButton::kSelectorCount> UIGameSkillButton::kSelectorNames = {
    "GameSkillButton_SelectorBlueDownOK",     "GameSkillButton_SelectorRedDownOK",
    "GameSkillButton_SelectorBlueUpOK",       "GameSkillButton_SelectorRedUpOK",
    "GameSkillButton_SelectorBlueDownCancel", "GameSkillButton_SelectorRedDownCancel",
    "GameSkillButton_SelectorBlueUpCancel",   "GameSkillButton_SelectorRedUpCancel"};

namespace {

constexpr uint32_t kInterfaceChannel = 5;
constexpr double kTooltipDelay = 0.5;
constexpr float kTooltipFadeIn = 0.2f;
constexpr float kTooltipFadeOut = 0.1f;
// The value a PadLayoutOf returns for Xbox glyphs; any other value gets the PlayStation ones.
constexpr int32_t kXboxLayout = 3;
// Lies outside kCategoryNames, so it cannot be mistaken for a listed category.
constexpr int32_t kNoCategory = 99;
constexpr const char* kGameplayContext = "data/input/gameplay.kctx";
constexpr const char* kXboxFont = "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]";
constexpr const char* kPsFont = "[[font=PS4ButtonsFont]][[material=BasicFontMaterial]]";

// The index of a name goes to the cooldown group picture as its texID, so the order has to match
// that picture's material. Inserting a name in the middle would shift the icons after it.
constexpr std::array<const char*, 20> kCategoryNames = {
    "Elemental",       "DoubleElemental", "SpecialElemental", "Potion",          "Energy",
    "Ghost",           "PushSpell",       "DistortionSpell",  "LandscapeSpell",  "PhysicsSpell",
    "ProtectionSpell", "ElementalSpell",  "TowerSpell",       "ControlSpell",    "DestructionSpell",
    "Enchant",         "Forest",          "Buff",             "Passive",         "Skin"};

// Overshoots on the way to 1.
float springBack(float t) {
    // The coefficients add up to 1, so the curve runs from 0 at t = 0 to exactly 1 at t = 1.
    // Halfway it is at about 1.44, which makes the button grow past its final size and settle
    // back.
    return (((32.945f * t - 100.5825f) * t + 118.38f) * t - 67.09f) * t * t + 17.3475f * t;
}

// Accepts null, so callers can pass parts that a layout leaves out.
void setValue(tq::UIStdComponent* picture, const char* name, float value) {
    if (!picture)
        return;
    for (const auto& [state, material] : picture->stateImages)
        if (material && material->findProperty(tq::hashString(name)))
            material->setProperty<float>(name, value);
}

std::string keyText2(int32_t key) {
    char text[32];
    // Splits the key into two-digit halves: 307 becomes "03_07".
    std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
    return text;
}

// "0" to "7" for the numbered buttons, the four face directions as letters; empty for others.
std::string padGlyph(const char* key) {
    // Compares key codes rather than spellings, so different names for the same key give the same
    // glyph.
    const int32_t code = tq::keyFromName(("key_" + tq::normalizeInputName(key)).c_str());
    for (int i = 0; i < 8; ++i)
        if (code == tq::keyFromName(("key_button" + std::to_string(i)).c_str()))
            return std::to_string(i);
    static constexpr std::array<std::pair<const char*, const char*>, 4> kFaces = {
        {{"key_north", "n"}, {"key_east", "e"}, {"key_south", "s"}, {"key_west", "w"}}};
    for (const auto& [name, glyph] : kFaces)
        if (code == tq::keyFromName(name))
            return glyph;
    return {};
}

bool isPadDevice(const char* device) {
    // Only the start has to match, so a name with a number after "gamepad" counts as well. A
    // missing device is not a pad.
    return device && std::strncmp(tq::normalizeInputName(device).c_str(), "gamepad", 7) == 0;
}

// The keys one action binds for the device kind, joined by "+"; empty when none.
std::string boundKeys(const tinyxml2::XMLElement& action, bool gamepad) {
    std::string joined;
    for (const tinyxml2::XMLElement* input = action.FirstChildElement("input"); input;
         input = input->NextSiblingElement("input")) {
        const char* key = input->Attribute("key");
        // Skips inputs of the other device kind. An input without a device attribute therefore
        // counts for the keyboard.
        if (isPadDevice(input->Attribute("device")) != gamepad || !key || !*key)
            continue;
        const std::string text = gamepad ? padGlyph(key) : std::string(key);
        // Puts the separator only between keys: "Q" and "W" become "Q+W".
        if (!joined.empty())
            joined += "+";
        joined += text;
    }
    return joined;
}

} // namespace

UIGameSkillButton::UIGameSkillButton(const UIGameSkillButton& other)
    : UIComponent(other), slot(other.slot), skillKey(other.skillKey), side(other.side),
      disableMotionTime(other.disableMotionTime), disableMotionScale(other.disableMotionScale),
      disableMotionAlign(other.disableMotionAlign), enableMotionTime(other.enableMotionTime),
      tooltipToken(other.tooltipToken) {
    // The part pointers are looked up again instead of copied, because the other button's pointers
    // lead to its own children. The ready state and the current selector are not taken over
    // either.
    bindParts();
}

tq::Resource* UIGameSkillButton::clone() const { return new UIGameSkillButton(*this); }

bool UIGameSkillButton::isKindOf(tq::TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

tq::ResourceState UIGameSkillButton::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    // The Query calls leave a member as it is when its attribute is missing, so the defaults
    // stand.
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("enablemotion"))
        e->QueryFloatAttribute("time", &enableMotionTime);
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("disablemotion")) {
        e->QueryFloatAttribute("time", &disableMotionTime);
        e->QueryFloatAttribute("scale", &disableMotionScale);
        e->QueryFloatAttribute("align", &disableMotionAlign);
    }
    UIComponent::readXml(element, manager);
    // Needs the children that the base class has just read.
    bindParts();
    return tq::ResourceState::Loaded;
}

void UIGameSkillButton::bindParts() {
    foreground = findByName<tq::UIButton>("GameSkillButton_Foreground");
    background = findByName<tq::UIStdComponent>("GameSkillButton_Background");
    cooldownGroupIcon = findByName<tq::UIStdComponent>("GameSkillButton_CDGroup");
    glow = findByName<tq::UIStdComponent>("GameSkillButton_Glow");
    targetMarker = findByName<tq::UIStdComponent>("GameSkillButton_Target");
    hotkeyLabel = findByName<tq::UITextComponent>("GameSkillButton_HotkeyText");
    for (size_t i = 0; i < kSelectorCount; ++i)
        selectors[i] = findByName<tq::UIStdComponent>(kSelectorNames[i]);
    // The height from the layout, kept as the origin for placeY. It has to be read before a pose
    // moves the button.
    baseY_ = localTransform.position.y;
    // A foreground without an image counts as missing. It is set to null below, so later code
    // needs only one test.
    if (foreground && foreground->currentImage)
        return;
    tq::logLine("%s: no \"GameSkillButton_Foreground\" with a material; the button shows no skill",
                getPath().c_str());
    foreground = nullptr;
}

void UIGameSkillButton::setupSkill(const SkillButtonSetup& setup, const PadLayoutOf& padLayout) {
    slot = setup.slot;
    skillKey = setup.skillKey;
    side = setup.side;
    // An empty padLayout function gives the PlayStation look.
    const bool xbox = padLayout && padLayout(side) == kXboxLayout;
    // Each selector carries the button pictures of both pad kinds, and just the matching set is
    // left active.
    for (tq::UIStdComponent* selector : selectors) {
        if (!selector)
            continue;
        std::vector<tq::UIComponent*> found;
        selector->findAllById(tq::hashString("XboxBtn"), found);
        for (tq::UIComponent* c : found)
            c->setActive(xbox);
        found.clear();
        selector->findAllById(tq::hashString("PSBtn"), found);
        for (tq::UIComponent* c : found)
            c->setActive(!xbox);
    }
    setValue(foreground, "texID", static_cast<float>(skillIconIndex(skillKey, setup.resources)));
    const float mirror = side > 1 ? 1.0f : 0.0f;
    // The art is drawn for side 1, so side 2 flips these three parts. The cooldown group icon is
    // left unflipped.
    for (tq::UIStdComponent* part : {static_cast<tq::UIStdComponent*>(foreground), background, glow})
        setValue(part, "xmirror", mirror);
    setValue(cooldownGroupIcon, "texID", static_cast<float>(skillCategoryIndex(skillKey, setup.upgraded)));
    // An online player uses player 1's bindings even when playing side 2.
    if (hotkeyLabel)
        hotkeyLabel->setText(hotkeyText(setup.online ? 1 : side, slot, setup.gamepad, padLayout));
    if (glow)
        glow->setActive(false);
    if (targetMarker)
        targetMarker->setActive(false);
    if (side > 1) {
        // Negated in place, as is the offset below, so a second setupSkill for side 2 would turn
        // both back.
        if (foreground)
            foreground->displacement.x = -foreground->displacement.x;
        // Online, side 2 keeps the sign from the layout and its buttons rest in the same direction
        // as side 1's.
        if (!setup.online)
            disableMotionAlign = -disableMotionAlign;
    }
    // Side 1 gives bit 1 and side 2 gives bit 2, so the other side's cursor does not reach the
    // button. The foreground gets the same masks as the button around it.
    const uint32_t cursorBit = 1u << (side - 1);
    cursorMask = cursorBit;
    keyMask = 1;
    if (foreground) {
        foreground->cursorMask = cursorBit;
        foreground->keyMask = 1;
    }
    tooltipToken = skillTooltipToken(skillKey);
}

void UIGameSkillButton::setRadial(float sweep) { setValue(foreground, "radial", sweep); }

// Limits only the top: 1.3 is shown as 1, and values below 0 pass unchanged.
void UIGameSkillButton::setProgress(float charge) { setValue(foreground, "progress", charge > 1 ? 1.0f : charge); }

void UIGameSkillButton::setScale(float scale) {
    localTransform.scale = {scale, scale, 1};
    ++localTransform.version;
    // The area that takes the pointer changes with the scale, so the cached hit result must go.
    invalidateHitCache();
}

void UIGameSkillButton::placeY(float offset) {
    // Counted from baseY_ and not from the current height, so repeated calls from a tween do not
    // add up.
    localTransform.position.y = baseY_ + offset;
    ++localTransform.version;
    invalidateHitCache();
}

void UIGameSkillButton::showReady() {
    // Safe to call repeatedly: without this test each call would restart the tweens and the motion
    // would not finish.
    if (ready)
        return;
    // Starts from the current scale, so a button caught halfway through shrinking grows from there
    // without a jump.
    scaleTween.startWithoutFinish([this](const float& v, float) { setScale(v); }, localTransform.scale.x, 1.0f,
                                  enableMotionTime, 1.0f, tq::LoopMode::None, springBack, 0.0f, kInterfaceChannel);
    // Subtracting baseY_ turns the height back into the offset that placeY expects. With baseY_
    // 100 and a height of 112, the tween runs from 12 to 0.
    yTween.startWithoutFinish([this](const float& v, float) { placeY(v); }, localTransform.position.y - baseY_, 0.0f,
                              disableMotionTime, 1.0f, tq::LoopMode::None, tq::getEasingCurve("quadraticOut"), 0.0f,
                              kInterfaceChannel);
    if (glow)
        glow->fadeAlpha(enableMotionTime, true);
    ready = true;
}

void UIGameSkillButton::showNotReady() {
    if (!ready)
        return;
    // The reverse motion, again from wherever the button is now, down to the resting scale and
    // without an overshoot.
    scaleTween.startWithoutFinish([this](const float& v, float) { setScale(v); }, localTransform.scale.x,
                                  disableMotionScale, disableMotionTime, 1.0f, tq::LoopMode::None,
                                  tq::getEasingCurve("quadraticIn"), 0.0f, kInterfaceChannel);
    yTween.startWithoutFinish([this](const float& v, float) { placeY(v); }, localTransform.position.y - baseY_,
                              disableMotionAlign, disableMotionTime, 1.0f, tq::LoopMode::None,
                              tq::getEasingCurve("quadraticIn"), 0.0f, kInterfaceChannel);
    if (glow)
        glow->fadeAlpha(enableMotionTime, false);
    // A skill that is not ready cannot keep its target mark.
    if (targetMarker)
        targetMarker->setActive(false);
    ready = false;
}

void UIGameSkillButton::poseNotReady() {
    // Takes the not-ready pose at once, with no tween and no test of ready, so the bar does not
    // open with buttons shrinking.
    setScale(disableMotionScale);
    placeY(disableMotionAlign);
    if (glow)
        glow->setAlpha(glow->alphaOff, true);
    if (targetMarker)
        targetMarker->setActive(false);
    // Lets the first showReady after this pass its test and animate.
    ready = false;
}

void UIGameSkillButton::select(int index) {
    // The old selector goes off and the tooltip closes before the index is looked at, so an index
    // out of range such as -1 is the way to clear the button.
    if (currentSelector)
        currentSelector->setActive(false);
    currentSelector = nullptr;
    hideTooltip();
    if (index < 0 || static_cast<size_t>(index) >= kSelectorCount)
        return;
    currentSelector = selectors[static_cast<size_t>(index)];
    if (currentSelector)
        currentSelector->setActive(true);
    // Starts even if the layout lacks this selector, so the tooltip still appears.
    tooltipTimer.start(kTooltipDelay, kInterfaceChannel, [this](const tq::Message&) {
        showTooltip();
        return true;
    });
}

void UIGameSkillButton::hideTooltip() {
    // Stops a tooltip that is still waiting; the fade deals with one already showing.
    tooltipTimer.stop();
    if (tooltipFrame)
        tooltipFrame->fadeAlpha(kTooltipFadeOut, false);
}

void UIGameSkillButton::showTooltip() {
    if (!tooltipFrame)
        return;
    // The frame and this string table entry are shared with the other buttons and the bar, so the
    // text is written again at each showing, before the refresh.
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set("TooltipFrameMessage", tooltipToken);
    tooltipFrame->fadeAlpha(kTooltipFadeIn, true);
    tooltipFrame->refresh();
}

bool UIGameSkillButton::onPointerDown(tq::UIPointer* pointer, int key) {
    tq::Message clicked("SkillBar_SkillClicked");
    clicked.sender = nameId;
    // Receivers have to read two 32-bit integers in this order, side and then slot.
    const int32_t payload[2] = {side, slot};
    std::memcpy(clicked.payload, payload, sizeof payload);
    clicked.size = sizeof payload;
    // Without a bus the click is dropped, yet it still counts as handled. castable is not tested
    // here, so a click on a waiting skill is sent too.
    if (tq::MessageBus* bus = tq::MessageBus::global)
        bus->send(clicked);
    UIComponent::onPointerDown(pointer, key);
    return true;
}

bool UIGameSkillButton::onPointerIn(tq::UIPointer* pointer) {
    // The same timer and delay as in select, so hovering and selecting lead to the same tooltip.
    tooltipTimer.start(kTooltipDelay, kInterfaceChannel, [this](const tq::Message&) {
        showTooltip();
        return true;
    });
    return UIComponent::onPointerIn(pointer);
}

bool UIGameSkillButton::onPointerOut(tq::UIPointer* pointer) {
    hideTooltip();
    return UIComponent::onPointerOut(pointer);
}

bool UIGameSkillButton::onPointerOver(tq::UIPointer* pointer) {
    // castable changes only the look of the cursor.
    if (pointer)
        pointer->setCursorByName(castable ? "clickable" : "clickablewait", false);
    return UIComponent::onPointerOver(pointer);
}

std::string UIGameSkillButton::hotkeyText(int player, int slot, bool gamepad, const PadLayoutOf& padLayout) {
    tq::ResourceManager* resources = tq::ResourceManager::global.load();
    const tinyxml2::XMLDocument* document =
        resources ? resources->getXmlDocument(kGameplayContext, nullptr, 0, true, false) : nullptr;
    const tinyxml2::XMLElement* root = document ? document->RootElement() : nullptr;
    return root ? hotkeyTextIn(*root, player, slot, gamepad, padLayout) : std::string();
}

std::string UIGameSkillButton::hotkeyTextIn(const tinyxml2::XMLElement& root, int player, int slot, bool gamepad,
                                            const PadLayoutOf& padLayout) {
    // Slot 2 of player 1 looks for the action "Skill2_Player1".
    const std::string action = "Skill" + std::to_string(slot) + "_Player" + std::to_string(player);
    std::string keys;
    // Stops at the first matching action that has keys for this device. A matching action with
    // none for it does not end the search.
    for (const tinyxml2::XMLElement* e = root.FirstChildElement("action"); e && keys.empty();
         e = e->NextSiblingElement("action")) {
        const char* name = e->Attribute("name");
        if (name && action == name)
            keys = boundKeys(*e, gamepad);
    }
    // Keyboard keys are plain text. Only pad glyphs need the font switch put in front, and an
    // empty result gets none.
    if (keys.empty() || !gamepad)
        return keys;
    // Any player number other than 2 asks for player 1's layout.
    const bool xbox = padLayout && padLayout(player == 2 ? 2 : 1) == kXboxLayout;
    return (xbox ? kXboxFont : kPsFont) + keys;
}

int32_t skillIconIndex(int32_t key, tq::ResourceManager* resources) {
    const auto* data = resources ? tq::resourceCast<QuorvyData>(resources->find(QuorvyData::kResourceId)) : nullptr;
    // Index 0 stands in when the skill data is not loaded.
    return data ? data->record(key).listIndex : 0;
}

int32_t skillCategoryIndex(int32_t key, bool upgraded) {
    // An upgraded skill has a token of its own: key 307 gives "cooldownGroup03_07+".
    const std::string token = "cooldownGroup" + keyText2(key) + (upgraded ? "+" : "");
    const tq::StringTable* table = tq::StringTable::current.load();
    // The table's text must equal a category name exactly: "Potion" gives 3. Without a table the
    // token itself is compared, matches nothing and ends in kNoCategory.
    const std::string text = table ? table->lookup(token) : token;
    for (size_t i = 0; i < kCategoryNames.size(); ++i)
        if (text == kCategoryNames[i])
            return static_cast<int32_t>(i);
    return kNoCategory;
}

// Key 307 gives "@03_07_TooltipS@".
std::string skillTooltipToken(int32_t key) { return "@" + keyText2(key) + "_TooltipS@"; }
