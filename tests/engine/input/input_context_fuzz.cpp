// Reads arbitrary ".kctx" text into an input context, then offers it a sweep of key changes.
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument doc;
    // The size is passed along because the input bytes need not end in a zero.
    if (!data || doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    // Declared before the manager, which is given its address, so it is destroyed after the
    // manager.
    tq::InputContext context;
    context.readXml(doc.RootElement(), nullptr);
    tq::InputManager manager;
    tq::InputActionDispatcher dispatcher;
    manager.setDispatcher(&dispatcher);
    manager.pushContext(&context, 1);
    for (uint16_t device : {0, 1, 17, 33})
        for (int32_t key = 0; key < tq::kInputKeyCount; ++key) {
            manager.pressKey(key, device);
            manager.setAxis(1, 2, 3, key, device);
            manager.releaseKey(key, device);
        }
    // The dispatcher has no subscribers, so this delivers whatever events the sweep caused to
    // nobody.
    dispatcher.dispatch();
    return 0;
}
