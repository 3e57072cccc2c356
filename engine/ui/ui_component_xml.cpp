// The layout reader of UIComponent: the keywords every component class reads after its own.
#include "engine/ui/ui_component.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_path.h"
#include "engine/ui/ui_mask.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tq {
namespace {

using tinyxml2::XMLElement;
namespace flags = ui_interaction;

constexpr size_t kMaxMaskItems = 32;

// The layout files being read on this thread, outermost first: a child that refers to one of
// them would read it again without end.
thread_local std::vector<std::filesystem::path> layoutsBeingRead;

// Makes different spellings of one file compare equal, such as "ui/../a.xml" and "a.xml". The weak
// form accepts files that don't exist, and errors give an empty path instead of an exception.
std::filesystem::path comparable(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
}

// Keeps the stack of open layouts balanced on every way out of a read. Scopes must nest, because
// the destructor pops whatever is on top.
class LayoutScope {
public:
    // An empty path pushes nothing, and active_ remembers that so the destructor doesn't pop
    // another layout's entry.
    explicit LayoutScope(const std::string& path) : active_(!path.empty()) {
        if (active_)
            layoutsBeingRead.push_back(comparable(path));
    }
    ~LayoutScope() {
        if (active_)
            layoutsBeingRead.pop_back();
    }
    // A copy would pop the same entry a second time.
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;

private:
    bool active_;
};

// Whether the element names, by file, a layout that is being read: the file as the resource
// manager would open it, as named or else beside the layout being read.
bool refersToLayoutBeingRead(const XMLElement& element) {
    const char* rid = element.Attribute("rid");
    const std::optional<std::string_view> path = filePathOfReference(rid ? rid : "");
    if (!path)
        return false;
    std::string file(*path);
    std::error_code ignored;
    // The fallback is joined as plain text with no separator added. Both the stack entries and
    // this target go through comparable(), so they can be matched directly.
    if (!std::filesystem::is_regular_file(file, ignored))
        file = ResourceManager::currentDirectory() + file;
    const std::filesystem::path target = comparable(file);
    return std::find(layoutsBeingRead.begin(), layoutsBeingRead.end(), target) != layoutsBeingRead.end();
}

// Numbers of a list whose commas count as spaces, up to `limit`, stopping at the first item
// that is not a number.
template <class T>
std::vector<T> readNumbers(const char* text, size_t limit) {
    // A private copy is needed because the commas are overwritten. Null text counts as an empty
    // list.
    std::string spaced(text ? text : "");
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::vector<T> out;
    const char* p = spaced.c_str();
    // "1, 2, x, 4" gives 1 and 2. Read as integers, "1.5" gives just 1, since the ".5" left over
    // is no integer.
    while (out.size() < limit) {
        char* end = nullptr;
        T value{};
        if constexpr (std::is_integral_v<T>)
            value = static_cast<T>(std::strtol(p, &end, 10));
        else
            value = std::strtof(p, &end);
        // An unmoved end pointer covers both the end of the text and a word that isn't a number.
        if (end == p)
            break;
        out.push_back(value);
        p = end;
    }
    return out;
}

// A mask list replaces the mask when it yields at least one integer.
void readMaskList(const XMLElement& element, const char* name, uint32_t& mask) {
    // "1,3" gives bits 1 and 3, a mask of 10. Items wrap at 32, so 33 sets bit 1 and -1 sets bit
    // 31. An absent or non-numeric list leaves the mask alone.
    const std::vector<long> items = readNumbers<long>(element.Attribute(name), kMaxMaskItems);
    if (items.empty())
        return;
    mask = 0;
    for (const long item : items)
        mask |= 1u << (static_cast<unsigned long>(item) & 31u);
}

// Up to three numbers from a list; each replaces its component. Returns how many were read.
size_t readVector(const char* text, Vector3& out) {
    // "0.5" changes x and leaves y and z as they were, so callers can pass a vector that already
    // holds defaults.
    const std::vector<float> items = readNumbers<float>(text, 3);
    float* components[] = {&out.x, &out.y, &out.z};
    for (size_t i = 0; i < items.size(); ++i)
        *components[i] = items[i];
    return items.size();
}

// The words of a list separated by commas or white space.
std::vector<std::string_view> readWords(std::string_view text) {
    constexpr std::string_view kSeparators = ", \t\r\n";
    std::vector<std::string_view> words;
    size_t begin = text.find_first_not_of(kSeparators);
    while (begin != std::string_view::npos) {
        // The last word has no separator after it; the minimum turns npos into the text's length.
        const size_t end = std::min(text.find_first_of(kSeparators, begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        begin = text.find_first_not_of(kSeparators, end);
    }
    return words;
}

// One keyword may drive several flags at once, as "focus" does with the automatic focus cell.
struct InteractionBit {
    const char* keyword;
    UIInteractionFlags bits;
};

// Set to their attribute's value, false when absent.
constexpr InteractionBit kPlainBits[] = {
    {"movement", flags::kMovement},
    {"pointer", flags::kPointer},
    {"focus", flags::kFocus | flags::kAutoFocusCell},
    {"scroll", flags::kScroll},
    {"hoover", flags::kHoover},
    {"movementIndirect", flags::kMovementIndirect},
    {"pointerIndirect", flags::kPointerIndirect},
    {"focusIndirect", flags::kFocusIndirect},
    {"scrollIndirect", flags::kScrollIndirect},
    {"hooverIndirect", flags::kHooverIndirect},
    {"pointerEmulationFocus", flags::kPointerEmulationFocus},
    {"pointerEmulationHotKey", flags::kPointerEmulationHotKey},
};

// Once the element is present, the plain bits are all rewritten, so leaving out "scroll" switches
// scrolling off. This holds for a child's override too: it must repeat the bits it wants to keep.
// The other attributes keep their present value when absent.
void readInteraction(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("interaction");
    if (!e)
        return;
    for (const InteractionBit& bit : kPlainBits)
        c.setInteraction(bit.bits, e->BoolAttribute(bit.keyword, false));
    bool value = false;
    if (e->QueryBoolAttribute("pointerswap", &value) == tinyxml2::XML_SUCCESS)
        c.setInteraction(flags::kPointerSwap, value);
    if (e->QueryBoolAttribute("contexthelp", &value) == tinyxml2::XML_SUCCESS)
        c.setContextHelp(value);
    // These two go straight into the fields; the setters run later, in readXml or readChildren,
    // once the children are attached. A failed query leaves the field unchanged.
    e->QueryBoolAttribute("active", &c.active);
    e->QueryBoolAttribute("visible", &c.visible);
    readMaskList(*e, "keys", c.keyMask);
    readMaskList(*e, "focuskeys", c.focusKeyMask);
    readMaskList(*e, "hotkeys", c.hotKeyMask);
    readMaskList(*e, "cursors", c.cursorMask);
    readVector(e->Attribute("hotspot"), c.hotspot);
    // A given cell ends automatic placement. This has to follow the plain bits, because "focus"
    // switches kAutoFocusCell on. With "3" alone, X becomes 3 and Y stays.
    if (const char* grid = e->Attribute("focusgrid")) {
        const std::vector<long> cell = readNumbers<long>(grid, 2);
        if (!cell.empty())
            c.focusGridX = static_cast<int32_t>(cell[0]);
        if (cell.size() > 1)
            c.focusGridY = static_cast<int32_t>(cell[1]);
        c.setInteraction(flags::kAutoFocusCell, false);
    }
}

// An element without text keeps the current name, so an empty override can't erase it.
void readName(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("name");
    if (e && e->GetText())
        c.nameId = hashString(e->GetText());
}

// A side left out becomes 0 rather than keeping its old value; without the element the work area
// is untouched.
void readWorkArea(UIComponent& c, const XMLElement* parent) {
    if (const XMLElement* e = parent->FirstChildElement("workarea"))
        c.setWorkArea(e->FloatAttribute("left", 0.0f), e->FloatAttribute("bottom", 0.0f),
                      e->FloatAttribute("right", 0.0f), e->FloatAttribute("top", 0.0f));
}

// The layout's transform applied after the component's own.
void multiplyTransform(UIComponent& c, const XMLElement* parent) {
    Transform read = readTransform(parent->FirstChildElement("transform"));
    // Composes with what is already there, so reading the same element twice would apply it twice.
    // The hit box is updated afterwards because it follows the new matrix.
    c.localTransform.setMatrix(c.localTransform.currentMatrix() * read.currentMatrix());
    c.hitBox.update();
}

// A child's override replaces its placement.
void replaceTransform(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("transform");
    if (!e)
        return;
    // Assigns just the Transform part of localTransform; anything its own type adds, stays.
    static_cast<Transform&>(c.localTransform) = readTransform(e);
    c.hitBox.update();
}

void readAnimation(UIComponent& c, const XMLElement* parent) {
    if (const XMLElement* e = parent->FirstChildElement("animation"))
        c.getTweenAnimator().readXml(e);
}

// A size given with a value wins; otherwise the mask's, or 0 without a mask.
float maskSide(const XMLElement& e, const char* name, const UIMask* mask, float maskValue) {
    float value = 0.0f;
    if (e.QueryFloatAttribute(name, &value) == tinyxml2::XML_SUCCESS || !mask)
        return value;
    return maskValue;
}

void readMask(UIComponent& c, const XMLElement* parent, ResourceManager& manager, const std::string& path) {
    const XMLElement* e = parent->FirstChildElement("mask");
    if (!e)
        return;
    // The mask is replaced even when the lookup yields null, which is why the sizes below test it.
    c.hitMask = getUIMask(manager, e, path);
    const UIMask* mask = c.hitMask;
    // With a mask reporting 32 by 32 and only width="64" given, the size becomes 64 by 32. An
    // unreadable number counts as absent.
    const float height = maskSide(*e, "height", mask, mask ? mask->reportedHeight : 0.0f);
    const float width = maskSide(*e, "width", mask, mask ? mask->reportedWidth : 0.0f);
    c.setSize(width, height);
    // Each origin coordinate may be given alone. setOrigin runs even if neither is, after the size
    // has been set.
    e->QueryFloatAttribute("originx", &c.origin.x);
    e->QueryFloatAttribute("originy", &c.origin.y);
    c.setOrigin(c.origin.x, c.origin.y);
}

// Adds names without clearing earlier ones, so a child's override extends the states its own
// layout gave it.
void readParentStates(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("parentstates");
    if (!e || !e->GetText())
        return;
    for (const std::string_view name : readWords(e->GetText()))
        c.addParentState(hashString(name));
}

void readContextHelp(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("contexthelp");
    if (!e)
        return;
    // An existing help object is reused, so an override is read on top of what the child's layout
    // set up.
    if (!c.contextHelp)
        c.contextHelp = std::make_unique<UIContextHelp>();
    c.contextHelp->readXml(*e);
}

void readHslFading(UIComponent& c, const XMLElement& e) {
    // One vector that "max", "min" and "value" write in turn, each as far as it has numbers.
    Vector3 value{0, 0, 0};
    if (readVector(e.Attribute("max"), value) > 0)
        c.hslOff = value;
    if (readVector(e.Attribute("min"), value) > 0)
        c.hslOff = value;
    e.QueryFloatAttribute("time", &c.hslFadeTime);
    // Missing components come from the values read before: max="0.1 0.2 0.3" and value="0.9", with
    // no "min", set the colour to 0.9, 0.2, 0.3.
    if (readVector(e.Attribute("value"), value) > 0)
        c.setHSL(value, e.BoolAttribute("children", false));
}

// The limits are the targets fadeAlpha runs to, and "time" is the duration of requests that bring
// none. The current alpha changes only when "value" is given.
void readAlphaFading(UIComponent& c, const XMLElement& e) {
    e.QueryFloatAttribute("max", &c.alphaOn);
    e.QueryFloatAttribute("min", &c.alphaOff);
    e.QueryFloatAttribute("time", &c.alphaFadeTime);
    float value = 0.0f;
    if (e.QueryFloatAttribute("value", &value) == tinyxml2::XML_SUCCESS)
        c.setAlpha(value, e.BoolAttribute("children", false));
}

void readFading(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("fading");
    if (!e)
        return;
    if (const XMLElement* hsl = e->FirstChildElement("hsl"))
        readHslFading(c, *hsl);
    if (const XMLElement* alpha = e->FirstChildElement("alpha"))
        readAlphaFading(c, *alpha);
}

// Takes its codes from the same "transform" element that places the component. Each axis is
// aligned only if its code is a readable integer.
void readAlignment(UIComponent& c, const XMLElement* parent) {
    const XMLElement* e = parent->FirstChildElement("transform");
    if (!e)
        return;
    int code = 0;
    if (e->QueryIntAttribute("alignx", &code) == tinyxml2::XML_SUCCESS)
        c.alignX(code);
    if (e->QueryIntAttribute("aligny", &code) == tinyxml2::XML_SUCCESS)
        c.alignY(code);
}

// Declared ahead because applyChildOverrides and readChildren call each other for nested "child"
// elements.
void readChildren(UIComponent& c, const XMLElement* parent, ResourceManager& manager, const std::string& path);

// What a "child" element changes of the component it brings.
void applyChildOverrides(UIComponent& child, const XMLElement* e, ResourceManager& manager, const std::string& path) {
    readName(child, e);
    replaceTransform(child, e);
    readWorkArea(child, e);
    readAnimation(child, e);
    readInteraction(child, e);
    readMask(child, e, manager, path);
    readParentStates(child, e);
    readContextHelp(child, e);
    readChildren(child, e, manager, path);
    readFading(child, e);
}

// A missing rid is printed as empty text, since a null pointer must not reach %s.
void reportFailedChild(const XMLElement& e, const std::string& path) {
    const char* rid = e.Attribute("rid");
    logLine("UIComponent: Loading children -> %s from -> %s\n\tFailure!\n", rid ? rid : "", path.c_str());
}

void readChildren(UIComponent& c, const XMLElement* parent, ResourceManager& manager, const std::string& path) {
    for (const XMLElement* e = parent->FirstChildElement("child"); e; e = e->NextSiblingElement("child")) {
        // Must come before getUIComponent, which would open the file and start the endless
        // recursion. If a.xml brings b.xml and b.xml names a.xml, the stack holds both and the
        // inner reference is skipped; its siblings are still read.
        if (refersToLayoutBeingRead(*e)) {
            logLine("UIComponent: %s would contain itself through child %s; skipped", path.c_str(), e->Attribute("rid"));
            reportFailedChild(*e, path);
            continue;
        }
        UIComponent* child = getUIComponent(manager, e, path);
        if (!child) {
            reportFailedChild(*e, path);
            continue;
        }
        if (child->getPath().empty())
            continue;
        child->release();
        applyChildOverrides(*child, e, manager, path);
        // The overrides are complete before the child joins the tree. The parent's flags are then
        // set again so that those calls run with the new child attached, and alignment comes last.
        c.addChild(child);
        c.setVisible(c.visible);
        c.setActive(c.active);
        readAlignment(*child, e);
    }
}

} // namespace

// A missing manager is refused before anything changes. Failed children are logged and skipped,
// and the result is still Loaded.
ResourceState UIComponent::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    TQ_ASSERT(element);
    if (!manager)
        return ResourceState::Refused;
    const std::string path = getPath();
    // Has to live until the function returns: the children's layouts are read inside it and check
    // themselves against this path.
    const LayoutScope scope(path);
    readName(*this, element);
    readWorkArea(*this, element);
    readInteraction(*this, element);
    multiplyTransform(*this, element);
    readAnimation(*this, element);
    readMask(*this, element, *manager, path);
    readParentStates(*this, element);
    readContextHelp(*this, element);
    readChildren(*this, element, *manager, path);
    // Comes after the children so that a value with "children" set can reach them.
    readFading(*this, element);
    // Passes the fields that readInteraction wrote directly through the setters. In derived
    // classes these calls may do more, so such a class must have read its own keywords by now.
    setVisible(visible);
    setActive(active);
    readAlignment(*this, element);
    return ResourceState::Loaded;
}

} // namespace tq
