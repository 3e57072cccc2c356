/*
 * Empties a view's per-frame lists and ties the six environment faces of a scene view to their
 * cameras.
 */
#include "engine/scene/visible_view.h"

namespace tq {

void VisibleView::clearLists() {
    for (EntityList* list : {&opaque, &translucent, &visibilityEvents, &visibilityEventsThreadsafe})
        list->clear();
    for (LightList* list : {&sunLights, &directionalLights, &beamLights, &spotLights, &pointLights, &lights})
        list->clear();
    mirrors.clear();
    shadows.clear();
    cascades.clear();
    hasTranslucent = false;
}

SceneView::SceneView(CameraFrame* camera) : VisibleView(camera) {
    // The faces copy lodIndex and effectKey once; a later change to the scene view's own does not
    // reach them.
    for (size_t f = 0; f < envFaces.size(); ++f) {
        envFaces[f].setCamera(&envCamera.cameras[f]);
        envFaces[f].lodIndex = lodIndex;
        envFaces[f].effectKey = effectKey;
    }
}

} // namespace tq
