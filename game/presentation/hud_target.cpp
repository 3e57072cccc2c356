/*
 * Draws a side's target marker as a single GL point whose look is set through material properties.
 * readXml fetches the material and builds the point, so the setters take effect only after it: a
 * value set earlier is remembered but does not reach the material. The setters push properties as
 * they are called, while draw only uploads the placement and issues the point.
 */
#include "game/presentation/hud_target.h"

#include "engine/core/log.h"
#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/transform_state.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

TQ_REGISTER_RESOURCE(HUDTarget);

namespace {

constexpr int32_t kXboxLayout = 3;

} // namespace

HUDTarget::HUDTarget() = default;

HUDTarget::~HUDTarget() = default;

tq::ResourceState HUDTarget::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("transform"))
        static_cast<tq::Transform&>(transform) = tq::readTransform(e);
    if (manager) {
        if (const tinyxml2::XMLElement* e = element->FirstChildElement("transformstate"))
            markerTransformState = manager->resolveReferenceAs<tq::TransformState>(e, getPath(), this);
        if (const tinyxml2::XMLElement* e = element->FirstChildElement("material"))
            markerMaterial = manager->resolveReferenceAs<tq::GLMaterial>(e, getPath(), this);
    }
    if (!markerMaterial)
        tq::logLine("%s: no \"material\"; the target marker draws nothing", getPath().c_str());
    markerPoint = std::make_unique<tq::GLVertexArray>();
    // The point sits at the model origin, so the marker's place comes wholly from the model matrix
    // that draw hands over.
    const float origin[3] = {0, 0, 0};
    markerPoint->addFloatBuffer(origin, 3, 0, GL_STATIC_DRAW);
    return tq::ResourceState::Loaded;
}

void HUDTarget::setSize(float width, float height) {
    if (width == lastWidth && height == lastHeight)
        return;
    lastWidth = width;
    lastHeight = height;
    if (!markerMaterial)
        return;
    markerMaterial->setProperty<float>("width", width);
    markerMaterial->setProperty<float>("height", height);
}

// `enabled` starts true, so a first call with true sends nothing for it and the material's own
// value stands. `player` starts at -1, so the first call with side 1 or 2 sends "playerID" (0 for
// side 1, 1 for side 2) and then the layout, which depends on the player.
void HUDTarget::setState(bool isEnabled, int side) {
    if (isEnabled != enabled) {
        enabled = isEnabled;
        if (markerMaterial)
            markerMaterial->setProperty<float>("enabled", enabled ? 1.0f : 0.0f);
    }
    if (side == player)
        return;
    player = side;
    if (markerMaterial)
        markerMaterial->setProperty<float>("playerID", player == 1 ? 0.0f : 1.0f);
    sendLayout();
}

void HUDTarget::setGamepad(bool value) {
    usesGamepad = value;
    sendLayout();
}

// -1 without a pad, 1 on an Xbox-layout pad, 0 on another.
void HUDTarget::sendLayout() {
    if (!markerMaterial)
        return;
    // Calling an empty std::function throws, so `padLayout` is tested first; without it a gamepad
    // user gets 0.
    const bool xbox = padLayout && padLayout(player) == kXboxLayout;
    markerMaterial->setProperty<float>("xboxLayout", !usesGamepad ? -1.0f : xbox ? 1.0f : 0.0f);
}

void HUDTarget::draw() {
    if (!markerMaterial || !markerPoint)
        return;
    if (markerTransformState) {
        markerTransformState->setModel(transform.world().currentMatrix(), true);
        markerTransformState->bind();
    }
    markerMaterial->bind(tq::MaterialBind::kAll);
    glBindVertexArray(markerPoint->vao());
    glDrawArrays(GL_POINTS, 0, 1);
    glBindVertexArray(0);
}
