#pragma once

#include "engine/render/render_flags.h"

#include <cstdint>

namespace tq {

struct MeshCullingRecord;
struct MeshDrawGroup;

// The name id of an effect of a renderable; 0 selects the default effect.
using RenderEffectKey = uint64_t;

// The draw contract of everything drawable: vertex arrays, renderables, entities, texts. There
// is no central renderer: callers bind their own per-object state and then call an entry. The
// mode is an OpenGL primitive mode (GL_TRIANGLES is 4).
class RenderableInterface {
public:
    virtual ~RenderableInterface() = default;

    // The groups of the culled record.
    virtual void drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) = 0;
    virtual void drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) = 0;
    virtual void drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) = 0;
    virtual void drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) = 0;
    virtual void drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) = 0;
    virtual void drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) = 0;
    virtual void drawAll(RenderEffectKey key, uint32_t mode) = 0;
    virtual void draw(RenderEffectKey key) = 0;

    RenderFlags renderFlags = RenderFlag::kConstructed;
};

} // namespace tq
