#include "game/frontend/front_end_screen.h"

#include "engine/ui/ui_component.h"

void FrontEndScreen::unload() {
    messages.clear();
    inputs.clear();
    if (!root)
        return;
    root->detach();
    delete root;
    root = nullptr;
}
