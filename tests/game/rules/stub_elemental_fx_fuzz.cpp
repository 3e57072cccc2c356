// Offers arbitrary bytes as a headless unit look. The look either is refused or reads with every
// hold a finite time of at least 0.
#include "engine/core/resource_manager.h"
#include "game/rules/stub_elemental_fx.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tq::ResourceManager manager;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    StubElementalFX stub;
    if (stub.loadFromXml(doc.RootElement(), &manager) != tq::ResourceState::Loaded)
        return 0;
    for (double hold : stub.holds)
        if (!std::isfinite(hold) || hold < 0)
            std::abort();
    return 0;
}
