#pragma once

#include "engine/core/resource.h"

#include <cstdint>
#include <string_view>

namespace tq {

// Friction and restitution of a surface, each with a priority and a function that combines the
// values of the two materials of a contact. Read from XML ("PhysicsMaterial", alias "PMAT"):
//   <material rid="PMAT">
//     <friction><function>max</function><static>0.8</static><dynamic>0.6</dynamic><priority>2</priority></friction>
//     <restitution><function>min</function><factor>0.3</factor><priority>1</priority></restitution>
//   </material>
// Every element is optional; what is missing or does not read keeps its default.
class PhysicsMaterial : public Resource {
    TQ_RESOURCE_CLASS(PhysicsMaterial)

public:
    // Function codes.
    enum : uint32_t {
        kAverage = 0,
        kMax = 1,
        kMin = 2,
        kMultiply = 3,
        kThis = 4,
        kThat = 5,
    };

    float restitution = 0.5f;
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
    uint32_t frictionFunction = kAverage;
    uint32_t restitutionFunction = kAverage;
    int32_t frictionPriority = 0;
    int32_t restitutionPriority = 0;

    // The code of a function's name, compared in lower case; the average for any other text.
    static uint32_t functionCode(std::string_view text);
    // a and b combined by the code; any code outside 1 to 5 averages.
    static float combine(uint32_t code, float a, float b);

    void clear() override {}
    // Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
};

} // namespace tq
