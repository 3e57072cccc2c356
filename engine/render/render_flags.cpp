/*
 * Builds flag masks from boolean attributes by walking a table of name, bit and default, one table
 * per kind of mask; a new attribute needs only a new row.
 */
#include "engine/render/render_flags.h"

#include <span>

namespace tq {
namespace {

struct FlagAttribute {
    const char* name;
    uint32_t bit;
    bool byDefault;
};

// Bits 0x100 and 0x200 have no row, so here only "all" can set them.
constexpr FlagAttribute kRenderAttributes[] = {
    {"visible", RenderFlag::kVisible, true},
    {"mirrorVisible", RenderFlag::kMirrorVisible, true},
    {"envVisible", RenderFlag::kEnvVisible, true},
    {"static", RenderFlag::kStatic, false},
    {"translucent", RenderFlag::kTranslucent, false},
    {"glow", RenderFlag::kGlow, false},
    {"shadowRecv", RenderFlag::kShadowRecv, true},
    {"shadowCast", RenderFlag::kShadowCast, true},
    {"flatMirror", RenderFlag::kFlatMirror, false},
    {"envTrigger", RenderFlag::kEnvTrigger, false},
    {"envView", RenderFlag::kEnvView, false},
    {"light", RenderFlag::kLight, false},
};

constexpr FlagAttribute kEventAttributes[] = {
    {"eventThreadsafe", EventFlag::kThreadsafe, false},
    {"eventFrame", EventFlag::kFrame, false},
    {"eventVisibility", EventFlag::kVisibility, false},
};

uint32_t readFlags(const tinyxml2::XMLElement* element, std::span<const FlagAttribute> attributes) {
    if (!element)
        return 0;
    // Wins over the single attributes, even those that are false, and sets bits that no flag
    // names.
    if (element->BoolAttribute("all", false))
        return 0xFFFFFFFF;
    uint32_t flags = 0;
    for (const FlagAttribute& attribute : attributes)
        if (element->BoolAttribute(attribute.name, attribute.byDefault))
            flags |= attribute.bit;
    return flags;
}

} // namespace

RenderFlags readRenderFlags(const tinyxml2::XMLElement* element) { return readFlags(element, kRenderAttributes); }

EventFlags readEventFlags(const tinyxml2::XMLElement* element) { return readFlags(element, kEventAttributes); }

} // namespace tq
