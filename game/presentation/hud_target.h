#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/resource.h"
#include "game/presentation/hud_skill_button.h"
#include "game/rules/target_marker_view.h"

#include <memory>

namespace tq {
class GLMaterial;
class GLVertexArray;
class TransformState;
} // namespace tq

// The target marker of a side ("data/ui/InGame/Target/Target.xml"): one point drawn with its
// material, whose shaders grow it into the frame the properties "width", "height", "enabled",
// "playerID" and "xboxLayout" describe. Properties are sent only when their values change.
//
// XML: "transform", "transformstate" and "material" (required: without it one log line names the
// layout and the marker draws nothing). Game thread only; read on a loader task.
class HUDTarget : public tq::Resource, public TargetMarkerView {
    TQ_RESOURCE_CLASS(HUDTarget)

    tq::HierarchyTransform transform;
    tq::TransformState* markerTransformState = nullptr;
    std::unique_ptr<tq::GLVertexArray> markerPoint;
    tq::GLMaterial* markerMaterial = nullptr;
    float lastWidth = 0;
    float lastHeight = 0;
    bool enabled = true;
    bool usesGamepad = false;
    int32_t player = -1;
    // The pads' layouts; empty: no pads.
    PadLayoutOf padLayout;

    HUDTarget();
    ~HUDTarget() override;
    // Keeps what it read.
    void clear() override {}
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    void setSize(float width, float height) override;
    void setState(bool enabled, int player) override;
    void setGamepad(bool usesGamepad) override;
    void placeAt(const tq::Vector3& position) override { transform.moveTo(position); }
    void draw() override;

private:
    void sendLayout();
};
