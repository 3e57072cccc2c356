/*
 * Shows running effects as a row of icons grouped by icon id. addEffect and removeEffect maintain
 * the icons and their entries sorted by end time, and relayout gives the icons their places. draw
 * walks that list twice and moves one shared prototype, with its ready-made digits, to each place,
 * so the prototype holds no state that lasts between icons. readXml or the copy constructor has to
 * take a prototype first, or addEffect adds nothing. The bar switches on with a new icon and off
 * when the last one is removed.
 */
#include "game/presentation/hud_buff_bar.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <algorithm>
#include <string>

TQ_REGISTER_RESOURCE(UIBuffBar);

namespace {

constexpr uint32_t kMatchChannel = 7;

// Timed entries by end, earliest first, then those without an end.
bool endsBefore(const UIBuffBar::Entry& a, const UIBuffBar::Entry& b) {
    // Exactly one of the two has no end, so the one with an end goes first. An end of 0 still
    // counts as an end.
    if ((a.end < 0) != (b.end < 0))
        return a.end >= 0;
    // Two entries without an end compare false both ways, which std::sort needs to treat them as
    // equal.
    return a.end >= 0 && a.end < b.end;
}

void setValue(tq::UIStdComponent& picture, const char* name, float value) {
    // Pictures without an image and materials without the property are skipped, so a layout may
    // use a simpler material.
    if (tq::GLMaterial* material = picture.currentImage)
        if (material->findProperty(tq::hashString(name)))
            material->setProperty<float>(name, value);
}

void placeAt(tq::Transform& to, const tq::Transform& from) {
    to.position = from.position;
    to.scale = from.scale;
    to.rotation = from.rotation;
    // Counts the target's own version up rather than copying the source's, so the move registers
    // as a change of the target.
    ++to.version;
}

} // namespace

UIBuffBar::UIBuffBar(const UIBuffBar& other)
    : UIComponent(other), firstIconTransform(other.firstIconTransform), stackDirection(other.stackDirection),
      interspace(other.interspace), isDebuffBar(other.isDebuffBar) {
    // The prototype was detached from the bar at load, so it is cloned separately. Icons and the
    // match clock are not copied: the copy starts with an empty row.
    if (other.protoIcon)
        takePrototype(static_cast<tq::UIStdComponent*>(other.protoIcon->clone()));
}

UIBuffBar::~UIBuffBar() = default;

tq::Resource* UIBuffBar::clone() const { return new UIBuffBar(*this); }

bool UIBuffBar::isKindOf(tq::TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

void UIBuffBar::clear() { icons.clear(); }

tq::ResourceState UIBuffBar::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    // The base class reads first, because the lookups by name below need the children to exist.
    UIComponent::readXml(element, manager);
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("icons")) {
        interspace = e->FloatAttribute("interspace", 0.0f);
        stackDirection = e->BoolAttribute("leftStack", false) ? -1.0f : 1.0f;
        isDebuffBar = e->BoolAttribute("debuff", false);
    }
    auto* proto = findByName<tq::UIStdComponent>("BuffBar_ProtoIcon");
    if (proto) {
        // Taken out of the bar's children before takePrototype hands it to ownedProto_, which owns
        // it from then on.
        proto->detach();
        takePrototype(proto);
    }
    if (!protoIcon)
        tq::logLine("%s: no \"BuffBar_ProtoIcon\" with its \"_Timer\" and \"_Counter\"; the bar shows no icons",
                    getPath().c_str());
    if (UIComponent* marker = findByName<UIComponent>("BuffBar_DebuffMarker"))
        marker->setActive(isDebuffBar);
    if (UIComponent* marker = findByName<UIComponent>("BuffBar_BuffMarker"))
        marker->setActive(!isDebuffBar);
    // An empty bar stays inactive until addEffect makes an icon.
    setActive(false);
    return tq::ResourceState::Loaded;
}

// Keeps the detached prototype linked below the bar and lays out its ten digits of each kind.
void UIBuffBar::takePrototype(tq::UIStdComponent* proto) {
    ownedProto_.reset(proto);
    // No longer a child, the prototype still needs the bar's child transform as its parent, or it
    // would not follow the bar.
    proto->areaTransform.setParent(&childTransform);
    firstIconTransform = proto->localTransform;
    auto* timer = proto->findByName<tq::UITextComponent>("BuffBar_ProtoIcon_Timer");
    auto* counter = proto->findByName<tq::UITextComponent>("BuffBar_ProtoIcon_Counter");
    // protoIcon stays null here although ownedProto_ is already set. The other methods test
    // protoIcon, so it means a prototype complete with both texts.
    if (!timer || !counter)
        return;
    for (auto* digits : {&timerDigits, &counterDigits}) {
        tq::UITextComponent* first = digits == &timerDigits ? timer : counter;
        (*digits)[0] = first;
        // Index 0 is the text from the layout, and the nine copies become children of the
        // prototype, so they move along with it. The arrays only point at them.
        for (size_t i = 1; i < digits->size(); ++i) {
            auto* copy = static_cast<tq::UITextComponent*>(first->clone());
            proto->addChild(copy);
            (*digits)[i] = copy;
        }
        // Each text shows its own index, so drawing digit n later is a plain array lookup with no
        // text layout.
        for (size_t i = 0; i < digits->size(); ++i)
            (*digits)[i]->setText(std::to_string(i));
    }
    protoIcon = proto;
}

int UIBuffBar::addEffect(const Effect& effect) {
    if (effect.iconId == 0 || !protoIcon)
        return 0;
    // Taken from the latest effect with an icon, even if its stack turns out to be full.
    matchChannel_ = &effect.context.matchChannel();
    // The times are copied, so a later change to the effect does not reach the icon. The pointer
    // serves only as an identity for removeEffect and is not read through.
    const Entry entry{&effect, effect.startTime, effect.endTime, effect.duration};
    for (Icon& icon : icons) {
        if (icon.iconId != effect.iconId)
            continue;
        // A full stack drops the new effect. A later removeEffect for it matches no entry and
        // changes nothing.
        if (icon.count == kMaxStack)
            return static_cast<int>(icon.count);
        icon.entries[icon.count++] = entry;
        // Sorts only the used part of the array; shownEntry relies on this order.
        std::sort(icon.entries.begin(), icon.entries.begin() + static_cast<ptrdiff_t>(icon.count), endsBefore);
        return static_cast<int>(icon.count);
    }
    Icon& made = icons.emplace_back();
    made.iconId = effect.iconId;
    made.entries[0] = entry;
    made.count = 1;
    // An effect without an owner is drawn unmirrored.
    made.mirrored = effect.owner && effect.owner->side != 1;
    // Only the new last icon needs a place, worked out from its predecessor.
    relayout(icons.size() - 1);
    setActive(true);
    return 1;
}

void UIBuffBar::removeEffect(const Effect& effect) {
    const auto found = std::find_if(icons.begin(), icons.end(), [&](const Icon& i) { return i.iconId == effect.iconId; });
    if (found == icons.end())
        return;
    Icon& icon = *found;
    for (size_t i = 0; i < icon.count;) {
        // Fills the gap with the last entry and keeps i where it is, so the entry moved in gets
        // checked too. An effect added twice loses both entries.
        if (icon.entries[i].effect == &effect)
            icon.entries[i] = icon.entries[--icon.count];
        else
            ++i;
    }
    // Filling gaps from the end breaks the order by end time, so it is restored.
    std::sort(icon.entries.begin(), icon.entries.begin() + static_cast<ptrdiff_t>(icon.count), endsBefore);
    // Worked out before the erase, which invalidates found.
    const size_t position = static_cast<size_t>(found - icons.begin());
    if (icon.count == 0)
        icons.erase(found);
    // After an erase, the icons behind the gap close up. If the icon stays, this computes the same
    // places again.
    relayout(position);
    setActive(!icons.empty());
}

// Icons from `from` on sit one interspace along from their predecessor; the first at the
// prototype's place.
void UIBuffBar::relayout(size_t from) {
    for (size_t i = from; i < icons.size(); ++i) {
        // Goes upward, because each place builds on the one before. With interspace 40 and
        // leftStack, the icons sit at 0, -40 and -80 from the first.
        icons[i].transform = i == 0 ? firstIconTransform : icons[i - 1].transform;
        if (i > 0)
            icons[i].transform.position.x += interspace * stackDirection;
    }
}

void UIBuffBar::draw() {
    if (!protoIcon || !isActive())
        return;
    // Read once, so both passes pick the same entry for an icon.
    const double now = matchChannel_ ? matchChannel_->time.load()
                                     : tq::GameClock::instance().channelTime(kMatchChannel);
    // The icons lie apart, so drawing every digit after every icon shows each icon with its
    // digits as well; draws of one kind in a row keep the driver's state between them.
    for (const Icon& icon : icons)
        drawIcon(icon, now);
    for (const Icon& icon : icons)
        drawDigits(icon, now);
}

// The entry whose sweep and countdown the icon shows: the earliest-ending one still running.
const UIBuffBar::Entry* UIBuffBar::shownEntry(const Icon& icon, double now) {
    // Entries are sorted, so the first match ends soonest. With ends 5, 9 and -1, time 6 gives the
    // entry ending at 9 and time 10 the endless one.
    for (size_t i = 0; i < icon.count; ++i)
        if (icon.entries[i].end < 0 || icon.entries[i].end > now)
            return &icon.entries[i];
    // Ended entries stay until removeEffect takes them out. An icon with nothing else is not drawn
    // but keeps its place in the row.
    return nullptr;
}

void UIBuffBar::drawIcon(const Icon& icon, double now) {
    const Entry* shown = shownEntry(icon, now);
    if (!shown)
        return;
    // Nothing to sweep over without a length.
    const float sweep = shown->duration > 0 ? static_cast<float>((now - shown->start) / shown->duration) : 0.0f;
    // Set anew for each icon, since the prototype still carries the previous icon's values. An
    // effect of length 8 started at 100 has a sweep of 0.25 at 102.
    setValue(*protoIcon, "radial", sweep);
    setValue(*protoIcon, "texID", static_cast<float>(icon.iconId));
    setValue(*protoIcon, "xmirror", icon.mirrored ? 1.0f : 0.0f);
    placeAt(protoIcon->localTransform, icon.transform);
    protoIcon->draw();
}

void UIBuffBar::drawDigits(const Icon& icon, double now) {
    const Entry* shown = shownEntry(icon, now);
    if (!shown)
        return;
    // A length of 8 started at 100 leaves 5.5 at time 102.5, which shows digit 5. Exactly 10 left
    // shows no digit yet, so the index stays within 0 to 9.
    const double remaining = shown->duration - (now - shown->start);
    const bool counting = remaining >= 0 && remaining < 10;
    if (!counting && icon.count < 2)
        return;
    // The digits hang below the prototype.
    placeAt(protoIcon->localTransform, icon.transform);
    if (counting)
        timerDigits[static_cast<size_t>(remaining)]->draw();
    // A single effect shows no count. There is no text for 10, so a full stack shows 9.
    if (icon.count >= 2)
        counterDigits[std::min<size_t>(icon.count, 9)]->draw();
}
