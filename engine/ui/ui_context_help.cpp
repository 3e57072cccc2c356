/*
 * Runs a tooltip from hover to fade-out. startHover remembers the cursor slot and arms the timer;
 * the timer's callback, show, stores the text, refreshes the help component, may move it and fades
 * it in, and hide undoes this. The help is looked up by id at each use instead of being held as a
 * pointer, so a layout without it just yields null.
 */
#include "engine/ui/ui_context_help.h"

#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"

#include <tinyxml2.h>

namespace tq {

namespace {

constexpr uint32_t kInterfaceChannel = 5;

std::string attributeText(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    return text ? text : "";
}

// The help component of the current UI manager, when there is one of that name.
UIComponent* findHelp(NameId id) {
    UIManager* ui = UIManager::global.load();
    return id != 0 && ui ? ui->root.findById(id) : nullptr;
}

} // namespace

UIContextHelp::UIContextHelp() {
    timer.setCallback([this](const Message&) { return show(); });
}

UIContextHelp::UIContextHelp(const UIContextHelp& other)
    : token(other.token),
      text(other.text),
      helpComponent(other.helpComponent),
      delay(other.delay),
      pointerIndex(other.pointerIndex),
      offsetX(other.offsetX),
      offsetY(other.offsetY),
      offsetZ(other.offsetZ),
      reposition(other.reposition) {
    // The callback captures the object's address, so the copy binds its own instead of taking over
    // the source's.
    timer.setCallback([this](const Message&) { return show(); });
}

void UIContextHelp::readXml(const tinyxml2::XMLElement& element) {
    delay = element.DoubleAttribute("delay", 0.0);
    text = attributeText(element, "text");
    token = attributeText(element, "token");
    helpComponent = hashString(attributeText(element, "component"));
    offsetY = element.FloatAttribute("offsety", 0.0f);
    offsetX = element.FloatAttribute("offsetx", 0.0f);
    offsetZ = 0.0f;
    // An absent attribute leaves the member's current value in place.
    element.QueryBoolAttribute("reposition", &reposition);
}

void UIContextHelp::startHover(uint32_t slot) {
    pointerIndex = slot;
    timer.restart(delay, kInterfaceChannel);
}

bool UIContextHelp::show() {
    if (StringTable* table = StringTable::current.load())
        table->set(token, text);
    UIComponent* help = findHelp(helpComponent);
    if (!help)
        return true;
    help->refresh();
    if (reposition) {
        // A non-null help means findHelp has already seen a manager, so it is not tested again.
        const std::vector<UIPointer*>& pointers = UIManager::global.load()->pointers;
        const UIPointer* pointer = pointerIndex < pointers.size() ? pointers[pointerIndex] : nullptr;
        if (!pointer)
            return true;
        placeBeside(*help, *pointer, offsetX, offsetY);
    }
    help->fadeAlpha(help->alphaFadeTime, true);
    return true;
}

// The help's top-left corner at the pointer plus the offsets, in the help's work-area units.
void UIContextHelp::placeBeside(UIComponent& help, const UIPointer& pointer, float offsetX, float offsetY) {
    Matrix4x4 toArea;
    // Without an inverse the help stays where it was, and show still fades it in.
    if (!help.areaTransform.world().currentMatrix().inverse(toArea))
        return;
    Vector4 at;
    toArea.transform({pointer.position.x, pointer.position.y, pointer.position.z, 1.0f}, at);
    UIRect r;
    help.getBounds(r);
    const Matrix4x4& inner = help.childTransform.currentMatrix();
    Vector4 half, edge;
    // With w = 0 the half size is turned and scaled but not shifted; the corner (1, 0) has w = 1
    // and takes the translation too. x and y below are the help's centre: with an identity matrix,
    // half.x 0.1, at.x 0.95 and no offset, x is 1.05, passes the edge 1 and becomes 0.9.
    inner.transform({(r.maxX - r.minX) / 2, (r.maxY - r.minY) / 2, 0.0f, 0.0f}, half);
    inner.transform({1.0f, 0.0f, 0.0f, 1.0f}, edge);
    float x = at.x + half.x + offsetX;
    if (x + half.x > edge.x)
        x = edge.x - half.x;
    float y = at.y - half.y + offsetY;
    if (y - half.y < edge.y)
        y = edge.y + half.y;
    help.invalidateHitCache();
    help.localTransform.position.x = x;
    help.localTransform.position.y = y;
    ++help.localTransform.version;
}

void UIContextHelp::hide() {
    // Stopped first, so that a hover still waiting cannot bring the help up after the fade-out.
    timer.stop();
    if (UIComponent* help = findHelp(helpComponent))
        help->fadeAlpha(help->alphaFadeTime, false);
}

} // namespace tq
