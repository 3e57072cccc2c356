/*
 * Fetches a layout, checks that it is a component and hangs it under the root.
 */
#include "game/frontend/root_layer.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"

tq::UIComponent* addRootLayer(tq::ResourceManager& resources, tq::UIComponent& root, const char* path) {
    auto* layer = tq::resourceCast<tq::UIComponent>(resources.get(path));
    if (!layer) {
        tq::logLine("Front end: %s did not load; it is not shown", path);
        return nullptr;
    }
    // The release comes first, since from the next line on the root owns the layer.
    layer->release();
    root.addChild(layer);
    return layer;
}
