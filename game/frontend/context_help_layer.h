#pragma once

namespace tq {
class ResourceManager;
class UIComponent;
} // namespace tq

// The bubble every screen's context help shows ("TooltipMouseOver") lives in a layer of its own
// over the screens, whose area starts at the screen's lower left corner: the help places the
// bubble beside the pointer and keeps it inside its area's right and bottom edges, which are then
// the screen's. One bubble for every screen, so that a screen's help never finds a bubble of
// another, hidden screen.
inline constexpr const char* kContextHelpLayerPath = "data/ui/External/ContextHelp.xml";

// Loads the layer and gives it to the root, which owns it from then on; null (logged) when the
// layout does not load.
tq::UIComponent* addContextHelpLayer(tq::ResourceManager& resources, tq::UIComponent& root);
