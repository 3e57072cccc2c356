#pragma once

#include "engine/core/resource.h"
#include "engine/ui/ui_pointer.h"

#include <unordered_map>

namespace tq {

class UIComponent;

// A pointer that draws its cursor as a component, the face registered under its cursor id: one
// set of faces for normal use and one for focus mode. Read from XML; faces defined inline belong
// to the pointer resource, faces from files to the resource manager.
//
// XML: "transform" (multiplied onto the pointer's own, as for components), "face" elements
// (a component reference, "name" the cursor name, "standard" true and "grid" false by default
// choosing the sets), and "cursor" ("hardware", "visible", "xnorm", "ynorm").
class UISoftPointer : public UIPointer, public Resource {
    TQ_RESOURCE_CLASS(UISoftPointer)

    using Faces = std::unordered_map<NameId, UIComponent*>;

    // Not owned by the maps.
    Faces standardFaces;
    Faces gridFaces;
    UIComponent* currentFace = nullptr;

    UISoftPointer() = default;

    // Shows the face of the id from the set of the current mode; an id without a face there
    // changes nothing. The same id again changes nothing unless forced.
    void setCursor(NameId id, bool force) override;
    // The current face at the pointer's position, when visible.
    void drawPointer() override;
    // Lets cursor `to` show the grid face of `from`; false, with nothing changed, when `from` has
    // no grid face.
    bool copyCursorFace(NameId from, NameId to);

    void clear() override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
};

} // namespace tq
