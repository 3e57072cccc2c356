#pragma once

namespace tq {
class ResourceManager;
class UIComponent;
} // namespace tq

// Loads the layout at the path and gives it to the root, which owns it from then on; null (logged)
// when the layout does not load.
tq::UIComponent* addRootLayer(tq::ResourceManager& resources, tq::UIComponent& root, const char* path);
