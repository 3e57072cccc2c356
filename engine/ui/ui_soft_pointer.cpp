/*
 * Shows a cursor by looking its id up in one of two face maps and drawing the component found
 * there under the pointer's own transform. Reading the layout fills the maps and then selects the
 * default cursor; focusMode decides which map a lookup uses.
 */
#include "engine/ui/ui_soft_pointer.h"

#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/ui/ui_component.h"

#include <tinyxml2.h>

namespace tq {

TQ_REGISTER_RESOURCE(UISoftPointer);

void UISoftPointer::setCursor(NameId id, bool force) {
    if (id == cursorId && !force)
        return;
    // The mode is read only here, so after focusMode changes the same id must be forced to take
    // its face from the other set.
    const Faces& faces = focusMode ? gridFaces : standardFaces;
    const auto found = faces.find(id);
    if (found == faces.end())
        return;
    currentFace = found->second;
    cursorId = id;
}

void UISoftPointer::drawPointer() {
    if (!visible || !currentFace)
        return;
    // Only x and y follow the pointer; the depth stays as the transform has it.
    transform.moveTo({position.x, position.y, transform.position.z});
    currentFace->areaTransform.setParent(&transform);
    currentFace->drawTree();
}

bool UISoftPointer::copyCursorFace(NameId from, NameId to) {
    const auto found = gridFaces.find(from);
    if (found == gridFaces.end())
        return false;
    UIComponent* face = found->second;
    // The face was read out before this insertion, which may rehash the map and invalidate the
    // iterator.
    gridFaces[to] = face;
    return true;
}

// Only the references are dropped; the face components are not deleted here.
void UISoftPointer::clear() {
    standardFaces.clear();
    gridFaces.clear();
    currentFace = nullptr;
    cursorId = 0;
}

ResourceState UISoftPointer::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    Transform layout = readTransform(element->FirstChildElement("transform"));
    transform.setMatrix(transform.currentMatrix() * layout.currentMatrix());
    for (const tinyxml2::XMLElement* e = element->FirstChildElement("face"); e; e = e->NextSiblingElement("face")) {
        UIComponent* face = manager ? manager->resolveReferenceAs<UIComponent>(e, getPath(), this) : nullptr;
        const char* name = e->Attribute("name");
        if (!face || !name)
            continue;
        const NameId id = hashString(name);
        if (e->BoolAttribute("standard", true))
            standardFaces[id] = face;
        if (e->BoolAttribute("grid", false))
            gridFaces[id] = face;
        face->areaTransform.setParent(&transform);
    }
    // This has to follow the loop, as an id without a registered face is ignored.
    setCursor(ui_cursor::kDefault, false);
    if (const tinyxml2::XMLElement* cursor = element->FirstChildElement("cursor")) {
        // Once a "cursor" element is present it sets all four values: a missing attribute gives
        // false or 0, not the member's default.
        hardware = cursor->BoolAttribute("hardware", false);
        visible = cursor->BoolAttribute("visible", false);
        speedY = cursor->FloatAttribute("ynorm", 0.0f);
        speedX = cursor->FloatAttribute("xnorm", 0.0f);
    }
    return ResourceState::Loaded;
}

} // namespace tq
