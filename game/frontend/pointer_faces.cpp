/*
 * For an Xbox-style pad "grabXB" is copied over "grab", so code that asks for a plain name, as the
 * profile slots do with "nodrop", gets that family's face.
 */
#include "game/frontend/pointer_faces.h"

#include "engine/input/gamepad_device.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/ui/ui_soft_pointer.h"

#include <string>

void showGamepadFaces(tq::UISoftPointer* pointer, const tq::RawInputGamepad& gamepads, uint16_t gamepad) {
    if (!pointer)
        return;
    const std::string suffix = gamepads.layoutOf(gamepad) == tq::kLayoutXbox ? "XB" : "PS";
    for (const char* face : {"pointer", "grab", "nodrop"})
        pointer->copyCursorFace(tq::hashString(face + suffix), tq::hashString(face));
}
