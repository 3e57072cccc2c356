/*
 * Loads the context help layer and hangs it on the given root; a failed load is logged and returns
 * null, so callers must accept a missing layer.
 */
#include "game/frontend/context_help_layer.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"

tq::UIComponent* addContextHelpLayer(tq::ResourceManager& resources, tq::UIComponent& root) {
    auto* layer = tq::resourceCast<tq::UIComponent>(resources.get(kContextHelpLayerPath));
    if (!layer) {
        tq::logLine("Front end: %s did not load; no context help shows", kContextHelpLayerPath);
        return nullptr;
    }
    layer->release();
    root.addChild(layer);
    return layer;
}
