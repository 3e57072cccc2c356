// Feeds arbitrary text to the physics body reader as XML; a body that loads is placed, stepped
// and cloned.
#include "engine/core/resource_manager.h"
#include "engine/physics/physics_body.h"

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy gives the parser a text of known length that stays in place while the document is
    // read.
    const std::string text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument document;
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return 0;
    // Declared before the body, so it outlives it.
    tq::ResourceManager manager;
    tq::PhysicsBody body;
    if (body.loadFromXml(document.RootElement(), &manager) != tq::ResourceState::Loaded)
        return 0;
    tq::Transform placement;
    body.setTransform(&placement);
    tq::PhysicsActor& actor = *body.physicsActor();
    // Given once: a body that can move spends both in its first step and coasts through the other
    // three.
    actor.force = {1, 2, 3};
    actor.torque = {0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        actor.integrate(0.25f);
        body.updateColliders();
    }
    // Declared last, so the copy is destroyed before the placement it may be linked to.
    std::unique_ptr<tq::Resource> copy(body.clone());
    return 0;
}
