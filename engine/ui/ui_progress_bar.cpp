/*
 * Limits a value to two bounds and passes its share of the range to the current image's material.
 * Layout and game code both go through setProgress, once the bounds are set.
 */
#include "engine/ui/ui_progress_bar.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_states.h"

#include <tinyxml2.h>

#include <algorithm>

namespace tq {

TQ_REGISTER_RESOURCE(UIProgressBar);

UIProgressBar::UIProgressBar(const UIProgressBar& other)
    : UIStdComponent(other), minimum(other.minimum), maximum(other.maximum) {}

Resource* UIProgressBar::clone() const { return new UIProgressBar(*this); }

ResourceState UIProgressBar::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    // The base goes first: it picks the idle image, without which setProgress has no material to
    // write to.
    const ResourceState result = UIStdComponent::readXml(element, manager);
    if (const tinyxml2::XMLElement* progress = element->FirstChildElement("progress")) {
        minimum = progress->FloatAttribute("min", 0.0f);
        progress->QueryFloatAttribute("max", &maximum);
        progress->QueryFloatAttribute("start", &value);
        setProgress(value);
    }
    return result;
}

void UIProgressBar::setProgress(float progress) {
    // With bounds 20 and 120, a progress of 70 gives 50 / 100 = 0.5, and 150 is cut to 120 and
    // gives 1.
    value = std::max(minimum, std::min(progress, maximum));
    const float range = maximum - minimum;
    // Equal bounds leave nothing to divide by: the bar shows empty.
    const float fraction = range != 0.0f ? (value - minimum) / range : 0.0f;
    if (currentImage)
        currentImage->updateProperty(ui_state::kProgress, fraction);
}

} // namespace tq
