#pragma once

#include "engine/ui/ui_std_component.h"

namespace tq {

// A picture whose shader shows a fill: the value between minimum and maximum reaches the current
// image's "progress" as a fraction. Game code writes the bounds, then calls setProgress.
//
// XML, after the picture's: "progress" with "min" (0 when absent), "max" and "start".
class UIProgressBar : public UIStdComponent {
    TQ_RESOURCE_CLASS(UIProgressBar)

    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;

    UIProgressBar() = default;
    // The bounds are copied; the copy's value starts at 0.
    UIProgressBar(const UIProgressBar& other);
    Resource* clone() const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Keeps the value within the bounds and hands the image (value - minimum) / (maximum -
    // minimum), or 0 when the bounds are equal.
    void setProgress(float progress);
};

} // namespace tq
