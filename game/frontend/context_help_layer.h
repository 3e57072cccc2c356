#pragma once

#include "game/frontend/root_layer.h"

// The bubble every screen's context help shows ("TooltipMouseOver") lives in a layer of its own
// over the screens, whose area starts at the screen's lower left corner: the help places the
// bubble beside the pointer and keeps it inside its area's right and bottom edges, which are then
// the screen's. One bubble for every screen, so that a screen's help never finds a bubble of
// another, hidden screen.
inline constexpr const char* kContextHelpLayerPath = "data/ui/External/ContextHelp.xml";

inline tq::UIComponent* addContextHelpLayer(tq::ResourceManager& resources, tq::UIComponent& root) {
    return addRootLayer(resources, root, kContextHelpLayerPath);
}
