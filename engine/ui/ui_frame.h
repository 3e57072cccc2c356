#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/ui/ui_component.h"

#include <array>

namespace tq {

class GLMaterial;
class TransformState;

// A border that grows around whatever the frame holds, in the manner of a nine-slice picture:
// four corner components, four sides stretched between them, each a whole number of chunks long
// so that a repeating border tiles without a cut, and a background behind the content clipped to
// the silhouettes of the sides and corners through the stencil buffer. Every change below the
// frame lays it out again around its content, centred, at least the minimum inner size.
// Game thread only.
//
// XML, before the component keywords: "transformstate"; "borders" with "left", "bottom",
// "right", "top" materials ("repeatTex", "thickness", "chunkSize", "margin", "offset") and their
// "...mask" materials; "corners" with "bottomleft", "bottomright", "topright", "topleft"
// components; "background" ("left", "bottom", "right", "top", "patternx", "patterny",
// "maskleft", "maskbottom", "maskright", "masktop") and "backgroundmask"; "mask" whose
// "width" and "height" are the minimum inner size.
class UIFrame : public UIComponent {
    TQ_RESOURCE_CLASS(UIFrame)

    enum SideIndex { kLeft, kBottom, kRight, kTop };
    enum CornerIndex { kBottomLeft, kBottomRight, kTopRight, kTopLeft };
    // Chunks the balancing may add to a side before it gives up.
    static constexpr int kMaxBalancingChunks = 1000;

    struct Side {
        // Parent localTransform: the unit quad placed and scaled.
        HierarchyTransform transform;
        // Not owned; the mask is the draw material unless the layout names another.
        GLMaterial* material = nullptr;
        GLMaterial* mask = nullptr;
        bool repeatTexture = true;
        float thickness = 1.0f;
        float chunkSize = 1.0f;
        float margin = 0.0f;
        float offset = 0.0f;
    };

    std::array<Side, 4> sides;
    // Children of the frame (its first four); null where the layout gives none.
    std::array<UIComponent*, 4> corners{};
    HierarchyTransform backgroundMaskTransform;
    HierarchyTransform backgroundTransform;
    GLMaterial* backgroundMaterial = nullptr;
    GLMaterial* backgroundMask = nullptr;
    float patternX = 0.0f;
    float patternY = 0.0f;
    // How far the background and its stencil reach beyond the inner box: left, bottom, right, top.
    std::array<float, 4> backgroundInsets{};
    std::array<float, 4> maskInsets{};
    float minimumWidth = 0.0f;
    float minimumHeight = 0.0f;
    // Not owned; the frame draws nothing without it.
    TransformState* transformState = nullptr;

    UIFrame();
    // The base's copy (which clones the corners with the other children), then the sides and the
    // background; the copy's corners are its own clones of the source's.
    UIFrame(const UIFrame& other);
    Resource* clone() const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // The union of the corners' rectangles.
    void getBounds(UIRect& out) override;
    // Also the background's and the sides' "transparency", and the corners' alpha.
    void setAlpha(float value, bool toChildren) override;
    void setHSL(const Vector3& value, bool toChildren) override;
    // The base's, then child event 0 to the ancestors.
    void refresh() override;
    // The background inside the sides' and corners' silhouettes, then the sides.
    void draw() override;
    // Lays out again (a removed corner is forgotten first); the event goes on upwards.
    bool onChildEvent(int code, UIComponent* child) override;

    // Centres the content and puts the sides, corners and background around it. Nothing without
    // content, or without all four corners.
    void layout();
    bool hasAllCorners() const;

private:
    void linkTransforms();
    void readBorders(const tinyxml2::XMLElement* borders, ResourceManager& manager);
    void readCorners(const tinyxml2::XMLElement* cornersElement, ResourceManager& manager);
    void readBackground(const tinyxml2::XMLElement* element, ResourceManager& manager);
    void drawQuad(HierarchyTransform& transform, GLMaterial* material);
    // Adds chunks to the shorter of two sides until their totals agree; false when the bound on
    // added chunks was reached first.
    bool balance(float& lengthA, float fixedA, float chunkA, float& lengthB, float fixedB, float chunkB);

    bool warnedUnbalanced_ = false;
};

} // namespace tq
