#pragma once

#include <tinyxml2.h>

#include <cstdint>

namespace tq {

// How an entity or a light takes part in drawing: which views see it, how it is sorted and
// whether it casts shadows. Partitions and culling rules keep masks of these bits.
using RenderFlags = uint32_t;
// Which events an entity receives from its world area and its views.
using EventFlags = uint32_t;

namespace RenderFlag {
inline constexpr RenderFlags kVisible = 0x1;
inline constexpr RenderFlags kMirrorVisible = 0x2;
inline constexpr RenderFlags kEnvVisible = 0x4;
inline constexpr RenderFlags kStatic = 0x8;
inline constexpr RenderFlags kTranslucent = 0x10;
inline constexpr RenderFlags kGlow = 0x20;
inline constexpr RenderFlags kShadowRecv = 0x40;
inline constexpr RenderFlags kShadowCast = 0x80;
// Set only by the point light's reader, never from attributes.
inline constexpr RenderFlags kCubeShadows = 0x100;
inline constexpr RenderFlags kParaboloidShadows = 0x200;
inline constexpr RenderFlags kFlatMirror = 0x400;
inline constexpr RenderFlags kEnvTrigger = 0x800;
inline constexpr RenderFlags kEnvView = 0x1000;
inline constexpr RenderFlags kLight = 0x4000;
// What a freshly made entity or renderable carries: visible, receives and casts shadows.
inline constexpr RenderFlags kConstructed = kVisible | kShadowRecv | kShadowCast;
} // namespace RenderFlag

namespace EventFlag {
inline constexpr EventFlags kThreadsafe = 0x1;
inline constexpr EventFlags kFrame = 0x2;
inline constexpr EventFlags kVisibility = 0x4;
} // namespace EventFlag

// The boolean attributes of the element ("visible", "mirrorVisible", "envVisible", "static",
// "translucent", "glow", "shadowRecv", "shadowCast", "flatMirror", "envTrigger", "envView",
// "light"), each absent or unreadable one taking its default: 0xC7 for an element without
// them. "all" read as true sets every bit. No element: 0.
RenderFlags readRenderFlags(const tinyxml2::XMLElement* element);

// The same for "eventThreadsafe", "eventFrame" and "eventVisibility", all false by default.
EventFlags readEventFlags(const tinyxml2::XMLElement* element);

} // namespace tq
