#pragma once

#include "engine/ui/ui_component.h"

#include <memory>
#include <utility>
#include <vector>

namespace tq {

class GLMaterial;
class TransformState;

// The materials of a picture's states by state name id: a short list searched in order, as a
// picture has a few states and switches between them whenever a pointer passes.
class StateImageMap {
public:
    using Entry = std::pair<NameId, GLMaterial*>;

    // Null when the state has no image.
    GLMaterial* find(NameId state) const {
        for (const Entry& e : entries_)
            if (e.first == state)
                return e.second;
        return nullptr;
    }
    // The image of the state, entered as null when absent.
    GLMaterial*& operator[](NameId state) {
        for (Entry& e : entries_)
            if (e.first == state)
                return e.second;
        return entries_.emplace_back(state, nullptr).second;
    }
    bool contains(NameId state) const { return find(state) != nullptr; }
    size_t size() const { return entries_.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// A component that shows a picture: one material per named state, the current one drawn on the
// root's unit quad over the hit box. Unless told otherwise it switches itself between "idle",
// "active" (a pointer over it) and "hold" (pressed). Game thread only.
//
// XML, before the component keywords: "transformstate" (the state its model matrix goes to) and
// "states", whose children name states by their tags and materials by their references; an
// "alias" attribute gives a state the material of an earlier one; "auto" false stops the pointer
// switching.
class UIStdComponent : public UIComponent {
    TQ_RESOURCE_CLASS(UIStdComponent)

    // Whether pointer events switch the state.
    bool autoState = true;
    // Not owned; null until a state with an image becomes current.
    GLMaterial* currentImage = nullptr;
    // Not owned (the manager's, or the resource's that declared them), except the copies a copy
    // of a component made.
    StateImageMap stateImages;
    // Not owned.
    TransformState* transformState = nullptr;

    UIStdComponent();
    // Copies the component, with a material copy of its own for every state, so that it can be
    // recoloured alone, and shows its copy of the source's current image.
    UIStdComponent(const UIStdComponent& other);
    ~UIStdComponent() override;
    Resource* clone() const override;
    // The "UIStdComponent" and "UIComponent" families.
    bool isKindOf(TypeId id) const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Shows the state's image, carrying alpha and colour over; a state without an image changes
    // nothing at all.
    void setState(NameId newState) override;
    // Also the current image's "transparency" (1 - alpha).
    void setAlpha(float value, bool toChildren) override;
    // Also the current image's "HueSatLight".
    void setHSL(const Vector3& value, bool toChildren) override;
    // The current image on the quad, when shown, active and not fully transparent.
    void draw() override;
    bool onPointerDown(UIPointer* pointer, int key) override;
    bool onPointerUp(UIPointer* pointer, int key, bool inside) override;
    bool onPointerIn(UIPointer* pointer) override;
    bool onPointerOut(UIPointer* pointer) override;

protected:
    // setState of this class, whatever a subclass makes of the virtual one.
    void showState(NameId state);
    bool drawable() const;

private:
    void readStates(const tinyxml2::XMLElement* states, ResourceManager& manager);

    // The materials this copy made, deleted with it.
    std::vector<std::unique_ptr<GLMaterial>> ownCopies_;
};

} // namespace tq
