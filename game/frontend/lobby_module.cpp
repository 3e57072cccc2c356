#include "game/frontend/lobby_module.h"

#include "engine/core/resource_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_soft_pointer.h"

#include <epoxy/gl.h>

namespace {

constexpr const char* kLobbyCursorPath = "data/ui/cursors/LobbyCursor/LobbyCursor.xml";
constexpr const char* kExternalLayerPath = "data/ui/External/External.xml";
constexpr int32_t kAllPointerBits = -1;

} // namespace

void LobbyModule::load() {
    lobbyCursor = tq::resourceCast<tq::UISoftPointer>(services_.resources.get(kLobbyCursorPath));
    useLobbyCursor();
    externalLayer = tq::resourceCast<tq::UIComponent>(services_.resources.get(kExternalLayerPath));
    if (!externalLayer)
        return;
    // The root owns the layer from now on.
    externalLayer->release();
    services_.ui.root.addChild(externalLayer);
    infoBlock = externalLayer->findByName<tq::UIComponent>("InfoBlock");
    externalLayer->setAlpha(0.0f, true);
    externalLayer->setActive(true);
    for (tq::UIComponent* child : externalLayer->children)
        child->setActive(false);
}

void LobbyModule::useLobbyCursor() {
    tq::UIManager& ui = services_.ui;
    ui.anyCursor = ui.anyFocus = ui.anyHotKey = kAllPointerBits;
    if (lobbyCursor) {
        // Detaches the pointer, binds it to slot 0 with the masks of index 0 and lets the
        // previous occupant go.
        ui.setPointer(lobbyCursor, 0, true);
        lobbyCursor->visible = true;
        lobbyCursor->hardware = true;
    }
    ui.setPointer(nullptr, 1, false);
    services_.mouse.hideCursor = true;
}

void LobbyModule::render(float renderWidth, float renderHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, static_cast<GLsizei>(renderWidth), static_cast<GLsizei>(renderHeight));
    services_.ui.update();
}
