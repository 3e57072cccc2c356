#pragma once

#include "engine/render/gl_vertex_array.h"
#include "engine/scene/entity.h"
#include "game/presentation/strip_mesh.h"

// A band of grass tiles that builds its own mesh ("TiledStrip", alias "STRP"): see StripMesh.
//
//   <prototype rid="TiledStrip">
//     <renderable rid="Renderable">...</renderable>   (its default effect draws the strip)
//     <strip freq="0.4" amplitude="0.3" tiles="24" tesselation="3" textures="3" .../>
//   </prototype>
// The mesh is built once a read, from the scenery's seed (scenery_seed.h), in low quality while
// textures prefer their DDS twins (the options' "dds"); it becomes the renderable's default vertex
// array and draws as one triangle strip. Refused (3, one log line) without a renderable or with
// "strip" settings readStripSettings refuses. Read on a thread without a GL context (a world
// streamed headless), the strip keeps its settings and mesh but reads no entity part and makes
// no GL object: it stays incomplete (4) and draws nothing.
class TiledStrip : public tq::Entity {
    TQ_RESOURCE_CLASS(TiledStrip)

public:
    TiledStrip() = default;

    // Drops the renderable and the other entity parts and empties the vertex array.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The renderable's default effect as a triangle strip; the key is the renderable's.
    void draw(tq::RenderEffectKey key) override;

    const StripSettings& settings() const { return settings_; }
    const StripMesh& mesh() const { return mesh_; }
    tq::GLVertexArray& vertexArray() { return vertexArray_; }

private:
    void upload();

    StripSettings settings_;
    StripMesh mesh_;
    tq::GLVertexArray vertexArray_;
};
