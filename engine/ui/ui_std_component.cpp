/*
 * Switches a component between materials by state name and draws the current one as a quad.
 * Pointer events choose a state and pass it to setState, which swaps the image and writes the
 * component's alpha and colour into it before recording the state. A state without an image stops
 * there, leaving the old picture and state name.
 */
#include "engine/ui/ui_std_component.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_states.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

namespace tq {

TQ_REGISTER_RESOURCE(UIStdComponent);

UIStdComponent::UIStdComponent(const UIStdComponent& other)
    : UIComponent(other), autoState(other.autoState), transformState(other.transformState) {
    for (const auto& [id, material] : other.stateImages) {
        if (!material)
            continue;
        // A material aliased by two states is copied once for each. The list owns the copies
        // through pointers, so its growth never moves a material that stateImages refers to.
        ownCopies_.push_back(std::make_unique<GLMaterial>(*material));
        stateImages[id] = ownCopies_.back().get();
    }
    // Run last, as it looks the state up among the copies just made; if the source's state has no
    // image, currentImage stays null.
    showState(other.state);
}

UIStdComponent::UIStdComponent() = default;

// Defined here, where GLMaterial is complete, because the header only declares it and the owned
// copies must be deleted.
UIStdComponent::~UIStdComponent() = default;

Resource* UIStdComponent::clone() const { return new UIStdComponent(*this); }

bool UIStdComponent::isKindOf(TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

ResourceState UIStdComponent::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return UIComponent::readXml(element, manager);
    transformState = manager->resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), getPath(),
                                                                  this);
    if (const tinyxml2::XMLElement* states = element->FirstChildElement("states")) {
        states->QueryBoolAttribute("auto", &autoState);
        readStates(states, *manager);
    }
    // Idle is chosen after the states are read, since it needs their images, and before the base
    // reads its keywords.
    setState(ui_state::kIdle);
    UIComponent::readXml(element, manager);
    return ResourceState::Loaded;
}

void UIStdComponent::readStates(const tinyxml2::XMLElement* states, ResourceManager& manager) {
    for (const tinyxml2::XMLElement* e = states->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const NameId id = hashString(e->Name());
        if (GLMaterial* material = manager.resolveReferenceAs<GLMaterial>(e, getPath(), this)) {
            stateImages[id] = material;
            continue;
        }
        // Aliases see only what was read before them: a "hold" with alias "active" must come after
        // "active". A child that yields no material adds no entry.
        const char* alias = e->Attribute("alias");
        if (GLMaterial* earlier = alias ? stateImages.find(hashString(alias)) : nullptr)
            stateImages[id] = earlier;
    }
}

void UIStdComponent::setState(NameId newState) { showState(newState); }

void UIStdComponent::showState(NameId newState) {
    GLMaterial* found = stateImages.find(newState);
    if (!found)
        return;
    currentImage = found;
    // Each material keeps its own property values, so the incoming one must be given the current
    // alpha and colour. The children are left alone, as their values have not changed.
    setAlpha(alpha, false);
    setHSL(hsl, false);
    UIComponent::setState(newState);
}

void UIStdComponent::setAlpha(float value, bool toChildren) {
    // An alpha of 0.75 is written as a transparency of 0.25.
    if (currentImage)
        currentImage->updateProperty(ui_state::kTransparency, 1.0f - value);
    UIComponent::setAlpha(value, toChildren);
}

void UIStdComponent::setHSL(const Vector3& value, bool toChildren) {
    if (currentImage)
        currentImage->updateProperty(ui_state::kHueSatLight, value);
    UIComponent::setHSL(value, toChildren);
}

bool UIStdComponent::drawable() const { return active && parentActive && visible && parentVisible && shown && alpha > 0; }

void UIStdComponent::draw() {
    // A component that never showed a state with an image has nothing to draw with.
    if (!drawable() || !currentImage)
        return;
    if (transformState) {
        // The model matrix comes from the hit box, so the unit quad is stretched to the
        // component's size.
        Transform& box = hitBox.worldTransform();
        transformState->setModel(box.currentMatrix(), true);
        transformState->bind();
    }
    currentImage->bind(MaterialBind::kAll);
    // Draws four vertices from whichever vertex array is bound, so the shared quad must be bound
    // by then.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool UIStdComponent::onPointerDown(UIPointer* pointer, int key) {
    if (autoState)
        setState(ui_state::kHold);
    return UIComponent::onPointerDown(pointer, key);
}

bool UIStdComponent::onPointerUp(UIPointer* pointer, int key, bool inside) {
    // The release returns to active only while a pointer is still over the component.
    if (autoState)
        setState(hovered ? ui_state::kActive : ui_state::kIdle);
    return UIComponent::onPointerUp(pointer, key, inside);
}

bool UIStdComponent::onPointerIn(UIPointer* pointer) {
    // A pressed component keeps its hold picture as the pointer leaves and comes back.
    if (autoState)
        setState(pressed ? ui_state::kHold : ui_state::kActive);
    return UIComponent::onPointerIn(pointer);
}

bool UIStdComponent::onPointerOut(UIPointer* pointer) {
    if (autoState)
        setState(pressed ? ui_state::kHold : ui_state::kIdle);
    return UIComponent::onPointerOut(pointer);
}

} // namespace tq
